/*
 * Reads and writes the history section directly on THistoryState through one templated description
 * shared by saver and loader. On load the lists are read into local vectors and handed over with
 * Assign. The whole state is read into a copy that replaces it only at the end, so a raise leaves
 * every field as it was.
 */
#include "script/ports/history_state.h"

#include <utility>
#include <vector>

#include "core/streams/record_io.h"

namespace kova {

namespace {

// The legacy entries: a list, or before 113 columns (the page files, the command indices, the
// page indices, the sizes as pairs).
template <class IO, class S>
void TransferLegacy(IO& io, S& s, bool columns) {
  const auto each = [](auto& io, auto& e) { THistoryOldData::Transfer(io, e); };
  const auto transfer = [&](auto& rows) {
    if (columns) {
      // The widths {1, 1, 1, 2} group each entry's fields into the four columns, the last holding
      // width and height as a pair.
      ColumnList(io, rows, {1, 1, 1, 2}, each);
    } else {
      io.List(rows, each);
    }
  };
  if constexpr (IO::kLoading) {
    std::vector<THistoryOldData> rows;
    transfer(rows);
    s.LegacyEntries.Assign(std::move(rows));
  } else {
    transfer(s.LegacyEntries);
  }
}

template <class IO, class S>
void TransferEntries(IO& io, S& s) {
  const auto each = [](auto& io, auto& entry) { TKovaHistData::Transfer(io, entry); };
  if constexpr (IO::kLoading) {
    std::vector<TKovaHistData> entries;
    io.List(entries, each);
    s.Entries.Assign(std::move(entries));
  } else {
    io.List(s.Entries, each);
  }
}

template <class IO, class S>
void TransferHistory(IO& io, S& s) {
  // Taken once, as it picks the dropped string, the column form and the early return.
  const bool before_113 = io.Before(113);
  if (before_113) {
    std::string dropped;
    io.Str(dropped);
  }
  TransferLegacy(io, s, before_113);
  io.Str(s.PageFile);
  io.Int(s.CommandIndex);
  io.Int(s.PageIndex);
  io.Int(s.Size.X);
  io.Int(s.Size.Y);
  io.Str(s.MesName);
  // Older sections end here, and the copy keeps the current limit, layout, range, entries and
  // variable text.
  if (before_113) return;
  io.Int(s.Limit);
  io.Int(s.Layout.FontSize);
  io.Int(s.Layout.BorderWidth);
  io.Int(s.Layout.ShadowWidth);
  io.Int(s.Layout.WrapWidth);
  io.Int(s.Layout.PageHeight);
  io.Int(s.Layout.LineSpace);
  io.Int(s.First);
  io.Int(s.Last);
  TransferEntries(io, s);
  // Before 124, a load clears the variable text.
  if (io.Since(124)) {
    io.Str(s.VarText);
  } else if constexpr (IO::kLoading) {
    s.VarText.clear();
  }
}

}  // namespace

void THistoryState::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferHistory(io, *this);
}

void THistoryState::LoadFromStream(TStream& stream, int32_t version) {
  // Read into a copy, which replaces the fields once the whole section was read.
  THistoryState read = *this;
  TRecordLoader io(stream, version);
  TransferHistory(io, read);
  *this = std::move(read);
}

}  // namespace kova
