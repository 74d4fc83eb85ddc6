/*
 * Owns one medium kind's items as unique pointers in a vector and applies pause, resume and enable
 * rules to them. Add creates each item through the subclass's CreateItem. PauseAll and ResumeAll
 * share the suspended_ flag and each item's Mark, so a resume restarts only what the pause
 * stopped. SetEnabled orders those calls around enabled_ because both return early while a
 * switchable kind is disabled.
 */
#include "media/media_manager.h"

#include <algorithm>

#include "core/format.h"
#include "core/messages.h"

namespace kova {

// A sound is admitted while fewer than kMaxSounds play. At the limit it is refused and the message
// says the limit.
bool TSoundLimit::Admit(size_t playing) {
  if (playing < kMaxSounds) return true;
  said_.Say(Format(MsgText(TMsg::TooManySounds).c_str(), int(kMaxSounds)));
  return false;
}

TMediaManager::~TMediaManager() { Clear(); }

TDMediaItem* TMediaManager::Add(const std::string& name) {
  std::unique_ptr<TDMediaItem> item;
  try {
    item = CreateItem(name);
  } catch (const EMediaLibraryMissing&) {
    return nullptr;
  }
  // CreateItem may also yield no item, and then nothing is appended.
  if (!item) return nullptr;
  items_.push_back(std::move(item));
  return items_.back().get();
}

void TMediaManager::Remove(TDMediaItem* item) {
  auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
  if (it == items_.end()) return;
  std::unique_ptr<TDMediaItem> gone = std::move(*it);
  items_.erase(it);
  // `gone` is freed here, after it left the list.
}

bool TMediaManager::Contains(const TDMediaItem* item) const {
  return std::any_of(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
}

void TMediaManager::Clear() {
  // Each item is moved out of the list before it is freed, front first, so the list no longer
  // holds it while it is destroyed.
  while (!items_.empty()) {
    std::unique_ptr<TDMediaItem> first = std::move(items_.front());
    items_.erase(items_.begin());
  }
}

void TMediaManager::PauseAll() {
  // A second PauseAll returns here, so the marks taken by the first one survive until ResumeAll.
  if ((has_enabled_ && !enabled_) || suspended_) return;
  suspended_ = true;
  for (const auto& item : items_) {
    // Only items that play, are unpaused and have not ended get marked, so an item paused by the
    // game stays paused after ResumeAll.
    item->Mark = false;
    if (item->IsPlaying() && !item->IsPaused() && !item->IsEnd()) {
      item->Pause();
      item->Mark = true;
    }
  }
}

void TMediaManager::ResumeAll() {
  if ((has_enabled_ && !enabled_) || !suspended_) return;
  suspended_ = false;
  for (const auto& item : items_) {
    if (!item->Mark) continue;
    item->Play();
    item->Mark = false;
  }
}

void TMediaManager::SetEnabled(bool enabled) {
  if (!has_enabled_ || enabled == enabled_) return;
  // PauseAll runs while enabled_ is still true, because it returns early for a disabled kind. For
  // the same reason, enabling sets enabled_ before calling ResumeAll.
  if (!enabled) {
    PauseAll();
    enabled_ = false;
  } else {
    enabled_ = true;
    ResumeAll();
  }
}

}  // namespace kova
