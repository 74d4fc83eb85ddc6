// libFuzzer target for the project defaults entry "/original_kova.kpb": any input is that entry of
// the fuzz game's archive "game.dat" (tools/fuzz/fuzz_session.h), which the game's start reads
// after the project file (the project's head, its variables, then the folder and disk pairs that
// join the disc list). Opening never raises; its failures are shown and recorded.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/project_defaults:
//   build-fuzz/bin/kova_project_defaults_fuzz corpus -max_len=4096
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_session.h"
#include "support/archive_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  static const bool written = fuzz::WriteFuzzGame();
  if (!written) return 0;
  test::ArchiveBuilder archive;
  archive.Add(std::string(kProjectDefaultsName), std::string(reinterpret_cast<const char*>(data), size), true);
  const std::vector<uint8_t> bytes = archive.Build();
  if (!fuzz::FuzzFolder().Write("game.dat", bytes.data(), bytes.size())) return 0;
  fuzz::TFuzzSession game;
  if (game.Ok()) game.Frames(1);
  return 0;
}
