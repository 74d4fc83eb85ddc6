// The folders a game's names may reach.
//
// A game name is found below a host folder (host_path.h), and what it leads to counts only when its
// real path, every link on the way followed, lies inside the real path of one of these folders: the
// game folder, the further folders given beside it, the discs. A link that stays inside is followed;
// a file reached through a link that leads out (to the folder above, to "/", to a file of the user)
// is a missing file. The check and the open are one walk (platform/files/contained_open.h), so no
// link changed between them can lead elsewhere. Each folder is held open once its real path is
// known, and a path below it is walked from there.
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

  // The regular file at `host_path` when it lies inside one of the folders, opened for reading
  // when asked; nothing otherwise.
  std::optional<plat::TContainedFile> Find(const std::string& host_path, bool open_for_reading) const;
  // The file opened for reading, or nothing.
  std::optional<plat::TFile> Open(const std::string& host_path) const;

 private:
  // One folder: as given (without "/" at its end, "" for "/") and held open.
  struct TRoot {
    std::string given;
    std::shared_ptr<const plat::TRealFolder> folder;
  };
  // The folders found so far with their real paths, shared with the walks under way.
  struct TKnown {
    std::vector<TRoot> roots;
    std::vector<std::string> real;
  };
  std::shared_ptr<const TKnown> Known() const;

  std::vector<std::string> folders_;
  mutable std::mutex mutex_;
  mutable std::vector<std::shared_ptr<const plat::TRealFolder>> opened_;
  // Kept until the folders change or one more of them comes to exist.
  mutable std::shared_ptr<const TKnown> known_;
  mutable bool complete_ = false;  // every folder is held
};

}  // namespace kova
