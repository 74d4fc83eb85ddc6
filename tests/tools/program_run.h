// Runs a program of bin/ as its user would, in a folder of the test's, and keeps what it wrote to
// standard output and standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kova::test {

struct RunResult {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// SDL's dummy drivers: no display, no sound device.
inline const std::vector<std::string> kHeadlessEnvironment{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// Runs `program` with `args` in `folder`, its output kept beside the folder. The environment is
// the test's own without its display and SDL's drivers, plus `env` (the dummy drivers unless
// given; its entries replace the test's own of the same names, and an entry without "=" leaves
// that name out) and a runtime folder beside `folder` (unless `env` leaves XDG_RUNTIME_DIR out).
inline RunResult RunIn(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = kHeadlessEnvironment) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  bool runtime = true;
  for (const std::string& given : env) {
    if (given.find('=') != std::string::npos) env_text.push_back(given);
    if (given == "XDG_RUNTIME_DIR") runtime = false;
  }
  if (runtime) env_text.push_back("XDG_RUNTIME_DIR=" + folder + ".run");
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool kept = true;
    for (const char* name : {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "XDG_RUNTIME_DIR=", "DISPLAY=", "WAYLAND_DISPLAY="}) {
      kept = kept && !entry.starts_with(name);
    }
    for (const std::string& given : env) {
      const size_t equals = given.find('=');
      kept = kept && !entry.starts_with(equals == std::string::npos ? given + "=" : given.substr(0, equals + 1));
    }
    if (kept) env_text.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::filesystem::create_directories(folder + ".run");
  const std::string out_path = folder + ".out", err_path = folder + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  RunResult r;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  return r;
}

}  // namespace kova::test
