// Scenes of many components: making n boxes (distinct names, and all of one name, which renames the
// holder each time) and freeing them, a chain of boxes as deep as the scene allows, and one frame
// (input step, update, draw) over n boxes that do not change: with the pointer still, with the
// pointer moving, and with one of the boxes moving; and n boxes made by a component while the
// update pass runs, beside their making outside it. Each at 1x, 2x and 10x of 10,000 boxes, so
// that the growth shows beside linear. Beside the making of boxes stands its plain form: structs
// of the same fields made one by one, listed, kept in their parent's list and found by name in a
// hash map. A frame that adds one box to n boxes stands beside its plain form too: a vector push and
// one fill of the box's rectangle; and so does the making of n map images (each of which takes the
// right clicks it is offered).
#include <malloc.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "components/assembly/scene_subsystem.h"
#include "components/host/scene_host.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_control.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"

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

// The bytes the heap hands out now (big blocks are mapped apart from the heap's arena).
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

// Makes n boxes on the active layer, named by `name_of`(i), and frees them: the freeing is timed
// only when `time_freeing`. Reports the heap bytes one box holds while it lives.
template <typename NameOf>
void CreateBoxes(benchmark::State& state, NameOf name_of, bool time_freeing) {
  const int n = int(state.range(0));
  double bytes = 0;
  for (auto _ : state) {
    BoxScene scene;
    const double heap = HeapInUse();
    for (int i = 0; i < n; ++i) scene.Box(name_of(i), scene.root.ActiveBase(), i);
    if (!time_freeing) state.PauseTiming();
    bytes = (HeapInUse() - heap) / n;
    scene.root.Reset();
    if (!time_freeing) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["bytes_per_box"] = bytes;
}

std::string Numbered(int i) { return "b" + std::to_string(i); }

void BM_CreateBoxes(benchmark::State& state) { CreateBoxes(state, Numbered, false); }
BENCHMARK(BM_CreateBoxes)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CreateAndFreeBoxes(benchmark::State& state) { CreateBoxes(state, Numbered, true); }
BENCHMARK(BM_CreateAndFreeBoxes)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A component whose update makes boxes, as a film makes its sprites.
class BoxMaker : public TKovaComponent {
 public:
  BoxMaker(BoxScene& scene, int n) : TKovaComponent(&scene.root), scene_(scene), n_(n) {}
  uint8_t GetCompoType() const override { return KT_TIMER; }
  bool Update() override {
    for (int i = 0; i < n_; ++i) scene_.Box(Numbered(i), scene_.root.ActiveBase(), i);
    return true;
  }

 private:
  BoxScene& scene_;
  int n_;
};

// The same boxes made by a component in the update pass (they join the pass as they are made):
// beside BM_CreateBoxes, the boxes made outside it.
void BM_CreateBoxesInTheUpdatePass(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    BoxScene scene;
    new BoxMaker(scene, n);
    scene.root.Update();
    state.PauseTiming();
    scene.root.Reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateBoxesInTheUpdatePass)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The plain form of making boxes: the same fields in a struct, made one by one, kept in the
// scene's list and their parent's, and found by name in a hash map; then freed.
struct PlainBox {
  std::string name, tag;
  int32_t priority = 0, left = 0, top = 0, width = 0, height = 0, color = 0;
  PlainBox* parent = nullptr;
  std::vector<PlainBox*> children;
};

void PlainCreateBoxes(benchmark::State& state, bool time_freeing) {
  const int n = int(state.range(0));
  double bytes = 0;
  for (auto _ : state) {
    const double heap = HeapInUse();
    auto scene = std::make_unique<std::vector<std::unique_ptr<PlainBox>>>();
    auto names = std::make_unique<std::unordered_map<std::string, PlainBox*>>();
    PlainBox layer;
    for (int i = 0; i < n; ++i) {
      auto box = std::make_unique<PlainBox>();
      box->name = Numbered(i);
      if (!names->try_emplace(box->name, box.get()).second) continue;
      box->parent = &layer;
      layer.children.push_back(box.get());
      box->left = (i * 7) % 636;
      box->top = (i * 13) % 476;
      box->width = box->height = 4;
      scene->push_back(std::move(box));
    }
    if (!time_freeing) state.PauseTiming();
    bytes = (HeapInUse() - heap) / n;
    benchmark::DoNotOptimize(scene->data());
    names.reset();
    scene.reset();
    if (!time_freeing) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["bytes_per_box"] = bytes;
}

void BM_PlainCreateBoxes(benchmark::State& state) { PlainCreateBoxes(state, false); }
BENCHMARK(BM_PlainCreateBoxes)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainCreateAndFreeBoxes(benchmark::State& state) { PlainCreateBoxes(state, true); }
BENCHMARK(BM_PlainCreateAndFreeBoxes)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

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

// Makes n components of the kind on the active layer and frees them all, both timed.
void CreateAndFreeOfKind(benchmark::State& state, uint8_t kind) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    BoxScene scene;
    for (int i = 0; i < n; ++i) {
      TKovaControl* c = scene.root.CreateComponent(kind)->AsControl();
      c->SetName(Numbered(i));
      c->SetParent(scene.root.ActiveBase());
      c->SetBounds((i * 7) % 636, (i * 13) % 476, 4, 4);
    }
    scene.root.Reset();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_CreateAndFreeMapImages(benchmark::State& state) { CreateAndFreeOfKind(state, KT_MAPIMG); }
BENCHMARK(BM_CreateAndFreeMapImages)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CreateAndFreeBoxesBesideMaps(benchmark::State& state) { CreateAndFreeOfKind(state, KT_BOX); }
BENCHMARK(BM_CreateAndFreeBoxesBesideMaps)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The frame step of a scene: input, update, draw, the dirty lists emptied.
void SceneFrame(BoxScene& scene) {
  scene.root.Process();
  scene.root.Update();
  scene.root.Draw();
  scene.root.EndFrame();
}

// The boxes a run of frames adds are freed (untimed) every so many frames, so that the scene
// stays near its size.
constexpr size_t kAddedBeforeFreeing = 1000;

// One frame that adds a box to a scene of n boxes: the box made, named, placed on the active layer
// and sized, then the frame that shows it. Its name sorts among the others' (b10000 lies between
// b1 and b2), not after them.
void BM_FrameAddingOneBox(benchmark::State& state) {
  const int n = int(state.range(0));
  BoxScene scene;
  for (int i = 0; i < n; ++i) scene.Box(Numbered(i), scene.root.ActiveBase(), i);
  SceneFrame(scene);
  std::vector<TKovaObject*> added;
  int next = n;
  for (auto _ : state) {
    added.push_back(scene.Box(Numbered(next), scene.root.ActiveBase(), next));
    ++next;
    SceneFrame(scene);
    if (added.size() == kAddedBeforeFreeing) {
      state.PauseTiming();
      for (TKovaObject* c : added) scene.root.DeleteComponent(c);
      added.clear();
      SceneFrame(scene);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameAddingOneBox)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Its plain form: the box's fields pushed onto the scene's vector and its rectangle filled once.
void BM_PlainFrameAddingOneBox(benchmark::State& state) {
  const int n = int(state.range(0));
  TDIBX screen;
  screen.SetSize(640, 480, 32);
  std::vector<PlainBox> boxes(static_cast<size_t>(n));
  int next = n;
  for (auto _ : state) {
    PlainBox& box = boxes.emplace_back();
    box.name = Numbered(next);
    box.left = (next * 7) % 636;
    box.top = (next * 13) % 476;
    box.width = box.height = 4;
    box.color = 0x3060C0;
    ++next;
    screen.FillRect(TRect{box.left, box.top, box.left + box.width, box.top + box.height}, uint32_t(box.color));
    benchmark::ClobberMemory();
    if (boxes.size() == size_t(n) + kAddedBeforeFreeing) {
      state.PauseTiming();
      boxes.resize(size_t(n));
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFrameAddingOneBox)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
