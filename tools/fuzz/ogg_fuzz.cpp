// libFuzzer target for Ogg Vorbis data: any input is opened by the Ogg decoder over our byte
// source, read through, sought and read again, then read as the mixer's PCM stream. No input
// may crash or hang; data that is no sound gives the system's error.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/ogg:
//   build-fuzz/bin/kova_ogg_fuzz corpus -max_len=16384
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/errors.h"
#include "core/streams/stream.h"
#include "media/audio/ogg_stream.h"
#include "media/audio/sound_decoders.h"
#include "pcm_fuzz_common.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  static plat::TFfmpegLibrary ffmpeg{{}};
  static plat::TMediaCodecs codecs(ffmpeg);
  const std::span<const uint8_t> bytes(data, size);
  auto source = std::make_unique<TStreamByteSource>(std::make_unique<TSpanStream>(bytes));
  if (auto decoder = codecs.OpenOgg(std::move(source))) {
    fuzz::DrainPcm(*decoder, 4096);
    decoder->SeekFrame(decoder->TotalFrames() / 3);
    fuzz::DrainPcm(*decoder, 4096);
  }
  try {
    TOggStream stream(codecs, std::make_unique<TSpanStream>(bytes), TSoundFormat::Ogg);
    uint8_t buffer[4096];
    stream.Seek(-int64_t(sizeof buffer), TSeekOrigin::End);
    for (int i = 0; i < 64 && stream.Read(buffer, sizeof buffer) > 0; ++i) {
    }
    (void)stream.LengthMs();
  } catch (const EKovaError&) {
  }
  return 0;
}
