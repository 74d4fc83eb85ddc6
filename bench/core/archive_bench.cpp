// Archives: reading a 4 MiB compressed entry against zlib's uncompress, loading a directory of
// 12,500 to 200,000 entries against a bare parse of the same bytes, and the stream CRC against
// zlib's crc32.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/streams/stream.h"

namespace {

using namespace kova;

// 4 << 20 = 4,194,304 bytes.
constexpr size_t kEntrySize = 4 << 20;

std::vector<uint8_t> MixedData(size_t n) {
  std::mt19937 rng(7);
  std::vector<uint8_t> v(n);
  // Every third 64-byte block holds mt19937 output and the rest repeat i % 17; bytes 0..63 are
  // random and 64..191 patterned, so the data compresses only partly and is the same on every run.
  for (size_t i = 0; i < n; ++i) v[i] = (i / 64) % 3 == 0 ? uint8_t(rng()) : uint8_t(i % 17);
  return v;
}

std::vector<uint8_t> SaveBytes(TVrFileCollection& arc) {
  TMemoryStream out;
  arc.SaveToStream(out);
  return {out.Bytes().begin(), out.Bytes().end()};
}

// One archive file on disk holding a 4 MiB entry (compressed), shared by the read benchmarks.
struct TBigEntryFixture {
  std::vector<uint8_t> contents = MixedData(kEntrySize);
  std::vector<uint8_t> packed;
  std::string path;

  TBigEntryFixture() {
    TVrFileCollection arc;
    arc.AddData("page.bin")->Data->WriteBytes(contents);
    std::vector<uint8_t> bytes = SaveBytes(arc);
    // mkstemp rewrites the XXXXXX in place, so the template has to be a writable array and not a
    // string literal.
    char name[] = "/tmp/kova-arc-bench-XXXXXX";
    int fd = ::mkstemp(name);
    path = name;
    // Aborts if the file cannot be made or the write comes up short, because every read benchmark
    // opens this path.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
    // The same contents compressed by zlib at level 1 become the input for
    // BM_Zlib_Uncompress_4MiB; resizing to the returned length trims the compressBound slack.
    uLongf length = compressBound(kEntrySize);
    packed.resize(length);
    compress2(packed.data(), &length, contents.data(), kEntrySize, 1);
    packed.resize(length);
  }
  // Runs when the function-local static is destroyed at program exit and deletes the temporary
  // file.
  ~TBigEntryFixture() { std::remove(path.c_str()); }
};

TBigEntryFixture& BigEntry() {
  // Built on the first call only, so the file and the packed copy are made once and shared by
  // every benchmark that uses them.
  static TBigEntryFixture fixture;
  return fixture;
}

void BM_Archive_ReadFile_4MiBCompressed(benchmark::State& state) {
  TVrFileCollection arc;
  // The archive is opened before the loop, so only ReadFile into the reused dest is timed.
  arc.OpenEx(BigEntry().path, true);
  TMemoryStream dest;
  for (auto _ : state) {
    arc.ReadFile(dest, "page.bin");
    benchmark::DoNotOptimize(dest.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_Archive_ReadFile_4MiBCompressed)->Unit(benchmark::kMicrosecond);

// The same entry read through a range window (inflated into memory first).
void BM_Archive_OpenRange_4MiBCompressed(benchmark::State& state) {
  TVrFileCollection arc;
  arc.OpenEx(BigEntry().path, true);
  for (auto _ : state) {
    // The range is released at the end of each iteration, so opening and tearing it down are both
    // timed.
    auto range = arc.OpenRange("page.bin");
    benchmark::DoNotOptimize(range.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_Archive_OpenRange_4MiBCompressed)->Unit(benchmark::kMicrosecond);

void BM_Zlib_Uncompress_4MiB(benchmark::State& state) {
  const TBigEntryFixture& f = BigEntry();
  std::vector<uint8_t> out(kEntrySize);
  for (auto _ : state) {
    // Reset on each pass because uncompress overwrites it with the number of bytes produced.
    uLongf length = kEntrySize;
    uncompress(out.data(), &length, f.packed.data(), f.packed.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_Zlib_Uncompress_4MiB)->Unit(benchmark::kMicrosecond);

// A directory of `entries` entries ("cg\ev000001_b.png" and so on, with empty data), made once
// per size.
const std::vector<uint8_t>& Directory(int entries) {
  static std::map<int, std::vector<uint8_t>> made;
  // operator[] inserts an empty vector for a size not yet seen, and that emptiness is what
  // triggers the build below.
  std::vector<uint8_t>& bytes = made[entries];
  if (bytes.empty()) {
    TVrFileCollection arc;
    char name[64];
    for (int i = 0; i < entries; ++i) {
      // The source's "\\" yields one backslash; for i = 27 the name is cg\ev000027_b.png, since
      // 'a' + 27 % 26 is 'b'.
      std::snprintf(name, sizeof name, "cg\\ev%06d_%c.png", i, 'a' + i % 26);
      arc.AddData(name);
    }
    bytes = SaveBytes(arc);
  }
  return bytes;
}

// The row "loading an archive directory": 12,500 entries at 1x, 25,000 at 2x, 125,000 at 10x, and
// 200,000 beside them, each beside the bare parse of the same bytes below.
void DirectorySizes(benchmark::internal::Benchmark* b) {
  // Registers five runs; each size's bytes are built by Directory on first use and then cached.
  for (int entries : {12500, 25000, 50000, 125000, 200000}) b->Arg(entries);
  b->ArgName("entries")->Unit(benchmark::kMillisecond);
}

void BM_Archive_LoadDirectory(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Directory(int(state.range(0)));
  for (auto _ : state) {
    TVrFileCollection arc;
    // Each iteration starts from a fresh collection reading the cached bytes, so the measured cost
    // is a full directory load.
    TSpanStream source(bytes);
    arc.LoadDirectory(source);
    benchmark::DoNotOptimize(arc.Count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Archive_LoadDirectory)->Apply(DirectorySizes);

// The floor: unscramble the names and offsets of the same bytes into plain vectors.
void BM_RawParse_Directory(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Directory(int(state.range(0)));
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  for (auto _ : state) {
    // The entry count is a little-endian u32 at offset 6; the parse trusts the bytes and does no
    // bounds checks.
    size_t at = 6;
    uint32_t n = u32(at);
    at += 4;
    std::vector<std::string> names(n);
    // One key runs across all names without being reset per name: each byte steps key = key * 5 +
    // constant and is XORed with the key's low byte.
    uint32_t key = 0;
    for (auto& name : names) {
      uint32_t length = u32(at);
      at += 4;
      name.assign(reinterpret_cast<const char*>(&bytes[at]), length);
      for (char& c : name) {
        key = key * 5u + 1436280957u;
        c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(key));
      }
      at += length;
    }
    // n + 1 eight-byte little-endian values follow the names, and the key restarts at 0 for them.
    std::vector<int64_t> offsets(n + 1);
    key = 0;
    for (auto& off : offsets) {
      key = key * 5u + 1436280957u;
      // The key is sign-extended from 32 to 64 bits through int32_t before the XOR, so a key with
      // its top bit set flips the high word as well.
      off = static_cast<int64_t>((uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32) ^
                                 uint64_t(int64_t(int32_t(key))));
      at += 8;
    }
    benchmark::DoNotOptimize(names.data());
    benchmark::DoNotOptimize(offsets.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RawParse_Directory)->Apply(DirectorySizes);

void BM_StreamCrc32_4MiB(benchmark::State& state) {
  TMemoryStream s(BigEntry().contents);
  for (auto _ : state) benchmark::DoNotOptimize(StreamCrc32(s));
  state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_StreamCrc32_4MiB)->Unit(benchmark::kMicrosecond);

void BM_Zlib_Crc32_4MiB(benchmark::State& state) {
  const std::vector<uint8_t>& data = BigEntry().contents;
  // An initial value of 0 starts a fresh CRC over the whole 4 MiB buffer.
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_Zlib_Crc32_4MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
