// A particle field in its steady state: one frame (the update pass over the field and its
// particles, the births and deaths, then the drawing; and the update pass alone) with about 800,
// 1,600 and 8,000 particles in flight (40, 80 and 400 births a frame): the cost should grow with
// the particles and no faster. Snow falls (each flake placed and tested once a frame); a twister
// also turns every particle's zoom and priority each frame. Beside the snow stands its plain form:
// a struct array of the same flakes doing the same motion from the same random draws, drawn with
// the same picture onto the same screen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "components/assembly/scene_parts.h"
#include "components/assembly/scene_subsystem.h"
#include "components/effects/kova_particle.h"
#include "components/host/image_cache.h"
#include "components/scene/kova_base.h"
#include "core/ext_math.h"
#include "core/streams/stream.h"
#include "core/vocabulary.h"
#include "graphics/pictures/png_saver.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

constexpr int32_t kW = 640, kH = 480;
// Every particle lives about this many frames.
constexpr int32_t kLifeFrames = 20;

class Pictures : public IPictureSource {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  bool PictureExists(std::string_view name) override { return files.count(std::string(name)) != 0; }
  void LoadPicture(TStream& dest, std::string_view name) override {
    const auto& bytes = files.at(std::string(name));
    dest.Write(bytes.data(), int64_t(bytes.size()));
  }
  uint32_t PictureSeed() override { return 0; }
};

// An 8 x 8 flake, written by the picture code's own PNG writer through a temporary file.
std::vector<uint8_t> FlakePng() {
  TDIBX picture;
  picture.SetSize(8, 8, 32);
  picture.Fill(0xE0F0FF);
  char path[] = "/tmp/kova_particle_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  SaveSurfacePng(picture, path);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return bytes;
}

// A 640 x 480 screen with a field over it whose births come every 2 ms (the shortest interval), in
// frames of `births` * 2 ms, so that `births` are born a frame and about kLifeFrames * `births`
// fly at once.
struct ParticleScene {
  ParticleScene(uint8_t kind, int32_t births)
      : globals(TSceneInputs{.host = &host, .pictures = &pictures}), root(globals.Root()), delta(births * 2) {
    RegisterSceneKinds(globals.Kinds());
    host.SetScreenSize(kW, kH);
    root.SetWidth(kW);
    root.SetHeight(kH);
    root.SetColor(0);
    root.ActiveBase()->SetVisible(true);
    pictures.files["flake.wxa"] = FlakePng();
    field = static_cast<TKovaParticle*>(root.CreateComponent(KT_PARTICLE));
    field->SetName("field");
    field->SetParent(root.ActiveBase());
    field->SetBounds(0, 0, kW, kH);
    field->SetSource("flake.wxa");
    field->SetAlpha(255);
    field->SetPartMotion(kind);
    TKovaParticleParam& emitter = field->EmitterParam();
    emitter.IntervalBase = 2;
    emitter.XRange = kW;
    const int32_t steps = delta / root.FrameInterval();
    if (kind == PM_SNOW) {
      // Falling the field's height in kLifeFrames frames; swaying up to 8 pixels.
      field->SetParam(0, static_cast<long double>(kH) / (kLifeFrames * steps));
      field->SetParam(2, 8);
    } else {
      // Rising from the bottom the field's height in kLifeFrames frames (the rise is per move).
      emitter.YBase = kH;
      emitter.XBase = 0;
      field->SetParam(0, static_cast<long double>(kH) / kLifeFrames);
      field->SetParam(1, 200);
      field->SetParam(2, 0.05);
    }
    // Into the steady state.
    for (int i = 0; i < 3 * kLifeFrames; ++i) Frame();
  }

  void Frame(bool draw = true) {
    clock += delta;
    root.SetClock(clock, delta);
    root.Update();
    if (draw) root.Draw();
    root.EndFrame();
  }

  THeadlessSceneHost host;
  Pictures pictures;
  TSceneParts globals;
  TKovaBaseList& root;
  TKovaParticle* field = nullptr;
  int32_t delta;
  int32_t clock = 0;
};

void Run(benchmark::State& state, uint8_t kind, bool draw = true) {
  const auto births = int32_t(state.range(0));
  ParticleScene scene(kind, births);
  for (auto _ : state) scene.Frame(draw);
  state.counters["flying"] = double(scene.field->Particles().Count());
  state.counters["births"] = births;
}

// The births of each row: 40, 80 and 400 a frame, about 800, 1,600 and 8,000 in flight.
void Births(benchmark::internal::Benchmark* b) { b->Arg(40)->Arg(80)->Arg(400)->Unit(benchmark::kMicrosecond); }

void BM_ParticleFrameSnow(benchmark::State& state) { Run(state, PM_SNOW); }
BENCHMARK(BM_ParticleFrameSnow)->Apply(Births);

void BM_ParticleFrameTwister(benchmark::State& state) { Run(state, PM_TWISTER); }
BENCHMARK(BM_ParticleFrameTwister)->Apply(Births);

// The update pass alone (births, deaths, motion and the invalidation of what moved).
void BM_ParticleUpdateSnow(benchmark::State& state) { Run(state, PM_SNOW, false); }
BENCHMARK(BM_ParticleUpdateSnow)->Apply(Births);

void BM_ParticleUpdateTwister(benchmark::State& state) { Run(state, PM_TWISTER, false); }
BENCHMARK(BM_ParticleUpdateTwister)->Apply(Births);

// The plain form of the snow: the flakes in a struct array, born, moved and drawn as the field
// does it (the same draws of the same generator, the same arithmetic), the field's area cleared
// and each flake drawn with the field's picture, keyed, onto the screen.
struct PlainSnow {
  struct Flake {
    long double param1, param2, drift, amplitude, sway, phase;
    int32_t origin_x, left, top;
  };

  explicit PlainSnow(int32_t births)
      : scene(PM_NONE, births), picture(*scene.field->Images().GetItem(0)->GetDIB()), delta(births * 2) {
    for (int i = 0; i < 3 * kLifeFrames; ++i) Frame();
  }

  void Move(Flake& f, int64_t n) {
    const auto steps = static_cast<long double>(n);
    f.phase += steps * f.sway;
    f.left = int32_t(WholeToInt64(RoundEvenExt(SinExt(f.phase) * (f.param2 + f.amplitude)))) + f.origin_x;
    f.drift += steps * f.param1;
    if (f.drift >= 1.0L) {
      const long double k = std::trunc(f.drift);
      f.top += int32_t(WholeToInt64(k));
      f.drift -= k;
    }
  }

  void Frame(bool draw = true) {
    TRunRandom& random = scene.root.Random();
    accumulator += delta;
    const int64_t n = accumulator / kStep;
    accumulator %= kStep;
    countdown -= kStep * n;
    for (size_t i = flakes.size(); i-- > 0;) Move(flakes[i], n);
    std::erase_if(flakes, [](const Flake& f) { return kH <= f.top - 4; });
    int64_t rest = kStep * n;
    while (countdown < 1) {
      Flake f{};
      f.origin_x = f.left = random.Below(kW);
      f.top = random.Below(0);
      countdown += 2;
      rest -= 2;
      f.param1 = param1;
      f.param2 = 0;
      f.sway = random.Real() * 0.02L + 0.02L;
      f.amplitude = random.Real() * 8;
      if (rest > 0) Move(f, rest / kStep);
      flakes.push_back(f);
    }
    if (!draw) return;
    TCustomDIBX& screen = *scene.root.DrawTarget();
    screen.FillRect(TRect{0, 0, kW, kH}, 0);
    const TRect whole = picture.BoundsRect();
    for (const Flake& f : flakes) screen.Draw(f.left - 4, f.top - 4, picture, whole, true, false, false);
  }

  static constexpr int64_t kStep = 16;
  ParticleScene scene;
  TCustomDIBX& picture;
  int32_t delta;
  long double param1 = static_cast<long double>(kH) / (kLifeFrames * (delta / kStep));
  int64_t accumulator = 0, countdown = 0;
  std::vector<Flake> flakes;
};

void RunPlain(benchmark::State& state, bool draw) {
  PlainSnow snow(int32_t(state.range(0)));
  for (auto _ : state) snow.Frame(draw);
  state.counters["flying"] = double(snow.flakes.size());
}

void BM_PlainSnowFrame(benchmark::State& state) { RunPlain(state, true); }
BENCHMARK(BM_PlainSnowFrame)->Apply(Births);

void BM_PlainSnowUpdate(benchmark::State& state) { RunPlain(state, false); }
BENCHMARK(BM_PlainSnowUpdate)->Apply(Births);

}  // namespace
}  // namespace kova
