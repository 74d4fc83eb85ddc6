// The game's files as the scene's components read them (the pages of message text and of the
// history, the sources of sounds and videos), handed to the root container with the scene's
// parts. The session implements it over the open project and the file manager. Main thread only.
#pragma once

#include <string_view>

namespace kova {

class TVrFileManager;

class IGameFiles {
 public:
  virtual ~IGameFiles() = default;
  // True when the game file exists: the open project's test (which may ask for a disc), else the
  // file manager's; an empty name exists nowhere.
  virtual bool GameFileExists(std::string_view name) = 0;
  // The file manager the pages are read through.
  virtual TVrFileManager& Manager() = 0;
};

}  // namespace kova
