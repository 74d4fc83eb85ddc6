/*
 * Opens the five FFmpeg libraries in dependency order and binds their functions into api_ by name.
 * LoadConverter opens libavutil, quieting its log, and then libswresample. LoadDecoders needs the
 * converter first, then opens libavcodec, libavformat and libswscale, stopping at the first one
 * that fails.
 */
#include "platform/media/ffmpeg_library.h"

namespace kova::plat {

// Every library reports through the same report.
TFfmpegLibrary::TFfmpegLibrary(TLibraryReport report, TFfmpegFiles files)
    : util_(std::move(files.util), report),
      resample_(std::move(files.resample), report),
      codec_(std::move(files.codec), report),
      format_(std::move(files.format), report),
      scale_(std::move(files.scale), report) {}

// Binds the library symbol of that name into api_'s slot of the same name.
#define KOVA_FFMPEG_BIND(name) library.Bind(api_.name, #name);

bool TFfmpegLibrary::LoadConverter() {
  const bool util = util_.Open([this](TSharedLibrary& library) {
    KOVA_AVUTIL_FUNCTIONS(KOVA_FFMPEG_BIND)
    // Once, before any decoder runs: process-wide state of the library.
    if (api_.av_log_set_level) api_.av_log_set_level(AV_LOG_QUIET);
  });
  if (!util) return false;
  return resample_.Open([this](TSharedLibrary& library) { KOVA_SWRESAMPLE_FUNCTIONS(KOVA_FFMPEG_BIND) });
}

bool TFfmpegLibrary::LoadDecoders() {
  if (!LoadConverter()) return false;
  if (!codec_.Open([this](TSharedLibrary& library) { KOVA_AVCODEC_FUNCTIONS(KOVA_FFMPEG_BIND) })) return false;
  if (!format_.Open([this](TSharedLibrary& library) { KOVA_AVFORMAT_FUNCTIONS(KOVA_FFMPEG_BIND) })) return false;
  return scale_.Open([this](TSharedLibrary& library) { KOVA_SWSCALE_FUNCTIONS(KOVA_FFMPEG_BIND) });
}

#undef KOVA_FFMPEG_BIND

}  // namespace kova::plat
