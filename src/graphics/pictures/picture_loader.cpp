/*
 * Tells a picture's kind from its leading bytes and loads it into one TDIBSurface, which a
 * TCustomDIBX then copies at its own depth. SniffPictureHere reads at the stream's current
 * position and tests the full PNG signature first. SniffPicture reads at absolute offsets, and
 * LoadPictureBitmap uses it, so every load starts from position 0. Both sniffers put the position
 * back. The layered branch keeps only the first frame and drops its alpha plane, while a PNG keeps
 * its alpha.
 */
#include "graphics/pictures/picture_loader.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "graphics/pictures/png_loader.h"
#include "graphics/pictures/wexa_frame_list.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// The bytes at `offset` equal `magic` (the position is not restored).
bool MagicAt(TStream& stream, int64_t offset, const char* magic) {
  // `magic` must be at most 8 characters to fit `buffer`; the callers here pass two to four.
  const size_t n = std::strlen(magic);
  char buffer[8];
  stream.SetPosition(offset);
  // A short read, such as a stream that ends before offset + n, answers false before any
  // comparison is made.
  return stream.Read(buffer, int64_t(n)) == int64_t(n) && std::memcmp(buffer, magic, n) == 0;
}

}  // namespace

TPictureKind SniffPictureHere(TStream& stream) {
  const int64_t at = stream.GetPosition();
  TPictureKind kind = TPictureKind::Unknown;
  if (IsPngStream(stream)) {
    kind = TPictureKind::Png;
  } else if (MagicAt(stream, at, "BM")) {
    kind = TPictureKind::Bmp;
  } else if (MagicAt(stream, at, "Wexa")) {
    kind = TPictureKind::Wexa;
  }
  // IsPngStream restores the position itself, but MagicAt does not, so the start is restored here
  // for every outcome.
  stream.SetPosition(at);
  return kind;
}

TPictureKind SniffPicture(TStream& stream) {
  const int64_t at = stream.GetPosition();
  TPictureKind kind = TPictureKind::Unknown;
  if (MagicAt(stream, 0, "BM")) {
    kind = TPictureKind::Bmp;
  } else if (MagicAt(stream, 1, "PNG")) {
    kind = TPictureKind::Png;
  } else if (MagicAt(stream, 0, "Wexa")) {
    kind = TPictureKind::Wexa;
  }
  stream.SetPosition(at);
  return kind;
}

bool LoadPictureBitmap(TStream& stream, uint32_t seed, TDIBSurface& picture) {
  const TPictureKind kind = SniffPicture(stream);
  if (kind == TPictureKind::Unknown) return false;
  // The kind was found at absolute offsets, so decoding starts at 0 whatever the caller's position
  // was.
  stream.SetPosition(0);
  switch (kind) {
    case TPictureKind::Bmp: {
      TDIBSurface bmp;
      bmp.LoadFromStream(stream);
      picture = std::move(bmp);
      return true;
    }
    case TPictureKind::Png: {
      TDIBSurface png;
      ReadPng(stream, png);
      picture = std::move(png);
      return true;
    }
    // Only the layered kind reaches here, because Unknown returned earlier; with first_only set,
    // an empty list gives false and leaves `picture` untouched.
    default: {
      TWexaFrameList list(seed);
      list.LoadLayered(stream, true);
      if (list.Count() == 0) return false;
      TDIBSurface& first = list.GetFrame(0).Surface;
      first.FreeAlpha();
      picture = std::move(first);
      return true;
    }
  }
}

void TCustomDIBX::LoadFromStream(TStream* stream, int32_t seed) {
  if (!stream) return;
  TDIBSurface picture;
  // When the load fails or yields an empty picture, this surface keeps its size and contents.
  if (!LoadPictureBitmap(*stream, uint32_t(seed), picture) || picture.Empty()) return;
  const int32_t w = picture.Width(), h = picture.Height();
  // The surface keeps its own depth, and ConvertBlit converts the picture's pixels into that
  // depth.
  SetSize(w, h, BitCount());
  const TPixelView dc = GetDC();
  // ReleaseDC runs even when GetDC gave no bits.
  if (dc.Bits) ConvertBlit(dc, TRect{0, 0, w, h}, picture.View(), TRect{0, 0, w, h});
  ReleaseDC();
}

void TCustomDIBX::LoadFromFile(const std::string& host_path) {
  std::error_code ec;
  // The error_code overload does not throw, so a missing path or a directory just returns.
  if (!std::filesystem::is_regular_file(host_path, ec)) return;
  TMemoryStream stream;
  stream.LoadFromFile(host_path);
  LoadFromStream(&stream, 0);
}

}  // namespace kova
