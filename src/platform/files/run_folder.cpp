#include "platform/files/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/files/dirs.h"

namespace kova::plat {

namespace {

// The random part mkdtemp gives a folder's name.
constexpr size_t kRandomChars = 6;

// The names in an open directory (without "." and ".."); the descriptor stays open.
std::vector<std::string> Names(int dir_fd) {
  std::vector<std::string> names;
  const int own = ::dup(dir_fd);
  if (own < 0) return names;
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    ::close(own);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  return names;
}

// The process id in a run folder's name, or 0 when the name is not of that form.
pid_t RunFolderPid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != kRandomChars) return 0;
  int64_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0 || pid > INT32_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

TRunFolder::~TRunFolder() { Remove(); }

bool TRunFolder::Make(const std::string& parent, const std::string& prefix) {
  Remove();
  std::optional<std::string> dir = MakePrivateDirectory(parent, prefix + std::to_string(::getpid()) + "-");
  if (!dir) return false;
  // The lock tells a later start that the folder is in use (the process id alone could name
  // another process by then). A folder whose lock cannot be taken is still safe: its process is
  // alive, and a start removes nothing of a live process.
  lock_fd_ = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX | LOCK_NB);
  path_ = *dir + "/";
  return true;
}

bool TRunFolder::Remove() {
  if (path_.empty()) return true;
  const bool removed = RemoveFlatDirectory(path_.substr(0, path_.size() - 1));
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  path_.clear();
  return removed;
}

int RemoveLeftRunFolders(const std::string& parent, const std::string& prefix) {
  const int parent_fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return 0;
  int removed = 0;
  for (const std::string& name : Names(parent_fd)) {
    const pid_t pid = RunFolderPid(name, prefix);
    if (pid == 0 || pid == ::getpid() || !ProcessGone(pid)) continue;
    const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Only this user's folders, and only while nobody holds their lock (it is held until removed).
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      for (const std::string& file : Names(fd)) ::unlinkat(fd, file.c_str(), 0);
      if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    ::close(fd);
  }
  ::close(parent_fd);
  return removed;
}

}  // namespace kova::plat
