/*
 * Set records the folders and resets the cached state, and Known opens each folder not yet held
 * and rebuilds a shared snapshot of the held folders and their real paths when one more opens.
 * Find takes that snapshot, walks a path from the first held folder it lies below (or from the
 * path itself otherwise), and checks it against every real path. Open is Find asked to open for
 * reading.
 */
#include "core/names/host_roots.h"

#include <utility>

namespace kova {

namespace {

// A folder as given, without "/" at its end ("" for the root itself).
std::string WithoutSlash(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void THostRoots::Set(std::vector<std::string> host_folders) {
  std::lock_guard lock(mutex_);
  folders_ = std::move(host_folders);
  // opened_ is kept the same size as folders_ so Known can index both by i.
  opened_.assign(folders_.size(), nullptr);
  known_.reset();
  complete_ = false;
}

std::shared_ptr<const THostRoots::TKnown> THostRoots::Known() const {
  std::lock_guard lock(mutex_);
  // Once every folder is held, the snapshot stays as it is until the next Set.
  if (complete_) return known_;
  // The first call always builds a snapshot, even an empty one.
  bool grown = !known_;
  complete_ = true;
  for (size_t i = 0; i < folders_.size(); ++i) {
    // An empty folder is never opened and does not keep complete_ false.
    if (opened_[i] || folders_[i].empty()) continue;
    if (std::optional<plat::TRealFolder> folder = plat::TRealFolder::Open(folders_[i])) {
      opened_[i] = std::make_shared<const plat::TRealFolder>(std::move(*folder));
      grown = true;
    } else {
      // A folder that cannot be opened yet is tried again on the next call.
      complete_ = false;
    }
  }
  if (grown) {
    auto known = std::make_shared<TKnown>();
    for (size_t i = 0; i < folders_.size(); ++i) {
      if (!opened_[i]) continue;
      // For example "/games/x/" is stored as "/games/x", and "/" as "".
      known->roots.push_back(TRoot{WithoutSlash(folders_[i]), opened_[i]});
      known->real.push_back(opened_[i]->Path());
    }
    known_ = std::move(known);
  }
  return known_;
}

std::optional<plat::TContainedFile> THostRoots::Find(const std::string& host_path, bool open_for_reading) const {
  const std::shared_ptr<const TKnown> known = Known();
  if (!known || known->roots.empty()) return std::nullopt;
  // Below a folder held open: walked from there.
  for (const TRoot& root : known->roots) {
    const std::string& given = root.given;
    // With given "/g", "/g/a.dat" matches and "a.dat" is walked from the held folder, while
    // "/gx/a.dat" does not; with given "" every path starting with "/" matches.
    if (host_path.size() > given.size() && host_path.compare(0, given.size(), given) == 0 &&
        host_path[given.size()] == '/') {
      return plat::FindContainedFileFrom(*root.folder, std::string_view(host_path).substr(given.size() + 1),
                                         known->real, open_for_reading);
    }
  }
  return plat::FindContainedFile(host_path, known->real, open_for_reading);
}

std::optional<plat::TFile> THostRoots::Open(const std::string& host_path) const {
  std::optional<plat::TContainedFile> found = Find(host_path, true);
  if (!found) return std::nullopt;
  return std::move(found->file);
}

}  // namespace kova
