// What the sound fuzz targets do with an opened decoder: read it through in blocks of 4096 bytes,
// as the audio bus pulls a voice, up to `max_reads` blocks so that no input holds a target long.
#pragma once

#include <cstdint>

#include "platform/pcm_decoder.h"

namespace kova::fuzz {

inline void DrainPcm(plat::IPcmDecoder& decoder, int max_reads) {
  uint8_t buffer[4096];
  for (int i = 0; i < max_reads && decoder.Read(buffer, sizeof buffer) > 0; ++i) {
  }
}

}  // namespace kova::fuzz
