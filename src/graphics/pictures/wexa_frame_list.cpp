/*
 * Holds the frames of a loaded picture and chooses a loader from the bytes at the stream's current
 * position. PNG and BMP files each become one frame after the list's fields are reset.
 * Unrecognised bytes go to the layered loader, because an untagged layered picture carries no
 * signature. Frames are owned through unique_ptr and reached by index.
 */
#include "graphics/pictures/wexa_frame_list.h"

#include "core/archive/wexa_probe.h"
#include "core/errors.h"
#include "graphics/pictures/picture_loader.h"
#include "graphics/pictures/png_loader.h"

namespace kova {

TWexaFrame& TWexaFrameList::GetFrame(int32_t index) {
  // Raises with the offending index, so callers never receive a reference to a missing frame.
  if (index < 0 || index >= Count()) Raise<EListError>(TMsg::ListIndexError, int(index));
  return *frames_[size_t(index)];
}

const TWexaFrame& TWexaFrameList::GetFrame(int32_t index) const {
  // Reuses the checked non-const lookup; the lookup itself changes nothing.
  return const_cast<TWexaFrameList*>(this)->GetFrame(index);
}

void TWexaFrameList::LoadFromFile(const std::string& host_path, bool first_only) {
  TMemoryStream stream;
  stream.LoadFromFile(host_path);
  LoadFromStream(stream, first_only);
}

void TWexaFrameList::LoadFromStream(TStream& stream, bool first_only) {
  // Uses SniffPictureHere, which reads at the current position, so a picture embedded at an offset
  // is still recognised.
  switch (SniffPictureHere(stream)) {
    case TPictureKind::Png: LoadPng(stream); break;
    case TPictureKind::Bmp: LoadBmp(stream); break;
    default: LoadLayered(stream, first_only); break;
  }
}

namespace {

void ResetForSingleFrame(TWexaFrameList& list) {
  // Resets the header fields so a PNG or BMP load does not inherit values from an earlier layered
  // picture.
  list.Clear();
  list.Version = 0;
  list.BackgroundColor = 0;
  list.FirstLayerOpaque = false;
}

}  // namespace

void TWexaFrameList::LoadPng(TStream& stream) {
  ResetForSingleFrame(*this);
  auto frame = std::make_unique<TWexaFrame>(this);
  // The budget and the copy depth are passed through, so an oversized PNG raises before it is
  // decoded; the frame is then not added and the list stays empty.
  const TPngInfo info = ReadPng(stream, frame->Surface, ByteLimit, CopyBitCount);
  // Without a named colour both stay 0, as pictures of this kind always had them.
  frame->TransparentIndex = info.HasKey ? int32_t(info.KeyPixel) : 0;
  frame->TransparentColor = info.HasKey ? int32_t(info.KeyColor) : 0;
  frames_.push_back(std::move(frame));
}

void TWexaFrameList::LoadBmp(TStream& stream) {
  ResetForSingleFrame(*this);
  auto frame = std::make_unique<TWexaFrame>(this);
  TDIBSurface& s = frame->Surface;
  s.LoadFromStream(stream);
  // Example: if every fourth byte is 0, no plane is made; otherwise the plane receives those bytes
  // as they are.
  if (s.BitCount() == 32 && !s.Empty()) {
    // The fourth byte of each pixel is its opacity, unless every one is 0 (a plain 32-bit picture).
    bool any = false;
    // The scan stops at the first row that holds a non-zero fourth byte.
    for (int32_t y = 0; y < s.Height() && !any; ++y) {
      const uint8_t* row = s.RowAddress(y);
      for (int32_t x = 0; x < s.Width(); ++x) any |= row[4 * x + 3] != 0;
    }
    if (any) {
      s.NeedAlpha();
      TDIBSurface& alpha = *s.Alpha();
      for (int32_t y = 0; y < s.Height(); ++y) {
        const uint8_t* row = s.RowAddress(y);
        uint8_t* a = alpha.RowAddress(y);
        for (int32_t x = 0; x < s.Width(); ++x) a[x] = row[4 * x + 3];
      }
    }
    // This runs after the fourth bytes have been read, leaving a 24-bit surface.
    s.SetBitCount(24);
  }
  // These are the same 0 values that a PNG without a key gets.
  frame->TransparentIndex = 0;
  frame->TransparentColor = 0;
  frames_.push_back(std::move(frame));
}

void TWexaFrameList::MakeMasks() {
  // Frames that already have alpha are skipped by MakeMask.
  for (auto& frame : frames_) frame->MakeMask();
}

// The stream is left after the header that was read.
bool TWexaFrameList::IsUncompressed(TStream& stream) { return WexaIsUncompressed(stream); }

}  // namespace kova
