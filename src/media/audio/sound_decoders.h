// Opening a game's sound file for decoding: each sound format by the decoder its row names
// (sound_formats.def: Ogg Vorbis through the platform's codecs, platform/sound_codecs.h, RIFF WAVE
// by our own reader, wav_reader.h), WMA/ASF through the codecs, each read through a byte source
// over the item's stream; PCM layouts the player does not play as they are go through the codecs'
// converter. Data that is not such a sound gives no decoder, and the caller reports it
// ("サウンドデータが不正です"); the only error raised is EMediaLibraryMissing (media_manager.h), when
// the WMA decoder's or the converter's library is missing (asked on the main thread, where the
// decoders are opened).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/audio/sound_format.h"
#include "platform/pcm_decoder.h"
#include "platform/sound_codecs.h"

namespace kova {

class TStream;

// The four stream calls over a stream of the game (a range stream, a memory stream), owned.
class TStreamByteSource : public plat::IByteSource {
 public:
  explicit TStreamByteSource(std::unique_ptr<TStream> stream);
  ~TStreamByteSource() override;
  int64_t Size() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Position() override;
  int64_t SetPosition(int64_t position) override;

 private:
  std::unique_ptr<TStream> stream_;
};

// A sound of `format`, in a PCM layout the wave-out mixer widens: 8 or 16 bits, 1 or 2 channels,
// 22050 or 44100 Hz (any other rate is converted to 44100 Hz, more than two channels are mixed
// down to two). nullptr when the data is not such a sound.
std::unique_ptr<plat::IPcmDecoder> OpenMixerDecoder(plat::ISoundCodecs& codecs, std::unique_ptr<TStream> source,
                                                    TSoundFormat format);

// The same in the bus's own layout (44100 Hz, 16-bit, stereo), for the backend's voices.
std::unique_ptr<plat::IPcmDecoder> OpenBusDecoder(plat::ISoundCodecs& codecs, std::unique_ptr<TStream> source,
                                                  TSoundFormat format);

// A WMA/ASF sound from its whole bytes, in the bus's format; nullptr when it cannot be decoded.
std::unique_ptr<plat::IPcmDecoder> OpenWmaBusDecoder(plat::ISoundCodecs& codecs, std::vector<uint8_t> bytes);

}  // namespace kova
