// The game's window gets the focus back after another window took it, on a bare X server as under
// a window manager: after the box of a back-end library that is missing (FFmpeg's libavutil,
// shadowed here by a file that is no library), and after the settings dialog, run beside the game,
// closes. Without the focus the game pauses, so a window left without it looks frozen.
#include <gtest/gtest.h>
#include <libavutil/version.h>

#include <sstream>
#include <string>
#include <vector>

#include "player_on_x.h"
#include "support/demo_game.h"

namespace kova::test {
namespace {

class PlayerFocusOnX : public PlayerOnX {
 protected:
  // The X window that has the keyboard focus (0 for none).
  static unsigned long FocusedWindow() {
    const std::string id = ProgramOutput({"xdotool", "getwindowfocus"});
    return id.empty() ? 0 : std::stoul(id);
  }
  // The visible windows of a process called `name` (an extended regular expression), in the
  // server's order.
  static std::vector<unsigned long> WindowsOf(pid_t pid, const std::string& name = "") {
    std::vector<std::string> args{"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid)};
    if (!name.empty()) args.insert(args.end(), {"--name", name});
    std::vector<unsigned long> ids;
    std::istringstream lines(ProgramOutput(args));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) ids.push_back(std::stoul(line));
    }
    return ids;
  }
};

TEST_P(PlayerFocusOnX, AfterAMissingLibrarysBoxTheGameHasTheFocusAgain) {
  const std::string libraries = tree_.MakeDir("libraries");
  const std::string avutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
  tree_.WriteFile("libraries/" + avutil, "not a library");
  StartPlayer({"LD_LIBRARY_PATH=" + libraries});
  ASSERT_TRUE(FindWindow()) << "no player window\n" << PlayerErrors();
  // The title's clip needs FFmpeg: its box comes with the title.
  std::vector<unsigned long> box;
  for (int i = 0; i < 300 && box.empty(); ++i) {
    box = WindowsOf(player_, "^Error$");
    if (box.empty()) Pause(50);
  }
  ASSERT_EQ(box.size(), 1u) << "no box\n" << PlayerErrors();
  for (int i = 0; i < 100 && FocusedWindow() != box[0]; ++i) Pause(50);
  ASSERT_EQ(FocusedWindow(), box[0]);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  for (int i = 0; i < 100 && !WindowsOf(player_, "^Error$").empty(); ++i) Pause(50);
  ASSERT_TRUE(WindowsOf(player_, "^Error$").empty()) << "the box stayed";
  // The game's window has the focus again, by itself.
  for (int i = 0; i < 100 && FocusedWindow() != window_; ++i) Pause(50);
  EXPECT_EQ(FocusedWindow(), window_) << PlayerErrors();
  // The box's text went to standard error too.
  EXPECT_NE(PlayerErrors().find("kovaplayer: " + avutil), std::string::npos) << PlayerErrors();
  // And the game plays on: Start leads into the story.
  Screen s;
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kTitleColour, s)) << PlayerErrors();
  Click(demo::kStartButton);
  EXPECT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kSceneColour, s)) << PlayerErrors();
}

TEST_P(PlayerFocusOnX, AfterTheSettingsDialogClosesAClickGivesTheGameTheFocus) {
  StartPlayer();
  ASSERT_TRUE(FindWindow()) << "no player window\n" << PlayerErrors();
  Screen s;
  ASSERT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kTitleColour, s)) << PlayerErrors();
  // The settings dialog of the same game, beside it: it takes the focus while it shows.
  const std::string command = std::string("exec '") + KOVAPLAYER_PATH + "' --config '" + tree_.Path("demo") +
                              "' 2>'" + tree_.Path("config.err") + "'";
  const pid_t dialog = Spawn({"sh", "-c", command}, -1, PlayerEnvironment());
  ASSERT_GT(dialog, 0);
  std::vector<unsigned long> windows;
  for (int i = 0; i < 200 && windows.empty(); ++i) {
    windows = WindowsOf(dialog);
    if (windows.empty()) Pause(50);
  }
  ASSERT_EQ(windows.size(), 1u) << "no settings dialog";
  for (int i = 0; i < 100 && FocusedWindow() != windows[0]; ++i) Pause(50);
  ASSERT_EQ(FocusedWindow(), windows[0]);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  const int status = WaitExit(dialog, 15000);
  if (status == -1) Stop(dialog);
  ASSERT_EQ(status, 0);
  // A click on Start gives the game the focus, and counts.
  Click(demo::kStartButton);
  EXPECT_TRUE(WaitForColour(ScreenX(10), ScreenY(10), demo::kSceneColour, s)) << PlayerErrors();
  EXPECT_EQ(FocusedWindow(), window_);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlayerFocusOnX, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWindowManager" : "BareServer"; });

}  // namespace
}  // namespace kova::test
