/*
 * Defaults for a player without a history: saving writes an empty section carrying only the limit,
 * while loading reads a section and drops it.
 */
#include "script/ports/history_port.h"

#include "script/ports/history_state.h"

namespace kova {

void THistoryPort::SaveHistory(TStream& stream) const {
  THistoryState empty;
  empty.Limit = HistoryMaxCount();
  empty.SaveToStream(stream);
}

void THistoryPort::LoadHistory(TStream& stream, int32_t version) {
  THistoryState read;
  // Read only to move the stream past the section.
  read.LoadFromStream(stream, version);
}

void THistoryPort::SaveReadMarks(TStream& stream) const { read_marks_.SaveToStream(stream); }

void THistoryPort::LoadReadMarks(TStream& stream, int32_t status_version) {
  read_marks_.LoadFromStream(stream, status_version);
}

}  // namespace kova
