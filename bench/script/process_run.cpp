/*
 * Runs a program as a child process with its output and errors sent to /dev/null, timing it on the
 * steady clock from spawn to reap and reading its peak resident size from the child's resource
 * usage. ProgramFolder gives the folder of the running binary, so sibling programs can be found by
 * path.
 */
#include "script/process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace kova::bench {

TProcessRun RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // This environment less the names `env` sets, then `env`.
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& own : env) {
      const size_t eq = own.find('=');
      // Comparing through eq + 1 includes the '=', so "LANG=C" replaces LANG but not LANGUAGE.
      if (std::strncmp(*e, own.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) envp.push_back(*e);
  }
  for (const std::string& own : env) envp.push_back(const_cast<char*>(own.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TProcessRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawnp searches PATH, so a bare name such as lua5.4 is found.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // On a failed spawn or wait, `run` is returned as constructed, so callers check ok first.
  if (rc != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  const auto end = std::chrono::steady_clock::now();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.peak_mib = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return run;
}

std::string ProgramFolder() {
  std::error_code ec;
  // /proc/self/exe links to the running binary on Linux; if reading it fails, the current folder
  // "." is returned.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace kova::bench
