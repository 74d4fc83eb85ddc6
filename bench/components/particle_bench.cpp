// A particle field in its steady state: one frame (the update pass over the field and its
// particles, the births and deaths, then the drawing; and the update pass alone) with about 2,000
// particles in flight and 100 births a frame, and the same with 4,000 and 200: near twice the time
// when doubled, so neither the particles' names nor the twister's re-sorting by priority grows
// faster than the particles. Snow falls (each flake placed and tested once a frame); a twister
// also turns every particle's zoom and priority each frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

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
    auto* field = static_cast<TKovaParticle*>(root.CreateComponent(KT_PARTICLE));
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
  int32_t delta;
  int32_t clock = 0;
};

void Run(benchmark::State& state, uint8_t kind, bool draw = true) {
  const auto births = int32_t(state.range(0));
  ParticleScene scene(kind, births);
  for (auto _ : state) scene.Frame(draw);
  // The root container holds the field and its particles.
  state.counters["flying"] = double(scene.root.GetComponentCount() - 1);
  state.counters["births"] = births;
}

void BM_ParticleFrameSnow(benchmark::State& state) { Run(state, PM_SNOW); }
BENCHMARK(BM_ParticleFrameSnow)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrameTwister(benchmark::State& state) { Run(state, PM_TWISTER); }
BENCHMARK(BM_ParticleFrameTwister)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The update pass alone (births, deaths, motion and the invalidation of what moved).
void BM_ParticleUpdateSnow(benchmark::State& state) { Run(state, PM_SNOW, false); }
BENCHMARK(BM_ParticleUpdateSnow)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ParticleUpdateTwister(benchmark::State& state) { Run(state, PM_TWISTER, false); }
BENCHMARK(BM_ParticleUpdateTwister)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova
