// libFuzzer target for the message history section of a saved game, read by the scene's history
// in a running session of the fuzz game (tools/fuzz/fuzz_session.h). The first byte chooses the
// save's data version (107 to 129), the rest is the section. What loads is used as a game uses it:
// recalled whole and from its middle into the message window (its entries' texts rebuilt from the
// page files they name), revealed and drawn, a new page committed on top of it (the limit trims
// it), saved, and the saved form loaded again: a history that loaded always saves in a form that
// loads. Inputs may only ever raise the system's own errors.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/history:
//   build-fuzz/bin/kova_history_fuzz corpus -max_len=8192
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/errors.h"
#include "core/streams/stream.h"
#include "fuzz_session.h"
#include "script/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  if (size < 1) return 0;
  static const bool written = fuzz::WriteFuzzGame();
  if (!written) return 0;
  fuzz::TFuzzSession game;
  if (!game.Ok() || !game.MessageWindow()) return 0;
  const int32_t version = fuzz::GameSaveVersionOf(data[0]);
  TSpanStream stream(std::span<const uint8_t>(data + 1, size - 1));
  THistoryPort& history = game.Session().Ports().history;
  try {
    history.LoadHistory(stream, version);
  } catch (const EKovaError&) {
    return 0;
  }
  TMessagePort& messages = game.Session().Ports().messages;
  const int32_t count = history.HistoryCount();
  try {
    messages.RecallHistory(test::kFuzzMessageWindow, 0, count, true);
    game.Frames(2);
    messages.RecallHistory(test::kFuzzMessageWindow, count / 2, count, false);
    game.Frames(2);
    // A new page shown in record mode, committed when the window moves on.
    messages.InsertMessageText(test::kFuzzMessageWindow, test::kFuzzTextPage, 1, true);
    game.Frames(2);
    messages.ClearMessage(test::kFuzzMessageWindow);
    game.Frames(1);
  } catch (const EKovaError&) {
  }
  (void)history.HistoryCount();
  TMemoryStream saved;
  history.SaveHistory(saved);
  saved.SetPosition(0);
  try {
    history.LoadHistory(saved, kGameSaveVersion);
  } catch (const EKovaError&) {
    std::abort();  // what the history saved does not load
  }
  return 0;
}
