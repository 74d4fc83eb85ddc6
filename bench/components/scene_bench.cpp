// The scene's per-frame costs: a full redraw through the control tree against the same blits
// called directly, the hit test of the mouse step, and the update pass.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "components/host/scene_host.h"
#include "components/scene/kova_base_list.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// Screen size and sprite count shared by the redraw and direct-blit benchmarks; the redraw reports
// kSprites items per frame, so its per-item time lines up with BM_DirectBlits.
constexpr int32_t kScreenW = 1280, kScreenH = 720, kSprite = 64, kSprites = 200;

// An opaque picture drawn at its place.
class Sprite : public TKovaControl {
 public:
  // The picture is borrowed, not owned: every sprite points at the one TDIBX held by SpriteScene.
  Sprite(TKovaObject* owner, TCustomDIBX* picture) : TKovaControl(owner), picture_(picture) {}
  uint8_t GetCompoType() const override { return KT_IMAGES; }
  void Draw() override {
    TCustomDIBX* target = GetTargetDIB();
    // Copies the whole 64 x 64 picture at the control's screen position with the same three false
    // flags that BM_DirectBlits passes, so both benchmarks perform identical blits.
    target->Draw(GetScreenLeft(), GetScreenTop(), *picture_, TRect{0, 0, kSprite, kSprite}, false, false, false);
  }

 private:
  TCustomDIBX* picture_;
};

// Deterministic places spread over the screen.
std::vector<TPoint> Places(int n) {
  std::vector<TPoint> out;
  // A fixed seed makes every call return the same list, which is how BM_DirectBlits rebuilds the
  // scene's exact layout without reading it back from the controls.
  uint32_t s = 12345;
  for (int i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    // Each coordinate takes its own LCG step with the low 8 bits dropped; modulo 1216 (1280 - 64)
    // keeps x in 0..1215 and y in 0..655, so every sprite lies fully on screen.
    const int32_t x = int32_t((s >> 8) % uint32_t(kScreenW - kSprite));
    s = s * 1103515245u + 12345u;
    const int32_t y = int32_t((s >> 8) % uint32_t(kScreenH - kSprite));
    out.push_back(TPoint{x, y});
  }
  return out;
}

struct SpriteScene {
  // Members initialise in declaration order, so host exists before root is given &host; the screen
  // size is set before the picture is sized with host.ScreenBitCount(), so the picture shares the
  // screen's bit depth.
  explicit SpriteScene(TDisplayFormat format) : host(format), root(&host) {
    host.SetScreenSize(kScreenW, kScreenH);
    root.SetWidth(kScreenW);
    root.SetHeight(kScreenH);
    root.SetColor(0x202020);
    picture.SetSize(kSprite, kSprite, host.ScreenBitCount());
    picture.Fill(uint32_t(picture.ColorToPixel(0x3060C0)));
    for (TPoint p : Places(kSprites)) {
      auto* s = new Sprite(&root, &picture);
      // Parenting each sprite to the active layer is what puts it in that layer's draw pass.
      s->SetParent(root.ActiveBase());
      s->SetBounds(p.X, p.Y, kSprite, kSprite);
    }
  }
  THeadlessSceneHost host;
  TKovaBaseList root;
  TDIBX picture;
};

void BM_SceneFullRedraw(benchmark::State& state) {
  // Argument 32 selects the 8888 format; any other argument, here 16, selects 565.
  SpriteScene scene(state.range(0) == 32 ? kDisplay8888 : kDisplay565);
  for (auto _ : state) {
    // Invalidating everything first makes each iteration a full redraw instead of only the areas
    // changed since the last frame.
    scene.root.ActiveBase()->InvalidateAll();
    scene.root.Draw();
    scene.root.EndFrame();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SceneFullRedraw)->Arg(32)->Arg(16);

// The same picture: the layer's fill and the 200 blits, called directly.
void BM_DirectBlits(benchmark::State& state) {
  SpriteScene scene(state.range(0) == 32 ? kDisplay8888 : kDisplay565);
  TCustomDIBX& screen = scene.host.Screen();
  const std::vector<TPoint> places = Places(kSprites);
  // The layer's background colour, converted once outside the loop to a pixel of the screen's
  // format.
  const uint32_t back = uint32_t(screen.ColorToPixel(0x202020));
  for (auto _ : state) {
    screen.FillRect(TRect{0, 0, kScreenW, kScreenH}, back);
    for (TPoint p : places) screen.Draw(p.X, p.Y, scene.picture, TRect{0, 0, kSprite, kSprite}, false, false, false);
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DirectBlits)->Arg(32)->Arg(16);

void BM_HitTest1000(benchmark::State& state) {
  TKovaBaseList root;
  root.SetWidth(kScreenW);
  root.SetHeight(kScreenH);
  for (int i = 0; i < 1000; ++i) {
    auto* c = new TKovaControl(&root);
    c->SetParent(root.ActiveBase());
    // Lays out 40 columns 32 px apart and 25 rows 28 px apart, each control 30 x 26, leaving 2 px
    // gaps; y = 300 lies in row 10, which spans 280..305.
    c->SetBounds((i % 40) * 32, (i / 40) * 28, 30, 26);
  }
  int32_t x = 0;
  for (auto _ : state) {
    // Stepping x by 37 modulo 1280 moves the probe across columns, sometimes into a gap; for
    // example x = 30 falls between the first two columns.
    x = (x + 37) % kScreenW;
    benchmark::DoNotOptimize(root.ActiveBase()->HitTest(TPoint{x, 300}, kMaskOther));
  }
}
BENCHMARK(BM_HitTest1000);

class Ticker : public TKovaComponent {
 public:
  using TKovaComponent::TKovaComponent;
  uint8_t GetCompoType() const override { return KT_TIMER; }
  bool Update() override {
    ++ticks;
    return false;
  }
  int64_t ticks = 0;
};

void BM_Update2000(benchmark::State& state) {
  TKovaBaseList root;
  root.SetWidth(64);
  root.SetHeight(64);
  // The tickers get root as owner but no parent, while the plain controls are parented to the
  // layer; a single root.Update() covers both groups, hence 2000 items.
  for (int i = 0; i < 1000; ++i) new Ticker(&root);
  for (int i = 0; i < 1000; ++i) {
    auto* c = new TKovaControl(&root);
    c->SetParent(root.ActiveBase());
  }
  for (auto _ : state) root.Update();
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Update2000);

}  // namespace
}  // namespace kova
