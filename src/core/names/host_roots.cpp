#include "core/names/host_roots.h"

#include <utility>

namespace kova {

void THostRoots::Set(std::vector<std::string> host_folders) {
  std::lock_guard lock(mutex_);
  folders_ = std::move(host_folders);
  real_.assign(folders_.size(), std::nullopt);
  known_.reset();
  complete_ = false;
}

std::shared_ptr<const std::vector<std::string>> THostRoots::RealFolders() const {
  std::lock_guard lock(mutex_);
  if (complete_) return known_;
  bool grown = !known_;
  complete_ = true;
  for (size_t i = 0; i < folders_.size(); ++i) {
    if (real_[i] || folders_[i].empty()) continue;
    real_[i] = plat::RealFolderPath(folders_[i]);
    grown = grown || real_[i].has_value();
    complete_ = complete_ && real_[i].has_value();
  }
  if (grown) {
    auto real = std::make_shared<std::vector<std::string>>();
    for (const std::optional<std::string>& r : real_) {
      if (r) real->push_back(*r);
    }
    known_ = std::move(real);
  }
  return known_;
}

std::optional<plat::TContainedFile> THostRoots::Find(const std::string& host_path, bool open_for_reading) const {
  const std::shared_ptr<const std::vector<std::string>> roots = RealFolders();
  if (!roots || roots->empty()) return std::nullopt;
  return plat::FindContainedFile(host_path, *roots, open_for_reading);
}

std::optional<plat::TFile> THostRoots::Open(const std::string& host_path) const {
  std::optional<plat::TContainedFile> found = Find(host_path, true);
  if (!found) return std::nullopt;
  return std::move(found->file);
}

}  // namespace kova
