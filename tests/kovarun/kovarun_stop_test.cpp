// No work folder is left behind: the demo game (whose title video is an archive entry, played from a
// work file) stopped by Ctrl+C or SIGTERM while it plays leaves nothing in the temporary folder,
// in kovarun and in the player; and a start removes the folder that a run killed outright left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/game_tree.h"

extern char** environ;

namespace kova::test {
namespace {

namespace fs = std::filesystem;

// The work folders (and their files) in `tmp`.
std::vector<std::string> WorkFiles(const std::string& tmp) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(tmp, ec)) {
    if (e.path().string().find("kovaplayer-") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

// A program of the build run in the background, with its temporary folder set.
class Running {
 public:
  Running(const std::string& program, const std::vector<std::string>& args, const std::string& tmp,
          const std::string& run, const std::string& err) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"TMPDIR=" + tmp, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                 "XDG_RUNTIME_DIR=" + run};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool kept = true;
      for (const char* name : {"TMPDIR=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "XDG_RUNTIME_DIR=", "DISPLAY=",
                               "WAYLAND_DISPLAY="}) {
        kept = kept && !entry.starts_with(name);
      }
      if (kept) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Running() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // The wait status once it ended.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_ = 0;
};

// Waits (a minute at most) until `done` holds.
template <class Done>
bool WaitFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct Program {
  const char* name;
  std::string path;
  std::vector<std::string> args;  // after the game's folder
};

std::vector<Program> Programs() {
  std::vector<Program> programs{{"kovarun", KOVARUN_PATH, {"--frames", "100000000"}}};
#ifdef KOVAPLAYER_PATH
  programs.push_back({"kovaplayer", KOVAPLAYER_PATH, {}});
#endif
  return programs;
}

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> game = GameTree::ReadHostFile(KOVA_DEMO_GAME);
    ASSERT_FALSE(game.empty()) << KOVA_DEMO_GAME;
    tree.WriteFile("demo/game.dat", game);
    tmp = tree.MakeDir("tmp");
    run_dir = tree.MakeDir("run");
  }

  GameTree tree;
  std::string tmp, run_dir;
};

TEST_F(StopTest, AStopSignalWhileAVideoPlaysLeavesNoWorkFolder) {
  for (const Program& p : Programs()) {
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(p.name) + (signal == SIGINT ? " SIGINT" : " SIGTERM"));
      std::vector<std::string> args{tree.Path("demo")};
      args.insert(args.end(), p.args.begin(), p.args.end());
      const std::string err = tree.Path("stderr.txt");
      // A temporary folder of each run's own.
      const std::string own_tmp = tree.MakeDir(std::string("tmp-") + p.name + "-" + std::to_string(signal));
      Running run(p.path, args, own_tmp, run_dir, err);
      ASSERT_GT(run.Pid(), 0);
      // The title's video plays from its work file.
      const bool playing = WaitFor([&] {
        for (const std::string& f : WorkFiles(own_tmp)) {
          if (f.ends_with(".wmv")) return true;
        }
        return false;
      });
      ASSERT_TRUE(playing) << GameTree::ReadHostFile(err).size() << " bytes on standard error";
      ASSERT_EQ(::kill(run.Pid(), signal), 0);
      const int status = run.Wait();
      if (std::string(p.name) == "kovarun") {
        // It ends by the signal, as whoever sent it expects.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      } else {
        // The player closes as its window would.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
      EXPECT_EQ(WorkFiles(own_tmp), std::vector<std::string>{});
    }
  }
}

TEST_F(StopTest, AStartRemovesTheWorkFolderOfARunKilledOutright) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string left = tree.WriteFile("tmp/kovaplayer-" + std::to_string(gone) + "-aBc123/~kv00000000.wmv", "clip");
  const std::string other = tree.WriteFile("tmp/kovaplayer-elsewhere/keep.txt", "not a run's");
  const std::string err = tree.Path("stderr.txt");
  Running run(KOVARUN_PATH, {tree.Path("demo"), "--frames", "1", "--no-logo"}, tmp, run_dir, err);
  ASSERT_GT(run.Pid(), 0);
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(fs::path(left).parent_path()));
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace kova::test
