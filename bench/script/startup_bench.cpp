// Whole-process start-up: an empty game's first frame, against a plain program.
//
// The game (written with the test suite's writers) is a project whose start page only waits.
// BM_FirstFrame_Kovarun runs this build's kovarun on it for one frame without the opening logo
// (start-up, the game opened, one frame stepped and drawn, shut-down); BM_FirstFrame_KovarunOther
// runs the kovarun that KOVA_BENCH_OTHER_KOVARUN names (an older build) the same way, so that two
// builds compare in one run; BM_FirstFrame_PlainSdlProgram runs the plain program beside this
// benchmark (bench/startup/plain_sdl_program.cpp: an empty SDL2 program that opens a window, a
// font through fontconfig and FreeType, and touches zlib, libpng and libjpeg). Each iteration is
// one whole process on the wall clock; the counter peak_MiB is the largest resident set any of
// its processes reached. SDL's drivers are its dummy ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "script/process_run.h"
#include "support/game_tree.h"
#include "support/install_set_builder.h"
#include "support/page_writer.h"
#include "support/project_writer.h"

namespace kova {
namespace {

const std::vector<std::string> kDummyDrivers = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// The empty game's folder, written once for the whole run.
const std::string& EmptyGame() {
  static const test::GameTree tree;
  static const std::string folder = [] {
    tree.WriteFile("game/kova.kpb", test::ProjectBuilder().Build());
    test::InstallSetBuilder install;
    install.game_key = "KOVA-BENCH-EMPTY";
    install.complete = 1;
    tree.WriteFile("game/install.dat", install.Build());
    test::PageWriter page;
    page.Wait(test::NoResult(), test::Value(test::I(1000000)));
    tree.WriteFile("game/start.ksb", page.Bytes());
    return tree.Path("game");
  }();
  return folder;
}

void TimeStartUp(benchmark::State& state, const std::vector<std::string>& args) {
  double peak = 0;
  for (auto _ : state) {
    const bench::TProcessRun run = bench::RunProcess(args, kDummyDrivers);
    if (!run.ok) {
      state.SkipWithError((args[0] + " failed").c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_mib);
  }
  state.counters["peak_MiB"] = peak;
}

std::vector<std::string> KovarunFirstFrame(const std::string& program) {
  return {program, EmptyGame(), "--no-logo", "--frames", "1"};
}

void BM_FirstFrame_Kovarun(benchmark::State& state) {
  TimeStartUp(state, KovarunFirstFrame(bench::ProgramFolder() + "/kovarun"));
}
BENCHMARK(BM_FirstFrame_Kovarun)->UseManualTime()->Iterations(bench::Runs(30))->Unit(benchmark::kMillisecond);

void BM_FirstFrame_KovarunOther(benchmark::State& state) {
  const char* other = std::getenv("KOVA_BENCH_OTHER_KOVARUN");
  if (!other || !*other) {
    state.SkipWithError("KOVA_BENCH_OTHER_KOVARUN not set");
    return;
  }
  TimeStartUp(state, KovarunFirstFrame(other));
}
BENCHMARK(BM_FirstFrame_KovarunOther)->UseManualTime()->Iterations(bench::Runs(30))->Unit(benchmark::kMillisecond);

void BM_FirstFrame_PlainSdlProgram(benchmark::State& state) {
  TimeStartUp(state, {bench::ProgramFolder() + "/kova_plain_sdl_program"});
}
BENCHMARK(BM_FirstFrame_PlainSdlProgram)->UseManualTime()->Iterations(bench::Runs(30))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova
