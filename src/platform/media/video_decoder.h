// The video decoders over FFmpeg: libavformat reading through the byte source (an in-memory
// reader over the game's bytes, never a file name), libavcodec decoding the first video stream,
// libswscale converting each picture to XRGB8888, and the sound track through libswresample in
// the bus's format. FFmpeg is opened when a video first needs it (ffmpeg_library.h). A video
// whose pictures exceed the caller's pixel budget is refused before any picture is decoded.
#pragma once

#include <memory>

#include "platform/video_codecs.h"

namespace kova::plat {

class TFfmpegLibrary;

class TMediaVideoCodecs : public IVideoCodecs {
 public:
  // `ffmpeg` outlives the codecs and every decoder they make.
  explicit TMediaVideoCodecs(TFfmpegLibrary& ffmpeg) : ffmpeg_(ffmpeg) {}

  std::unique_ptr<IVideoDecoder> OpenVideo(std::unique_ptr<IByteSource> source, int64_t max_pixels,
                                           TVideoSize* too_large = nullptr) override;
  std::unique_ptr<IPcmDecoder> OpenVideoSound(std::unique_ptr<IByteSource> source) override;
  bool CanDecodeVideo() override;

 private:
  TFfmpegLibrary& ffmpeg_;
};

}  // namespace kova::plat
