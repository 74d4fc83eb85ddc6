// libFuzzer target for RIFF WAVE files: any input is opened by our WAVE reader, read through,
// sought to a few frames and read again, then opened once more for the mixer (other rates
// converted). No input may crash, hang or read outside its bytes.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/wav:
//   build-fuzz/bin/kova_wav_fuzz corpus -max_len=4096
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/streams/stream.h"
#include "media/audio/sound_decoders.h"
#include "media/audio/wav_reader.h"
#include "pcm_fuzz_common.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  const std::span<const uint8_t> bytes(data, size);
  auto source = std::make_unique<TStreamByteSource>(std::make_unique<TSpanStream>(bytes));
  if (auto decoder = OpenWavDecoder(std::move(source))) {
    fuzz::DrainPcm(*decoder, 4096);
    for (int64_t frame : {int64_t(0), decoder->TotalFrames() / 2, decoder->TotalFrames() + 1}) {
      decoder->SeekFrame(frame);
      fuzz::DrainPcm(*decoder, 4096);
    }
  }
  static plat::TFfmpegLibrary ffmpeg{{}};
  static plat::TMediaCodecs codecs(ffmpeg);
  if (auto mixer = OpenMixerDecoder(codecs, std::make_unique<TSpanStream>(bytes), TSoundFormat::Wave)) fuzz::DrainPcm(*mixer, 4096);
  return 0;
}
