/*
 * Opens decoders for game sounds. The item's stream is wrapped as a byte source the codec
 * libraries read, and the format's row in the decoder table picks the decoder. The result goes
 * through the codecs' converter when its PCM layout is not the one wanted. OpenMixerDecoder keeps
 * layouts the mixer widens, while the bus decoders always end at 44100 Hz, 16-bit stereo.
 */
#include "media/audio/sound_decoders.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/errors.h"
#include "core/streams/stream.h"
#include "media/audio/wav_reader.h"
#include "media/media_manager.h"

namespace kova {

TStreamByteSource::TStreamByteSource(std::unique_ptr<TStream> stream) : stream_(std::move(stream)) {}
TStreamByteSource::~TStreamByteSource() = default;

// The decoders call these from inside the codec libraries: a stream's error is an end, never an
// exception.
int64_t TStreamByteSource::Size() {
  try {
    return std::max<int64_t>(stream_->GetSize(), 0);
  } catch (const EKovaError&) {
    return 0;
  }
}

int64_t TStreamByteSource::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  try {
    // A negative count from the stream is read as zero bytes, that is, the end.
    return std::max<int64_t>(stream_->Read(buffer, count), 0);
  } catch (const EKovaError&) {
    return 0;
  }
}

int64_t TStreamByteSource::Position() {
  try {
    return stream_->Seek(0, TSeekOrigin::Current);
  } catch (const EKovaError&) {
    return 0;
  }
}

int64_t TStreamByteSource::SetPosition(int64_t position) {
  try {
    // The target is held to 0..Size() before seeking. When the seek raises, the answer is where
    // the stream still is, so the caller sees the position unchanged.
    return stream_->Seek(std::clamp<int64_t>(position, 0, Size()), TSeekOrigin::Beginning);
  } catch (const EKovaError&) {
    return Position();
  }
}

namespace {

// Fields in the order channels, rate, bits, as the other TPcmFormat values in this file use them.
constexpr plat::TPcmFormat kBusFormat{2, 44100, 16};

// The decoders of the sound formats, named by their rows in sound_formats.def.
std::unique_ptr<plat::IPcmDecoder> OpenWaveSound(plat::ISoundCodecs&, std::unique_ptr<plat::IByteSource> bytes) {
  return OpenWavDecoder(std::move(bytes));
}

std::unique_ptr<plat::IPcmDecoder> OpenOggSound(plat::ISoundCodecs& codecs, std::unique_ptr<plat::IByteSource> bytes) {
  return codecs.OpenOgg(std::move(bytes));
}

using TFormatDecoder = std::unique_ptr<plat::IPcmDecoder> (*)(plat::ISoundCodecs&, std::unique_ptr<plat::IByteSource>);

// By format value.
constexpr TFormatDecoder kFormatDecoders[] = {
#define KOVA_SOUND_FORMAT(Value, Extension, Decoder) Decoder,
#include "media/audio/sound_formats.def"
#undef KOVA_SOUND_FORMAT
};
// The table is indexed by format value and built from the same rows as the enum, so its count must
// match kSoundFormatCount.
static_assert(std::size(kFormatDecoders) == kSoundFormatCount);

std::unique_ptr<plat::IPcmDecoder> OpenDecoder(plat::ISoundCodecs& codecs, std::unique_ptr<TStream> source,
                                               TSoundFormat format) {
  // No stream, or a format past the table, gives no decoder instead of an out-of-range index.
  if (!source || size_t(format) >= kSoundFormatCount) return nullptr;
  return kFormatDecoders[size_t(format)](codecs, std::make_unique<TStreamByteSource>(std::move(source)));
}

std::unique_ptr<plat::IPcmDecoder> ToFormat(plat::ISoundCodecs& codecs, std::unique_ptr<plat::IPcmDecoder> decoder,
                                            plat::TPcmFormat format) {
  if (!decoder) return nullptr;
  // A decoder already in the wanted layout is returned as it is. A missing converter raises
  // instead of returning null, so callers can tell a missing library from data that is no sound.
  if (decoder->Format() == format) return decoder;
  if (!codecs.CanConvert()) throw EMediaLibraryMissing();
  return codecs.Convert(std::move(decoder), format);
}

bool MixerWidens(const plat::TPcmFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.rate == 22050 || f.rate == 44100) && (f.bits == 8 || f.bits == 16);
}

}  // namespace

std::unique_ptr<plat::IPcmDecoder> OpenMixerDecoder(plat::ISoundCodecs& codecs, std::unique_ptr<TStream> source,
                                                    TSoundFormat format) {
  auto decoder = OpenDecoder(codecs, std::move(source), format);
  // Example: a 48000 Hz six-channel Ogg is converted to 2 channels, 44100 Hz, 16 bits, while a
  // 22050 Hz mono 8-bit WAV passes unconverted.
  if (!decoder || MixerWidens(decoder->Format())) return decoder;
  const int32_t channels = std::min(decoder->Format().channels, 2);
  return ToFormat(codecs, std::move(decoder), {channels, 44100, 16});
}

std::unique_ptr<plat::IPcmDecoder> OpenBusDecoder(plat::ISoundCodecs& codecs, std::unique_ptr<TStream> source,
                                                  TSoundFormat format) {
  return ToFormat(codecs, OpenDecoder(codecs, std::move(source), format), kBusFormat);
}

std::unique_ptr<plat::IPcmDecoder> OpenWmaBusDecoder(plat::ISoundCodecs& codecs, std::vector<uint8_t> bytes) {
  if (!codecs.CanDecodeWma()) throw EMediaLibraryMissing();
  return ToFormat(codecs, codecs.OpenWma(std::move(bytes)), kBusFormat);
}

}  // namespace kova
