/*
 * Builds the media-cost reproducers with the page and MIDI writers. The two sound pages share one
 * counting loop over commands 0 to 6, whose indices the trailing comments give. The While at 2
 * exits to command 7, and the WhileLoop at 6 jumps back to 2.
 */
#include "support/media_cost_fixtures.h"

#include "core/vocabulary.h"
#include "support/midi_writer.h"

namespace kova::test {

namespace {
constexpr uint8_t kMovie = 12;
constexpr uint8_t kSound = 42;
}  // namespace

PageWriter ManySoundsPage(int32_t count, const std::string& source, int32_t wait_ms) {
  PageWriter p;
  p.VarNew("i", 1, Value(I(0)));                                            // 0
  p.VarNew("n", 4, Value(S("")));                                           // 1
  // With count 3 the loop runs for i = 0, 1 and 2, making s0, s1 and s2; at i = 3 the comparison
  // fails and control goes to the wait at 7.
  p.While(Compare(ExprBuilder::Small, V("i"), I(count)), 7);                // 2
  // n becomes "s" followed by the value of i, naming this pass's sound.
  p.Indent(1).Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "n", {S("s"), V("i")}));  // 3
  p.Component(kSound, {{PR_NAME, Value(V("n"))}, {PR_SOURCE, Value(S(source))}, {PR_REPEAT, Value(I(1))}});  // 4
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));                               // 5
  p.Indent(0).WhileLoop(NoResult(), 2);                                     // 6
  p.Wait(NoResult(), Value(I(wait_ms)));                                    // 7
  p.Terminate();
  return p;
}

PageWriter EndedSoundsThenMusicPage(int32_t count, const std::string& source, int32_t wait_ms, int32_t music_ms) {
  PageWriter p;
  p.VarNew("i", 1, Value(I(0)));                                            // 0
  p.VarNew("n", 4, Value(S("")));                                           // 1
  p.While(Compare(ExprBuilder::Small, V("i"), I(count)), 7);                // 2
  p.Indent(1).Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "n", {S("se"), V("i")}));  // 3
  // There is no repeat property here, unlike ManySoundsPage, so each sound plays once.
  p.Component(kSound, {{PR_NAME, Value(V("n"))}, {PR_SOURCE, Value(S(source))}});  // 4
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));                               // 5
  p.Indent(0).WhileLoop(NoResult(), 2);                                     // 6
  p.Wait(NoResult(), Value(I(wait_ms)));                                    // 7
  // This command follows the loop's exit at 7, so "bgm" starts only after the wait.
  p.Component(kSound, {{PR_NAME, Value(S("bgm"))}, {PR_SOURCE, Value(S(source))}, {PR_REPEAT, Value(I(1))}});
  p.Wait(NoResult(), Value(I(music_ms)));
  p.Terminate();
  return p;
}

PageWriter VideoPage(const std::string& source, int32_t wait_ms) {
  PageWriter p;
  p.Component(kMovie, {{PR_NAME, Value(S("v"))}, {PR_SOURCE, Value(S(source))}, {PR_OVERLAY, Value(I(0))}});
  p.Wait(NoResult(), Value(I(wait_ms)));
  p.Terminate();
  return p;
}

std::vector<uint8_t> BurstSong(int32_t notes) {
  TMidiWriter w(0, 480);
  w.Track().Tempo(0, 500000);
  for (int32_t i = 0; i < notes; ++i) {
    // Each pair of events is one note's on and off, on the same channel and key. For example, i =
    // 34 and 35 give pair 17, channel 1 and key 37. Keys repeat after 1024 pairs, and an odd count
    // leaves the last note on.
    const int32_t pair = i / 2;
    const int channel = pair % 16, key = 36 + (pair / 16) % 64;
    if (i % 2 == 0) {
      w.NoteOn(0, channel, key, 100);
    } else {
      w.NoteOff(0, channel, key);
    }
  }
  w.EndOfTrack(0);
  return w.Bytes();
}

}  // namespace kova::test
