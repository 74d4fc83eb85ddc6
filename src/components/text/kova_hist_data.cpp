/*
 * Keeps history entries as parallel arrays of segments (page file, command index, first and last
 * text positions, height, variable text) with a running total height, alongside a legacy list of
 * whole-page entries. Both store a page file name only where it differs from the name before it.
 * PageFileAt therefore walks back to the nearest non-empty name. TKovaHistData converts to and
 * from THistorySegments for streaming. The legacy list tracks the last name it stored so that each
 * Add can compare against it.
 */
#include "components/text/kova_hist_data.h"

#include <utility>

#include "core/sjis/sjis.h"

namespace kova {

namespace {

// The name stored for `name` after `last` (the last name stored): empty when they are the same
// file. `last` follows.
std::string StoredName(std::string_view name, std::string& last) {
  // An empty name is also stored as empty and so reads back as the previous segment's file. In
  // that case, and for a name equal to `last` by SjisSameText, `last` stays unchanged.
  if (name.empty() || (!last.empty() && SjisSameText(name, last))) return {};
  last.assign(name);
  return std::string(name);
}

}  // namespace

void TKovaHistData::Clear() {
  PageFile.clear();
  CommandIndex.clear();
  First.clear();
  Last.clear();
  Height.clear();
  VarText.clear();
  TotalHeight = 0;
}

void TKovaHistData::AddText(std::string_view page_file, int32_t command_index, std::string_view var_text,
                            int32_t height, int32_t last, int32_t first) {
  // The previous name comes from walking back, because the last segment may itself hold an empty
  // name. With no segments, Count()-1 is -1, the loop in PageFileAt does not run, and the name is
  // empty.
  std::string previous = PageFileAt(Count() - 1);
  PageFile.push_back(StoredName(page_file, previous));
  CommandIndex.push_back(command_index);
  First.push_back(first);
  Last.push_back(last);
  Height.push_back(height);
  VarText.emplace_back(var_text);
  // The sum is taken as unsigned, so a total past the int32 range wraps modulo 2^32 instead of
  // overflowing a signed value.
  TotalHeight = static_cast<int32_t>(static_cast<uint32_t>(TotalHeight) + static_cast<uint32_t>(height));
}

std::string TKovaHistData::PageFileAt(int32_t i) const {
  if (i >= Count()) return {};
  for (; i >= 0; --i) {
    if (!PageFile[static_cast<size_t>(i)].empty()) return PageFile[static_cast<size_t>(i)];
  }
  return {};
}

void TKovaHistData::SaveToStream(TStream& stream) const { ToRecord().SaveToStream(stream); }

void TKovaHistData::LoadFromStream(TStream& stream, int32_t version) {
  THistorySegments record;
  record.LoadFromStream(stream, version);
  FromRecord(record);
}

THistorySegments TKovaHistData::ToRecord() const {
  THistorySegments record;
  record.Segments.reserve(CommandIndex.size());
  for (size_t i = 0; i < CommandIndex.size(); ++i) {
    record.Segments.push_back({PageFile[i], CommandIndex[i], First[i], Last[i], Height[i], VarText[i]});
  }
  record.TotalHeight = TotalHeight;
  return record;
}

void TKovaHistData::FromRecord(const THistorySegments& record) {
  // Clearing first means the reserve and push_back calls below start from empty arrays and
  // TotalHeight restarts at 0.
  Clear();
  const size_t n = record.Segments.size();
  PageFile.reserve(n);
  CommandIndex.reserve(n);
  First.reserve(n);
  Last.reserve(n);
  Height.reserve(n);
  VarText.reserve(n);
  // The stored names are kept as they were written.
  for (const THistorySegment& s : record.Segments) {
    PageFile.push_back(s.PageFile);
    CommandIndex.push_back(s.CommandIndex);
    First.push_back(s.First);
    Last.push_back(s.Last);
    Height.push_back(s.Height);
    VarText.push_back(s.VarText);
  }
  TotalHeight = record.TotalHeight;
}

void THistoryOldDataList::Add(std::string_view page_file, int32_t command_index, int32_t page_index, TPoint size) {
  items_.push_back({StoredName(page_file, last_name_), command_index, page_index, size});
}

void THistoryOldDataList::AddStored(THistoryOldData entry) {
  // A loaded entry with a name becomes the reference for later Add calls; an empty one leaves the
  // previous reference in place.
  if (!entry.PageFile.empty()) last_name_ = entry.PageFile;
  items_.push_back(std::move(entry));
}

void THistoryOldDataList::DeleteFirst() {
  if (items_.empty()) return;
  // Before the first entry goes, a following entry that relied on its name (stored empty) takes
  // that name over, so PageFileAt still resolves it.
  if (items_.size() > 1 && items_[1].PageFile.empty()) items_[1].PageFile = std::move(items_[0].PageFile);
  items_.pop_front();
  // With no entries left, the next added name is stored in full.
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
