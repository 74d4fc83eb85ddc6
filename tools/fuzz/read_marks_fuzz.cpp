// libFuzzer target for the read marks of the status entry, read by the scene's read-mark list in
// a running session of the fuzz game (tools/fuzz/fuzz_session.h). The first byte chooses the
// status data version (0, 100, 101, 102 or 103), the rest is the record. What loads is asked
// about every mark it holds, a page is shown and read to its end in the message window (its mark
// added to the loaded ones), then the marks are saved, loaded again and saved once more: the two
// saved forms must be equal, and every loaded mark reads as read. Inputs may only ever raise
// the system's own errors.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/read_marks:
//   build-fuzz/bin/kova_read_marks_fuzz corpus -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "components/scene/kova_base_list.h"
#include "core/errors.h"
#include "core/streams/stream.h"
#include "fuzz_session.h"
#include "script/ports/read_marks.h"
#include "script/project.h"

namespace {

using namespace kova;

std::vector<uint8_t> Saved(const THistoryPort& marks) {
  TMemoryStream out;
  marks.SaveReadMarks(out);
  return std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool written = fuzz::WriteFuzzGame();
  if (!written) return 0;
  fuzz::TFuzzSession game;
  if (!game.Ok() || !game.MessageWindow() || !game.Root().ReadMarks()) return 0;
  static const int32_t kVersions[] = {0, 100, 101, 102, 103};
  const int32_t version = kVersions[data[0] % 5];
  TSpanStream stream(std::span<const uint8_t>(data + 1, size - 1));
  THistoryPort& port = game.Session().Ports().history;
  try {
    port.LoadReadMarks(stream, version);
  } catch (const EKovaError&) {
    return 0;
  }
  const TKovaReadList& marks = *game.Root().ReadMarks();
  // Each page's marks are those of the item its name finds (of several items of one name, as a
  // damaged record may hold, the last one).
  for (int32_t i = 0; i < marks.Count(); ++i) {
    const TKovaRead& item = *marks.Items(i);
    if (marks.FindItem(item.Name()) != &item) continue;
    const size_t n = std::min(item.CommandIndex.size(), item.PageIndex.size());
    for (size_t k = 0; k < n; ++k) {
      if (!marks.IsRead(item.Name(), item.CommandIndex[k], item.PageIndex[k])) std::abort();
    }
  }
  TMessagePort& messages = game.Session().Ports().messages;
  try {
    messages.InsertMessageText(test::kFuzzMessageWindow, test::kFuzzTextPage, 0, true);
    game.Frames(40);
  } catch (const EKovaError&) {
  }
  const std::vector<uint8_t> first = Saved(port);
  TSpanStream again(first);
  try {
    port.LoadReadMarks(again, kStatusSaveVersion);
  } catch (const EKovaError&) {
    std::abort();  // what the marks saved does not load
  }
  if (Saved(port) != first) std::abort();
  return 0;
}
