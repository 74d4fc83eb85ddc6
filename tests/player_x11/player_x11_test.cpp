// The player program on a real X server: an Xvfb server of the test's own, SDL's X11 driver, the
// demo game written by kovademo. Buttons are clicked with xdotool, the screen is grabbed with xwd
// and its pixels checked after each click (the scene's background, its buttons' pictures and the
// title's clip playing over the title), in a window and in full screen (the picture scaled to the
// desktop); a button shows the demo's hand pointer (read back through XFIXES); the second scene's
// Save writes the save file and its Load brings the game back where it was saved; the window
// manager's close request (WM_DELETE_WINDOW) ends the player with status 0. The demo's tour
// (support/demo_tour.h) is played in the player too, step by step with the X server's own input,
// to its Quit. Run bare and under a window manager; skipped, with the reason, only where Xvfb
// cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "close_request.h"
#include "player_on_x.h"
#include "support/demo_game.h"
#include "support/demo_tour.h"

namespace kova::test {
namespace {

TEST_P(PlayerOnX, PlaysTheDemoInAWindowAndInFullScreen) {
  StartPlayer();
  ASSERT_TRUE(FindWindow()) << "no player window\n" << PlayerErrors();
  // The window: the game's size and the strip above it.
  EXPECT_EQ(width_, demo::kWidth);
  EXPECT_EQ(height_, demo::kHeight + kStrip);
  Screen s;
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kTitleColour, s)) << "no title screen\n" << PlayerErrors();
  EXPECT_EQ(s.At(ScreenX(demo::kWidth - 1), ScreenY(demo::kHeight - 1)), demo::kTitleColour);
  EXPECT_EQ(s.At(origin_x_ + 5, origin_y_ + 4), kStripColour);
  for (const demo::Rect& b : {demo::kStartButton, demo::kFullScreenButton, demo::kQuitButton}) {
    ExpectButton(s, b, true, demo::kTitleColour);
  }
  for (const demo::Rect& b : {demo::kBackButton, demo::kSaveButton, demo::kLoadButton}) {
    ExpectButton(s, b, false, demo::kTitleColour);
  }
  // The title's clip plays over the title.
  EXPECT_TRUE(ClipShows(s)) << PlayerErrors();
  // Over a button the pointer is the buttons' hand, over the background the system's pointer.
  if (CanReadPointer()) {
    MovePointer(demo::kQuitButton.left + 10, demo::kQuitButton.top + 5);
    EXPECT_TRUE(PointerIsHand(true)) << PlayerErrors();
    MovePointer(10, 10);
    EXPECT_TRUE(PointerIsHand(false)) << PlayerErrors();
  }

  // Start: the second scene, with only its own buttons.
  Click(demo::kStartButton);
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kSceneColour, s)) << PlayerErrors();
  EXPECT_EQ(s.At(ScreenX(demo::kClip.CentreX()), ScreenY(demo::kClip.CentreY())), demo::kSceneColour);
  EXPECT_EQ(s.At(ScreenX(demo::kWidth - 1), ScreenY(demo::kHeight - 1)), demo::kSceneColour);
  for (const demo::Rect& b : {demo::kBackButton, demo::kSaveButton, demo::kLoadButton}) {
    ExpectButton(s, b, true, demo::kSceneColour);
  }
  for (const demo::Rect& b : {demo::kStartButton, demo::kFullScreenButton, demo::kQuitButton}) {
    ExpectButton(s, b, false, demo::kSceneColour);
  }

  // Save writes the save file beside the game; Load brings back the second scene, whose Back
  // button still works.
  const std::string save = tree_.Path("demo/save.dat");
  EXPECT_FALSE(std::filesystem::exists(save));
  Click(demo::kSaveButton);
  for (int i = 0; i < 100 && !std::filesystem::exists(save); ++i) Pause(100);
  ASSERT_TRUE(std::filesystem::exists(save)) << "no save file\n" << PlayerErrors();
  Click(demo::kLoadButton);
  Pause(500);
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kSceneColour, s)) << PlayerErrors();
  ExpectButton(s, demo::kSaveButton, true, demo::kSceneColour);
  ExpectButton(s, demo::kStartButton, false, demo::kSceneColour);

  // Back: the title again.
  Click(demo::kBackButton);
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kTitleColour, s)) << PlayerErrors();

  // Full screen: the 640 x 480 picture scaled to the whole 1024 x 768 desktop; the button's
  // caption now offers the window ("Window", shorter than "Full screen").
  const int32_t full_screen_caption = CaptionWidth(s, demo::kFullScreenButton);
  EXPECT_GT(full_screen_caption, 40);
  Click(demo::kFullScreenButton);
  full_ = true;
  width_ = 1024;
  height_ = 768;
  ASSERT_TRUE(WaitForColour(1023, 767, demo::kTitleColour, s)) << "not in full screen\n" << PlayerErrors();
  EXPECT_EQ(s.At(0, 0), demo::kTitleColour);
  EXPECT_EQ(s.At(512, 3), demo::kTitleColour);
  // The clip, scaled with the picture.
  EXPECT_TRUE(ClipShows(s)) << PlayerErrors();
  Pause(300);
  ASSERT_TRUE(Grab(server_->Display(), tree_.Path("shot.xwd"), s));
  const int32_t window_caption = CaptionWidth(s, demo::kFullScreenButton);
  EXPECT_GT(window_caption, 20);
  EXPECT_LT(window_caption + 8, full_screen_caption) << window_caption << " " << full_screen_caption;
  Click(demo::kStartButton);
  ASSERT_TRUE(WaitForColour(5, 5, demo::kSceneColour, s)) << PlayerErrors();
  EXPECT_EQ(s.At(1020, 760), demo::kSceneColour);
  Click(demo::kBackButton);
  ASSERT_TRUE(WaitForColour(1020, 760, demo::kTitleColour, s)) << PlayerErrors();

  // Back to the window, which keeps its size and the strip.
  Click(demo::kFullScreenButton);
  full_ = false;
  for (int i = 0; i < 100 && (!Geometry() || width_ != demo::kWidth); ++i) Pause(50);
  EXPECT_EQ(width_, demo::kWidth);
  EXPECT_EQ(height_, demo::kHeight + kStrip);
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kTitleColour, s)) << PlayerErrors();
  Pause(300);
  ASSERT_TRUE(Grab(server_->Display(), tree_.Path("shot.xwd"), s));
  EXPECT_NEAR(CaptionWidth(s, demo::kFullScreenButton), full_screen_caption, 2);
  Click(demo::kStartButton);
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kSceneColour, s)) << PlayerErrors();

  // The close request: the player ends, with status 0.
  ASSERT_TRUE(SendCloseRequest(server_->Display(), window_));
  const int status = WaitExit(player_, 15000);
  EXPECT_EQ(status, 0) << PlayerErrors();
  if (status != -1) player_ = -1;
}

// The tour in the player: each step's input, then its screen awaited (the background of the title,
// the settings, the chapters or the story) and the rest of its time waited, as in the recorded
// tour. Along the way: the choice's links show and the next page replaces them (so the steps
// stayed in step with the story), the save file is written, Save and Load each leave their notice,
// the loaded game has the page saved, and Quit ends the player with status 0.
TEST_P(PlayerOnX, PlaysTheTourToItsEnd) {
  // The notice shows for kNoticeFrames of the player's frames (two seconds at full speed) from a
  // frame after the click, so it is looked for from the click on, in every grab until it shows over
  // the story's background (Save and Load stay on the story's screen, with no transition): waiting
  // for the background first, through a transition's time, would take most of the notice's life.
  const auto WaitForNotice = [this](Screen& s) {
    for (int t = 0; t < 100; ++t) {
      if (Grab(server_->Display(), tree_.Path("shot.xwd"), s) && s.At(ScreenX(10), ScreenY(10)) == demo::kSceneColour &&
          CountNear(s, demo::kNotice, demo::kNoticeColour) > 20) {
        return true;
      }
      Pause(50);
    }
    return false;
  };
  const auto NoticePixels = [this](const Screen& s) {
    std::vector<uint32_t> pixels;
    for (int32_t y = demo::kNotice.top; y < demo::kNotice.bottom; ++y) {
      for (int32_t x = demo::kNotice.left; x < demo::kNotice.right; ++x) pixels.push_back(s.At(ScreenX(x), ScreenY(y)));
    }
    return pixels;
  };
  StartPlayer();
  ASSERT_TRUE(FindWindow()) << "no player window\n" << PlayerErrors();
  const std::string save = tree_.Path("demo/save.dat");
  std::vector<uint32_t> saved_notice;
  Screen s;
  for (size_t i = 0; i < std::size(demo::kTour); ++i) {
    const demo::TourStep& step = demo::kTour[i];
    SCOPED_TRACE(step.name);
    const auto started = std::chrono::steady_clock::now();
    DoTourStep(step);
    if (i + 1 == std::size(demo::kTour)) break;  // Quit
    const uint32_t background = step.screen == demo::TourScreen::Title      ? demo::kTitleColour
                                : step.screen == demo::TourScreen::Settings ? demo::kSettingsColour
                                : step.screen == demo::TourScreen::Chapters ? demo::kChaptersColour
                                : step.screen == demo::TourScreen::Story    ? demo::kSceneColour
                                                                            : 0;
    const std::string name = step.name;
    if (name == "save" || name == "load") {
      ASSERT_TRUE(WaitForNotice(s)) << "no notice\n" << PlayerErrors();
    } else if (step.screen != demo::TourScreen::Logo) {
      // (The screen grabbed last is the one checked below, from after the transition's time.)
      ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), background, s)) << PlayerErrors();
    }
    if (name == "the choice") {
      EXPECT_GT(CountNear(s, demo::kMessageWindow, demo::kLinkColour), 100) << PlayerErrors();
    } else if (name == "go to the sea") {
      EXPECT_EQ(CountNear(s, demo::kMessageWindow, demo::kLinkColour), 0) << PlayerErrors();
      EXPECT_GT(CountNear(s, demo::kMessageWindow, demo::kMessageColour), 50) << PlayerErrors();
    } else if (name == "save") {
      saved_notice = NoticePixels(s);
      // The notice that tells of a written save comes once the file holds it.
      EXPECT_TRUE(std::filesystem::exists(save)) << "no save file\n" << PlayerErrors();
    } else if (name == "load") {
      EXPECT_NE(NoticePixels(s), saved_notice) << "the load's notice is the save's";
      EXPECT_GT(CountNear(s, demo::kMessageWindow, demo::kMessageColour), 50);
    }
    // The rest of the step's time.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    Pause(std::max(0, step.frames * 16 - int(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())));
  }
  const int status = WaitExit(player_, 15000);
  EXPECT_EQ(status, 0) << PlayerErrors();
  if (status != -1) player_ = -1;
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlayerOnX, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWindowManager" : "BareServer"; });

}  // namespace
}  // namespace kova::test
