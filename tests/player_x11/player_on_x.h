// The fixture of the tests of the player program on a real X server: an Xvfb server of the
// suite's own (bare, and under a window manager), the demo game written by kovademo, the player
// started on it, its window found, clicks and keys sent with xdotool and the screen grabbed with
// xwd.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pointer_image.h"
#include "support/cursor_writer.h"
#include "support/demo_game.h"
#include "support/demo_tour.h"
#include "support/game_tree.h"
#include "support/x_desktop_test.h"

namespace kova::test {

inline constexpr int32_t kStrip = 9;  // rows above the picture in a window
inline constexpr uint32_t kStripColour = 0xD4D0C8;  // an empty bar: the window's face colour

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class PlayerOnX : public XDesktopTest {
 protected:
  void SetUp() override {
    XDesktopTest::SetUp();
    if (!Ready()) return;
    display_ = "DISPLAY=" + server_->Display();
    ASSERT_EQ(RunProgram({KOVADEMO_PATH, tree_.Path("demo")}), 0);
  }
  void TearDown() override {
    if (player_ > 0) Stop(player_);
    XDesktopTest::TearDown();
  }

  // The environment the player runs in: the test's X server, SDL's X11 driver, folders of the
  // test's own.
  std::vector<std::string> PlayerEnvironment() const {
    const std::string run = tree_.MakeDir("run"), home = tree_.MakeDir("home");
    return {display_, "SDL_VIDEODRIVER=x11", "XDG_RUNTIME_DIR=" + run, "HOME=" + home,
            "XDG_DATA_HOME=" + home + "/data"};
  }
  // Starts the player on the demo, `env` added to its environment; its standard error goes to a
  // file the failures show.
  void StartPlayer(const std::vector<std::string>& env = {}) {
    const std::string command = std::string("exec '") + KOVAPLAYER_PATH + "' '" + tree_.Path("demo") + "' 2>'" +
                                tree_.Path("player.err") + "'";
    std::vector<std::string> all = PlayerEnvironment();
    all.insert(all.end(), env.begin(), env.end());
    player_ = Spawn({"sh", "-c", command}, -1, all);
    ASSERT_GT(player_, 0);
  }
  std::string PlayerErrors() const {
    const std::vector<uint8_t> bytes = GameTree::ReadHostFile(tree_.Path("player.err"));
    return std::string(bytes.begin(), bytes.end());
  }

  // The player's window (the one its process shows) and its client area on the screen.
  bool FindWindow() {
    for (int i = 0; i < 200; ++i) {
      const std::string ids = ProgramOutput({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(player_)});
      if (!ids.empty()) {
        window_ = std::stoul(ids);
        if (Geometry()) return true;
      }
      Pause(50);
    }
    return false;
  }
  bool Geometry() {
    std::istringstream info(ProgramOutput({"xwininfo", "-id", std::to_string(window_)}));
    std::string line;
    int found = 0;
    // (sscanf gives -1 for a blank line: only whole matches count.)
    while (std::getline(info, line)) {
      found += std::sscanf(line.c_str(), " Absolute upper-left X: %d", &origin_x_) == 1;
      found += std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &origin_y_) == 1;
      found += std::sscanf(line.c_str(), " Width: %d", &width_) == 1;
      found += std::sscanf(line.c_str(), " Height: %d", &height_) == 1;
    }
    return found == 4;
  }

  // Grabs the screen until `at` (screen pixels) shows `colour`; false after about 10 s. A scene
  // change runs a transition, which may show the colour there before it ends: the screen is
  // grabbed again once a transition's time has passed, and it must still show the colour.
  bool WaitForColour(int32_t x, int32_t y, uint32_t colour, Screen& screen) {
    const auto shows = [&] {
      return Grab(server_->Display(), tree_.Path("shot.xwd"), screen) && screen.Has(x, y) && screen.At(x, y) == colour;
    };
    for (int i = 0; i < 100; ++i) {
      if (shows()) {
        Pause(demo::kTransitionMs + 200);
        if (shows()) return true;
      }
      Pause(100);
    }
    return false;
  }
  // The screen position of a game pixel: 1:1 below the strip in a window, scaled in full screen.
  // The title's clip shows one of its colours at its centre (within the encoder's loss); waits
  // up to about 5 s for it.
  bool ClipShows(Screen& s) {
    const int32_t x = ScreenX(demo::kClip.CentreX()), y = ScreenY(demo::kClip.CentreY());
    for (int i = 0; i < 50; ++i) {
      if (Grab(server_->Display(), tree_.Path("shot.xwd"), s) && s.Has(x, y) && IsClipColour(s.At(x, y))) return true;
      Pause(100);
    }
    return false;
  }
  static bool IsClipColour(uint32_t c) {
    for (uint32_t k : demo::kClipColours) {
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(int((c >> shift) & 0xff) - int((k >> shift) & 0xff)) <= 40;
      if (near) return true;
    }
    return false;
  }

  int32_t ScreenX(int32_t game_x) const { return full_ ? game_x * width_ / demo::kWidth : origin_x_ + game_x; }
  int32_t ScreenY(int32_t game_y) const {
    return full_ ? game_y * height_ / demo::kHeight : origin_y_ + kStrip + game_y;
  }
  // The pixels of a button's picture (its border and its face beside the caption) when `shown`,
  // else the background.
  void ExpectButton(const Screen& s, const demo::Rect& button, bool shown, uint32_t background) {
    const int32_t inside = demo::kButtonBorderWidth - 1;
    EXPECT_EQ(s.At(ScreenX(button.left + inside), ScreenY(button.top + inside)),
              shown ? demo::kButtonBorder : background);
    EXPECT_EQ(s.At(ScreenX(button.left + demo::kButtonFaceInset), ScreenY(button.CentreY())),
              shown ? demo::kButtonFace : background);
  }
  // How wide (in game pixels) a button's caption is: the span of the pixels
  // over its face, around its middle, that are neither face nor border.
  int32_t CaptionWidth(const Screen& s, const demo::Rect& button) const {
    int32_t first = -1, last = -1;
    for (int32_t gy = button.CentreY() - 4; gy <= button.CentreY() + 4; ++gy) {
      for (int32_t x = ScreenX(button.left + demo::kButtonBorderWidth + 2);
           x < ScreenX(button.right - demo::kButtonBorderWidth - 2); ++x) {
        const uint32_t px = s.At(x, ScreenY(gy));
        if (px == demo::kButtonFace || px == demo::kButtonBorder) continue;
        first = first < 0 ? x : std::min(first, x);
        last = std::max(last, x);
      }
    }
    if (first < 0) return 0;
    return full_ ? (last - first + 1) * demo::kWidth / width_ : last - first + 1;
  }
  void MovePointer(int32_t game_x, int32_t game_y) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(ScreenX(game_x)), std::to_string(ScreenY(game_y))}), 0);
  }
  // Waits up to about 5 s for the pointer to be the hand of the demo's buttons (its size, hot
  // spot, outline, fill and the clear pixels around it), or, with `hand` false, anything else.
  bool PointerIsHand(bool hand) const {
    const CursorImage drawn = HandCursor();
    for (int i = 0; i < 50; ++i) {
      const std::optional<PointerImage> p = ReadPointer(server_->Display());
      const bool is_hand = p && p->width == drawn.width && p->height == drawn.height && p->hot_x == kHandHotX &&
                           p->hot_y == kHandHotY && p->At(kHandHotX, 0) == 0xFF000000u &&
                           p->At(kHandHotX - 1, 1) == 0xFF000000u && p->At(kHandHotX, 1) == 0xFFFFFFFFu &&
                           p->At(0, 0) == 0u && p->At(31, 31) == 0u;
      if (p && is_hand == hand) return true;
      Pause(100);
    }
    return false;
  }
  void Click(const demo::Rect& button) { ClickAt(button.CentreX(), button.CentreY()); }
  // A click of the button `button` (1 the left, 4 the wheel up) at a game pixel.
  void ClickAt(int32_t game_x, int32_t game_y, const char* button = "1") {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(ScreenX(game_x)), std::to_string(ScreenY(game_y)),
                          "click", button}),
              0);
  }
  // The pixels within `r` (game pixels, 1:1 in a window) that show `colour` within 8 per channel.
  int32_t CountNear(const Screen& s, const demo::Rect& r, uint32_t colour) const {
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint32_t px = s.At(ScreenX(x), ScreenY(y));
        bool near = true;
        for (int shift : {0, 8, 16}) {
          near = near && std::abs(int((px >> shift) & 0xff) - int((colour >> shift) & 0xff)) <= 8;
        }
        n += near;
      }
    }
    return n;
  }
  // Does one step of the tour with the X server's input.
  void DoTourStep(const demo::TourStep& step) {
    static constexpr std::pair<int32_t, const char*> kKeys[] = {
        {demo::kKeyEnter, "Return"}, {demo::kKeyEscape, "Escape"}, {demo::kKeySpace, "space"},
        {demo::kKeyLeft, "Left"},    {demo::kKeyUp, "Up"},         {demo::kKeyRight, "Right"},
        {demo::kKeyDown, "Down"}};
    switch (step.action) {
      case demo::TourAction::Wait:
        break;
      case demo::TourAction::Click:
        ClickAt(step.x, step.y);
        break;
      case demo::TourAction::Move:
        MovePointer(step.x, step.y);
        break;
      case demo::TourAction::WheelUp:
        ClickAt(step.x, step.y, "4");
        break;
      case demo::TourAction::Key: {
        const auto* key =
            std::find_if(std::begin(kKeys), std::end(kKeys), [&](const auto& k) { return k.first == step.key; });
        ASSERT_NE(key, std::end(kKeys)) << step.key;
        ASSERT_EQ(RunProgram({"xdotool", "key", key->second}), 0);
        break;
      }
    }
  }

  GameTree tree_;
  std::string display_;
  pid_t player_ = -1;
  unsigned long window_ = 0;
  int32_t origin_x_ = 0, origin_y_ = 0, width_ = 0, height_ = 0;
  bool full_ = false;
};

}  // namespace kova::test
