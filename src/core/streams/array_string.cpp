/*
 * Indexed access and the stream form of TArrayString. Saving and loading share TransferStrings, so
 * one template drives both TRecordSaver and TRecordLoader, and the written and read layouts stay
 * the same.
 */
#include "core/streams/array_string.h"

#include <cstdint>

#include "core/lists.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"

namespace kova {

const std::string& TArrayString::Get(int index) const {
  CheckListIndex(index, items_.size());
  return items_[index];
}

void TArrayString::Set(int index, std::string s) {
  CheckListIndex(index, items_.size());
  items_[index] = std::move(s);
}

namespace {

// Count (4), the strings.
template <class IO, class L>
void TransferStrings(IO& io, L& items) {
  io.List(items, [](auto& io, auto& s) { io.Str(s); });
}

}  // namespace

void TArrayString::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferStrings(io, items_);
}

void TArrayString::LoadFromStream(TStream& stream) {
  // Clearing first means loaded strings replace the old contents rather than adding to them.
  Clear();
  TRecordLoader io(stream);
  TransferStrings(io, items_);
}

}  // namespace kova
