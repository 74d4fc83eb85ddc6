/*
 * Hands out the player's decoders. Ogg goes straight to the Vorbis decoder with no FFmpeg load.
 * WMA and format conversion first load the FFmpeg libraries they need and return null when that
 * load fails.
 */
#include "platform/media/media_codecs.h"

#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_decoders.h"

namespace kova::plat {

std::unique_ptr<IPcmDecoder> TMediaCodecs::OpenOgg(std::unique_ptr<IByteSource> source) {
  if (!source) return nullptr;
  return OpenVorbisDecoder(std::move(source));
}

std::unique_ptr<IPcmDecoder> TMediaCodecs::OpenWma(std::vector<uint8_t> bytes) {
  if (!ffmpeg_.LoadDecoders()) return nullptr;
  return OpenAsfDecoder(ffmpeg_.Api(), std::move(bytes));
}

std::unique_ptr<IPcmDecoder> TMediaCodecs::Convert(std::unique_ptr<IPcmDecoder> decoder, TPcmFormat format) {
  if (!decoder || !ffmpeg_.LoadConverter()) return nullptr;
  return OpenPcmConverter(ffmpeg_.Api(), std::move(decoder), format);
}

// Answers by loading, so a true answer leaves the decoder libraries open.
bool TMediaCodecs::CanDecodeWma() { return ffmpeg_.LoadDecoders(); }

bool TMediaCodecs::CanConvert() { return ffmpeg_.LoadConverter(); }

}  // namespace kova::plat
