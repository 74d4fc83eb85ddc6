#include "player/pointer_shape.h"

#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "core/messages.h"
#include "core/streams/stream.h"
#include "graphics/bitmaps/graphics_errors.h"
#include "graphics/pictures/cursor_file.h"
#include "platform/text/text_codec.h"

namespace kova {

void TPointerShape::Show(plat::IWindow& window, TVrFileManager& files, const std::string& name) {
  if (name == shown_) return;
  shown_ = name;
  if (name.empty()) {
    window.SetCursorImage(nullptr, plat::TPoint{});
    return;
  }
  try {
    // Read in place wherever it lies (the folder, an archive, a disc), in one lookup.
    const std::unique_ptr<TRangeStream> file = files.OpenRangeStream(name);
    const int64_t size = file->GetSize();
    if (size > kMaxFileBytes) Raise<EDIBError>(TMsg::CursorInvalid);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file->ReadBuffer(bytes.data(), size);
    const TCursorPicture picture = ReadCursorFile(bytes);
    window.SetCursorImage(&picture.image, picture.hot_spot);
  } catch (const EKovaError& e) {
    window.SetCursorImage(nullptr, plat::TPoint{});
    Report(name, e.Message());
  }
}

void TPointerShape::Report(const std::string& name, const std::string& message) {
  if (reported_.size() >= kMaxReported || !reported_.insert(name).second) return;
  // The system's messages name the file themselves ("NAME:..."), or are given it so.
  const std::string line = message.starts_with(name + ":") ? message : name + ":" + message;
  std::fprintf(stderr, "kovaplayer: %s\n", plat::Cp932ToUtf8(line).c_str());
}

}  // namespace kova
