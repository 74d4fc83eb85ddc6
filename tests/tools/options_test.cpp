// Every program built to bin/ answers --help and -h with its usage on standard output and refuses
// an unknown option, naming it, with its usage on standard error, and neither writes anything: each
// runs in an empty folder of its own, which stays empty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

namespace kova::test {
namespace {

namespace fs = std::filesystem;

class ProgramOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kova-options-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    for (const char* tail : {"", ".run", ".out", ".err"}) fs::remove_all(dir_ + tail, ec);
  }

  // The programs, each with a command line that would do work were its option not refused.
  struct Program {
    std::string path;
    std::vector<std::string> work;  // arguments placed after the option
  };
  static std::vector<Program> Programs() {
    std::vector<Program> programs = {{KOVADEMO_PATH, {}},
                                     {KOVARUN_PATH, {"game"}},
                                     {KVARC_PATH, {"pack", "out", "."}},
                                     {KOVALOGO_PATH, {"logo.cpp"}}};
#ifdef KOVAPLAYER_PATH
    programs.push_back({KOVAPLAYER_PATH, {"game"}});
#endif
#ifdef REPLAY_PATH
    programs.push_back({REPLAY_PATH, {"."}});
#endif
#ifdef BENCH_PATH
    programs.push_back({BENCH_PATH, {}});
#endif
#ifdef PLAIN_SDL_PATH
    programs.push_back({PLAIN_SDL_PATH, {}});
#endif
    return programs;
  }

  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  std::string dir_;
};

TEST_F(ProgramOptionsTest, HelpGoesToStandardOutputAndWritesNothing) {
  for (const Program& p : Programs()) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"}}) {
      std::vector<std::string> line = args;
      line.insert(line.end(), p.work.begin(), p.work.end());
      const RunResult r = RunIn(dir_, p.path, line);
      const std::string what = fs::path(p.path).filename().string() + " " + args.front();
      EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
      EXPECT_TRUE(r.out.starts_with("usage: ")) << what << "\n" << r.out;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_TRUE(Written().empty()) << what << ": wrote " << testing::PrintToString(Written());
    }
  }
}

TEST_F(ProgramOptionsTest, AnUnknownOptionIsRefusedWithTheUsageOnStandardError) {
  for (const Program& p : Programs()) {
    for (const char* option : {"--bogus", "-x", "-"}) {
      std::vector<std::string> line{option};
      line.insert(line.end(), p.work.begin(), p.work.end());
      const RunResult r = RunIn(dir_, p.path, line);
      const std::string what = fs::path(p.path).filename().string() + " " + option;
      EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
      EXPECT_EQ(r.out, "") << what;
      // Its first line says what was wrong.
      const std::string said = ": unknown option " + std::string(option) + "\n";
      EXPECT_EQ(r.err.find(said), r.err.find('\n') + 1 - said.size()) << what << "\n" << r.err;
      EXPECT_NE(r.err.find("usage: "), std::string::npos) << what << "\n" << r.err;
      EXPECT_TRUE(Written().empty()) << what << ": wrote " << testing::PrintToString(Written());
    }
  }
}

// A malformed command line of kovarun, kovalogo, kovademo, kvarc and kovaplayer is refused with what is wrong
// in it.
TEST_F(ProgramOptionsTest, AMalformedCommandLineSaysWhatIsWrong) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {KOVARUN_PATH, {"game", "--frames", "abc"}, "kovarun: --frames needs a whole number of 0 or more, not \"abc\"\n"},
      {KOVARUN_PATH, {"game", "--frames"}, "kovarun: --frames needs a value\n"},
      {KOVARUN_PATH, {"game", "--shot-at", "3,x", "--shot", "s.png"}, "kovarun: --shot-at needs frame numbers"},
      {KOVARUN_PATH, {"game", "--shot-at", "3"}, "kovarun: --shot-at needs --shot"},
      {KOVARUN_PATH, {"game", "other"}, "kovarun: one game folder only (a second one: other)\n"},
      {KOVARUN_PATH, {}, "kovarun: no game folder\n"},
      {KOVALOGO_PATH, {}, "kovalogo: no output file\n"},
      {KOVALOGO_PATH, {"a.cpp", "b.cpp"}, "kovalogo: one output file only\n"},
      {KOVADEMO_PATH, {}, "kovademo: no output folder\n"},
      {KOVADEMO_PATH, {"a", "b"}, "kovademo: one output folder only (a second one: b)\n"},
      {KVARC_PATH, {}, "kvarc: no command\n"},
      {KVARC_PATH, {"unpack", "a.dat"}, "kvarc: unknown command unpack\n"},
      {KVARC_PATH, {"list"}, "kvarc: list takes ARCHIVE (1 argument), not 0\n"},
      {KVARC_PATH, {"extract", "a.dat", "x"}, "kvarc: extract takes ARCHIVE NAME OUTFILE (3 arguments), not 2\n"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
#ifdef KOVAPLAYER_PATH
  all.push_back({KOVAPLAYER_PATH, {"--config", "a", "b"},
                 "kovaplayer: the settings take one game folder at most (a second one: b)\n"});
#endif
  for (const auto& c : all) {
    const RunResult r = RunIn(dir_, c.program, c.args);
    const std::string what = fs::path(c.program).filename().string() + " " + testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_TRUE(r.err.starts_with(c.said)) << what << "\n" << r.err;
    EXPECT_NE(r.err.find("usage: "), std::string::npos) << what;
    EXPECT_TRUE(Written().empty()) << what;
  }
}

// The files kovarun's command line names are tried before the game runs: one that cannot be read
// (--input) or written (--shot, --shot-at, --log, --audio) ends it at once, as a malformed command
// line does, naming the file and why; the trial leaves nothing behind.
TEST_F(ProgramOptionsTest, KovarunTriesTheFilesItIsGivenBeforeTheRun) {
  const struct {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"--input", "missing.input"}, "missing.input"},
      {{"--shot", "no-folder/shot.png"}, "no-folder/shot.png"},
      {{"--shot", "shot.png", "--shot-at", "2", "--shot-at", "3"}, ""},  // (writable: the game's failure)
      {{"--log", "no-folder/trace.log"}, "no-folder/trace.log"},
      {{"--audio", "no-folder/play.wav"}, "no-folder/play.wav"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> line{"no-such-game"};
    line.insert(line.end(), c.args.begin(), c.args.end());
    const RunResult r = RunIn(dir_, KOVARUN_PATH, line);
    const std::string what = testing::PrintToString(line);
    if (c.file.empty()) {
      EXPECT_EQ(r.status, 1) << what << "\n" << r.err;  // the game that is not there
    } else {
      EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
      EXPECT_TRUE(r.err.starts_with("kovarun: " + c.file + ": No such file or directory\n")) << what << "\n" << r.err;
    }
    EXPECT_TRUE(Written().empty()) << what << ": wrote " << testing::PrintToString(Written());
  }
}

// "--" ends the options: a folder whose name starts with "-" can still be given.
TEST_F(ProgramOptionsTest, AFolderNamedLikeAnOptionAfterTheEndOfTheOptions) {
  const RunResult r = RunIn(dir_, KOVADEMO_PATH, {"--", "-demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir_ + "/-demo/game.dat"));
}

}  // namespace
}  // namespace kova::test
