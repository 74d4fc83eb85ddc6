// libFuzzer target for the message data a saved message window keeps (which compiled texts it
// shows, by page file and command index, and the text ranges), read into a message window of a
// running session of the fuzz game (tools/fuzz/fuzz_session.h). The first byte chooses the save's
// data version (107 to 129), the second the history flag the window is rebuilt with (its low
// bit); the rest is the record. What loads is rebuilt as a game load rebuilds the window: its
// document is made again from the stored glyph lists of the texts it names, laid out into pages,
// and each page shown, revealed and drawn; then the window is saved and its saved form loaded
// again, which must succeed. Inputs may only ever raise the system's own errors.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/mes_data:
//   build-fuzz/bin/kova_mes_data_fuzz corpus -max_len=4096
#include <algorithm>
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
  if (size < 2) return 0;
  static const bool written = fuzz::WriteFuzzGame();
  if (!written) return 0;
  fuzz::TFuzzSession game;
  TKovaMes* mes = game.Ok() ? game.MessageWindow() : nullptr;
  if (!mes) return 0;
  const int32_t version = fuzz::GameSaveVersionOf(data[0]);
  TSpanStream stream(std::span<const uint8_t>(data + 2, size - 2));
  try {
    mes->MesData().LoadFromStream(stream, version);
  } catch (const EKovaError&) {
    return 0;
  }
  mes->SetHistoryFlag(data[1] & 1);
  try {
    mes->InsertText(false);
    for (int32_t page = 0; page < std::min(mes->GetCount(), 4); ++page) {
      mes->SetIndex(page);
      game.Frames(3);
    }
  } catch (const EKovaError&) {
    return 0;
  }
  TMemoryStream saved;
  mes->SaveToStream(saved);
  saved.SetPosition(0);
  try {
    mes->LoadFromStream(saved, kGameSaveVersion);
  } catch (const EKovaError&) {
    std::abort();  // what the window saved does not load
  }
  game.Frames(1);
  return 0;
}
