// The folders a game's names may reach.
//
// A game name is found below a host folder (host_path.h), and what it leads to counts only when its
// real path, every link on the way followed, lies inside the real path of one of these folders: the
// game folder, the further folders given beside it, the discs. A link that stays inside is followed;
// a file reached through a link that leads out (to the folder above, to "/", to a file of the user)
// is a missing file. The check and the open are one walk (platform/files/contained_open.h), so no
// link changed between them can lead elsewhere.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/contained_open.h"

namespace kova {

class THostRoots {
 public:
  THostRoots() = default;
  explicit THostRoots(std::vector<std::string> host_folders) { Set(std::move(host_folders)); }
  THostRoots(const THostRoots&) = delete;
  THostRoots& operator=(const THostRoots&) = delete;

  // Replaces the folders (host paths). A folder's real path is taken when it is first needed, so a
  // folder made later counts from then on.
  void Set(std::vector<std::string> host_folders);
  const std::vector<std::string>& Folders() const { return folders_; }

  // The regular file at `host_path` when it lies inside one of the folders, opened for reading
  // when asked; nothing otherwise.
  std::optional<plat::TContainedFile> Find(const std::string& host_path, bool open_for_reading) const;
  // The file opened for reading, or nothing.
  std::optional<plat::TFile> Open(const std::string& host_path) const;
  bool Holds(const std::string& host_path) const { return Find(host_path, false).has_value(); }

 private:
  // The real paths of the folders that exist now (and were taken before).
  std::shared_ptr<const std::vector<std::string>> RealFolders() const;

  std::vector<std::string> folders_;
  mutable std::mutex mutex_;
  mutable std::vector<std::optional<std::string>> real_;
  // The real paths taken so far, shared with the walks under way; kept until a folder is added or
  // one more of them comes to exist.
  mutable std::shared_ptr<const std::vector<std::string>> known_;
  mutable bool complete_ = false;  // every folder's real path is known
};

}  // namespace kova
