// The decoders behind TMediaCodecs, one file each, and the sound tracks of videos. Those over
// FFmpeg take its table, loaded by the caller (for the converter, at least its converter part).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pcm_decoder.h"

namespace kova::plat {

struct TFfmpegApi;

std::unique_ptr<IPcmDecoder> OpenVorbisDecoder(std::unique_ptr<IByteSource> source);
std::unique_ptr<IPcmDecoder> OpenAsfDecoder(const TFfmpegApi& ff, std::vector<uint8_t> bytes);
// The first audio stream of any container the media library reads (probed), seeking through the
// container's own index.
std::unique_ptr<IPcmDecoder> OpenContainerSound(const TFfmpegApi& ff, std::unique_ptr<IByteSource> source);
std::unique_ptr<IPcmDecoder> OpenPcmConverter(const TFfmpegApi& ff, std::unique_ptr<IPcmDecoder> decoder,
                                              TPcmFormat format);

}  // namespace kova::plat
