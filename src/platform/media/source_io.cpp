/*
 * FFmpeg's custom I/O bridged to a byte source: ReadPacket and SeekSource are the AVIO callbacks,
 * each given the source as its opaque pointer. TSourceDemuxer::Open builds an AVIO context and a
 * format context over them, and Close frees both. TBytesSource serves a vector held in memory
 * through the same four calls.
 */
#include "platform/media/source_io.h"

#include <algorithm>
#include <cstring>

#include "platform/media/ffmpeg_library.h"

namespace kova::plat {
namespace {

// 32 KiB for the AVIO buffer; after avio_alloc_context takes it, the context owns it and Close
// frees it.
constexpr int kAvioBuffer = 1 << 15;

// End of data and a failed read both come back to the library as end of file; a source that
// reports more than was asked is cut to `size`.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* source = static_cast<IByteSource*>(opaque);
  if (size <= 0) return AVERROR_EOF;
  const int64_t got = source->Read(buffer, size);
  if (got <= 0) return AVERROR_EOF;
  return int(std::min<int64_t>(got, size));
}

// An AVSEEK_SIZE request only reports the size and does not move; the AVSEEK_FORCE bit is ignored.
// Example: size 100, SEEK_END with offset -10 gives 90. With an unknown (negative) size every seek
// fails, since any target of 0 or more is above it.
int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* source = static_cast<IByteSource*>(opaque);
  const int64_t size = source->Size();
  if (whence & AVSEEK_SIZE) return size >= 0 ? size : -1;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = source->Position(); break;
    case SEEK_END: base = size; break;
    default: return -1;
  }
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  // The source must land exactly on the target, or the seek counts as failed.
  if (source->SetPosition(target) != target) return -1;
  return target;
}

}  // namespace

int64_t TBytesSource::Read(void* buffer, int64_t count) {
  const int64_t left = int64_t(bytes_.size()) - position_;
  const int64_t n = std::min(left, count);
  // At or past the end this gives 0 and leaves the position as it is.
  if (n <= 0) return 0;
  std::memcpy(buffer, bytes_.data() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t TBytesSource::SetPosition(int64_t position) {
  // A position out of range is clamped, and the clamped value returned, so SeekSource's equality
  // check turns it into a failure.
  position_ = std::clamp<int64_t>(position, 0, int64_t(bytes_.size()));
  return position_;
}

bool TSourceDemuxer::Open(const AVInputFormat* format) {
  Close();
  // Only a non-empty source that can be rewound to byte 0 is opened.
  if (!source_ || source_->Size() <= 0 || source_->SetPosition(0) != 0) return false;
  auto* buffer = static_cast<uint8_t*>(ff_.av_malloc(kAvioBuffer));
  if (!buffer) return false;
  avio_ = ff_.avio_alloc_context(buffer, kAvioBuffer, 0, source_.get(), ReadPacket, nullptr, SeekSource);
  if (!avio_) {
    ff_.av_free(buffer);
    return false;
  }
  format_ = ff_.avformat_alloc_context();
  if (!format_) return false;
  format_->pb = avio_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (ff_.avformat_open_input(&format_, nullptr, format, nullptr) < 0) {
    format_ = nullptr;  // freed by the failed open
    return false;
  }
  return ff_.avformat_find_stream_info(format_, nullptr) >= 0;
}

void TSourceDemuxer::Close() {
  if (format_) ff_.avformat_close_input(&format_);
  // The buffer is freed through avio_->buffer rather than the pointer given at Open, since the
  // library may replace it with one of its own.
  if (avio_) {
    ff_.av_freep(&avio_->buffer);
    ff_.avio_context_free(&avio_);
  }
}

}  // namespace kova::plat
