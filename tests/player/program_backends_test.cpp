// A game whose sound needs a library that is missing: the system's error is shown once, in a box,
// and the sound is treated as a missing file (nothing plays, no script error, the game goes on).
#include "player/program_backends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/format.h"
#include "core/messages.h"
#include "core/vocabulary.h"
#include "media/media_layer.h"
#include "player/session.h"
#include "player_test_util.h"
#include "support/sound_writer.h"

namespace kova::test {
namespace {

constexpr int32_t kSound = 42;
constexpr const char* kNoSuchLibrary = "libkova-no-such-library.so.1";

TEST(ProgramBackends, AMissingLibraryIsOneBoxAndItsSoundsAreMissingFiles) {
  GameTree tree;
  PageWriter start;
  for (const char* name : {"first", "second"}) {
    start.Component(kSound, {{PR_NAME, Value(S(name))}, {PR_SOURCE, Value(S("voice.wma"))}});
    start.Wait(NoResult(), Value(I(16)));
  }
  start.Component(kSound, {{PR_NAME, Value(S("music"))}, {PR_SOURCE, Value(S("music.ogg"))}});
  start.Wait(NoResult(), Value(I(100000)));
  const std::string game = WriteLooseGame(tree, "game", start);
  tree.WriteFile("game/voice.wma", WmaTone(ToneSpec{}));
  tree.WriteFile("game/music.ogg", OggTone(ToneSpec{}));

  plat::THeadlessServices services;
  TLibraryBoxes library_boxes(services.headless_dialogs);
  plat::TFfmpegLibrary ffmpeg(LibraryFailureBox(library_boxes), {.codec = kNoSuchLibrary});
  plat::TMediaCodecs codecs(ffmpeg);
  services.sound_codecs = &codecs;
  std::vector<std::string> errors;
  TSessionOptions options;
  options.error_sink = [&errors](std::string_view text, std::string_view) { errors.emplace_back(text); };
  options.skip_logo = true;
  TSession session(services, std::move(options));
  TLaunchInfo launch;
  launch.Params = {game};
  ASSERT_TRUE(session.Open(launch));
  session.Run(8, 16);

  EXPECT_TRUE(errors.empty()) << errors.front();
  const auto& boxes = services.headless_dialogs.Log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, MsgText(TMsg::CaptionError));
  // The library's name, "ファイルがありません", then the system's own words in brackets.
  std::string first_lines = Format(MsgText(TMsg::LibraryMissing).c_str(), kNoSuchLibrary, "");
  first_lines.pop_back();
  EXPECT_EQ(boxes[0].text.substr(0, first_lines.size()), first_lines);
  EXPECT_TRUE(session.Media().Layer().Manager(TMediaKind::Wmp)->Items().empty());
  // The Ogg needs no FFmpeg: it plays.
  EXPECT_EQ(session.Media().Layer().Manager(TMediaKind::Ogg)->Items().size(), 1u);
  EXPECT_EQ(session.StopReason(), TStopReason::FramesRunOut);
}

}  // namespace
}  // namespace kova::test
