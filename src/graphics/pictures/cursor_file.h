// Windows pointer files, read into a picture with its hot spot.
//
// A ".cur" file is an icon directory (a reserved 0, the type 2, the entry count) whose 16-byte
// entries give each image's hot spot and where its bytes lie; an image is a PNG file or a
// device-independent bitmap: an information header of 40 bytes or more, its colour table, the
// colour rows and a 1-bit AND mask, rows bottom-up, the header's height counting both. Colour rows
// of 1, 4, 8, 24 and 32 bits are read. An ".ani" file is a RIFF "ACON" file whose "fram" list
// holds "icon" chunks, each a whole ".cur" file: its first frame is the pointer shown. An icon
// directory (type 1) reads as a pointer whose hot spot is its centre.
//
// Of several images the one shown is the largest no bigger than 32 x 32 pixels, the size of the
// pointers the games were drawn for (when every image is bigger, the smallest), then the deepest;
// among equals the first. Entries whose bytes lie outside the file, or whose image cannot be read,
// are passed over. Pixels keep the alpha of a 32-bit image that has any; otherwise a pixel is
// opaque where its mask bit is 0 and transparent where the bit is 1 over black. A mask bit over
// another colour asks for the screen inverted there, which a colour pointer cannot show: such
// pixels are black.
#pragma once

#include <cstdint>
#include <span>

#include "platform/window/geometry.h"
#include "platform/window/image_argb.h"

namespace kova {

// The largest pointer image read, per side.
inline constexpr int32_t kMaxCursorSide = 256;

struct TCursorPicture {
  plat::TImageArgb image;
  plat::TPoint hot_spot;  // a pixel of the image (a hot spot outside it is moved to its edge)
};

// Reads a ".cur" or ".ani" file, told apart by its first bytes. A damaged file, or one without
// an image this reader draws within kMaxCursorSide, raises EDIBError ("カーソルファイルが不正です",
// or the PNG reader's own message for a damaged PNG image).
TCursorPicture ReadCursorFile(std::span<const uint8_t> bytes);

}  // namespace kova
