// The virtual file system's hot paths against the bare operations they stand on: a cache hit
// against memcpy, a miss over a large folder against one stat, a case-folded hit against the exact
// stat, a loose file's existence (the walk that keeps it inside the game's folders) against one
// stat, a loose file read whole against open, read and close, and a load from a compressed archive
// entry against zlib's uncompress.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/files/file_manager.h"
#include "core/names/host_path.h"

namespace {

// 1 << 20 = 1,048,576 bytes.
constexpr size_t kFileSize = 1 << 20;

std::vector<uint8_t> Pictureish(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t s = 1;
  for (size_t i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    // In every 64-byte run, bytes 0..39 repeat i % 23 and bytes 40..63 take the LCG's top byte, so
    // the data compresses partly, much like a picture.
    v[i] = (i % 64 < 40) ? uint8_t(i % 23) : uint8_t(s >> 24);
  }
  return v;
}

// A temporary folder for the run, removed at the end.
class TempTree {
 public:
  TempTree() {
    char pattern[] = "/tmp/kova-bench-XXXXXX";
    // mkdtemp creates the folder and rewrites the X's in place; root_ holds the resulting path.
    root_ = ::mkdtemp(pattern);
  }
  ~TempTree() {
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string Write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    std::string path = root_ + "/" + rel;
    // Creates every missing parent, e.g. game/Cg for game/Cg/Small.bmp, before the file is
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

kova::TVrFileManagerOptions Options(const TempTree& tree) {
  kova::TVrFileManagerOptions o;
  o.temp_parent = tree.Root();
  // Sets cd_roots explicitly to an empty list, so the manager is not given any CD root folders.
  o.cd_roots = std::vector<std::string>{};
  return o;
}

void BM_LoadFile_CacheHit_1MiB(benchmark::State& state) {
  TempTree tree;
  tree.Write("game/Pic.bmp", Pictureish(kFileSize));
  kova::TVrFileManager manager(Options(tree));
  manager.SetFolder(tree.Root() + "/game");
  kova::TMemoryStream dest;
  // This first load, outside the loop, fills the cache; the timed loads ask for "PIC.BMP", a
  // different case from both this call and the "Pic.bmp" on disk.
  manager.LoadFile(dest, "pic.bmp");
  for (auto _ : state) {
    manager.LoadFile(dest, "PIC.BMP");
    benchmark::DoNotOptimize(dest.Memory());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_LoadFile_CacheHit_1MiB);

void BM_Memcpy_1MiB(benchmark::State& state) {
  std::vector<uint8_t> src = Pictureish(kFileSize);
  std::vector<uint8_t> dest(kFileSize);
  for (auto _ : state) {
    std::memcpy(dest.data(), src.data(), kFileSize);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Memcpy_1MiB);

// A folder of 2,000 files, as a game's picture folder may hold.
struct BigFolder {
  TempTree tree;
  BigFolder() {
    const std::vector<uint8_t> one{1};
    for (int i = 0; i < 2000; ++i) {
      char name[64];
      // Names run Pic0000.BMP to Pic1999.BMP in mixed case, each file holding a single byte.
      std::snprintf(name, sizeof name, "game/Cg/Pic%04d.BMP", i);
      tree.Write(name, one);
    }
  }
};

void BM_FileExists_Miss_2000Files(benchmark::State& state) {
  BigFolder folder;
  kova::TVrFileManager manager(Options(folder.tree));
  manager.SetFolder(folder.tree.Root() + "/game");
  benchmark::DoNotOptimize(manager.FileExists("cg\\missing.bmp"));  // fills the listing
  for (auto _ : state) benchmark::DoNotOptimize(manager.FileExists("cg\\missing.bmp"));
}
BENCHMARK(BM_FileExists_Miss_2000Files);

void BM_Stat_Miss(benchmark::State& state) {
  BigFolder folder;
  // The exact path of a missing file, so the floor is one failing stat without any case folding.
  const std::string path = folder.tree.Root() + "/game/Cg/missing.bmp";
  struct stat st {};
  for (auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}
BENCHMARK(BM_Stat_Miss);

void BM_Resolve_CaseFolded_2000Files(benchmark::State& state) {
  BigFolder folder;
  const std::string root = folder.tree.Root() + "/game";
  kova::THostPathCache cache;
  // A lowercase name with a backslash has to be folded to Cg/Pic1234.BMP on disk; this first call
  // fills the cache, so the loop measures repeat lookups.
  benchmark::DoNotOptimize(kova::ResolveHostPath(cache, root, "cg\\pic1234.bmp"));
  for (auto _ : state) benchmark::DoNotOptimize(kova::ResolveHostPath(cache, root, "cg\\pic1234.bmp"));
}
BENCHMARK(BM_Resolve_CaseFolded_2000Files);

void BM_Stat_Hit(benchmark::State& state) {
  BigFolder folder;
  // The exact on-disk case, so this stat succeeds without any folding.
  const std::string path = folder.tree.Root() + "/game/Cg/Pic1234.BMP";
  struct stat st {};
  for (auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}
BENCHMARK(BM_Stat_Hit);

void BM_FileExists_LooseHit_2000Files(benchmark::State& state) {
  BigFolder folder;
  kova::TVrFileManager manager(Options(folder.tree));
  manager.SetFolder(folder.tree.Root() + "/game");
  // Unlike the miss benchmark there is no warm-up call, so the first timed iteration also pays for
  // whatever the manager sets up on first use.
  for (auto _ : state) benchmark::DoNotOptimize(manager.FileExists("Cg\\Pic1234.BMP"));
}
BENCHMARK(BM_FileExists_LooseHit_2000Files);

constexpr size_t kSmallFile = 4096;

// A 4 KiB loose file read whole, the cache emptied each time.
void BM_LoadFile_LooseMiss_4KiB(benchmark::State& state) {
  TempTree tree;
  tree.Write("game/Cg/Small.bmp", Pictureish(kSmallFile));
  kova::TVrFileManager manager(Options(tree));
  manager.SetFolder(tree.Root() + "/game");
  kova::TMemoryStream dest;
  for (auto _ : state) {
    // Clearing the cache each time makes every load go back to the loose file.
    manager.Cache().Clear();
    manager.LoadFile(dest, "Cg\\Small.bmp");
    benchmark::DoNotOptimize(dest.Memory());
  }
}
BENCHMARK(BM_LoadFile_LooseMiss_4KiB);

void BM_OpenReadClose_4KiB(benchmark::State& state) {
  TempTree tree;
  const std::string path = tree.Write("game/Cg/Small.bmp", Pictureish(kSmallFile));
  std::vector<uint8_t> dest(kSmallFile);
  for (auto _ : state) {
    // The floor has no error checks; the result of read is kept only so it is not optimised away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(fd, dest.data(), dest.size()));
    ::close(fd);
  }
}
BENCHMARK(BM_OpenReadClose_4KiB);

// A miss from a compressed 1 MiB archive entry (the cache emptied each time).
void BM_LoadFile_CompressedEntryMiss_1MiB(benchmark::State& state) {
  TempTree tree;
  const std::string path = tree.Root() + "/game.dat";
  {
    kova::TVrFileCollection archive;
    kova::TVrFile* entry = archive.AddData("pic.bmp");
    std::vector<uint8_t> bytes = Pictureish(kFileSize);
    entry->Data->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    archive.SaveToFile(path);
  }
  kova::TVrFileManager manager(Options(tree));
  // Only the archive is registered and no folder is set, so pic.bmp can come only from the archive
  // entry.
  manager.AddArchive(path);
  kova::TMemoryStream dest;
  for (auto _ : state) {
    manager.Cache().Clear();
    manager.LoadFile(dest, "pic.bmp");
    benchmark::DoNotOptimize(dest.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_LoadFile_CompressedEntryMiss_1MiB);

void BM_Uncompress_1MiB(benchmark::State& state) {
  std::vector<uint8_t> src = Pictureish(kFileSize);
  // compressBound gives the worst-case size; compress2 then shrinks packed_size to the real
  // length, which uncompress reads as its input size.
  uLongf packed_size = compressBound(uLong(src.size()));
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, src.data(), uLong(src.size()), 1);
  std::vector<uint8_t> dest(kFileSize);
  for (auto _ : state) {
    // Reset on each pass because uncompress overwrites it with the output length.
    uLongf n = uLongf(dest.size());
    benchmark::DoNotOptimize(uncompress(dest.data(), &n, packed.data(), packed_size));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Uncompress_1MiB);

}  // namespace
