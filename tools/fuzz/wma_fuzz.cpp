// libFuzzer target for WMA/ASF sound as the sound component plays it through FFmpeg: any input is
// handed whole to the WMA decoder, read through (in the bus's format), sought to a third and read
// again, then converted to another rate and channel count and read. No input may crash or hang;
// data that is no sound opens nothing.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/wma:
//   build-fuzz/bin/kova_wma_fuzz corpus -max_len=16384
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_codecs.h"
#include "pcm_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  static plat::TFfmpegLibrary ffmpeg{{}};
  static plat::TMediaCodecs codecs(ffmpeg);
  if (auto decoder = codecs.OpenWma(std::vector<uint8_t>(data, data + size))) {
    fuzz::DrainPcm(*decoder, 1024);
    decoder->SeekFrame(decoder->TotalFrames() / 3);
    fuzz::DrainPcm(*decoder, 1024);
  }
  if (auto decoder = codecs.OpenWma(std::vector<uint8_t>(data, data + size))) {
    if (auto mono = codecs.Convert(std::move(decoder), plat::TPcmFormat{1, 22050, 16})) fuzz::DrainPcm(*mono, 1024);
  }
  return 0;
}
