// libFuzzer target for kovarun's recorded input files (--input): any input is parsed as the file;
// one that parses drives a running session of the fuzz game (tools/fuzz/fuzz_session.h) whose
// scene holds a message window showing a text with a link, an edit box with the key focus and a
// memo: each event is fed to the input step of its frame, as kovarun feeds it, for up to 48
// frames. A file that does not parse says which line is wrong. Inputs may only ever raise the
// system's own errors.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/input:
//   build-fuzz/bin/kova_input_fuzz corpus -max_len=4096
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "components/scene/scene_input.h"
#include "core/errors.h"
#include "fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  TSceneInputScript script;
  std::string error;
  if (!script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
    if (!error.starts_with("line ")) std::abort();
    return 0;
  }
  static const bool written = fuzz::WriteFuzzGame();
  if (!written) return 0;
  fuzz::TFuzzSession game;
  if (!game.Ok() || !game.MessageWindow()) return 0;
  TScenePort& scene = game.Session().Ports().scene;
  try {
    game.Session().Ports().messages.InsertMessageText(test::kFuzzMessageWindow, test::kFuzzTextPage, 1, true);
    for (auto [kind, name, top] : {std::tuple{KT_EDIT, "ed", 70}, std::tuple{KT_MEMO, "memo", 90}}) {
      if (auto* c = scene.CreateComponent(kind, name, "")) {
        if (TKovaControl* control = c->AsControl()) {
          control->SetBounds(8, top, 120, 18);
          control->SetVisible(true);
        }
      }
    }
    game.Session().Ports().input.FocusCompo("ed");
  } catch (const EKovaError&) {
    return 0;
  }
  const int64_t last = script.Events().empty() ? 1 : script.Events().back().Frame;
  game.SetFrameInput([&](int64_t frame, TSession& session) {
    for (const TInputEvent& event : script.Take(frame)) session.Input(event);
  });
  game.Frames(int(std::min<int64_t>(last + 2, 48)));
  return 0;
}
