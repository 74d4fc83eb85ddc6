/*
 * Opens web addresses, either by recording them or by spawning a handler program, and finds the
 * per-user data folder. TSpawnUrlOpener spawns the program with the address as its only argument
 * and gives the child's pid to a detached waiter thread. A pid that no thread could be made for
 * goes into unreaped_, which ReapEnded polls before each open and when the opener is destroyed.
 * UserDataFolder takes its base from XDG_DATA_HOME or HOME and, when asked, makes the folder
 * through MakeDirectories.
 */
#include "platform/files/shell_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

extern char** environ;

namespace kova::plat {

bool TRecordingUrlOpener::OpenUrl(const std::string& url) {
  urls_.push_back(url);
  return true;
}

TSpawnUrlOpener::~TSpawnUrlOpener() { ReapEnded(); }

// Polls each leftover pid without blocking, retrying on EINTR, and drops every pid that waitpid
// reports as ended or as no longer ours.
void TSpawnUrlOpener::ReapEnded() {
  std::erase_if(unreaped_, [](pid_t pid) {
    int status = 0;
    pid_t got = 0;
    while ((got = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return got != 0;  // ended and reaped, or no child of ours any more
  });
}

bool TSpawnUrlOpener::OpenUrl(const std::string& url) {
  ReapEnded();
  // An embedded NUL would cut the argument short once it is passed as a C string, so such an
  // address is refused.
  if (program_.empty() || url.find('\0') != std::string::npos) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string program = program_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // A name with a slash is spawned as that exact path; a bare name is searched for in PATH by
  // posix_spawnp.
  const bool has_slash = program_.find('/') != std::string::npos;
  const int rc = has_slash ? posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ)
                           : posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // The handler usually hands the address on and ends at once; its exit status is not reported.
  try {
    threads_
        .Start([pid] {
          int status = 0;
          while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
          }
        })
        .Detach();
  } catch (const std::system_error&) {
    unreaped_.push_back(pid);  // the address was handed over all the same
  }
  return true;
}

namespace {

// Makes `path` and its missing parents (mode 0700); true when it is a directory afterwards.
bool MakeDirectories(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // The search starts before the last character, so a trailing slash is skipped: "/a/b/" finds the
  // slash at index 2 and recurses on "/a". A slash at 0 is the root, which is never made.
  const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash))) return false;
  // EEXIST covers another process making the folder since the stat; the second stat checks that it
  // really is a directory.
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}

}  // namespace

std::optional<std::string> UserDataFolder(bool create) {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::nullopt;
    base = std::string(home) + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string folder = base + "/kovaplayer";
  if (create && !MakeDirectories(folder)) return std::nullopt;
  return folder + "/";
}

}  // namespace kova::plat
