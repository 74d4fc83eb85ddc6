// Handing web addresses to the desktop, and the per-user data folder.
//
// Opening an address goes through a service of the session (platform/services.h): the headless one
// only records what it was asked (headless runs and tests); the player window uses a TSpawnUrlOpener, which starts the
// desktop's URL handler ("xdg-open") with the address as its one argument, never through a shell
// command line.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace kova::plat {

class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  // Opens a UTF-8 address with the desktop's default program; true when it was handed over.
  virtual bool OpenUrl(const std::string& url) = 0;
};

// Opens nothing: records every address it is given (the built-in service).
class TRecordingUrlOpener : public IUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override;
  const std::vector<std::string>& Urls() const { return urls_; }
  void Clear() { urls_.clear(); }

 private:
  std::vector<std::string> urls_;
};

// Starts `program` (looked up in PATH when it holds no "/") with the address as its single
// argument: posix_spawn with an argument array, standard input from /dev/null. The child is
// reaped by a detached waiter (a thread started through `threads`), so no zombie stays behind; a
// child no waiter could be made for is reaped at the next address opened once it has ended, or
// when the opener goes.
class TSpawnUrlOpener : public IUrlOpener {
 public:
  explicit TSpawnUrlOpener(std::string program = "xdg-open", IThreadStarter& threads = SystemThreads())
      : program_(std::move(program)), threads_(threads) {}
  ~TSpawnUrlOpener() override;
  TSpawnUrlOpener(const TSpawnUrlOpener&) = delete;
  TSpawnUrlOpener& operator=(const TSpawnUrlOpener&) = delete;
  bool OpenUrl(const std::string& url) override;
  // The children left to reap here (no waiter could be made for them) that have not ended yet.
  size_t Unreaped() const { return unreaped_.size(); }

 private:
  void ReapEnded();

  std::string program_;
  IThreadStarter& threads_;
  std::vector<pid_t> unreaped_;
};

// The per-user data folder of the player, ending in "/": $XDG_DATA_HOME/kovaplayer when
// XDG_DATA_HOME holds an absolute path, else $HOME/.local/share/kovaplayer. With `create`, the
// folder (and missing parents, mode 0700) is made. Nothing when no home is known or the folder
// cannot be made.
std::optional<std::string> UserDataFolder(bool create);

}  // namespace kova::plat
