/*
 * Reads and writes the stored history and read-mark records. Each record has one templated
 * description, run by a TRecordSaver to write or a TRecordLoader to read, so both directions keep
 * one field order. The loader's version picks the layout: before 113 the legacy entries come as
 * columns and the later history fields are skipped, and from 124 variable texts are added. Status
 * data before 100 hold no read marks.
 */
#include "script/ports/history_records.h"

#include "core/errors.h"
#include "core/streams/record_io.h"
#include "core/streams/stream_records.h"

namespace kova {

int32_t ReadBoundedCount(TStream& stream, int64_t min_bytes) {
  const int32_t n = ReadStreamInteger(stream);
  // Dividing the bytes left keeps the test free of overflow: with 40 bytes left and min_bytes 8, a
  // count of 6 is refused. min_bytes must be positive.
  if (n < 0 || n > stream.Remaining() / min_bytes) Raise<EReadError>(TMsg::StreamReadError);
  return n;
}

namespace {

template <class IO, class E>
void TransferNote(IO& io, E& e) {
  io.Str(e.PageFile);
  io.Int(e.CommandIndex);
  io.Int(e.PageIndex);
  io.Int(e.Width);
  io.Int(e.Height);
}

// The segments' variable texts are held from version 124.
template <class IO, class R>
void TransferSegments(IO& io, R& r) {
  io.List(r.Segments, [](auto& io, auto& s) {
    io.Str(s.PageFile);
    io.Int(s.CommandIndex);
    io.Int(s.First);
    io.Int(s.Last);
    io.Int(s.Height);
    if (io.Since(124)) io.Str(s.VarText);
  });
  io.Int(r.TotalHeight);
}

// The legacy entries as parallel columns: the page files, the command indices, the page indices,
// the sizes as pairs.
template <class IO, class L>
void TransferLegacyColumns(IO& io, L& legacy) {
  // Every page file comes before any command index, so two entries give file, file, command,
  // command, page, page, width, height, width, height.
  for (auto& e : legacy) io.Str(e.PageFile);
  for (auto& e : legacy) io.Int(e.CommandIndex);
  for (auto& e : legacy) io.Int(e.PageIndex);
  for (auto& e : legacy) {
    io.Int(e.Width);
    io.Int(e.Height);
  }
}

template <class IO, class R>
void TransferHistory(IO& io, R& r) {
  if (io.Before(113)) {
    // A dropped string, the legacy entries as parallel arrays, the pending note; nothing more.
    std::string dropped;
    io.Str(dropped);
    int32_t n = static_cast<int32_t>(r.Legacy.size());
    // The count is checked against the least bytes of a one-entry table before any vector is sized
    // for it.
    io.Count(n, LeastBytes(io.Version(), std::vector<THistoryOldEntry>(1), [](auto& row_io, auto& row) {
               TransferLegacyColumns(row_io, row);
             }));
    // A local copy gives the saver a writable table and lets the loader size every row before the
    // columns are read across them.
    std::vector<THistoryOldEntry> legacy(r.Legacy.begin(), r.Legacy.end());
    legacy.resize(static_cast<size_t>(n));
    TransferLegacyColumns(io, legacy);
    TransferNote(io, r.Pending);
    io.Str(r.MesName);
    // Only a load that got this far replaces the legacy entries.
    if constexpr (IO::kLoading) r.Legacy = std::move(legacy);
    // Limit, layout, range, entries and variable text keep their values.
    return;
  }
  io.List(r.Legacy, [](auto& io, auto& e) { TransferNote(io, e); });
  TransferNote(io, r.Pending);
  io.Str(r.MesName);
  io.Int(r.Limit);
  for (auto& v : r.Layout) io.Int(v);
  io.Int(r.First);
  io.Int(r.Last);
  io.List(r.Entries, [](auto& io, auto& entry) { TransferSegments(io, entry); });
  // Before 124, a load clears the pending variable text rather than keeping it.
  if (io.Since(124)) {
    io.Str(r.VarText);
  } else if constexpr (IO::kLoading) {
    r.VarText.clear();
  }
}

// A page's marks as two columns: the command indices, then the page indices.
template <class IO, class M>
void TransferMarkColumns(IO& io, M& m) {
  for (auto& v : m.CommandIndex) io.Int(v);
  for (auto& v : m.PageIndex) io.Int(v);
}

template <class IO, class M>
void TransferReadMark(IO& io, M& m) {
  io.Str(m.PageFile);
  int32_t marks = static_cast<int32_t>(m.CommandIndex.size());
  io.Count(marks, LeastBytes(io.Version(), TReadMark{{}, {0}, {0}}, [](auto& row_io, auto& row) {
             TransferMarkColumns(row_io, row);
           }));
  // Both columns are sized to the count on load, so they stay the same length.
  if constexpr (IO::kLoading) {
    m.CommandIndex.resize(static_cast<size_t>(marks));
    m.PageIndex.resize(static_cast<size_t>(marks));
  }
  TransferMarkColumns(io, m);
}

// Status data before version 100 hold no read marks.
template <class IO, class R>
void TransferReadMarks(IO& io, R& r) {
  // Before 100, a load leaves the record empty, as LoadFromStream reset it.
  if (!io.Since(100)) return;
  io.List(r.Pages, [](auto& io, auto& m) { TransferReadMark(io, m); });
  io.Str(r.PageFile);
  io.Int(r.CommandIndex);
  io.Int(r.PageIndex);
  io.Str(r.MesName);
}

}  // namespace

void THistorySegments::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferSegments(io, *this);
}

void THistorySegments::LoadFromStream(TStream& stream, int32_t version) {
  TRecordLoader io(stream, version);
  TransferSegments(io, *this);
}

void THistoryRecord::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferHistory(io, *this);
}

void THistoryRecord::LoadFromStream(TStream& stream, int32_t version) {
  TRecordLoader io(stream, version);
  TransferHistory(io, *this);
}

void TReadMarksRecord::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferReadMarks(io, *this);
}

void TReadMarksRecord::LoadFromStream(TStream& stream, int32_t status_version) {
  *this = TReadMarksRecord();
  TRecordLoader io(stream, status_version);
  TransferReadMarks(io, *this);
}

}  // namespace kova
