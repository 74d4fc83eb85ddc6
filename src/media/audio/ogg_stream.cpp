/*
 * Presents an Ogg or WAV decoder as a read-only byte stream for the mixer. The constructor opens
 * the decoder in a layout the mixer plays and raises when there is none. Size, position and seek
 * are the decoder's frame counts times the frame's byte size, so each position reported falls on a
 * whole frame.
 */
#include "media/audio/ogg_stream.h"

#include <algorithm>

#include "core/errors.h"
#include "media/audio/sound_decoders.h"

namespace kova {

TOggStream::TOggStream(plat::ISoundCodecs& codecs, std::unique_ptr<TStream> source, TSoundFormat format)
    : decoder_(OpenMixerDecoder(codecs, std::move(source), format)) {
  if (!decoder_) Raise<EKovaError>(TMsg::SoundDataInvalid);
  format_ = decoder_->Format();
}

TOggStream::~TOggStream() = default;

int32_t TOggStream::LengthMs() const {
  const int64_t frames = std::max<int64_t>(decoder_->TotalFrames(), 0);
  // Rounds frames to the nearest millisecond: 66150 frames at 44100 Hz give (66150000 + 22050) /
  // 44100 = 1500.
  return int32_t(std::min<int64_t>((frames * 1000 + format_.rate / 2) / format_.rate, INT32_MAX));
}

int64_t TOggStream::Read(void* buffer, int64_t count) {
  if (count < 1) return 0;
  return decoder_->Read(buffer, count);
}

int64_t TOggStream::GetSize() { return std::max<int64_t>(decoder_->TotalFrames(), 0) * format_.BlockAlign(); }

int64_t TOggStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t block = format_.BlockAlign();
  const int64_t size = GetSize();
  const int64_t position = decoder_->FramePosition() * block;
  int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = position;
  if (origin == TSeekOrigin::End) base = size;
  // Offsets come from scripts: held within the sound before they are added.
  const int64_t target = std::clamp<int64_t>(base + std::clamp<int64_t>(offset, -size, size), 0, size) / block;
  if (target != decoder_->FramePosition()) decoder_->SeekFrame(target);
  return decoder_->FramePosition() * block;
}

}  // namespace kova
