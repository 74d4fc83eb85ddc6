/*
 * Passes each history-port call to one of two referenced objects: the message history for counts,
 * the limit, clearing, reset and the save section, and the read-mark list for clearing and its
 * status-entry section. It owns neither object and keeps no state of its own.
 */
#include "components/text/history_services.h"

#include "components/text/kova_history.h"
#include "script/ports/read_marks.h"

namespace kova {

int32_t THistoryServices::HistoryCount() const { return history_.GetCount(); }
int32_t THistoryServices::HistoryMaxCount() const { return history_.Limit; }
void THistoryServices::SetHistoryMaxCount(int32_t n) { history_.Limit = n; }
void THistoryServices::ClearHistory() { history_.Clear(); }
// Unlike ClearHistory, this also puts the limit back to 0, which means no trimming.
void THistoryServices::ResetHistory() { history_.Reset(); }
void THistoryServices::ClearReadMarks() { marks_.Clear(); }
void THistoryServices::SaveHistory(TStream& stream) const { history_.SaveToStream(stream); }
void THistoryServices::LoadHistory(TStream& stream, int32_t version) { history_.LoadFromStream(stream, version); }
void THistoryServices::SaveReadMarks(TStream& stream) const { marks_.SaveToStream(stream); }
void THistoryServices::LoadReadMarks(TStream& stream, int32_t status_version) {
  marks_.LoadFromStream(stream, status_version);
}

}  // namespace kova
