// Whole-process scene scale: kovarun on a game whose start page makes n boxes of 4 x 4 pixels
// spread over the screen (a While loop of box commands) and then waits for ever, at 10,000,
// 20,000, 40,000 and 100,000 boxes.
//
// BM_Kovarun_StaticFrames runs 200 frames more than BM_Kovarun_Boxes does on the same game:
// their difference over 200 is one frame over n boxes that do not change, and the difference
// of BM_Kovarun_Boxes between two n is what making the boxes costs. Each iteration is one whole
// process, timed on the wall clock. With KOVA_BENCH_OTHER_KOVARUN set to the path of another
// kovarun (an older build, say), the _Other twins run that one on the same games, so that two
// builds compare in one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "script/process_run.h"
#include "support/expr_builder.h"
#include "support/install_set_builder.h"
#include "support/page_writer.h"
#include "support/project_writer.h"

namespace kova {
namespace {

using test::ExprBuilder;
using test::I;
using test::V;

constexpr int32_t kBoxNew = 8, kLeft = 3, kTop = 4, kWidth = 5, kHeight = 6, kColor = 8;
constexpr int kFewFrames = 10, kMoreFrames = 210;

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The game folders, one per number of boxes, written once for the whole run.
class TBoxGames {
 public:
  ~TBoxGames() {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  const std::string& Folder(int32_t boxes) {
    std::string& folder = folders_[boxes];
    if (!folder.empty()) return folder;
    if (root_.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kova-boxes-XXXXXX";
      root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
      if (root_.empty()) return folder;
    }
    const std::filesystem::path dir = std::filesystem::path(root_) / std::to_string(boxes);
    std::filesystem::create_directories(dir);
    WriteBytes(dir / "kova.kpb", test::ProjectBuilder().Build());
    test::InstallSetBuilder install;
    install.game_key = "KOVA-BENCH-BOXES";
    install.complete = 1;
    WriteBytes(dir / "install.dat", install.Build());
    // i counts the boxes; box i lies at x = 4i mod 640, y = 4 (i div 160) mod 480.
    test::PageWriter page;
    page.VarNew("i", 1, test::NoResult()).VarNew("x", 1, test::NoResult()).VarNew("y", 1, test::NoResult());
    // The loop's head; a false condition leaves it for the wait after the loop's end (head + 10).
    const int32_t head = page.Next() + 1;
    page.WhileInit(test::Assign("i", I(0)));
    page.While(test::Compare(ExprBuilder::Small, V("i"), I(boxes)), head + 10);
    page.Calc(test::Assign("x", V("i")));
    page.Calc(test::Step("x", ExprBuilder::Mul, I(4)));
    page.Calc(test::Step("x", ExprBuilder::Mod, I(640)));
    page.Calc(test::Assign("y", V("i")));
    page.Calc(test::Step("y", ExprBuilder::Div, I(160)));
    page.Calc(test::Step("y", ExprBuilder::Mul, I(4)));
    page.Calc(test::Step("y", ExprBuilder::Mod, I(480)));
    page.Component(kBoxNew, {{kLeft, test::Value(V("x"))},
                             {kTop, test::Value(V("y"))},
                             {kWidth, test::Value(I(4))},
                             {kHeight, test::Value(I(4))},
                             {kColor, test::Value(I(0x3060C0))}});
    page.WhileLoop(test::Step("i", ExprBuilder::Plus, I(1)), head);
    page.Wait(test::NoResult(), test::Value(I(0)));
    WriteBytes(dir / "start.ksb", page.Bytes());
    folder = dir.string();
    return folder;
  }

 private:
  std::string root_;
  std::map<int32_t, std::string> folders_;
};

TBoxGames& BoxGames() {
  static TBoxGames games;
  return games;
}

void TimeKovarun(benchmark::State& state, const std::string& kovarun, int frames) {
  if (kovarun.empty()) {
    state.SkipWithError("KOVA_BENCH_OTHER_KOVARUN not set");
    return;
  }
  const std::string& folder = BoxGames().Folder(int32_t(state.range(0)));
  for (auto _ : state) {
    const bench::TProcessRun run = bench::RunProcess({kovarun, folder, "--no-logo", "--frames", std::to_string(frames)});
    if (!run.ok) {
      state.SkipWithError((kovarun + " failed").c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
  }
}

std::string OurKovarun() { return bench::ProgramFolder() + "/kovarun"; }
std::string OtherKovarun() {
  const char* other = std::getenv("KOVA_BENCH_OTHER_KOVARUN");
  return other ? other : "";
}

void BM_Kovarun_Boxes(benchmark::State& state) { TimeKovarun(state, OurKovarun(), kFewFrames); }
void BM_Kovarun_Boxes_Other(benchmark::State& state) { TimeKovarun(state, OtherKovarun(), kFewFrames); }
// A smoke run (bench/bench_runs.h) needs one frame more, not 200.
int MoreFrames() { return bench::Smoke() ? kFewFrames + 1 : kMoreFrames; }
void BM_Kovarun_StaticFrames(benchmark::State& state) { TimeKovarun(state, OurKovarun(), MoreFrames()); }
void BM_Kovarun_StaticFrames_Other(benchmark::State& state) { TimeKovarun(state, OtherKovarun(), MoreFrames()); }

#define KOVA_BOX_COUNTS(b) \
  BENCHMARK(b)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(100000)->UseManualTime()->Iterations(bench::Runs(3)) \
      ->Unit(benchmark::kMillisecond)
KOVA_BOX_COUNTS(BM_Kovarun_Boxes);
KOVA_BOX_COUNTS(BM_Kovarun_Boxes_Other);
KOVA_BOX_COUNTS(BM_Kovarun_StaticFrames);
KOVA_BOX_COUNTS(BM_Kovarun_StaticFrames_Other);
#undef KOVA_BOX_COUNTS

}  // namespace
}  // namespace kova
