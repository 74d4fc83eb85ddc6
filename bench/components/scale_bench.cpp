// Scenes of many components: making n boxes (distinct names, and all of one name, which renames the
// holder each time) and freeing them, a chain of boxes as deep as the scene allows, and one frame
// (input step, update, draw) over n boxes that do not change: with the pointer still, with the
// pointer moving, and with one of the boxes moving. Each at 1x, 2x and 10x of 10,000 boxes, so
// that the growth shows beside linear.
#include <string>

#include <benchmark/benchmark.h>

#include "components/assembly/scene_subsystem.h"
#include "components/host/scene_host.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_control.h"
#include "core/vocabulary.h"

namespace kova {
namespace {

struct BoxScene {
  BoxScene() : host(kDisplay8888), root(TSceneRootParts{.host = &host, .kinds = &kinds}) {
    RegisterSceneKinds(kinds);
    host.SetScreenSize(640, 480);
    root.SetWidth(640);
    root.SetHeight(480);
  }
  TKovaControl* Box(const std::string& name, TKovaControl* parent, int32_t i) {
    TKovaControl* box = root.CreateComponent(KT_BOX)->AsControl();
    box->SetName(name);
    box->SetParent(parent);
    box->SetBounds((i * 7) % 636, (i * 13) % 476, 4, 4);
    return box;
  }
  THeadlessSceneHost host;
  TComponentFactory kinds;
  TKovaBaseList root;
};

// Makes n boxes on the active layer, named by `name_of`(i), and frees them: the freeing is timed
// only when `time_freeing`.
template <typename NameOf>
void CreateBoxes(benchmark::State& state, NameOf name_of, bool time_freeing) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    BoxScene scene;
    for (int i = 0; i < n; ++i) scene.Box(name_of(i), scene.root.ActiveBase(), i);
    if (!time_freeing) state.PauseTiming();
    scene.root.Reset();
    if (!time_freeing) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

std::string Numbered(int i) { return "b" + std::to_string(i); }

void BM_CreateBoxes(benchmark::State& state) { CreateBoxes(state, Numbered, false); }
BENCHMARK(BM_CreateBoxes)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CreateAndFreeBoxes(benchmark::State& state) { CreateBoxes(state, Numbered, true); }
BENCHMARK(BM_CreateAndFreeBoxes)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CreateSameNamedBoxes(benchmark::State& state) {
  CreateBoxes(state, [](int) { return std::string("b"); }, false);
}
BENCHMARK(BM_CreateSameNamedBoxes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CreateDeepestChain(benchmark::State& state) {
  for (auto _ : state) {
    BoxScene scene;
    TKovaControl* parent = scene.root.ActiveBase();
    for (int i = 0; i < kMaxTreeDepth; ++i) parent = scene.Box("c" + std::to_string(i), parent, 0);
    scene.root.Reset();
  }
  state.SetItemsProcessed(state.iterations() * kMaxTreeDepth);
}
BENCHMARK(BM_CreateDeepestChain)->Unit(benchmark::kMicrosecond);

// What changes between two frames over n static boxes.
enum class TFrameChange { kNothing, kPointer, kOneBox };

void FrameOverBoxes(benchmark::State& state, TFrameChange change) {
  const int n = int(state.range(0));
  BoxScene scene;
  TKovaControl* last = nullptr;
  for (int i = 0; i < n; ++i) last = scene.Box(Numbered(i), scene.root.ActiveBase(), i);
  auto frame = [&scene] {
    scene.root.Process();
    scene.root.Update();
    scene.root.Draw();
    scene.root.EndFrame();
  };
  frame();
  int32_t step = 0;
  for (auto _ : state) {
    ++step;
    if (change == TFrameChange::kPointer) {
      scene.root.ActiveBase()->SetMousePos(TPoint{(step * 37) % 640, (step * 23) % 480});
    } else if (change == TFrameChange::kOneBox) {
      last->SetLeft((step * 7) % 636);
    }
    frame();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_FrameOverBoxes(benchmark::State& state) { FrameOverBoxes(state, TFrameChange::kNothing); }
BENCHMARK(BM_FrameOverBoxes)->Arg(10000)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FrameOverBoxesPointerMoving(benchmark::State& state) { FrameOverBoxes(state, TFrameChange::kPointer); }
BENCHMARK(BM_FrameOverBoxesPointerMoving)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FrameOverBoxesOneMoving(benchmark::State& state) { FrameOverBoxes(state, TFrameChange::kOneBox); }
BENCHMARK(BM_FrameOverBoxesOneMoving)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova
