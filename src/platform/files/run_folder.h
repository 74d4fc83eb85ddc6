// The private work folder of one run of a program, and the removal of those that killed runs left.
//
// A run's folder is named PREFIX, its process id, "-" and six random characters, made with mode
// 0700 in a parent folder (the system's temporary folder) and held locked while the run lives: a
// lock on the folder itself, which the system drops with the process however it ends. A start that
// finds a folder of that form owned by its own user, whose process is gone and whose lock nobody
// holds, removes it: what a run killed outright (SIGKILL, a crash, a power cut) left behind.
#pragma once

#include <string>

namespace kova::plat {

class TRunFolder {
 public:
  TRunFolder() = default;
  // Removes the folder with what it holds.
  ~TRunFolder();
  TRunFolder(const TRunFolder&) = delete;
  TRunFolder& operator=(const TRunFolder&) = delete;

  // Makes the folder in `parent`; false (errno set) when it cannot be made.
  bool Make(const std::string& parent, const std::string& prefix);
  // The folder's host path, ending in "/" ("" while there is none).
  const std::string& Path() const { return path_; }
  // Removes the folder with what it holds (work folders hold files only) and unlocks it; false
  // when something stayed.
  bool Remove();

 private:
  std::string path_;
  int lock_fd_ = -1;
};

// Removes, from `parent`, the folders PREFIX + process id + "-" + six characters that are no
// link, belong to this user, and whose process is gone and lock free, with what they hold. Returns
// how many went.
int RemoveLeftRunFolders(const std::string& parent, const std::string& prefix);

}  // namespace kova::plat
