// FFmpeg, opened when a game first needs it: libavutil and libswresample for the rate converter,
// and with them libavcodec, libavformat and libswscale for the WMA/ASF and video decoders. Each
// library is the one whose major version matches the headers of the build ("libavcodec.so." and
// LIBAVCODEC_VERSION_MAJOR, ...); the functions the decoders call are bound once, by name, into
// one table. Once libavutil is open the library's own log is made quiet (damaged data is the
// player's to report). A missing library or function is said once through the report, and what
// needs it then has no decoder.
//
// Threads: the loads run on the main thread; decoders made after a load returned true use the
// table on their own threads.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

#include "platform/shared_library.h"

namespace kova::plat {

#define KOVA_AVUTIL_FUNCTIONS(X)                                                                         \
  X(av_log_set_level) X(av_malloc) X(av_free) X(av_freep) X(av_frame_alloc) X(av_frame_free)            \
  X(av_frame_unref) X(av_frame_move_ref) X(av_rescale) X(av_rescale_q) X(av_rescale_q_rnd) X(av_rescale_rnd) \
  X(av_channel_layout_default) X(av_channel_layout_copy) X(av_channel_layout_uninit)
#define KOVA_SWRESAMPLE_FUNCTIONS(X) \
  X(swr_alloc_set_opts2) X(swr_set_matrix) X(swr_init) X(swr_free) X(swr_get_out_samples) X(swr_convert)
#define KOVA_AVCODEC_FUNCTIONS(X)                                                                        \
  X(avcodec_alloc_context3) X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_free_context)   \
  X(avcodec_flush_buffers) X(avcodec_send_packet) X(avcodec_receive_frame) X(av_packet_alloc)           \
  X(av_packet_free) X(av_packet_unref)
#define KOVA_AVFORMAT_FUNCTIONS(X)                                                                       \
  X(av_find_input_format) X(av_find_best_stream) X(av_read_frame) X(av_seek_frame) X(avformat_alloc_context) \
  X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input) X(avio_alloc_context)     \
  X(avio_context_free)
#define KOVA_SWSCALE_FUNCTIONS(X) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)

// The functions of the five libraries, under their own names.
struct TFfmpegApi {
  KOVA_AVUTIL_FUNCTIONS(KOVA_LIBRARY_SLOT)
  KOVA_SWRESAMPLE_FUNCTIONS(KOVA_LIBRARY_SLOT)
  KOVA_AVCODEC_FUNCTIONS(KOVA_LIBRARY_SLOT)
  KOVA_AVFORMAT_FUNCTIONS(KOVA_LIBRARY_SLOT)
  KOVA_SWSCALE_FUNCTIONS(KOVA_LIBRARY_SLOT)
};

// The file names of the five libraries.
struct TFfmpegFiles {
  std::string util = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
  std::string resample = "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR);
  std::string codec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
  std::string format = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
  std::string scale = "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR);
};

class TFfmpegLibrary {
 public:
  explicit TFfmpegLibrary(TLibraryReport report, TFfmpegFiles files = {});

  // Main thread: opens libavutil and libswresample (the first call); false when one is missing.
  bool LoadConverter();
  // Main thread: opens the converter's libraries and libavcodec, libavformat and libswscale;
  // false when one is missing.
  bool LoadDecoders();
  // The table: the converter's functions once LoadConverter returned true, all of them once
  // LoadDecoders did.
  const TFfmpegApi& Api() const { return api_; }

 private:
  TSharedLibrary util_, resample_, codec_, format_, scale_;
  TFfmpegApi api_;
};

}  // namespace kova::plat
