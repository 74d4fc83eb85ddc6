// The decoders of compressed sound and the rate converter, as the media layer reaches them: the
// backends over libvorbisfile and FFmpeg (platform/media, TMediaCodecs) implement this, and the
// program hands them to the session through the platform services. TNoSoundCodecs decodes nothing.
//
// A library the backends open on first use may be missing: CanDecodeWma and CanConvert then say
// false (the first call opens it, on the main thread, and a missing one is said once), and a sound
// that needs it is treated as a missing file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pcm_decoder.h"

namespace kova::plat {

class ISoundCodecs {
 public:
  virtual ~ISoundCodecs() = default;
  // Ogg Vorbis read from `source` (owned from now on), 16-bit; nullptr when the data is not Ogg
  // Vorbis it can decode.
  virtual std::unique_ptr<IPcmDecoder> OpenOgg(std::unique_ptr<IByteSource> source) = 0;
  // WMA/ASF sound from its whole bytes, in 44100 Hz 16-bit stereo; nullptr when it cannot be
  // decoded.
  virtual std::unique_ptr<IPcmDecoder> OpenWma(std::vector<uint8_t> bytes) = 0;
  // `decoder`'s sound converted to `format` (rate, channels, 16 bits); nullptr when it cannot be.
  virtual std::unique_ptr<IPcmDecoder> Convert(std::unique_ptr<IPcmDecoder> decoder, TPcmFormat format) = 0;
  // Main thread: the library of the WMA decoder, or of the rate converter, is there.
  virtual bool CanDecodeWma() { return true; }
  virtual bool CanConvert() { return true; }
};

class TNoSoundCodecs : public ISoundCodecs {
 public:
  std::unique_ptr<IPcmDecoder> OpenOgg(std::unique_ptr<IByteSource>) override { return nullptr; }
  std::unique_ptr<IPcmDecoder> OpenWma(std::vector<uint8_t>) override { return nullptr; }
  std::unique_ptr<IPcmDecoder> Convert(std::unique_ptr<IPcmDecoder>, TPcmFormat) override { return nullptr; }
};

}  // namespace kova::plat
