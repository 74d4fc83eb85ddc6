// The film manager's cost, each row at three sizes (1x, 2x, 10x) beside its plain form, written
// here from the same film:
// - a film tick: SetTime over N box tracks and two wipe tracks on a headless root container (the
//   clock walk, the interpolation into N live box sprites, their dirty rectangles, the wipe lookup,
//   the flip and the layer order settled as a frame's drawing would), against the same
//   interpolation, sprite writes, dirty rectangles and priority sort over plain arrays;
// - a chained film: N box tracks each linked to the one before, one of them active at a time,
//   ticks running through the whole film, against the plain loop resolving the chain's start ticks
//   by a running sum; the same boxes unlinked (each at its own start) are measured beside it;
// - loading a film of N linked box tracks from memory, against copying its bytes.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>

#include "components/assembly/scene_subsystem.h"
#include "components/host/scene_host.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "motion/films/film_manager.h"
#include "support/film_writer.h"

namespace kova {
namespace {

// The boxes of the film tick: starting at ticks 0 to 49, lasting 100 ticks, sliding and growing,
// turning from black to red; all of them are active from tick 50 to 99.
test::FilmBox TickBox(int32_t i) {
  test::FilmBox box;
  box.base.start = i % 50;
  box.base.duration = 100;
  box.base.order = i % 7;
  box.rect.pos_start = {i % 300, i % 200};
  box.rect.pos_end = {i % 300 + 40, i % 200 + 20};
  box.rect.width_start = 10;
  box.rect.height_start = 8;
  box.rect.width_end = 20;
  box.rect.height_end = 10;
  box.color_end = 0xFF;
  return box;
}

// The boxes of the chained film: each lasts 4 ticks and, linked, starts where the one before
// ends; unlinked, each starts at that same tick by its own Start.
test::FilmBox ChainBox(int32_t i, bool linked) {
  test::FilmBox box;
  box.base.link = linked ? i - 1 : -1;
  box.base.start = linked ? 0 : 4 * i;
  box.base.duration = 4;
  box.rect.pos_start = {i % 300, i % 200};
  box.rect.pos_end = {(i + 1) % 300, (i + 1) % 200};
  box.rect.width_start = box.rect.width_end = 16;
  box.rect.height_start = box.rect.height_end = 12;
  box.color_start = i & 0xFF;
  box.color_end = (i + 1) & 0xFF;
  return box;
}

std::vector<test::FilmBox> TickBoxes(int32_t n) {
  std::vector<test::FilmBox> boxes;
  for (int32_t i = 0; i < n; ++i) boxes.push_back(TickBox(i));
  return boxes;
}

std::vector<test::FilmBox> ChainBoxes(int32_t n, bool linked) {
  std::vector<test::FilmBox> boxes;
  for (int32_t i = 0; i < n; ++i) boxes.push_back(ChainBox(i, linked));
  return boxes;
}

std::vector<uint8_t> FilmBytes(const std::vector<test::FilmBox>& boxes, bool wipes) {
  test::FilmWriter w;
  w.width = 320;
  w.height = 240;
  for (const test::FilmBox& box : boxes) w.Add(box);
  if (wipes) {
    for (int32_t start : {40, 120}) {
      test::FilmWipe wipe;
      wipe.base.start = start;
      wipe.base.duration = 20;
      w.Add(wipe);
    }
  }
  return w.Bytes();
}

// A headless 320 x 240 scene playing a film on its root container.
struct FilmScene {
  explicit FilmScene(const std::vector<uint8_t>& bytes)
      : root(TSceneRootParts{.host = &host, .kinds = &Kinds(kinds)}) {
    host.SetScreenSize(320, 240);
    root.SetWidth(320);
    root.SetHeight(240);
    film.SetOwner(&root);
    film.LoadFromStream(bytes, "bench.kmt");
  }
  // One frame at `tick`: the film's tick, the layers' order settled (as the drawing reads it) and
  // the frame's end, which empties the dirty lists.
  void Frame(int32_t tick) {
    film.SetTime(tick);
    for (int32_t layer : {0, 1}) benchmark::DoNotOptimize(root.Bases(layer)->Controls().size());
    root.EndFrame();
  }
  THeadlessSceneHost host;
  static TComponentFactory& Kinds(TComponentFactory& kinds) {
    RegisterSceneKinds(kinds);
    return kinds;
  }
  TComponentFactory kinds;
  TKovaBaseList root;
  TFilmManager film;
};

// ---- The plain form ----

// A box track as plain values; link is an index of an earlier track, -1 none.
struct PlainTrack {
  int32_t link = -1, start = 0, duration = 0, order = 0;
  bool follower = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, w0 = 0, h0 = 0, w1 = 0, h1 = 0;
  int32_t color0 = 0, color1 = 0, alpha0 = 0, alpha1 = 0;
  int32_t border0 = 0, border1 = 0, border_color0 = 0, border_color1 = 0;
};

struct PlainSprite {
  bool live = false;
  int32_t x = 0, y = 0, w = 0, h = 0, color = 0, alpha = 0, border = 0, border_color = 0, priority = 0;
  TRect Rect() const { return TRect{x, y, x + w, y + h}; }
  bool SameAs(const PlainSprite& o) const {
    return x == o.x && y == o.y && w == o.w && h == o.h && color == o.color && alpha == o.alpha &&
           border == o.border && border_color == o.border_color && priority == o.priority;
  }
};

// Step i of n from a to b, linear, as the tracks interpolate integers.
inline int32_t Lerp(int32_t a, int32_t b, int64_t i, int64_t n) {
  if (i == 0) return a;
  if (i == n - 1) return b;
  return int32_t(a + (int64_t(b) - a) * i / (n - 1));
}

inline int32_t LerpChannels(int32_t a, int32_t b, int64_t i, int64_t n) {
  if (a == b) return a;
  int32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= (Lerp(a >> shift & 255, b >> shift & 255, i, n) & 255) << shift;
  return out;
}

struct PlainFilm {
  explicit PlainFilm(const std::vector<test::FilmBox>& boxes) {
    for (const test::FilmBox& b : boxes) {
      PlainTrack t;
      t.link = b.base.link;
      t.start = b.base.start;
      t.duration = b.base.duration;
      t.order = b.base.order;
      t.x0 = b.rect.pos_start.x, t.y0 = b.rect.pos_start.y, t.x1 = b.rect.pos_end.x, t.y1 = b.rect.pos_end.y;
      t.w0 = b.rect.width_start, t.h0 = b.rect.height_start, t.w1 = b.rect.width_end, t.h1 = b.rect.height_end;
      t.color0 = b.color_start, t.color1 = b.color_end, t.alpha0 = b.alpha_start, t.alpha1 = b.alpha_end;
      t.border0 = b.border_width_start, t.border1 = b.border_width_end;
      t.border_color0 = b.border_color_start, t.border_color1 = b.border_color_end;
      tracks.push_back(t);
    }
    for (const PlainTrack& t : tracks) {
      if (t.link >= 0) tracks[size_t(t.link)].follower = true;
    }
    starts.resize(tracks.size());
    sprites.resize(tracks.size());
    order.resize(tracks.size());
  }

  void Frame(int32_t tick) {
    // Start ticks in chain order: a link is an earlier track.
    for (size_t k = 0; k < tracks.size(); ++k) {
      const PlainTrack& t = tracks[k];
      starts[k] = t.link >= 0 ? starts[size_t(t.link)] + tracks[size_t(t.link)].duration : t.start;
    }
    size_t live = 0;
    for (size_t k = 0; k < tracks.size(); ++k) {
      const PlainTrack& t = tracks[k];
      PlainSprite& s = sprites[k];
      const int64_t start = starts[k];
      if (tick < start || tick >= start + t.duration) {
        if (s.live) dirty.push_back(s.Rect());
        s.live = false;
        continue;
      }
      // Linked start values are the link's end values.
      const PlainTrack& from = t.link >= 0 ? tracks[size_t(t.link)] : t;
      const bool linked = t.link >= 0;
      const int32_t x0 = linked ? from.x1 : t.x0, y0 = linked ? from.y1 : t.y0;
      const int32_t w0 = linked ? from.w1 : t.w0, h0 = linked ? from.h1 : t.h0;
      const int32_t color0 = linked ? from.color1 : t.color0, alpha0 = linked ? from.alpha1 : t.alpha0;
      const int32_t border0 = linked ? from.border1 : t.border0;
      const int32_t border_color0 = linked ? from.border_color1 : t.border_color0;
      const int64_t i = tick - start, n = int64_t(t.duration) + (t.follower ? 1 : 0);
      PlainSprite next;
      next.live = true;
      next.x = Lerp(x0, t.x1, i, n);
      next.y = Lerp(y0, t.y1, i, n);
      next.w = Lerp(x0 + w0 - 1, t.x1 + t.w1 - 1, i, n) - next.x + 1;
      next.h = Lerp(y0 + h0 - 1, t.y1 + t.h1 - 1, i, n) - next.y + 1;
      next.alpha = alpha0 == 0 && t.alpha1 == 0 ? 255 : Lerp(alpha0 ? alpha0 : 255, t.alpha1 ? t.alpha1 : 255, i, n);
      next.color = LerpChannels(color0, t.color1, i, n);
      next.border = border0 == t.border1 ? border0 : Lerp(border0, t.border1, i, n);
      next.border_color = LerpChannels(border_color0, t.border_color1, i, n);
      next.priority = t.order;
      if (!s.live) {
        dirty.push_back(next.Rect());
      } else if (!s.SameAs(next)) {
        dirty.push_back(s.Rect());
        dirty.push_back(next.Rect());
      }
      s = next;
      order[live++] = uint32_t(k);
    }
    std::stable_sort(order.begin(), order.begin() + std::ptrdiff_t(live),
                     [this](uint32_t a, uint32_t b) { return sprites[a].priority < sprites[b].priority; });
    benchmark::DoNotOptimize(dirty.data());
    benchmark::DoNotOptimize(order.data());
    dirty.clear();
  }

  std::vector<PlainTrack> tracks;
  std::vector<int64_t> starts;
  std::vector<PlainSprite> sprites;
  std::vector<uint32_t> order;
  std::vector<TRect> dirty;
};

// ---- A film tick ----

void BM_FilmTick(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  FilmScene scene(FilmBytes(TickBoxes(n), true));
  // Ticks 50 to 99: every box is active, so each frame moves and recolours n live sprites (none
  // is made or removed).
  int32_t tick = 50;
  for (auto _ : state) {
    scene.Frame(tick);
    tick = 50 + (tick + 1) % 50;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilmTick)->Arg(200)->Arg(400)->Arg(2000);

void BM_FilmTickPlain(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  PlainFilm film(TickBoxes(n));
  int32_t tick = 50;
  for (auto _ : state) {
    film.Frame(tick);
    tick = 50 + (tick + 1) % 50;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilmTickPlain)->Arg(200)->Arg(400)->Arg(2000);

// ---- A chained film ----

void ChainFrames(benchmark::State& state, bool linked) {
  const auto n = int32_t(state.range(0));
  FilmScene scene(FilmBytes(ChainBoxes(n, linked), false));
  const int32_t length = scene.film.GetLength();
  int32_t tick = 0;
  for (auto _ : state) {
    scene.Frame(tick);
    tick = (tick + 1) % length;
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_FilmChain(benchmark::State& state) { ChainFrames(state, true); }
BENCHMARK(BM_FilmChain)->Arg(500)->Arg(1000)->Arg(5000);

void BM_FilmChainUnlinked(benchmark::State& state) { ChainFrames(state, false); }
BENCHMARK(BM_FilmChainUnlinked)->Arg(500)->Arg(1000)->Arg(5000);

void BM_FilmChainPlain(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  PlainFilm film(ChainBoxes(n, true));
  const int32_t length = 4 * n;
  int32_t tick = 0;
  for (auto _ : state) {
    film.Frame(tick);
    tick = (tick + 1) % length;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilmChainPlain)->Arg(500)->Arg(1000)->Arg(5000);

// ---- Loading ----

void BM_FilmLoadChain(benchmark::State& state) {
  const std::vector<uint8_t> bytes = FilmBytes(ChainBoxes(int32_t(state.range(0)), true), false);
  for (auto _ : state) {
    TFilmManager film;
    film.LoadFromStream(bytes, "bench.kmt");
    benchmark::DoNotOptimize(film.GetLength());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_FilmLoadChain)->Arg(2000)->Arg(4000)->Arg(20000);

void BM_FilmLoadChainCopy(benchmark::State& state) {
  const std::vector<uint8_t> bytes = FilmBytes(ChainBoxes(int32_t(state.range(0)), true), false);
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_FilmLoadChainCopy)->Arg(2000)->Arg(4000)->Arg(20000);

}  // namespace
}  // namespace kova
