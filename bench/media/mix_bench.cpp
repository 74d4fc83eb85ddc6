// The wave-out mixer's work for one block of 88200 bytes (500 ms of 44100 Hz 16-bit stereo): 1,
// 8 and 32 looping sources read, widened, levelled and added, per source format; against a copy
// of one block and a plain scalar saturating add of the same number of ready-made blocks.
//
// Each iteration is one pump, which mixes two blocks (the device lets every block go at once): the
// "block" counter is the time of one block.
//
// The row "mixing 4 voices": the pump with 4 looping sources of 44100 Hz 16-bit stereo at 1x, 8 at
// 2x and 40 at 10x (every other one levelled), beside its plain form: a scalar loop that takes
// each source's next block straight from the same bytes, scales it by the same level and adds it
// with saturation.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/streams/stream.h"
#include "media/audio/wave_out.h"

namespace kova {
namespace {

constexpr int32_t kDelay = 500;
constexpr size_t kBlockBytes = 88200;
constexpr size_t kBlockValues = kBlockBytes / 2;

class DoneAtOnce : public IWaveOutDevice {
 public:
  bool Open() override { return true; }
  void Write(TWaveBlock& block) override {
    benchmark::DoNotOptimize(block.samples.data());
    block.done = true;
  }
  void Reset() override {}
  void Close() override {}
};

const plat::TPcmFormat kFormats[] = {{2, 44100, 16}, {1, 22050, 8}, {1, 44100, 16}, {2, 22050, 16}};

// Source i's bytes: two seconds of a ramp, a different one for each source.
std::vector<uint8_t> SourceBytes(const plat::TPcmFormat& format, int i) {
  std::vector<uint8_t> bytes(size_t(format.BytesPerSecond()) * 2);
  for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = uint8_t(b * size_t(i + 3));
  return bytes;
}

int32_t SourceLevel(int i) { return i % 2 == 0 ? 256 : 200; }

void MixBlock(benchmark::State& state, const plat::TPcmFormat& format, int sources) {
  DoneAtOnce device;
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  TWavOut mixer(device, [] { return 0u; }, kDelay, false);
  mixer.Open();
  for (int i = 0; i < sources; ++i) {
    streams.push_back(std::make_unique<TMemoryStream>(SourceBytes(format, i)));
    TWavBuffer* source = mixer.AddBuffer(format, *streams.back());
    source->SetLoop(true);
    source->SetLevel(SourceLevel(i));
    source->Play();
  }
  for (auto _ : state) mixer.Pump();
  state.counters["block"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  mixer.Close();
}

void BM_MixBlock(benchmark::State& state) {
  const plat::TPcmFormat format = kFormats[state.range(0)];
  state.SetLabel(std::to_string(format.channels) + "ch/" + std::to_string(format.rate) + "/" +
                 std::to_string(format.bits));
  MixBlock(state, format, int(state.range(1)));
}
BENCHMARK(BM_MixBlock)->ArgsProduct({{0, 1, 2, 3}, {1, 8, 32}})->Unit(benchmark::kMicrosecond);

// The row's work: 4 sources at 1x.
constexpr int kRowSources = 4;

void BM_Row_MixSources_Kova(benchmark::State& state) { MixBlock(state, kFormats[0], kRowSources * int(state.range(0))); }
BENCHMARK(BM_Row_MixSources_Kova)->Arg(1)->Arg(2)->Arg(10)->ArgName("x")->Unit(benchmark::kMicrosecond);

// The row's sources at `state`'s scale: each one's bytes.
std::vector<std::vector<uint8_t>> RowSourceBytes(const benchmark::State& state) {
  std::vector<std::vector<uint8_t>> bytes(size_t(kRowSources * state.range(0)));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = SourceBytes(kFormats[0], int(i));
  return bytes;
}

// The plain form of one pump: two blocks, each source's next block of bytes (from byte 0 again
// at the end of its bytes) scaled by its level and added with saturation.
void BM_Row_MixSources_Plain(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> bytes = RowSourceBytes(state);
  const int sources = int(bytes.size());
  std::vector<size_t> at(bytes.size(), 0);
  std::vector<int16_t> block(kBlockValues);
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      std::fill(block.begin(), block.end(), int16_t(0));
      for (int i = 0; i < sources; ++i) {
        const std::vector<uint8_t>& from = bytes[size_t(i)];
        const int32_t level = SourceLevel(i);
        size_t& p = at[size_t(i)];
        for (size_t v = 0; v < kBlockValues;) {
          const size_t run = std::min(kBlockValues - v, (from.size() - p) / 2);
          const uint8_t* in = from.data() + p;
          int16_t* out = block.data() + v;
          if (level < 255) {
            for (size_t k = 0; k < run; ++k) {
              int16_t value;
              std::memcpy(&value, in + 2 * k, 2);
              out[k] = int16_t(std::clamp(out[k] + ((value * level) >> 8), -32768, 32767));
            }
          } else {
            for (size_t k = 0; k < run; ++k) {
              int16_t value;
              std::memcpy(&value, in + 2 * k, 2);
              out[k] = int16_t(std::clamp(out[k] + value, -32768, 32767));
            }
          }
          v += run;
          p = p + run * 2 == from.size() ? 0 : p + run * 2;
        }
      }
      benchmark::DoNotOptimize(block.data());
      benchmark::ClobberMemory();
    }
  }
  state.counters["block"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_Row_MixSources_Plain)->Arg(1)->Arg(2)->Arg(10)->ArgName("x")->Unit(benchmark::kMicrosecond);

// The floor under both: each source's next two blocks of bytes fetched (copied into one block
// buffer), nothing widened or added.
void BM_Row_MixSources_Fetch(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> bytes = RowSourceBytes(state);
  const int sources = int(bytes.size());
  std::vector<size_t> at(bytes.size(), 0);
  std::vector<uint8_t> block(kBlockBytes);
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < sources; ++i) {
        const std::vector<uint8_t>& from = bytes[size_t(i)];
        size_t& p = at[size_t(i)];
        for (size_t b = 0; b < kBlockBytes;) {
          const size_t run = std::min(kBlockBytes - b, from.size() - p);
          std::memcpy(block.data() + b, from.data() + p, run);
          b += run;
          p = p + run == from.size() ? 0 : p + run;
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
      }
    }
  }
  state.counters["block"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_Row_MixSources_Fetch)->Arg(1)->Arg(2)->Arg(10)->ArgName("x")->Unit(benchmark::kMicrosecond);

void BM_BlockMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kBlockBytes, 0x30), to(kBlockBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBlockBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_BlockMemcpy)->Unit(benchmark::kMicrosecond);

// A plain loop adding `n` ready-made blocks into one, value by value with saturation.
void BM_ScalarSaturatingAdd(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<std::vector<int16_t>> inputs;
  for (size_t i = 0; i < n; ++i) {
    inputs.emplace_back(kBlockValues);
    for (size_t v = 0; v < kBlockValues; ++v) inputs[i][v] = int16_t(v * (i + 3));
  }
  std::vector<int16_t> block(kBlockValues);
  for (auto _ : state) {
    std::fill(block.begin(), block.end(), int16_t(0));
    for (const auto& in : inputs) {
      for (size_t v = 0; v < kBlockValues; ++v) {
        block[v] = int16_t(std::clamp(int32_t(block[v]) + int32_t(in[v]), -32768, 32767));
      }
    }
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScalarSaturatingAdd)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova
