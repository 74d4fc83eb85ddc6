#include "motion/preview_menus/prev_menu_file.h"

#include <cstdio>

#include "core/errors.h"
#include "core/messages.h"
#include "core/names/path_parser.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/streams/stream_records.h"

namespace kova {

namespace {

// A button: place (4 each), picture, flag (1), name, three alternative pictures (four from
// version 101), hover picture, second hover picture, extra file, hover offset (4 each), cursor.
// Files are named relative to the menu file's folder.
template <class IO, class B>
void TransferButton(IO& io, B& b, std::string_view folder) {
  const auto file = [&](auto& name) { io.Str(name, [&](auto v) { name = ExpandRelativePath(v, folder); }); };
  io.Int(b.X);
  io.Int(b.Y);
  file(b.Image);
  io.Byte(b.Flag);
  io.Str(b.Name);
  file(b.AltImage1);
  file(b.AltImage2);
  file(b.AltImage3);
  if (io.Since(101)) file(b.AltImage4);
  file(b.SubImage);
  file(b.SubImage2);
  file(b.ExtraFile);
  io.Int(b.SubOffsetX);
  io.Int(b.SubOffsetY);
  file(b.Cursor);
  if constexpr (IO::kLoading) {
    b.SetHoverLeft(b.SubOffsetX);
    b.SetHoverTop(b.SubOffsetY);
  }
}

int32_t Version(const char digits[3]) {
  int32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
    v = v * 10 + (digits[i] - '0');
  }
  return v;
}

}  // namespace

TContSelButton& TContSelList::AddButton() {
  char name[32];
  std::snprintf(name, sizeof(name), "Button%.2d", int(TopButtonCount()));
  buttons_.push_back(std::make_unique<TContSelButton>(*this));
  buttons_.back()->Name = name;
  return *buttons_.back();
}

int32_t TContSelList::TopButtonCount() const {
  int32_t n = 0;
  for (const auto& b : buttons_) n += b->Parent == nullptr ? 1 : 0;
  return n;
}

TContSelButton* TContSelList::GetTopButton(int32_t n) const {
  if (n < 0) return nullptr;
  for (const auto& b : buttons_) {
    if (b->Parent) continue;
    if (n-- == 0) return b.get();
  }
  return nullptr;
}

void TContSelList::LoadFromStream(TStream& stream, std::string_view folder) {
  Clear();
  char header[kSignature.size()] = {};
  if (stream.Read(header, int64_t(sizeof(header))) != int64_t(sizeof(header))) return;
  if (std::string_view(header, sizeof(header)) != kSignature) return;
  char digits[3] = {};
  if (stream.Read(digits, 3) != 3) return;
  const int32_t version = Version(digits);
  if (version < 100) return;
  Width = ReadStreamInteger(stream);
  Height = ReadStreamInteger(stream);
  const int32_t count = ReadStreamInteger(stream);
  // A count the bytes left cannot hold is a damaged file.
  const TContSelButton made(*this);
  const int64_t least = LeastBytes(version, made, [&](auto& io, auto& b) { TransferButton(io, b, folder); });
  const int64_t left = stream.GetSize() - stream.GetPosition();
  if (count < 0 || int64_t(count) * least > left) Raise<EReadError>(TMsg::StreamReadError);
  TRecordLoader io(stream, version);
  for (int32_t i = 0; i < count; ++i) {
    // Read whole before it joins the list: a cut record adds nothing. Its stored name replaces
    // the one AddButton would have given it.
    auto b = std::make_unique<TContSelButton>(*this);
    TransferButton(io, *b, folder);
    buttons_.push_back(std::move(b));
  }
}

}  // namespace kova
