// libFuzzer target for video files as the video component and the Movie command read them through
// FFmpeg: any input is opened as a video over our byte source, its pictures read (converted to the
// screen's pixels), sought to the middle and read again; then its sound track is opened and read.
// Every picture must be of the video's size, with a word for each of its pixels. No input may crash or hang;
// data that is no video opens nothing.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/video:
//   build-fuzz/bin/kova_video_fuzz corpus -max_len=65536
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "core/streams/stream.h"
#include "media/audio/sound_decoders.h"
#include "pcm_fuzz_common.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_codecs.h"
#include "platform/media/video_decoder.h"

namespace {

using namespace kova;

std::unique_ptr<plat::IByteSource> Source(std::span<const uint8_t> bytes) {
  return std::make_unique<TStreamByteSource>(std::make_unique<TSpanStream>(bytes));
}

void ReadPictures(plat::IVideoDecoder& video, int count) {
  plat::TVideoPicture picture;
  for (int i = 0; i < count && video.ReadPicture(picture); ++i) {
    if (picture.width != video.Width() || picture.height != video.Height() ||
        picture.pixels.size() < size_t(picture.width) * size_t(picture.height)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::TFfmpegLibrary ffmpeg{{}};
  static plat::TMediaVideoCodecs codecs(ffmpeg);
  const std::span<const uint8_t> bytes(data, size);
  constexpr int64_t kMaxPixels = int64_t(1920) * 1080;
  if (auto video = codecs.OpenVideo(Source(bytes), kMaxPixels)) {
    if (video->Width() <= 0 || video->Height() <= 0 || int64_t(video->Width()) * video->Height() > kMaxPixels) {
      std::abort();
    }
    ReadPictures(*video, 12);
    video->Seek(video->DurationMs() / 2);
    ReadPictures(*video, 4);
    video->Seek(0);
    ReadPictures(*video, 2);
  }
  if (auto sound = codecs.OpenVideoSound(Source(bytes))) {
    fuzz::DrainPcm(*sound, 256);
    sound->SeekFrame(sound->TotalFrames() / 2);
    fuzz::DrainPcm(*sound, 1);
  }
  return 0;
}
