/*
 * Keeps the script event queue as a vector of owned events in arrival order. AddEvent appends
 * waiting events at level 0, NextWaiting gives the interpreter the oldest waiting event whose
 * target still resolves, and the Remove methods drop events by level, target or identity. Targets
 * are kept as handles and resolved through the root scene on each test, so a freed component is
 * found gone and never reached by pointer. Saving and loading share TransferEvent, so both use one
 * field order; saving turns targets into component names and loading turns names back into
 * handles.
 */
#include "script/interpreter/event_queue.h"

#include <algorithm>

#include "core/lists.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"

namespace kova {

int32_t TTimerList::AddEvent(TObjectHandle target, std::string_view handler, const TArrayString* params,
                             uint8_t code) {
  // The queue has no lock, so every change must come from the main thread.
  main_.Check("TTimerList::AddEvent");
  auto event = std::make_unique<TTimerData>(this);
  event->Target = target;
  // A null target passes this test; only a non-null handle that no longer resolves is refused, and
  // the unique_ptr frees the event on return.
  if (TargetGone(*event)) return -1;
  event->Handler.assign(handler);
  event->Code = code;
  if (params) event->Params.Assign(*params);
  items_.push_back(std::move(event));
  // The new event is last, so a queue of 3 events returns 3.
  return Count() - 1;
}

int32_t TTimerList::IndexOfEvent(TObjectHandle target, uint8_t code) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Target == target && items_[i]->Code == code) return static_cast<int32_t>(i);
  }
  return -1;
}

TTimerData* TTimerList::NextWaiting() {
  for (auto it = items_.begin(); it != items_.end();) {
    TTimerData* e = it->get();
    // Events being handled are kept and skipped, so a running handler's event survives even when
    // its target has been freed.
    if (e->Level != 0) {
      ++it;
    } else if (TargetGone(*e)) {
      // erase returns the next position, so the iterator is not advanced here.
      it = items_.erase(it);
    } else {
      return e;
    }
  }
  return nullptr;
}

bool TTimerList::TargetGone(const TTimerData& event) const {
  // The null handle is never gone; with no root, every non-null target counts as gone.
  return event.Target && !(root_ && root_->Resolve(event.Target));
}

void TTimerList::RemoveLevel(int32_t level) {
  std::erase_if(items_, [level](const auto& e) { return e->Level == level; });
}

void TTimerList::RemoveHandled() {
  std::erase_if(items_, [](const auto& e) { return e->Level != 0; });
}

void TTimerList::RemoveWaiting(TObjectHandle target) {
  std::erase_if(items_, [target](const auto& e) { return e->Level == 0 && e->Target == target; });
}

void TTimerList::Remove(const TTimerData* event) {
  std::erase_if(items_, [event](const auto& e) { return e.get() == event; });
}

TTimerData* TTimerList::Items(int32_t i) const {
  CheckListIndex(i, items_.size());
  return items_[static_cast<size_t>(i)].get();
}

namespace {

// One event: handler, target name, code, level (one byte before version 114, where any non-zero
// level loads as 1), parameters.
template <class IO, class E>
void TransferEvent(IO& io, E& e, std::string& target) {
  io.Str(e.Handler);
  io.Str(target);
  io.Byte(e.Code);
  if (io.Since(114)) {
    io.Int(e.Level);
  } else {
    // Before 114 only 0 or 1 fits the byte, so a level of 3 is written as 1 and any non-zero byte
    // loads as 1.
    uint8_t level = e.Level != 0 ? 1 : 0;
    io.Byte(level);
    if constexpr (IO::kLoading) e.Level = level != 0 ? 1 : 0;
  }
  io.Object(e.Params);
}

int64_t LeastEventBytes(int32_t version) {
  // The size is measured on a default event with empty strings and parameters.
  const TTimerData made(nullptr);
  return LeastBytes(version, made, [](auto& io, auto& e) {
    std::string target;
    TransferEvent(io, e, target);
  });
}

}  // namespace

void TTimerList::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  io.Count(Count(), LeastEventBytes(io.Version()));
  for (const auto& e : items_) {
    std::string target;
    // An unresolved target is saved as an empty name, which loads back as no target.
    if (const TKovaObject* object = root_ ? root_->Resolve(e->Target) : nullptr) target = root_->ComponentName(object);
    TransferEvent(io, *e, target);
  }
}

void TTimerList::LoadFromStream(TStream& stream, int32_t version) {
  TRecordLoader io(stream, version);
  int32_t count = 0;
  io.Count(count, LeastEventBytes(version));
  // Records are read into a local vector and moved in only at the end, so an EReadError thrown
  // partway leaves items_ as it was.
  std::vector<std::unique_ptr<TTimerData>> items;
  items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<TTimerData>(this);
    std::string target;
    TransferEvent(io, *e, target);
    // An empty name, or a missing root, leaves the null handle.
    if (!target.empty() && root_) e->Target = root_->FindHandle(target);
    items.push_back(std::move(e));
  }
  items_ = std::move(items);
}

}  // namespace kova
