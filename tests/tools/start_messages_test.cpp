// What kovarun and kovaplayer say on standard error when a game cannot start: the system's message
// as its box words it, then where it was looked for and what was missing there (or which archive
// and entry are damaged); without a display, the player's own words; without a sound device, no
// lines of the sound library's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "program_run.h"
#include "script/test_game.h"
#include "support/archive_builder.h"
#include "support/game_tree.h"

namespace kova::test {
namespace {

class StartMessagesTest : public ::testing::Test {
 protected:
  static std::vector<std::string> Programs() {
    std::vector<std::string> programs{KOVARUN_PATH};
#ifdef KOVAPLAYER_PATH
    programs.push_back(KOVAPLAYER_PATH);
#endif
    return programs;
  }
  static std::string NameOf(const std::string& program) { return program.substr(program.rfind('/') + 1); }

  GameTree tree;
};

TEST_F(StartMessagesTest, AFailedStartSaysWhereItLookedAndWhatWasMissing) {
  tree.MakeDir("empty");
  // An archive without its install set.
  ArchiveBuilder no_install;
  no_install.Add("kova.kpb", AsText(TestGameProject().Build()));
  tree.WriteArchive("no-install/game.dat", no_install);
  // Loose files without the project.
  tree.WriteFile("no-project/install.dat", TestGameInstallSet());
  // The project's compressed bytes damaged inside the archive.
  ArchiveBuilder damaged;
  damaged.Add("install.dat", AsText(TestGameInstallSet()), true);
  damaged.Add("kova.kpb", AsText(TestGameProject().Build()));
  std::vector<uint8_t> bad = damaged.StoredBytes(1);
  for (size_t i = 2; i < bad.size(); ++i) bad[i] ^= 0x5A;
  damaged.OverrideData(1, bad);
  tree.WriteArchive("damaged/game.dat", damaged);
  tree.WriteFile("a-file", TestGameInstallSet());

  const std::string reinstall = MsgTextUtf8(TMsg::ReinstallGame);
  const struct {
    std::string folder;
    std::string message;  // the box's text
    std::string detail;   // the line after it
  } cases[] = {
      {"nowhere", reinstall, "looked in " + tree.Path("nowhere/") + ": no such folder"},
      {"empty", reinstall, "looked in " + tree.Path("empty/") + ": no install.dat and no game.dat"},
      {"a-file", reinstall, "looked in " + tree.Path("a-file") + ": a file, not a folder"},
      {"no-install", reinstall,
       "looked in " + tree.Path("no-install/") + ": no install.dat; in " + tree.Path("no-install/game.dat") +
           ": no install.dat"},
      {"no-project", "kova.kpb" + std::string(MsgTextUtf8(TMsg::FileNotFound) + 2),
       "looked in " + tree.Path("no-project/") + ": no kova.kpb and no game.dat"},
      {"damaged", MsgTextUtf8(TMsg::DecompressError),
       "while reading the entry \"kova.kpb\" of " + tree.Path("damaged/game.dat")},
  };
  for (const std::string& program : Programs()) {
    const std::string name = NameOf(program);
    for (const auto& c : cases) {
      SCOPED_TRACE(name + " " + c.folder);
      const RunResult r = RunIn(tree.MakeDir("run-" + name + "-" + c.folder), program, {tree.Path(c.folder)});
      EXPECT_EQ(r.status, 1);
      const size_t message = r.err.find(c.message + "\n");
      ASSERT_NE(message, std::string::npos) << r.err;
      // The detail follows the message on a line of its own.
      EXPECT_EQ(r.err.substr(message + c.message.size() + 1, name.size() + 2 + c.detail.size() + 1),
                name + ": " + c.detail + "\n")
          << r.err;
    }
  }
}

#ifdef KOVAPLAYER_PATH
// The X, D-Bus and sound libraries the player tries keep allocations past the end of the process
// that are theirs, not ours: leak reports are off for these runs (every other check stays on).
const std::string kNoLeakReports = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";

// Without a display the player says so in one line of its own, naming the display it tried, and
// ends with status 3.
TEST_F(StartMessagesTest, WithoutADisplayThePlayerSaysWhichOneItTried) {
  const std::string game = WriteTestGame(tree, "game", false);
  const struct {
    std::vector<std::string> env;
    std::string names;
  } cases[] = {
      {{"DISPLAY=:4097", kNoLeakReports}, "the X display :4097 cannot be opened"},
      {{kNoLeakReports}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      // libwayland has words of its own for a missing runtime folder: they stay off.
      {{"WAYLAND_DISPLAY=kova-no-such-display", "XDG_RUNTIME_DIR", kNoLeakReports},
       "the Wayland display kova-no-such-display cannot be opened"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunIn(tree.MakeDir("run"), KOVAPLAYER_PATH, {game}, c.env);
    // A console whose screen the player may use is a display too.
    if (r.err.find("no display") == std::string::npos) GTEST_SKIP() << "a display opened: " << r.err;
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kmsdrm"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.starts_with("kovaplayer: no display to open a window on")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// With SDL's own choice of sound device (there may be none) the game plays to its end, and the
// sound libraries write nothing of their own to standard error: neither ALSA's lines nor, with no
// runtime folder and a home that cannot be written, PulseAudio's. What is there is the player's.
TEST_F(StartMessagesTest, TheSoundLibrarysChatterStaysOffStandardError) {
  const std::string game = WriteTestGame(tree, "game", false);
  const std::vector<std::string> cases[] = {
      {"SDL_VIDEODRIVER=dummy", kNoLeakReports},
      {"SDL_VIDEODRIVER=dummy", "XDG_RUNTIME_DIR", "HOME=/proc/kova-no-home", kNoLeakReports},
  };
  for (const std::vector<std::string>& env : cases) {
    SCOPED_TRACE(testing::PrintToString(env));
    const RunResult r = RunIn(tree.MakeDir("run"), KOVAPLAYER_PATH, {game}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.starts_with("kovaplayer: ") || line.starts_with("no sound device")) << r.err;
    }
  }
}
#endif

}  // namespace
}  // namespace kova::test
