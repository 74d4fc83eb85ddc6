// The demo game pressed twice, through kovarun: each button and key of each screen that changes the
// screen or its state is clicked or pressed twice, the second press 1 to 30 frames after the first
// one's release (while the screen change the first one started runs, as it ends, or after it, on
// the screen it led to). The game must then settle on the screen that one press leads to, with
// nothing of another screen left on it, and the next click must work: the start page's loop
// answers it (seen in the trace), and where it changes the screen, that screen shows. Each case is
// one run that goes through the gaps in turn (the way to the case's screen, the two presses, the
// click, and back to where the presses are made); the cases run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "graphics/bitmaps/dib.h"
#include "graphics/pictures/png_loader.h"
#include "support/demo_game.h"
#include "support/demo_tour.h"
#include "support/game_tree.h"
#include "support/run_program.h"

namespace kova::test {
namespace {

namespace demo = test::demo;

enum class Screen { Title, Settings, Chapters, Story };

const char* NameOf(Screen s) {
  switch (s) {
    case Screen::Title: return "the title";
    case Screen::Settings: return "the settings";
    case Screen::Chapters: return "the chapters";
    case Screen::Story: return "the story";
  }
  return "";
}

uint32_t ColourOf(Screen s) {
  switch (s) {
    case Screen::Title: return demo::kTitleColour;
    case Screen::Settings: return demo::kSettingsColour;
    case Screen::Chapters: return demo::kChaptersColour;
    case Screen::Story: return demo::kSceneColour;
  }
  return 0;
}

// Places where a screen shows only its background, and where the other screens have something
// (buttons, captions, the menus, the slider, the message window, the title's film, clip and
// snow): what another screen left behind, or a second copy of a screen's own controls made
// elsewhere, shows there.
std::vector<demo::Rect> ClearPlaces(Screen s) {
  using demo::Rect;
  switch (s) {
    case Screen::Title:
      return {
          // Under the snow, over the buttons: the cards, the slider, the message window.
          Rect{0, demo::kTitleSnow.bottom + 2, demo::kWidth, demo::kSettingsButton.top - 2},
          // Between the film and the buttons: the speed menu, the sound switch.
          Rect{demo::kTitleFilm.right + 2, demo::kStartButton.top, demo::kStartButton.left - 2,
               demo::kQuitButton.bottom},
          // Under the film: Back, Done and the chapters' Back.
          Rect{0, demo::kTitleFilm.bottom + 2, demo::kQuitButton.left - 2, demo::kHeight},
          // Under the clip: Save, Load and the notice.
          Rect{demo::kQuitButton.right + 2, demo::kClip.bottom + 2, demo::kWidth, demo::kHeight},
      };
    case Screen::Settings:
      return {
          // Over the slider: the snow, the cards, the message window, the English lines.
          Rect{0, 0, demo::kWidth, demo::kVolumeTop - 2},
          // Right of the slider: the clip, Chapters, Save, Load and the notice.
          Rect{demo::kVolumeLeft + 2 * demo::kStepSize + demo::kTrackLength + demo::kThumbWidth + 4,
               demo::kVolumeTop + demo::kThumbHeight + 2, demo::kWidth, demo::kHeight},
          // Right of the sound switch: Quit and Full screen.
          Rect{demo::kSoundButton.right + 4, demo::kSoundButton.top, demo::kWidth, demo::kHeight},
      };
    case Screen::Chapters:
      return {
          // Over the screen's name: the snow.
          Rect{0, 0, demo::kWidth, 24},
          // Between the cards' captions and Back: the title's buttons, film and clip, the
          // settings' menu and sound switch, the story's buttons.
          Rect{0, demo::kPrologueCard.bottom + 40, demo::kWidth, demo::kChapterBack.top - 4},
          // Right of Back: Quit, Save and Load.
          Rect{demo::kChapterBack.right + 4, demo::kChapterBack.top - 4, demo::kWidth, demo::kHeight},
      };
    case Screen::Story:
      return {
          // Over the English lines: the snow.
          Rect{0, 0, demo::kWidth, demo::kEnglishCaption.top - 4},
          // Under the window: the title's buttons, film and clip, the speed menu.
          Rect{0, demo::kMessageWindow.bottom + 4, demo::kWidth, demo::kNotice.top - 4},
          // Between the button columns: Quit, Full screen, the sound switch.
          Rect{demo::kHistoryButton.right + 4, demo::kNotice.top - 4,
               std::min(demo::kSaveButton.left, demo::kNotice.left) - 4, demo::kHeight},
      };
  }
  return {};
}

// One press: a click (the pointer moved there the frame before, the button down and up in two
// frames), a key (down and up in two frames), a turn of the wheel (one frame, the pointer moved
// there the frame before), or nothing (a step that only waits).
struct Press {
  enum Kind { Click, Key, WheelUp, WheelDown, Nothing } kind;
  int32_t x = 0, y = 0;
  int32_t key = 0;
};
Press ClickAt(int32_t x, int32_t y) { return {Press::Click, x, y, 0}; }
Press ClickOn(const demo::Rect& r) { return ClickAt(r.CentreX(), r.CentreY()); }
Press KeyOf(int32_t vk) { return {Press::Key, 0, 0, vk}; }
Press Wheel(Press::Kind kind, const demo::Rect& r) { return {kind, r.CentreX(), r.CentreY(), 0}; }

// Frames from the start of a press until the screen change it starts has ended and the new screen
// takes input: a click's handler runs in the frame of its release, one after the press, and the
// transition takes kTransitionMs of 16 ms frames from there, ending in the script step of the
// frame after (whose input still went to the old screen).
constexpr int32_t kFrameMs = 16;
constexpr int32_t kSettle = demo::kTransitionMs / kFrameMs + 3;
// The Prologue card flashes first, for kCardFlashTicks of 1/60 s.
constexpr int32_t kFlashSettle = demo::kCardFlashTicks * 1000 / 60 / kFrameMs + 2 + kSettle;
// A press that keeps the screen has done its work in the frame of its release.
constexpr int32_t kQuick = 4;

// A press, the frames until the next one, and the screen it leaves the game on.
struct Step {
  Press press;
  int32_t frames;
  Screen screen;
};

// A row of the table: the way from the title to where the presses are made, the press made twice,
// the screen it leads to, the click that must work there (one the start page's loop answers) and
// the steps from there back to where the presses are made.
struct DoublePress {
  const char* name;
  std::vector<Step> way;
  Press press;
  Screen lands;
  Step onward;
  std::vector<Step> again;
  int32_t settle = 0;  // frames a press takes to settle: 0 for kSettle, or kQuick where the screen stays

  Screen PressedOn() const { return way.empty() ? Screen::Title : way.back().screen; }
  int32_t Settle() const { return settle ? settle : lands == PressedOn() ? kQuick : kSettle; }
};

const std::vector<DoublePress>& Cases() {
  using demo::kKeyDown, demo::kKeyEnter, demo::kKeyEscape, demo::kKeySpace, demo::kKeyUp, demo::kKeyLeft;
  using S = Screen;
  const Step to_settings{ClickOn(demo::kSettingsButton), kSettle, S::Settings};
  const Step to_chapters{ClickOn(demo::kChaptersButton), kSettle, S::Chapters};
  const Step to_story{ClickOn(demo::kStartButton), kSettle, S::Story};
  const Step settings_out{ClickOn(demo::kDoneButton), kSettle, S::Title};
  const Step chapters_out{ClickOn(demo::kChapterBack), kSettle, S::Title};
  const Step story_out{ClickOn(demo::kBackButton), kSettle, S::Title};
  // The clicks that the loop answers without a change of screen.
  const Step full_screen{ClickOn(demo::kFullScreenButton), kQuick, S::Title};
  const Step sound{ClickOn(demo::kSoundButton), kQuick, S::Settings};
  const Step save{ClickOn(demo::kSaveButton), kQuick, S::Story};
  const Step card_down{KeyOf(kKeyDown), 3, S::Chapters};  // the chapter menu: Prologue, then Back
  const Step history{KeyOf(kKeyUp), 4, S::Story};         // opens the history (or pages back in it)
  const Step close_history{KeyOf(kKeyEscape), 4, S::Story};
  const Step read_on{KeyOf(kKeyEnter), 6, S::Story};  // the page completed, or the next one
  const Step links_shown{{Press::Nothing}, 60, S::Story};
  const std::vector<Step> to_choice = {to_story, read_on, read_on, read_on, read_on, links_shown};
  std::vector<Step> choice_again = {story_out};
  choice_again.insert(choice_again.end(), to_choice.begin(), to_choice.end());
  const Press fastest = ClickAt(demo::kSpeedLeft + 30, demo::SpeedItemCentreY(2));
  const Press volume_down = ClickAt(demo::kVolumeDownX, demo::kVolumeDownY);
  const Press window = ClickOn(demo::kMessageWindow);
  const Press wheel_up = Wheel(Press::WheelUp, demo::kMessageWindow);
  const Press wheel_down = Wheel(Press::WheelDown, demo::kMessageWindow);
  static const std::vector<DoublePress> cases = {
      // The title (Quit ends the game: no click comes after it).
      {"TitleSettings", {}, ClickOn(demo::kSettingsButton), S::Settings, settings_out, {}},
      {"TitleStart", {}, ClickOn(demo::kStartButton), S::Story, story_out, {}},
      {"TitleChapters", {}, ClickOn(demo::kChaptersButton), S::Chapters, chapters_out, {}},
      {"TitleFullScreen", {}, ClickOn(demo::kFullScreenButton), S::Title, full_screen, {}},
      // The settings.
      {"SettingsDone", {to_settings}, ClickOn(demo::kDoneButton), S::Title, to_settings, {}},
      {"SettingsEscape", {to_settings}, KeyOf(kKeyEscape), S::Title, to_settings, {}},
      {"SettingsSound", {to_settings}, ClickOn(demo::kSoundButton), S::Settings, sound, {}},
      {"SettingsSpace", {to_settings}, KeyOf(kKeySpace), S::Settings, sound, {}},
      {"SettingsDown", {to_settings}, KeyOf(kKeyDown), S::Settings, sound, {}},
      {"SettingsUp", {to_settings}, KeyOf(kKeyUp), S::Settings, sound, {}},
      {"SettingsLeft", {to_settings}, KeyOf(kKeyLeft), S::Settings, sound, {}},
      {"SettingsVolumeStep", {to_settings}, volume_down, S::Settings, sound, {}},
      {"SettingsSpeedMenu", {to_settings}, fastest, S::Settings, sound, {}},
      // The chapters.
      {"ChaptersBack", {to_chapters}, ClickOn(demo::kChapterBack), S::Title, to_chapters, {}},
      {"ChaptersEscape", {to_chapters}, KeyOf(kKeyEscape), S::Title, to_chapters, {}},
      {"ChaptersEnterOnBack", {to_chapters, card_down, card_down}, KeyOf(kKeyEnter), S::Title, to_chapters,
       {card_down, card_down}},
      {"ChaptersPrologue", {to_chapters}, ClickOn(demo::kPrologueCard), S::Story, save, {story_out, to_chapters},
       kFlashSettle},
      {"ChaptersEnterOnPrologue", {to_chapters, card_down}, KeyOf(kKeyEnter), S::Story, save,
       {story_out, to_chapters, card_down}, kFlashSettle},
      {"ChaptersDown", {to_chapters}, KeyOf(kKeyDown), S::Chapters, chapters_out, {to_chapters}},
      // The story.
      {"StoryBack", {to_story}, ClickOn(demo::kBackButton), S::Title, to_story, {}},
      {"StoryEscape", {to_story}, KeyOf(kKeyEscape), S::Title, to_story, {}},
      {"StorySave", {to_story}, ClickOn(demo::kSaveButton), S::Story, save, {}},
      {"StoryLoad", {to_story, save}, ClickOn(demo::kLoadButton), S::Story, save, {}},
      {"StoryEnter", {to_story}, KeyOf(kKeyEnter), S::Story, save, {}},
      {"StorySpace", {to_story}, KeyOf(kKeySpace), S::Story, save, {}},
      {"StoryClick", {to_story}, window, S::Story, save, {}},
      {"StoryHistory", {to_story}, ClickOn(demo::kHistoryButton), S::Story, save, {}},
      {"StoryUp", {to_story}, KeyOf(kKeyUp), S::Story, save, {close_history}},
      {"StoryWheelUp", {to_story}, wheel_up, S::Story, save, {close_history}},
      {"StorySeaLink", to_choice, ClickAt(demo::kSeaLinkX, demo::kSeaLinkY), S::Story, save, choice_again},
      // The story's history (Escape leaves it, and a second Escape the story).
      {"HistoryButton", {to_story, history}, ClickOn(demo::kHistoryButton), S::Story, save, {history}},
      {"HistoryEscape", {to_story, history}, KeyOf(kKeyEscape), S::Title, to_story, {history}},
      {"HistoryEnter", {to_story, history}, KeyOf(kKeyEnter), S::Story, save, {history}},
      {"HistoryClick", {to_story, history}, window, S::Story, save, {history}},
      {"HistoryDown", {to_story, history}, KeyOf(kKeyDown), S::Story, save, {history}},
      {"HistoryWheelDown", {to_story, history}, wheel_down, S::Story, save, {history}},
  };
  return cases;
}

// The gaps tried, in frames from the first press's release to the second press: during the
// screen change the first press starts (kTransitionMs / 16 frames), as it ends, and after.
constexpr int32_t kGaps[] = {1, 2, 3, 5, 7, 10, 15, 30};

// kovarun's recorded input.
class Input {
 public:
  void Add(int32_t frame, const Press& p) {
    const std::string at = " " + std::to_string(p.x) + " " + std::to_string(p.y);
    switch (p.kind) {
      case Press::Click:
        Line(frame - 1, "move" + at);
        Line(frame, "ldown" + at);
        Line(frame + 1, "lup" + at);
        break;
      case Press::Key:
        Line(frame, "keydown " + std::to_string(p.key));
        Line(frame + 1, "keyup " + std::to_string(p.key));
        break;
      case Press::WheelUp:
      case Press::WheelDown:
        Line(frame - 1, "move" + at);
        Line(frame, p.kind == Press::WheelUp ? "wheelup" : "wheeldown");
        break;
      case Press::Nothing:
        break;
    }
  }
  // Takes the steps from `frame` on; returns the frame after the last.
  int32_t Take(int32_t frame, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      Add(frame, step.press);
      frame += step.frames;
    }
    return frame;
  }
  std::string Text() const { return text_.str(); }

 private:
  void Line(int32_t frame, const std::string& what) { text_ << frame << " " << what << "\n"; }
  std::ostringstream text_;
};

// A settled picture to check: after which frame, which screen it must show, and what led there;
// after a click, the frame of the click (0 for none).
struct Shot {
  int32_t frame;
  Screen screen;
  std::string what;
  int32_t click = 0;
  bool trace_only = false;
};

// How many of the pixels of `r` (every second one across and down) are not of `colour`.
int32_t OtherPixels(const TDIBSurface& picture, const demo::Rect& r, uint32_t colour) {
  int32_t other = 0;
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    for (int32_t x = r.left; x < r.right; x += 2) other += (picture.GetPixel(x, y) & 0xFFFFFF) != colour;
  }
  return other;
}

// Whether the start page's loop answered the click of frame `click` by frame `until`: it waits
// in its loop before the click (it runs the loop's lines every frame), and after the click it runs
// a line that is not one of the loop's.
bool LoopAnswered(const std::vector<std::string>& trace, int32_t click, int32_t until) {
  const std::string page = " : start.ksb(";
  std::set<std::string> waiting;
  bool answered = false;
  for (const std::string& line : trace) {
    const size_t at = line.find(page);
    if (at != 8) continue;
    const int64_t frame = std::stoll(line.substr(0, 8), nullptr, 16) / kFrameMs;
    const std::string where = line.substr(at);
    if (frame >= click - 4 && frame < click) waiting.insert(where);
    if (frame > click && frame <= until && !waiting.empty() && !waiting.contains(where)) answered = true;
  }
  return answered;
}

class DoublePressTest : public ::testing::TestWithParam<size_t> {
 protected:
  GameTree tree;
};

TEST_P(DoublePressTest, SettlesOnOneScreenAndTheNextClickWorks) {
  const DoublePress& c = Cases()[GetParam()];
  const std::vector<uint8_t> game = GameTree::ReadHostFile(KOVA_DEMO_GAME);
  ASSERT_FALSE(game.empty()) << KOVA_DEMO_GAME;
  tree.WriteFile("demo/game.dat", game);
  const std::string folder = tree.Path("demo");

  Input input;
  std::vector<Shot> shots;
  int32_t frame = input.Take(5, c.way);  // the title shows from the first frame
  for (int32_t gap : kGaps) {
    input.Add(frame, c.press);
    input.Add(frame + 1 + gap, c.press);
    // A second change of screen, if the second press made one, could only start as the first ends.
    frame += std::max(gap + 1, c.Settle()) + c.Settle();
    const std::string pressed = "pressed twice, " + std::to_string(gap) + " frame(s) between";
    shots.push_back({frame, c.lands, pressed});
    input.Add(frame + 2, c.onward.press);
    frame += 3 + c.onward.frames;
    // A click that keeps the screen is seen in the trace alone.
    shots.push_back({frame, c.onward.screen, pressed + ", then clicked on " + NameOf(c.lands),
                     frame - c.onward.frames - 1, c.onward.screen == c.lands});
    frame = input.Take(frame + 2, c.again);
  }
  tree.WriteFile("input.txt", input.Text());
  std::string at;
  for (const Shot& s : shots) {
    if (!s.trace_only) at += (at.empty() ? "" : ",") + std::to_string(s.frame);
  }
  const std::string err = tree.Path("stderr.txt"), log = tree.Path("trace.txt");
  const int status = RunProgram(KOVARUN_PATH,
                                {folder, "--no-logo", "--input", tree.Path("input.txt"), "--frames",
                                 std::to_string(frame), "--shot", tree.Path("shot.png"), "--shot-at", at, "--log", log},
                                "", err);
  const std::vector<uint8_t> messages = GameTree::ReadHostFile(err);
  ASSERT_EQ(status, 0) << std::string(messages.begin(), messages.end());
  std::vector<std::string> trace;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) trace.push_back(line);
  }

  for (const Shot& s : shots) {
    SCOPED_TRACE(std::string(c.name) + ", " + s.what + " (frame " + std::to_string(s.frame) + ")");
    if (s.click) {
      EXPECT_TRUE(LoopAnswered(trace, s.click, s.frame)) << "the start page did not answer the click";
    }
    if (s.trace_only) continue;
    TDIBSurface picture;
    TFileStream file(tree.Path("shot-" + std::to_string(s.frame) + ".png"), plat::TFileMode::Read);
    ReadPng(file, picture);
    for (const demo::Rect& r : ClearPlaces(s.screen)) {
      const int32_t other = OtherPixels(picture, r, ColourOf(s.screen));
      EXPECT_EQ(other, 0) << NameOf(s.screen) << " should show; within (" << r.left << ", " << r.top << ") - ("
                          << r.right << ", " << r.bottom << ") " << other << " pixels are not of its colour";
      if (other) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Demo, DoublePressTest, ::testing::Range(size_t(0), Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return Cases()[info.param].name; });

}  // namespace
}  // namespace kova::test
