// A game of effects run by kovarun: a wave over a striped picture, a fire under it and snow over
// both. The trace says when the script made them and when it paused the snow; the shots taken at
// chosen frames agree with it: the picture's rows are shifted along one sine, the flame burns
// inside the fire's rectangle only, the flakes fall (and grow in number) until the pause, after
// which they stand still while the fire and the wave go on; and every run gives the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "core/vocabulary.h"
#include "graphics/bitmaps/dib.h"
#include "graphics/pictures/png_loader.h"
#include "script/test_game.h"
#include "support/expr_builder.h"
#include "support/game_tree.h"
#include "support/page_writer.h"
#include "support/picture_fixtures.h"
#include "support/run_program.h"

namespace kova::test {
namespace {

constexpr int32_t kImgNew = 9, kParticleNew = 36, kFireNew = 37, kWaveNew = 49;
constexpr int32_t kSetPropFunc = 3, kRandomFunc = 26;
constexpr int32_t kWidth = 80, kHeight = 60;
// The wave and its picture: vertical stripes kStripe wide, red and yellow in turn.
constexpr int32_t kWaveHeight = 24, kAmp = 4, kWaveLen = 24, kStripe = 8;
constexpr uint32_t kRed = 0xFF0000, kYellow = 0xFFFF00;
// The fire: 40 x 10 cells drawn 2 x 2 at (0, 40).
constexpr int32_t kFireTop = 40, kFireCells = 40, kFireRows = 10;
// The snow: cyan flakes of 2 x 2 born at the top every 50 ms; paused after kPauseMs.
constexpr uint32_t kFlake = 0x00FFFF;
constexpr int32_t kPauseMs = 480;

struct Shot {
  int status = -1;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  std::string bytes;             // the PNG file
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y * kWidth + x)]; }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t StripeAt(int32_t x) { return ((x % (2 * kStripe) + 2 * kStripe) % (2 * kStripe)) < kStripe ? kRed : kYellow; }

// The shift of a row by the wave at `phase`: round(amp sin(2 pi (phase / 256 + row / wavelen))).
int32_t WaveOffset(int32_t phase, int32_t row) {
  return int32_t(std::lround(kAmp * std::sin(2 * M_PI * (double(phase) / 256 + double(row) / kWaveLen))));
}

ExprBuilder Str(const char* s) { return Value(S(s)); }
ExprBuilder Int(int32_t v) { return Value(I(v)); }

class KovarunEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectBuilder p = TestGameProject();
    p.screen_width = kWidth;
    p.screen_height = kHeight;
    tree.WriteFile("game/kova.kpb", p.Build());
    tree.WriteFile("game/install.dat", TestGameInstallSet());
    std::vector<uint32_t> stripes;
    for (int32_t y = 0; y < kWaveHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) stripes.push_back(StripeAt(x));
    }
    tree.WriteFile("game/stripes.wxa", AsText(LayeredPicture(kWidth, kWaveHeight, {FrameSpec(stripes)})));
    tree.WriteFile("game/flake.wxa", AsText(LayeredPicture(2, 2, {FrameSpec(Solid(2, 2, kFlake))})));

    PageWriter start;
    start.Component(kWaveNew, {{PR_NAME, Str("wave")}, {PR_LEFT, Int(0)}, {PR_TOP, Int(0)},
                               {PR_WIDTH, Int(kWidth)}, {PR_HEIGHT, Int(kWaveHeight)}, {PR_AMP, Int(kAmp)},
                               {PR_WAVELEN, Int(kWaveLen)}, {PR_DELAY, Int(2000)}});
    start.Component(kImgNew, {{PR_NAME, Str("pic")}, {PR_PARENT, Str("wave")}, {PR_SOURCE, Str("stripes.wxa")},
                              {PR_LEFT, Int(0)}, {PR_TOP, Int(0)}, {PR_ALPHA, Int(255)}});
    start.Component(kFireNew, {{PR_NAME, Str("fire")}, {PR_LEFT, Int(0)}, {PR_TOP, Int(kFireTop)},
                               {PR_ORIGWIDTH, Int(kFireCells)}, {PR_ORIGHEIGHT, Int(kFireRows)},
                               {PR_ZOOMX, Int(512)}, {PR_ZOOMY, Int(512)}, {PR_POWER, Int(200)}});
    ExprBuilder x;
    x.Call(kRandomFunc, "____0", {I(kWidth - 4)}).Result(V("____0"));
    start.Component(kParticleNew, {{PR_NAME, Str("snow")}, {PR_SOURCE, Str("flake.wxa")}, {PR_LEFT, Int(0)},
                                   {PR_TOP, Int(0)}, {PR_WIDTH, Int(kWidth)}, {PR_HEIGHT, Int(kHeight)},
                                   {PR_ALPHA, Int(255)}, {PR_PRIORITY, Int(10)}, {PR_PARTMOTION, Int(PM_SNOW)},
                                   {PR_PARAM1, Value(F(0.5L))}, {PR_PARAM2, Value(F(1))}, {PR_PARAM3, Value(F(2))},
                                   {PR_APPEARX, x}, {PR_APPEARY, Int(0)}, {PR_DELAY, Int(50)}});
    start.Wait(NoResult(), Int(kPauseMs));
    start.Calc(ExprBuilder().Call(kSetPropFunc, "____0", {S("snow"), I(PR_PAUSED), B(true)}));
    start.Wait(NoResult(), Int(100000));
    tree.WriteFile("game/start.ksb", start.Bytes());
  }

  Shot Play(int32_t frames) {
    const std::string shot = tree.Path("shot.png");
    std::remove(shot.c_str());
    Shot run;
    run.status = RunProgram(KOVARUN_PATH,
                            {"--no-logo", tree.Path("game"), "--frames", std::to_string(frames), "--shot", shot,
                             "--log", tree.Path("trace.txt")},
                            "", tree.Path("game.err"));
    if (run.status != 0) return run;
    run.bytes = ReadFile(shot);
    TFileStream file(shot, plat::TFileMode::Read);
    TDIBSurface png;
    ReadPng(file, png);
    for (int32_t y = 0; y < png.Height(); ++y) {
      for (int32_t x = 0; x < png.Width(); ++x) run.pixels.push_back(png.GetPixel(x, y) & 0xFFFFFF);
    }
    return run;
  }

  std::vector<std::string> Trace() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(tree.Path("trace.txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The flakes' pixels of a shot (as y * width + x).
  static std::vector<int32_t> Flakes(const Shot& s) {
    std::vector<int32_t> at;
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
      if (s.pixels[size_t(i)] == kFlake) at.push_back(i);
    }
    return at;
  }

  // The wave's phase that shifts every stripe row of the shot as it shows (rows a flake covers
  // are skipped); -1 when no phase does.
  static int32_t WavePhase(const Shot& s) {
    for (int32_t phase = 0; phase < 255; ++phase) {
      bool all = true;
      for (int32_t row = 0; row < kWaveHeight && all; ++row) {
        const int32_t off = WaveOffset(phase, row);
        for (int32_t x = kAmp; x < kWidth - kAmp && all; ++x) {
          const uint32_t px = s.At(x, row);
          if (px != kFlake && px != StripeAt(x - off)) all = false;
        }
      }
      if (all) return phase;
    }
    return -1;
  }

  GameTree tree;
};

TEST_F(KovarunEffectsTest, TheShotsShowWhatTheTraceSays) {
  // The trace: the four components and the first wait in the first frame (16 ms), the pause of
  // the snow when the wait is over.
  const Shot early = Play(12);
  ASSERT_EQ(early.status, 0) << ReadFile(tree.Path("game.err"));
  const std::vector<std::string> first = Trace();
  ASSERT_EQ(first.size(), 5u);
  for (int line = 1; line <= 5; ++line) EXPECT_EQ(first[size_t(line - 1)], "00000010 : start.ksb(" + std::to_string(line) + ")");
  // A run long enough to pass the wait gives the frame of the pause.
  ASSERT_EQ(Play(40).status, 0);
  const std::vector<std::string> full = Trace();
  ASSERT_EQ(full.size(), 7u);
  const std::string paused_at = full[5].substr(0, 8);
  EXPECT_EQ(full[5], paused_at + " : start.ksb(6)");
  EXPECT_EQ(full[6], paused_at + " : start.ksb(7)");
  const int32_t pause_ms = int32_t(std::stol(paused_at, nullptr, 16));
  EXPECT_GE(pause_ms, 16 + kPauseMs);
  EXPECT_LE(pause_ms, 16 + kPauseMs + 32);
  const int32_t pause_frame = pause_ms / 16;
  ASSERT_LT(26, pause_frame);
  const Shot later = Play(26);
  ASSERT_EQ(later.status, 0);
  const Shot still1 = Play(pause_frame + 3), still2 = Play(pause_frame + 20);
  ASSERT_EQ(still1.status, 0);
  ASSERT_EQ(still2.status, 0);

  for (const Shot* s : {&early, &later, &still1, &still2}) {
    ASSERT_EQ(s->pixels.size(), size_t(kWidth * kHeight));
    // The wave: every row of the picture shifted along one sine.
    EXPECT_GE(WavePhase(*s), 0);
    // The fire: flame in its lowest rows, nothing of it between the wave and its rectangle.
    int32_t lit = 0;
    for (int32_t x = 0; x < kWidth; ++x) lit += s->At(x, kHeight - 1) != 0 && s->At(x, kHeight - 1) != kFlake;
    EXPECT_GT(lit, kWidth / 2);
    for (int32_t y = kWaveHeight + kAmp; y < kFireTop; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t px = s->At(x, y);
        EXPECT_TRUE(px == 0 || px == kFlake) << x << "," << y << " " << std::hex << px;
      }
    }
  }
  // The wave travels and the flame moves on, also while the snow is paused.
  EXPECT_NE(WavePhase(early), WavePhase(later));
  EXPECT_NE(WavePhase(still1), WavePhase(still2));
  std::vector<uint32_t> fire1(still1.pixels.begin() + kFireTop * kWidth, still1.pixels.end());
  std::vector<uint32_t> fire2(still2.pixels.begin() + kFireTop * kWidth, still2.pixels.end());
  EXPECT_NE(fire1, fire2);

  // The snow: more flakes later, falling, and none of them moving once paused.
  const std::vector<int32_t> f_early = Flakes(early), f_later = Flakes(later);
  ASSERT_FALSE(f_early.empty());
  EXPECT_GT(f_later.size(), f_early.size());
  EXPECT_GT(f_later.back() / kWidth, f_early.back() / kWidth);
  EXPECT_EQ(Flakes(still1), Flakes(still2));
  EXPECT_FALSE(Flakes(still1).empty());

  // The same frames give the same bytes.
  EXPECT_EQ(Play(26).bytes, later.bytes);
}

}  // namespace
}  // namespace kova::test
