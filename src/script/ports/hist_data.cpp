/*
 * Keeps the history's text references compactly. A page file name is stored only when it differs,
 * compared with SjisSameText, from the last name stored, and PageFileAt walks back to the name in
 * force. TKovaHistData keeps its segment fields in parallel vectors that Resize and AddText grow
 * together, and one templated Transfer serves the saver, the sizer and the loader.
 * THistoryOldDataList keeps last_name_ in step with its entries through Add, Assign, DeleteFirst
 * and Clear.
 */
#include "script/ports/hist_data.h"

#include <utility>

#include "core/sjis/sjis.h"
#include "core/streams/record_io.h"

namespace kova {

namespace {

// The name stored for `name` after `last` (the last name stored): empty when they are the same
// file. `last` follows.
std::string StoredName(std::string_view name, std::string& last) {
  // An empty name is stored empty and leaves `last` unchanged.
  if (name.empty() || (!last.empty() && SjisSameText(name, last))) return {};
  last.assign(name);
  return std::string(name);
}

}  // namespace

void TKovaHistData::Clear() {
  Resize(0);
  TotalHeight = 0;
}

void TKovaHistData::AddText(std::string_view page_file, int32_t command_index, std::string_view var_text,
                            int32_t height, int32_t last, int32_t first) {
  // The name in force is found again from the stored names on each call. For example, "a.ksb",
  // "a.ksb", "b.ksb" are stored as "a.ksb", "", "b.ksb".
  std::string previous = PageFileAt(Count() - 1);
  PageFile.push_back(StoredName(page_file, previous));
  CommandIndex.push_back(command_index);
  First.push_back(first);
  Last.push_back(last);
  Height.push_back(height);
  VarText.emplace_back(var_text);
  // The sum is taken in uint32 so that overflow wraps instead of being signed overflow.
  TotalHeight = static_cast<int32_t>(static_cast<uint32_t>(TotalHeight) + static_cast<uint32_t>(height));
}

std::string TKovaHistData::PageFileAt(int32_t i) const {
  // An index past the end gives empty; a negative index skips the loop and gives empty too.
  if (i >= Count()) return {};
  for (; i >= 0; --i) {
    if (!PageFile[static_cast<size_t>(i)].empty()) return PageFile[static_cast<size_t>(i)];
  }
  return {};
}

void TKovaHistData::Resize(size_t n) {
  PageFile.resize(n);
  CommandIndex.resize(n);
  First.resize(n);
  Last.resize(n);
  Height.resize(n);
  // All six vectors are resized together, so Count, read from CommandIndex, is valid for each of
  // them.
  VarText.resize(n);
}

namespace {

// One segment of a list (`D` const when saving); its variable text is held from version 124.
template <class IO, class D>
void TransferSegment(IO& io, D& d, size_t i) {
  io.Str(d.PageFile[i]);
  io.Int(d.CommandIndex[i]);
  io.Int(d.First[i]);
  io.Int(d.Last[i]);
  io.Int(d.Height[i]);
  // When loading an older record, VarText stays empty.
  if (io.Since(124)) io.Str(d.VarText[i]);
}

int64_t LeastSegmentBytes(int32_t version) {
  TKovaHistData one;
  one.Resize(1);
  return LeastBytes(version, one, [](auto& io, auto& d) { TransferSegment(io, d, 0); });
}

}  // namespace

template <class IO, class D>
void TKovaHistData::Transfer(IO& io, D& d) {
  int32_t n = d.Count();
  io.Count(n, LeastSegmentBytes(io.Version()));
  // Clearing also resets TotalHeight, which is then read from the record rather than summed.
  if constexpr (IO::kLoading) d.Clear();
  for (size_t i = 0; i < size_t(n); ++i) {
    // Grown as the segments are read, so that a count the bytes could only just hold costs no
    // more than the segments that are there.
    if constexpr (IO::kLoading) d.Resize(i + 1);
    TransferSegment(io, d, i);
  }
  io.Int(d.TotalHeight);
}

// The template is defined in this file, so the saver, sizer and loader forms are instantiated
// here.
template void TKovaHistData::Transfer(TRecordSaver&, const TKovaHistData&);
template void TKovaHistData::Transfer(TRecordSizer&, const TKovaHistData&);
template void TKovaHistData::Transfer(TRecordLoader&, TKovaHistData&);

void TKovaHistDataList::Assign(std::vector<TKovaHistData>&& entries) {
  items_.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

void THistoryOldDataList::Add(std::string_view page_file, int32_t command_index, int32_t page_index, TPoint size) {
  items_.push_back({StoredName(page_file, last_name_), command_index, page_index, size});
}

void THistoryOldDataList::Assign(std::vector<THistoryOldData>&& entries) {
  Clear();
  for (THistoryOldData& entry : entries) {
    // last_name_ is rebuilt from the loaded entries, so the next Add compares with the last stored
    // name.
    if (!entry.PageFile.empty()) last_name_ = entry.PageFile;
    items_.push_back(std::move(entry));
  }
}

void THistoryOldDataList::DeleteFirst() {
  if (items_.empty()) return;
  // If the second entry relied on the first one's name, the name moves into it: "a.ksb", ""
  // becomes "a.ksb".
  if (items_.size() > 1 && items_[1].PageFile.empty()) items_[1].PageFile = std::move(items_[0].PageFile);
  items_.pop_front();
  // With no entries left, the next Add stores its name in full.
  if (items_.empty()) last_name_.clear();
}

void THistoryOldDataList::Clear() {
  items_.clear();
  last_name_.clear();
}

std::string THistoryOldDataList::PageFileAt(int32_t i) const {
  if (i >= Count()) return {};
  for (; i >= 0; --i) {
    if (!items_[static_cast<size_t>(i)].PageFile.empty()) return items_[static_cast<size_t>(i)].PageFile;
  }
  return {};
}

}  // namespace kova
