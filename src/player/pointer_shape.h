// The game's pointer shapes in the player's window. A name is a game file: it is found through
// the game's files as a real file (an archive's entry is extracted into a work file, as media
// players open theirs), read as a Windows pointer file (".cur" or ".ani") and handed to the
// window, which owns the pointer made of it; the empty name puts the system's arrow back. A file
// that is missing, too large or damaged leaves the arrow and is reported once on standard error.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/files/file_manager.h"
#include "platform/window/video.h"

namespace kova {

class TPointerShape {
 public:
  // Pointer files beyond this size are not read (the largest pointer is 256 x 256 pixels).
  static constexpr int64_t kMaxFileBytes = int64_t(4) << 20;

  // Shows the pointer of `name` in `window`; the name asked for last does nothing (a file that
  // could not be shown is not read again until another name came between).
  void Show(plat::IWindow& window, TVrFileManager& files, const std::string& name);

 private:
  void Report(const std::string& name, const std::string& message);

  std::string shown_;
  // The names reported already (at most kMaxReported are remembered and reported).
  static constexpr size_t kMaxReported = 64;
  std::set<std::string> reported_;
};

}  // namespace kova
