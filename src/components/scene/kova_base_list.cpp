/*
 * Root container of a scene: it owns the two layers and a flat, slot-indexed list of components,
 * and gives each one a serial, a handle, a name entry and, when it needs one, a place in the
 * update list. Components enter through AddChild and leave through RemoveChild; a removed
 * component leaves a null hole that CloseHoles later compacts. A frame calls Process (focus, keys,
 * then the active layer's mouse step), then Update (components in serial order, then scheduled
 * deletions), then Draw (both layers, then the transition), then EndFrame, which empties the
 * layers' dirty lists. Saving and loading share the Transfer template.
 */
#include "components/scene/kova_base_list.h"

#include <algorithm>
#include <string>

#include "components/host/image_cache.h"
#include "core/errors.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"

namespace kova {

// When the parts carry no host, wipe makers, event queue or kind factory, the container uses its
// own; each layer's constructor asks the root for its scene host, so MakeLayers runs last.
TKovaBaseList::TKovaBaseList(const TSceneRootParts& parts)
    : TKovaComponent(nullptr),
      parts_(parts),
      host_(parts.host ? parts.host : &no_host_),
      makers_(parts.makers ? parts.makers : &no_makers_),
      kinds_(parts.kinds),
      root_surface_(std::make_unique<TDIBX>()),
      own_events_(&names_),
      events_(parts.events ? parts.events : &own_events_) {
  if (!kinds_) {
    own_kinds_ = std::make_unique<TComponentFactory>();
    kinds_ = own_kinds_.get();
  }
  MakeLayers();
}

TKovaBaseList::~TKovaBaseList() { FreeAll(); }

// Layers get handles but never join components_, which is why HasComponent tests them apart from
// Contains.
void TKovaBaseList::MakeLayers() {
  layers_[0] = MakeLayer(kBase0Name);
  layers_[1] = MakeLayer(kBase1Name);
  for (auto& layer : layers_) layer->handle_ = handles_.Issue(layer.get());
}

std::unique_ptr<TKovaBase> TKovaBaseList::MakeLayer(std::string name) {
  return std::make_unique<TKovaBase>(this, std::move(name));
}

// The transition goes first because it was made over the layers' surfaces. Every retired layer and
// removed component raises losses_.
void TKovaBaseList::FreeAll() {
  transition_.reset();
  PlacementChanged();
  focus_ = nullptr;
  // The layers free the controls of their trees; what is left has no parent.
  for (auto& layer : layers_) {
    if (layer) {
      handles_.Retire(layer->handle_);
      ++losses_;
    }
    layer.reset();
  }
  events_->Clear();
  // Deleting the last component leaves a null hole at the back, which the next turn pops; this
  // repeats until the list is empty.
  while (!components_.empty()) {
    TKovaObject* c = components_.back();
    if (c) {
      DeleteComponent(c);
    } else {
      components_.pop_back();
      --holes_;
    }
  }
  holes_ = 0;
  updates_.clear();
  update_holes_ = 0;
  updates_unsorted_ = false;
  updates_last_serial_ = 0;
  joined_in_pass_.clear();
  names_index_.Clear();
  live_.Clear();
  deferred_.clear();
  deferred_set_.clear();
  scrap_list_.Clear();
  sorts_pending_.clear();
  focus_ = nullptr;
  focus_recalc_ = false;
}

// ---- Size and surfaces ----

void TKovaBaseList::SetWidth(int32_t v) {
  // An unchanged value returns early, which is why Reset and the failed-load path zero width_ and
  // height_ before setting the size again.
  if (v == width_) return;
  width_ = v;
  // The width is stored even when the size is refused. For example, SetWidth(800) with height_ 0
  // leaves the root surface as it is, and SetHeight(600) then sizes it to 800 x 600.
  if (SceneSurfaceSizeAllowed(width_, height_)) root_surface_->SetSize(width_, height_, host_->ScreenBitCount());
  for (auto& layer : layers_) {
    if (layer) layer->SetWidth(v);
  }
}

void TKovaBaseList::SetHeight(int32_t v) {
  if (v == height_) return;
  height_ = v;
  if (SceneSurfaceSizeAllowed(width_, height_)) root_surface_->SetSize(width_, height_, host_->ScreenBitCount());
  for (auto& layer : layers_) {
    if (layer) layer->SetHeight(v);
  }
}

void TKovaBaseList::SetColor(int32_t c) {
  for (auto& layer : layers_) layer->SetColor(c);
}

TCustomDIBX* TKovaBaseList::DrawTarget() { return host_->ScreenSurface(); }

TCustomDIBX* TKovaBaseList::RootSurface() const { return root_surface_.get(); }

void TKovaBaseList::FreeDIB() {
  root_surface_->ReleaseSurface();
  for (auto& layer : layers_) layer->FreeDIB();
  // The loop walks a copy and checks Contains, so a component removed during another component's
  // call is skipped, and the list can change under it without harm.
  for (TKovaObject* c : std::vector<TKovaObject*>(components_)) {
    if (c && Contains(c)) c->FreeDIB();
  }
  if (parts_.image_cache) parts_.image_cache->FreeDIBs();
}

// The order is the reverse of FreeDIB: the root surface and the image cache, then the layers, then
// the components.
void TKovaBaseList::RecreateDIB() {
  if (SceneSurfaceSizeAllowed(width_, height_)) root_surface_->SetSize(width_, height_, host_->ScreenBitCount());
  if (parts_.image_cache) parts_.image_cache->RecreateDIBs();
  for (auto& layer : layers_) layer->RecreateDIB();
  for (TKovaObject* c : std::vector<TKovaObject*>(components_)) {
    if (c && Contains(c)) c->RecreateDIB();
  }
}

int32_t TKovaBaseList::ImageCacheMode() const {
  return parts_.image_cache ? parts_.image_cache->CacheMode() : host_->ImageCacheMode();
}

void TKovaBaseList::SetImageCacheMode(int32_t mode) {
  // When the mode is unchanged, nothing is invalidated; otherwise both layers redraw in full.
  if (mode == ImageCacheMode()) return;
  if (parts_.image_cache) {
    parts_.image_cache->SetCacheMode(uint8_t(mode));
  } else {
    host_->SetImageCacheMode(mode);
  }
  for (auto& layer : layers_) layer->InvalidateAll();
}

// ---- Layers ----

ISceneWipe* TKovaBaseList::Flip(int32_t index, int32_t kind, int32_t length, int32_t position, bool restart,
                                bool reverse) {
  // Only the lowest bit counts: index 3 selects layer 1, and index 2 selects layer 0.
  active_index_ = index & 1;
  // Without restart, the running transition only gets the new kind and position.
  if (restart) {
    // A film's layers stand in the player's place or in their own while a transition runs.
    PlacementChanged();
    transition_.reset();
    for (auto& layer : layers_) layer->InvalidateAll();
    if (kind != WP_NONE) {
      TCustomDIBX* shown = DrawTarget();
      // Layer `index` is the picture shown at position 0: it starts from what the screen shows.
      TKovaBase* start = ActiveBase();
      TKovaBase* other = Bases(active_index_ ^ 1);
      if (shown && start->Surface() && other->Surface()) {
        if (start->Surface() != shown) start->Surface()->Assign(*shown);
        // The transition is given the shown screen plus both layers' surfaces. The active layer's
        // surface first receives a copy of the screen, so position 0 looks like the current frame.
        transition_ = makers_->CreateWipe(kind, *shown, *start->Surface(), *other->Surface(), length, reverse);
        // The picture copied and the transition prepared over it count as work.
        AddWork(parts_.work, 2 * uint64_t(shown->Width()) * uint64_t(shown->Height()) / kPixelsPerWork);
      }
    }
    // No focused control is none on the new active layer either: the focus is looked for there.
    if (!focus_ || focus_->GetBase() != ActiveBase()) {
      focus_ = nullptr;
      focus_recalc_ = true;
    }
  }
  transition_kind_ = kind;
  if (transition_) transition_->SetPosition(position);
  return transition_.get();
}

// ---- Components ----

TKovaObject* TKovaBaseList::GetComponent(int32_t i) const {
  // When the list has holes, i counts only live entries. In [A, null, B], GetComponent(1) answers
  // B.
  if (i < 0 || i >= GetComponentCount()) return nullptr;
  if (holes_ == 0) return components_[static_cast<size_t>(i)];
  for (TKovaObject* c : components_) {
    if (c && i-- == 0) return c;
  }
  return nullptr;
}

int32_t TKovaBaseList::IndexOfComponent(const TKovaObject* c) const {
  if (!Contains(c)) return -1;
  // When the list has holes, the index is the number of live entries before the slot. In [A, null,
  // B], B (slot 2) answers 1.
  if (holes_ == 0) return int32_t(c->root_slot_);
  return int32_t(std::count_if(components_.begin(), components_.begin() + std::ptrdiff_t(c->root_slot_),
                               [](const TKovaObject* o) { return o != nullptr; }));
}

void TKovaBaseList::CheckComponentRoom() const {
  // CheckComponentRoom throws when the count limit or the memory budget is reached.
  // RoomForComponent asks the same question without throwing, and also counts the name's bytes.
  if (GetComponentCount() >= component_limit_) Raise<EListError>(TMsg::TooManyComponents, int(component_limit_));
  if (parts_.memory) parts_.memory->Check(TMemoryKind::Components, TMemoryBudget::kComponentBytes);
}

bool TKovaBaseList::RoomForComponent(std::string_view name) const noexcept {
  if (GetComponentCount() >= component_limit_) return false;
  return !parts_.memory ||
         parts_.memory->Fits(TMemoryKind::Components, TMemoryBudget::kComponentBytes + NameBytes(name));
}

TKovaObject* TKovaBaseList::CreateComponent(uint8_t code) {
  CheckComponentRoom();
  return kinds_->Create(this, code);
}

TKovaObject* TKovaBaseList::FindComponent(std::string_view name) const {
  // The empty name and "BASE0" mean the active layer, while "BASE1" and "\x01" mean the other one.
  // kBase0Name and kBase1Name name a fixed layer whichever is active.
  if (name.empty() || name == "BASE0") return ActiveBase();
  if (name == "BASE1" || name == "\x01") return Bases(active_index_ ^ 1);
  if (name == kBase0Name) return Bases(0);
  if (name == kBase1Name) return Bases(1);
  RevealParts(name);
  const auto* holders = names_index_.Holders(name);
  // The first holder the index lists wins, whatever its kind. FindControl skips holders that are
  // not controls, and does not map "BASE0" or "BASE1".
  return holders ? holders->begin()->second : nullptr;
}

TKovaControl* TKovaBaseList::FindControl(std::string_view name) const {
  if (name.empty()) return ActiveBase();
  if (name == "\x01") return Bases(active_index_ ^ 1);
  if (name == kBase0Name) return Bases(0);
  if (name == kBase1Name) return Bases(1);
  RevealParts(name);
  if (const auto* holders = names_index_.Holders(name)) {
    for (const auto& [serial, c] : *holders) {
      if (TKovaControl* control = c->AsControl()) return control;
    }
  }
  return nullptr;
}

bool TKovaBaseList::HasComponent(const TKovaObject* object) const {
  return object && (object == layers_[0].get() || object == layers_[1].get() || Contains(object));
}

std::string TKovaBaseList::ComponentName(const TKovaObject* object) const { return object->GetName(); }

void TKovaBaseList::AddCompactParts(ICompactParts* parts) { compact_parts_.push_back(parts); }

void TKovaBaseList::RemoveCompactParts(ICompactParts* parts) { std::erase(compact_parts_, parts); }

void TKovaBaseList::RevealParts(std::string_view name) const {
  // Only the empty name or a name beginning with "\x01" makes holders reveal their parts.
  if (compact_parts_.empty() || (!name.empty() && name[0] != '\x01')) return;
  // A holder that reveals its parts leaves the list.
  const std::vector<ICompactParts*> holders = compact_parts_;
  // The list is walked from a copy, because a holder that reveals its parts removes itself. A
  // holder already removed by another holder's reveal is skipped.
  for (ICompactParts* parts : holders) {
    if (std::find(compact_parts_.begin(), compact_parts_.end(), parts) != compact_parts_.end()) parts->RevealParts(name);
  }
}

TObjectHandle TKovaBaseList::FindHandle(std::string_view name) const {
  const TKovaObject* object = FindComponent(name);
  // An unfound name gives an empty handle.
  return object ? object->handle_ : TObjectHandle{};
}

TKovaObject* TKovaBaseList::FindChildNamed(const TKovaObject* owner, std::string_view name,
                                           const TKovaObject* except) const {
  if (const auto* holders = names_index_.Holders(name)) {
    for (const auto& [serial, c] : *holders) {
      if (c != except && c->Owner() == owner) return c;
    }
  }
  return nullptr;
}

// Every component is the root container's own, so the index's hints hold for the one owner.
std::string TKovaBaseList::UniqueName(const TKovaObject* owner, std::string_view prefix) {
  const auto held = [&](const std::string& n) { return FindChildNamed(owner, n, nullptr) != nullptr; };
  // The names index proposes a number, and the held callback checks each candidate against the
  // owner's children. RenameCandidate does the same, in the form base_counter.
  return std::string(prefix) + std::to_string(names_index_.FirstFreeNumber(prefix, held));
}

std::string TKovaBaseList::RenameCandidate(const TKovaObject* owner, const std::string& base, int64_t start) {
  const auto held = [&](const std::string& n) { return FindChildNamed(owner, n, nullptr) != nullptr; };
  return base + "_" + std::to_string(names_index_.FirstFreeCounter(base, start, held));
}

void TKovaBaseList::NameChanged(TKovaObject* c, const std::string& old_name) {
  // The serial stays the same; only the name key moves.
  names_index_.Remove(c, c->root_serial_, old_name);
  names_index_.Add(c, c->root_serial_, c->GetName());
}

int32_t TKovaBaseList::GetComponentNames(std::vector<std::string>& names, uint8_t type,
                                         const TKovaObject* parent) const {
  // Type 0 means every kind, so hidden parts are revealed first. A parent equal to this container
  // matches every parent.
  if (type == 0) RevealParts({});
  int32_t added = 0;
  for (TKovaObject* c : components_) {
    if (!c) continue;
    if (type != 0 && c->GetCompoType() != type) continue;
    if (parent != this && c->GetParent() != parent) continue;
    names.push_back(c->GetName());
    ++added;
  }
  return added;
}

void TKovaBaseList::DeleteComponent(TKovaObject* c) {
  if (!c) return;
  // The component leaves its parent control's tree, then the root's registries, and only then is
  // it freed.
  if (TKovaControl* parent = c->GetParent()) parent->RemoveControl(c->AsControl());
  RemoveChild(c);
  delete c;
}

int32_t TKovaBaseList::AddChild(TKovaObject* c) {
  AddWork(parts_.work, kWorkPerComponent);
  // The answer is the raw slot, which equals IndexOfComponent only while the list has no holes.
  // Serials only grow, so they order components by creation.
  c->root_slot_ = components_.size();
  c->root_serial_ = next_serial_++;
  components_.push_back(c);
  live_.Insert(c);
  c->handle_ = handles_.Issue(c);
  names_index_.Add(c, c->root_serial_, c->GetName());
  if (parts_.memory) parts_.memory->Count(TMemoryKind::Components, TMemoryBudget::kComponentBytes);
  if (c->NeedsUpdate()) JoinUpdates(c);
  return int32_t(c->root_slot_);
}

void TKovaBaseList::RemoveChild(TKovaObject* c) {
  // A component no longer in live_ has already been removed, so a second call does nothing.
  if (!live_.Erase(c)) return;
  if (parts_.memory) parts_.memory->Count(TMemoryKind::Components, -TMemoryBudget::kComponentBytes);
  names_index_.Remove(c, c->root_serial_, c->GetName());
  LeaveUpdates(c);
  components_[c->root_slot_] = nullptr;
  c->root_serial_ = 0;
  handles_.Retire(c->handle_);
  ++losses_;
  // A scheduled deletion of a component freed another way must not reach a later one that is
  // given the same address.
  deferred_set_.erase(c);
  ++holes_;
  CloseHoles();
}

void TKovaBaseList::CloseHoles() {
  // Compaction never runs during the update pass. It needs at least 64 holes and at least half the
  // slots empty: with 200 slots, 64 holes wait, while 100 holes compact.
  if (updating_ || holes_ < 64 || holes_ * 2 < components_.size()) return;
  size_t n = 0;
  for (TKovaObject* c : components_) {
    if (!c) continue;
    c->root_slot_ = n;
    components_[n++] = c;
  }
  components_.resize(n);
  holes_ = 0;
}

void TKovaBaseList::UpdateNeedChanged(TKovaObject* c) {
  if (!Contains(c)) return;
  const bool listed = c->update_slot_ != TKovaObject::kNotUpdated;
  if (c->NeedsUpdate() == listed) return;
  if (listed) {
    LeaveUpdates(c);
  } else {
    JoinUpdates(c);
  }
}

void TKovaBaseList::JoinUpdates(TKovaObject* c) {
  // For example, if the pass list ends at serial 40 and a component with serial 35 joins mid-pass,
  // it goes into joined_in_pass_ instead of being appended.
  if (updating_ && c->root_serial_ <= updates_last_serial_) {
    // Made no later than the list's last one (or it is that one, joining again): it waits beside
    // the list, where the pass finds it at its place when that lies ahead of the pass, without the
    // list's later slots moving.
    c->update_slot_ = TKovaObject::kJoinedInPass;
    joined_in_pass_.emplace(c->root_serial_, c);
    return;
  }
  // Outside a pass, a lower serial is appended anyway and marks the list unsorted; SettleUpdates
  // sorts it before the next pass.
  if (c->root_serial_ < updates_last_serial_) updates_unsorted_ = true;
  updates_last_serial_ = std::max(updates_last_serial_, c->root_serial_);
  c->update_slot_ = updates_.size();
  updates_.push_back(c);
}

void TKovaBaseList::LeaveUpdates(TKovaObject* c) {
  const size_t i = c->update_slot_;
  if (i == TKovaObject::kNotUpdated) return;
  c->update_slot_ = TKovaObject::kNotUpdated;
  if (i == TKovaObject::kJoinedInPass) {
    joined_in_pass_.erase(c->root_serial_);
    return;
  }
  // The slot must still hold c; the list's entry then becomes a hole, so no later slot moves.
  if (i < updates_.size() && updates_[i] == c) {
    updates_[i] = nullptr;
    ++update_holes_;
  }
}

void TKovaBaseList::SettleUpdates() {
  // Without an unsorted mark, the list is settled only past the same thresholds as CloseHoles.
  // Each settle renumbers update_slot_ and recomputes the last serial.
  if (!updates_unsorted_ && (update_holes_ < 64 || update_holes_ * 2 < updates_.size())) return;
  std::erase(updates_, nullptr);
  if (updates_unsorted_) {
    std::sort(updates_.begin(), updates_.end(),
              [](const TKovaObject* a, const TKovaObject* b) { return a->root_serial_ < b->root_serial_; });
  }
  for (size_t i = 0; i < updates_.size(); ++i) updates_[i]->update_slot_ = i;
  update_holes_ = 0;
  updates_unsorted_ = false;
  updates_last_serial_ = updates_.empty() ? 0 : updates_.back()->root_serial_;
}

// The loop merges the list with the components that joined during the pass, by serial. With list
// serials 10 and 20, after=10 and a joined 15, it answers 15 without advancing; the next call
// (after=15) answers 20.
TKovaObject* TKovaBaseList::NextToUpdate(uint64_t after) {
  while (update_index_ < updates_.size() && !updates_[update_index_]) ++update_index_;
  TKovaObject* listed = update_index_ < updates_.size() ? updates_[update_index_] : nullptr;
  if (!joined_in_pass_.empty()) {
    const auto joined = joined_in_pass_.upper_bound(after);
    if (joined != joined_in_pass_.end() && (!listed || joined->first < listed->root_serial_)) return joined->second;
  }
  if (listed) ++update_index_;
  return listed;
}

bool TKovaBaseList::IsPendingDelete(const TKovaObject* c) const {
  return !deferred_set_.empty() && deferred_set_.count(c) != 0;
}

void TKovaBaseList::ChildRemoved(TKovaObject* c) {
  // The set keeps one entry per component, so scheduling the same deletion twice adds nothing.
  if (deferred_set_.insert(c).second) {
    deferred_.push_back(c);
    ++losses_;
  }
}

// Every reference the container keeps to a control is dropped here: focus, hover, scrap list and
// scheduled deletion. Losing the focus makes Process look for a new one.
void TKovaBaseList::ForgetControl(const TKovaControl* c) {
  if (focus_ == c) {
    focus_ = nullptr;
    focus_recalc_ = true;
  }
  for (auto& layer : layers_) {
    if (layer) layer->ForgetHover(c);
  }
  scrap_list_.Remove(c);
  // The list keeps its entry; the pass over it skips what the set no longer holds.
  deferred_set_.erase(c);
}

// ---- Keys ----

void TKovaBaseList::SetKeyDown(int32_t k, bool down) {
  // Key codes wrap to 0-255, so 0x141 is key 0x41. Reporting the same state twice is ignored,
  // which keeps keys_held_ an exact count.
  const size_t i = size_t(k & 255);
  if ((key_held_[i] != 0) == down) return;
  key_held_[i] = down;
  keys_held_ += down ? 1 : -1;
  key_trigger_[i] = down;
  if (down) {
    repeat_countdown_[i] = kRepeatDelay;
    key_down_flag_ = key_repeat_flag_ = true;
  } else {
    key_up_flag_ = true;
  }
}

void TKovaBaseList::ClearKeys() {
  key_held_.fill(0);
  keys_held_ = 0;
  key_press_latch_.fill(0);
  key_trigger_.fill(0);
  repeat_countdown_.fill(0);
  key_down_flag_ = key_up_flag_ = key_repeat_flag_ = false;
}

// ---- Focus ----

void TKovaBaseList::SetFocusControl(TKovaControl* c) {
  if (c == focus_) return;
  TKovaControl* old = focus_;
  // Focus-out is queued only for a control still in the list, named and not event-locked; focus-in
  // needs only that the control is not locked.
  if (old && Contains(old) && !old->GetName().empty() && !old->GetEventLock()) {
    const std::string handler = old->GetOnFocusOut();
    if (!handler.empty()) events_->AddEvent(old->Handle(), handler, nullptr, PR_ONFOCUSOUT);
  }
  focus_ = c;
  if (c && !c->GetEventLock()) {
    const std::string handler = c->GetOnFocusIn();
    if (!handler.empty()) events_->AddEvent(c->Handle(), handler, nullptr, PR_ONFOCUSIN);
  }
  focus_recalc_ = false;
  if (c) c->SyncNative();
}

void TKovaBaseList::SettleSortsAsKeySearch() {
  size_t kept = 0;
  for (const TObjectHandle handle : sorts_pending_) {
    TKovaObject* object = Resolve(handle);
    const TKovaControl* c = object ? object->AsControl() : nullptr;
    // A handle is kept only while its control's SettleOrderAsKeySearch answers true; entries whose
    // object is gone are dropped.
    if (c && c->SettleOrderAsKeySearch()) sorts_pending_[kept++] = handle;
  }
  sorts_pending_.resize(kept);
}

// ---- The frame ----

void TKovaBaseList::ShowCursor(const std::string& name) {
  // The host hears only changes.
  if (name == shown_cursor_) return;
  shown_cursor_ = name;
  host_->ShowCursor(name);
}

void TKovaBaseList::Process() {
  // A recalculation asked for during the last frame happens once, before this frame's keys and
  // mouse.
  if (focus_recalc_) {
    if (key_takers_ > 0) {
      SetFocusControl(ActiveBase()->FindKeyControl());
    } else {
      // No control can take the focus: the search would find none. Its walk puts in order the
      // children it reads; that is done without walking.
      SettleSortsAsKeySearch();
      SetFocusControl(nullptr);
    }
    focus_recalc_ = false;
  }
  // Presses latched since the last frame become this frame's, and the latch starts empty.
  key_pressed_ = key_press_latch_;
  key_press_latch_.fill(0);
  key_repeat_seen_ = key_trigger_;
  ActiveBase()->MouseStep();
  if (focus_ && focus_->GetHandleKey()) {
    // A handler of a kind may free the focused control: ForgetControl clears focus_ then.
    if (key_down_flag_ && focus_) focus_->KeyDown(0);
    if (key_repeat_flag_ && focus_) focus_->KeyRepeat(0);
    if (key_up_flag_ && focus_) focus_->KeyUp(0);
  }
  key_down_flag_ = key_up_flag_ = key_repeat_flag_ = false;
  // The repeat countdowns of the keys held: none, most frames.
  if (keys_held_ == 0) return;
  for (size_t k = 0; k < 256; ++k) {
    if (!key_held_[k]) continue;
    // With a countdown of 5 and a frame_delta_ of 3, the countdown falls to 2 with no repeat; the
    // next frame brings it to -1, which triggers a repeat and adds kRepeatInterval.
    repeat_countdown_[k] -= frame_delta_;
    key_trigger_[k] = repeat_countdown_[k] < 1;
    if (key_trigger_[k]) {
      repeat_countdown_[k] += kRepeatInterval;
      key_repeat_flag_ = true;
    }
  }
}

bool TKovaBaseList::Update() {
  for (auto& layer : layers_) layer->Update();
  SettleUpdates();
  updating_ = true;
  // Components made during the pass join it; removed ones leave holes, so no place moves. Those
  // whose NeedsUpdate is false would neither queue an idle event nor do anything in Update: the
  // pass does not visit them.
  update_index_ = 0;
  uint64_t visited = 0;
  // visited carries the last serial, so NextToUpdate knows which mid-pass joiners are still ahead.
  while (TKovaObject* c = NextToUpdate(visited)) {
    visited = c->root_serial_;
    const bool in_cabinet = c->IsInCabinet();
    const std::string idle = c->GetOnIdle();
    // An idle event is queued only when none of that code is already queued for the component.
    if (!idle.empty() && !in_cabinet && !c->GetEventLock() && events_->IndexOfEvent(c->Handle(), PR_ONIDLE) < 0) {
      events_->AddEvent(c->Handle(), idle, nullptr, PR_ONIDLE);
    }
    // An Update answering true asks for deletion; a component already removed by its own code is
    // not deleted twice.
    if (!c->GetPaused() && !IsPendingDelete(c) && !in_cabinet && c->Update()) {
      if (Contains(c)) DeleteComponent(c);
    }
  }
  updating_ = false;
  // Those that joined beside the list take their places in it before the next pass.
  for (const auto& [serial, c] : joined_in_pass_) JoinUpdates(c);
  joined_in_pass_.clear();
  // The list is taken before deleting, so deletions scheduled by a deletion wait for the next
  // frame.
  const std::vector<TKovaObject*> scheduled = std::move(deferred_);
  deferred_.clear();
  for (TKovaObject* c : scheduled) {
    // An entry whose component was freed meanwhile has left the set.
    if (deferred_set_.erase(c) && Contains(c)) DeleteComponent(c);
  }
  CloseHoles();
  return false;
}

void TKovaBaseList::Draw() {
  // The transition area is empty unless a transition steps this frame.
  transition_area_ = TRect{};
  layers_[0]->Draw();
  layers_[1]->Draw();
  if (transition_) {
    // The layers drew their dirty rectangles into their own surfaces just now.
    if (!layers_[0]->DirtyList().Empty() || !layers_[1]->DirtyList().Empty()) {
      transition_->LayersChanged();
    }
    transition_->Step();
    transition_area_ = transition_->UpdateArea();
  }
}

void TKovaBaseList::EndFrame() {
  for (auto& layer : layers_) layer->DirtyList().Clear();
}

// ---- Reset, save and load ----

void TKovaBaseList::Reset() {
  // The new layers get the old size again; zeroing the fields first keeps SetWidth and SetHeight
  // from returning early. Each layer starts at the host's pointer position.
  const int32_t w = width_, h = height_;
  FreeAll();
  MakeLayers();
  width_ = height_ = 0;
  SetWidth(w);
  SetHeight(h);
  const TPoint pointer = host_->PointerPosition();
  for (auto& layer : layers_) layer->SetMousePos(pointer);
}

template <class IO, class R>
void TKovaBaseList::Transfer(IO& io, R& r) {
  int32_t w = r.width_, h = r.height_;
  io.Int(w);
  io.Int(h);
  int32_t active = r.active_index_;
  if constexpr (IO::kLoading) {
    // A size no screen has: refusing it keeps a corrupt save from asking for gigabytes of surface.
    if (w < 0 || h < 0 || (w > 0 && h > 0 && !SceneSurfaceSizeAllowed(w, h))) Raise<EReadError>(TMsg::StreamReadError);
    r.SetWidth(w);
    r.SetHeight(h);
  }
  io.Int(active);
  if constexpr (IO::kLoading) {
    if (active != 0 && active != 1) Raise<EReadError>(TMsg::StreamReadError);
    r.active_index_ = active;
  }
  io.Versioned(*r.layers_[0]);
  io.Versioned(*r.layers_[1]);
  // The non-visual components: a count, then the code and record of each (at least the code and
  // the object's part).
  const int64_t least_component = 1 + r.LeastObjectBytes(io.Version());
  if constexpr (IO::kLoading) {
    for (auto& layer : r.layers_) layer->InvalidateAll();
    int32_t count = 0;
    io.Count(count, least_component);
    for (int32_t i = 0; i < count; ++i) {
      uint8_t code = 0;
      io.Byte(code);
      TKovaObject* c = r.CreateComponent(code);
      if (!c) Raise<EReadError>(TMsg::StreamReadError);
      io.Versioned(*c);
    }
  } else {
    std::vector<const TKovaObject*> saved;
    for (const TKovaObject* c : r.components_) {
      // Only non-visual components are written, and only those not pending deletion, with a kind,
      // and without an internal name.
      if (!c || c->AsControl() || r.IsPendingDelete(c) || c->GetCompoType() == KT_NONE) continue;
      if (!IsInternalName(c->GetName())) saved.push_back(c);
    }
    io.Count(int32_t(saved.size()), least_component);
    for (const TKovaObject* c : saved) {
      io.Byte(c->GetCompoType());
      io.Versioned(*c);
    }
  }
  io.Versioned(*r.events_);
  // The focus, by name.
  if (io.Since(119)) {
    std::string focus = r.focus_ ? r.focus_->GetName() : std::string();
    io.Str(focus);
    if constexpr (IO::kLoading) {
      // A name that is no longer found leaves the focus as Reset left it.
      if (TKovaControl* c = focus.empty() ? nullptr : r.FindControl(focus)) {
        r.focus_ = c;
        c->SyncNative();
        r.focus_recalc_ = false;
      }
    }
  }
}

void TKovaBaseList::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaBaseList::LoadFromStream(TStream& stream, int32_t version) {
  // On any failure the scene becomes empty at its previous size, and the error is rethrown.
  const int32_t w = width_, h = height_;
  try {
    LoadScene(stream, version);
  } catch (...) {
    // Nothing half-loaded stays: the scene is empty, of the size it had.
    FreeAll();
    MakeLayers();
    width_ = height_ = 0;
    SetWidth(w);
    SetHeight(h);
    throw;
  }
}

void TKovaBaseList::LoadScene(TStream& stream, int32_t version) {
  // Reset empties the scene first, so loaded components fill an empty list.
  Reset();
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

}  // namespace kova
