/*
 * Keeps the read marks as a hash collection of pages, each holding command and page indices as two
 * parallel vectors, plus one pending mark. A window calls Note when it shows a page and Commit
 * when its reveal completes. Commit files the pending pair under its page, and IsRead looks a pair
 * up. One templated Transfer describes the status record for both saving and loading.
 */
#include "script/ports/read_marks.h"

#include <utility>

#include "core/streams/record_io.h"

namespace kova {

bool TKovaRead::Holds(int32_t command_index, int32_t page_index) const {
  // Linear scan; the two vectors are read at the same index, so they must stay the same length.
  for (size_t i = 0; i < CommandIndex.size(); ++i) {
    if (CommandIndex[i] == command_index && PageIndex[i] == page_index) return true;
  }
  return false;
}

// Overwrites any pending mark without committing it; page_index comes before command_index in the
// arguments.
void TKovaReadList::Note(std::string_view mes_name, std::string_view page_file, int32_t page_index,
                         int32_t command_index) {
  PageFile.assign(page_file);
  CommandIndex = command_index;
  PageIndex = page_index;
  MesName.assign(mes_name);
}

void TKovaReadList::Commit(std::string_view mes_name) {
  // With nothing pending, or with another window's page, there is no effect.
  if (PageFile.empty() || mes_name != MesName) return;
  TKovaRead* item = FindItem(PageFile);
  if (!item) item = Add(PageFile);
  if (item->Holds(CommandIndex, PageIndex)) return;
  item->CommandIndex.push_back(CommandIndex);
  item->PageIndex.push_back(PageIndex);
  // Ends the pending mark, so a second Commit for the same page does nothing.
  PageFile.clear();
}

bool TKovaReadList::IsRead(std::string_view page_file, int32_t command_index, int32_t page_index) const {
  const TKovaRead* item = FindItem(page_file);
  return item && item->Holds(command_index, page_index);
}

void TKovaReadList::Clear() {
  THashCollectionOf<TKovaRead>::Clear();
  PageFile.clear();
}

namespace {

// A page's marks as two columns: n (4), the command indices, then the page indices.
template <class IO, class R>
void TransferPairs(IO& io, R& item) {
  const auto columns = [](auto& io, auto& item) {
    for (auto& v : item.CommandIndex) io.Int(v);
    for (auto& v : item.PageIndex) io.Int(v);
  };
  TKovaRead one_pair;
  one_pair.CommandIndex.resize(1);
  one_pair.PageIndex.resize(1);
  int32_t n = static_cast<int32_t>(item.CommandIndex.size());
  io.Count(n, LeastBytes(io.Version(), one_pair, columns));
  if constexpr (IO::kLoading) {
    // Both columns take the count, so a loaded page keeps them the same length.
    item.CommandIndex.resize(static_cast<size_t>(n));
    item.PageIndex.resize(static_cast<size_t>(n));
  }
  columns(io, item);
}

}  // namespace

template <class IO, class L>
void TKovaReadList::Transfer(IO& io, L& marks) {
  if (!io.Since(100)) return;
  // A page: its file (the item's name), its marks.
  const auto page = [](auto& io, auto& item) {
    io.Str(std::string(item.Name()));
    TransferPairs(io, item);
  };
  int32_t pages = marks.Count();
  io.Count(pages, LeastBytes(io.Version(), TKovaRead(), page));
  for (int32_t i = 0; i < pages; ++i) {
    if constexpr (IO::kLoading) {
      std::string name;
      io.Str(name);
      TransferPairs(io, *marks.AddLoaded(std::move(name)));
    } else {
      page(io, *marks.Items(i));
    }
  }
  io.Str(marks.PageFile);
  io.Int(marks.CommandIndex);
  io.Int(marks.PageIndex);
  io.Str(marks.MesName);
}

void TKovaReadList::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaReadList::LoadFromStream(TStream& stream, int32_t status_version) {
  // The marks as they are, in their saved form, to be read back should the record fail part way.
  TMemoryStream kept;
  SaveToStream(kept);
  // Starts empty, so data before version 100 leave no marks.
  Clear();
  Note({}, {}, 0, 0);  // no pending mark
  try {
    TRecordLoader io(stream, status_version);
    Transfer(io, *this);
  } catch (...) {
    // Drops the pages read before the failure, then reads the snapshot back and raises the error
    // again.
    Clear();
    kept.SetPosition(0);
    TRecordLoader io(kept);
    Transfer(io, *this);
    throw;
  }
}

}  // namespace kova
