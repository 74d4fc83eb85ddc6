// libFuzzer target for the cue sheets of disc images (KOVA_CD_IMAGE): the first byte gives the
// size of the image "d.bin" beside the sheet, in sectors of a counting pattern; the rest is the
// sheet "d.cue". The sheet is opened as the disc image drive, its track table read and checked
// against what the drive promises (at most 99 tracks, each inside a disc's 100 minutes),
// and the first sectors of every audio track read, as the CD player reads them. No input may
// crash or hang; a sheet that cannot be used is a drive that does not open.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/cue:
//   build-fuzz/bin/kova_cue_fuzz corpus -max_len=2048
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_folder.h"
#include "platform/media/cdio_drives.h"
#include "platform/media/cdio_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  if (size < 1) return 0;
  fuzz::TFuzzFolder& folder = fuzz::FuzzFolder();
  if (folder.Path().empty()) return 0;
  std::vector<uint8_t> image(size_t(data[0]) * plat::kCdSectorBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / plat::kCdSectorBytes);
  if (!folder.Write("d.bin", image.data(), image.size()) || !folder.Write("d.cue", data + 1, size - 1)) return 0;
  static plat::TCdioLibrary cdio{{}};
  auto drives = plat::MakeCdioDrives(cdio, folder.File("d.cue"), false);
  if (drives->Names().size() != 1) std::abort();
  auto disc = drives->Open(0);
  if (!disc) return 0;
  (void)disc->MediumPresent();
  const std::vector<plat::TCdTrack> tracks = disc->Tracks();
  if (tracks.size() > size_t(plat::kCdMaxTracks)) std::abort();
  std::vector<uint8_t> buffer(size_t(4) * plat::kCdSectorBytes);
  for (const plat::TCdTrack& t : tracks) {
    if (t.first_sector < 0 || t.sectors <= 0 ||
        int64_t(t.first_sector) + t.sectors > int64_t(100) * 60 * plat::kCdSectorsPerSecond) {
      std::abort();
    }
    if (t.audio) disc->ReadAudio(t.first_sector, t.sectors < 4 ? t.sectors : 4, buffer.data());
  }
  return 0;
}
