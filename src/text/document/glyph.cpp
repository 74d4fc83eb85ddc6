/*
 * Implements the glyph classes of rich text. Characters and VAR glyphs each hold one counted use
 * of a record in the owning document's decoration list: they take it on construction, move it
 * through the list's Change rule when a style setter runs, and release it on destruction. Stored
 * records are written and read by shared Transfer templates, driven by TRecordSaver when saving
 * and TRecordLoader when loading. Rows place their children in three bands: pictures above the
 * text line, the text line itself, and pictures below it. Add grows the bands as children arrive,
 * while Arrange recomputes every position. A VAR glyph expands its value into VAR-made characters
 * and line breaks, which the document inserts right after it; Collapse takes them out again.
 */
#include "text/document/glyph.h"

#include <algorithm>

#include "core/errors.h"
#include "core/sjis/sjis.h"
#include "core/sjis/string_list.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "text/document/page.h"
#include "text/document/xr_word.h"
#include "text/text_errors.h"
#include "text/text_limits.h"
#include "text/text_ports.h"

namespace kova {
namespace {

// The decoration a new character or VAR glyph starts with.
TDecorateValues NewGlyphDecoration() {
  // These equal the TDecorateValues defaults, so every new glyph with no adopted style shares a
  // single record through FindOrAdd.
  TDecorateValues v;
  v.Color = -1;
  v.BColor = -1;
  v.SColor = -1;
  v.Border = 0;
  v.Shadow = 0;
  return v;
}

// Centre, top and bottom pictures make the row grow above or below the text line. Left and right
// pictures float instead (see IsFloat).
bool IsAlignedImage(const TWdGlyph* g) {
  if (g->Kind() != WK_IMG) return false;
  const uint8_t a = g->GetAlign();
  return a == WA_CENTER || a == WA_TOP || a == WA_BOTTOM;
}

// A two-byte code is emitted high byte first (lead, then trail): 0x82A0 gives the bytes 0x82 and
// 0xA0.
void AppendCode(std::string& out, uint16_t code) {
  if (code == 0) return;
  if (code < 256) {
    out += char(code);
  } else {
    out += char(code >> 8);
    out += char(code & 0xFF);
  }
}

// The decoration of a record's index, checked against the stream's decorations.
TDecorate* RecordDecoration(TXrWord& doc, int32_t index, const TGlyphRecordContext& context) {
  // The stored index counts from the stream's first decoration. With DecorateBase 5, index 2 names
  // list position 7. An index out of range, or a position with no record, raises the list-corrupt
  // error.
  if (index < 0 || index >= context.DecorateCount) throw ETextError(MsgText(TMsg::TextGlyphListCorrupt));
  TDecorate* d = doc.Decorations().Items(context.DecorateBase + index);
  if (!d) throw ETextError(MsgText(TMsg::TextGlyphListCorrupt));
  return d;
}

// The glyph records. Each runs one description both ways over the glyph list's stream: saving in
// the list's version, loading in the version of the list read (`context`). A record that ends
// early raises EReadError, which the list's loader turns into its own error.

// The decoration a glyph uses, as its index among the list's decorations; loading takes a use of
// the one it names and releases the glyph's old one.
template <class IO, class D>
void TransferDecoration(IO& io, D& decoration, TXrWord& owner, const TGlyphRecordContext* context) {
  int32_t index = 0;
  // Saving writes the list position that index_ holds, so positions must be current when a list is
  // saved.
  if constexpr (!IO::kLoading) index = owner.Decorations().IndexOf(decoration);
  io.Int(index);
  if constexpr (IO::kLoading) {
    TDecorate* d = RecordDecoration(owner, index, *context);
    // The use is taken before the old decoration is released. If both are the same record with one
    // use, releasing first would free it.
    ++d->UseCount;
    owner.Decorations().Release(decoration);
    decoration = d;
  }
}

// Link, delay (4), the character code (2 bytes, low first), the decoration.
template <class IO, class C>
void TransferChar(IO& io, C& c, const TGlyphRecordContext* context) {
  io.Str(c.Link);
  io.Int(c.DelayValue);
  // The code is written low byte first whatever the host byte order is, and loading joins the two
  // bytes back together.
  uint8_t code[2] = {uint8_t(c.Code), uint8_t(c.Code >> 8)};
  io.Raw(code, 2);
  if constexpr (IO::kLoading) c.Code = uint16_t(code[0] | code[1] << 8);
  TransferDecoration(io, c.Decoration, *c.Owner, context);
}

// Link, delay (4), source, alignment (1).
template <class IO, class G>
void TransferImg(IO& io, G& g) {
  io.Str(g.Link);
  io.Int(g.DelayValue);
  io.Str(g.Source);
  io.Byte(g.AlignByte);
}

// The event's value, led by the byte 01 for an event that ends the text.
template <class IO, class G>
void TransferEvent(IO& io, G& g) {
  std::string stored;
  if constexpr (!IO::kLoading) stored = g.End ? "\x01" + g.EventValue : g.EventValue;
  io.Str(stored);
  if constexpr (IO::kLoading) {
    // A stored value that starts with the byte 01 sets End, and that byte is removed from the
    // value.
    g.End = 0;
    if (!stored.empty() && stored[0] == '\x01') {
      stored.erase(0, 1);
      g.End = 1;
    }
    g.EventValue = std::move(stored);
  }
}

// The decoration; from version 101 the delay (4) and the link; from 102 the variable's name (held
// trimmed), before 102 the expression whose value the VAR shows.
template <class IO, class G>
void TransferVar(IO& io, G& g, const TGlyphRecordContext* context) {
  TransferDecoration(io, g.Decoration, *g.Owner, context);
  // Records older than version 101 have no delay or link, so those fields keep their current
  // values.
  if (io.Since(101)) {
    io.Int(g.DelayValue);
    io.Str(g.Link);
  }
  if (io.Since(102)) {
    if constexpr (IO::kLoading) {
      io.Str(g.Name);
    } else {
      io.Str(SjisTrim(g.Name));
    }
  } else {
    // The expression is the script's: its document's script port makes it and reads its form.
    if constexpr (IO::kLoading) {
      // If there is no script port, or no expression can be made, EReadError is raised before
      // io.Object tries to read the expression's form.
      g.Expression = g.Owner->Script ? g.Owner->Script->NewExpression() : nullptr;
      if (!g.Expression) Raise<EReadError>(TMsg::StreamReadError);
    }
    io.Object(*g.Expression);
  }
}

// The largest number of glyphs one VAR expands to.
constexpr size_t kMaxVarGlyphs = 65536;

}  // namespace

// ---- TWdGlyph ----

TWdPage* TWdGlyph::GetPage() { return Parent ? Parent->GetPage() : nullptr; }

// The parent's absolute position plus this glyph's offset. The sum is taken in 64 bits and
// clamped, so it cannot overflow int32.
int32_t TWdGlyph::AbsX() const { return Parent ? ClampToInt32(int64_t(Parent->AbsX()) + X) : X; }
int32_t TWdGlyph::AbsY() const { return Parent ? ClampToInt32(int64_t(Parent->AbsY()) + Y) : Y; }
int32_t TWdGlyph::PageY() const { return Parent ? ClampToInt32(int64_t(Parent->PageY()) + Y) : Y; }

std::string TWdGlyph::CharText() const {
  std::string s;
  AppendCode(s, GetChar());
  return s;
}

void TWdGlyph::Invalidate() {
  const int32_t w = Width(), h = Height();
  // A glyph with no area adds no dirty rectangle.
  if (w <= 0 || h <= 0) return;
  const int32_t x = AbsX(), y = AbsY();
  Owner->AddDirty(TRect{x, y, ClampToInt32(int64_t(x) + w), ClampToInt32(int64_t(y) + h)});
}

// The base class copies only the bounds; each subclass adds its own fields.
void TWdGlyph::Assign(const TWdGlyph& source) { SetBounds(source.X, source.Y, source.W, source.H); }

bool TWdGlyph::IsFloat() const {
  if (Kind() != WK_IMG) return false;
  const uint8_t a = GetAlign();
  return a == WA_LEFT || a == WA_RIGHT;
}

// ---- TWdComposite ----

std::string TWdComposite::CharText() const {
  std::string s;
  for (const TWdGlyph* g : children_) s += g->CharText();
  return s;
}

std::string TWdComposite::GetText() const {
  std::string s;
  // Stops at the first child not yet shown (alpha below 1). For alphas 255, 255, 0, 255 the result
  // is the text of the first two children; if the first child has alpha 0, the result is empty.
  if (children_.empty() || children_[0]->GetAlpha() == 0) return s;
  for (const TWdGlyph* g : children_) {
    if (g->GetAlpha() < 1) break;
    s += g->GetText();
  }
  return s;
}

int TWdComposite::IndexOf(const TWdGlyph* g) const {
  auto it = std::find(children_.begin(), children_.end(), g);
  return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

// Hands ownership back to the caller, or returns nullptr if this composite does not own `g`. The
// visual order in children_ is left untouched.
std::unique_ptr<TWdGlyph> TWdComposite::Disown(TWdGlyph* g) {
  for (auto it = owned_.begin(); it != owned_.end(); ++it) {
    if (it->get() == g) {
      std::unique_ptr<TWdGlyph> out = std::move(*it);
      owned_.erase(it);
      return out;
    }
  }
  return nullptr;
}

// Removes the child from the visual order only; ownership is unchanged. An index out of range does
// nothing.
void TWdComposite::Delete(int i) {
  if (i >= 0 && i < Count()) children_.erase(children_.begin() + i);
}

void TWdComposite::Render(bool hide) {
  for (TWdGlyph* g : children_) g->Render(hide);
}
void TWdComposite::Compose() {
  for (TWdGlyph* g : children_) g->Compose();
}
void TWdComposite::SetAlphaAll(int32_t a) {
  for (TWdGlyph* g : children_) g->SetAlphaAll(a);
}
void TWdComposite::Hide() {
  for (TWdGlyph* g : children_) g->Hide();
}
// LoadState must meet the same children in the same order, because each child reads back what it
// wrote.
void TWdComposite::SaveState(TStream& stream) const {
  for (const TWdGlyph* g : children_) g->SaveState(stream);
}
void TWdComposite::LoadState(TStream& stream) {
  for (TWdGlyph* g : children_) g->LoadState(stream);
}
void TWdComposite::SuspendImages() {
  for (TWdGlyph* g : children_) g->SuspendImages();
}
void TWdComposite::ResumeImages() {
  for (TWdGlyph* g : children_) g->ResumeImages();
}
TWdGlyph* TWdComposite::FirstTextGlyph() {
  for (TWdGlyph* g : children_) {
    if (TWdGlyph* t = g->FirstTextGlyph()) return t;
  }
  return nullptr;
}
TWdGlyph* TWdComposite::LastTextGlyph() {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (TWdGlyph* t = (*it)->LastTextGlyph()) return t;
  }
  return nullptr;
}
void TWdComposite::CollectVars(TStringList& list) const {
  for (const TWdGlyph* g : children_) g->CollectVars(list);
}

// ---- TWdRow ----

void TWdRow::Add(TWdGlyph* g) {
  // Grows the bands as each child arrives. A centre picture splits its excess over the text line
  // evenly, rounding up: with h 30 and TextHeight 20, it needs 5 above and 5 below. A top picture
  // pushes its excess below, and a bottom picture pushes it above.
  children_.push_back(g);
  const int32_t h = g->Height();
  if (IsAlignedImage(g)) {
    switch (g->GetAlign()) {
      case WA_CENTER: {
        const int32_t d = (h - TextHeight + 1) / 2;
        Above = std::max(Above, d);
        Below = std::max(Below, d);
        break;
      }
      case WA_TOP: Below = std::max(Below, h - TextHeight); break;
      default: Above = std::max(Above, h - TextHeight); break;
    }
  } else {
    TextHeight = std::max(TextHeight, h);
  }
  H = Above + TextHeight + Below;
}

void TWdRow::Arrange() {
  // The start is set by the row's alignment. For a centred row with RowLeft 0, RowRight 100 and
  // ContentWidth 60, x0 is 20 and W is 80.
  int32_t x0 = RowLeft;
  if (AlignByte == WA_RIGHT) x0 = RowRight - ContentWidth;
  if (AlignByte == WA_CENTER) x0 = RowLeft + (RowRight - RowLeft - ContentWidth) / 2;
  W = ContentWidth + x0;
  int32_t x = x0;
  // Arrange recomputes everything from zero, unlike Add, so it also serves after children are
  // removed or resized.
  TextHeight = 0;
  // A floating picture keeps the place layout gave it at its side of the row, and the row's room
  // already leaves that out; it stands on the text line's bottom like a character and makes the
  // row as tall as itself.
  for (TWdGlyph* g : children_) {
    if (!IsAlignedImage(g)) TextHeight = std::max(TextHeight, g->Height());
    if (g->IsFloat()) continue;
    g->X = x;
    x += g->Width();
  }
  // The bands are worked out only after the loop above, because each picture's excess depends on
  // the final TextHeight.
  Above = Below = 0;
  for (TWdGlyph* g : children_) {
    if (!IsAlignedImage(g)) continue;
    const int32_t h = g->Height();
    switch (g->GetAlign()) {
      case WA_CENTER: {
        const int32_t d = (h - TextHeight + 1) / 2;
        Above = std::max(Above, d);
        Below = std::max(Below, d);
        break;
      }
      case WA_TOP: Below = std::max(Below, h - TextHeight); break;
      default: Above = std::max(Above, h - TextHeight); break;
    }
  }
  H = Above + TextHeight + Below;
  // Glyphs of zero height go to the top of the text line. Centre pictures are centred on it, top
  // pictures hang from its top, and all others stand on its bottom. With Above 5, TextHeight 20
  // and Below 5 (H 30), a 16-pixel character gets Y 30-5-16 = 9, and a centred 30-pixel picture
  // gets Y 0.
  for (TWdGlyph* g : children_) {
    const int32_t h = g->Height();
    if (h == 0) {
      g->Y = Above;
    } else if (IsAlignedImage(g) && g->GetAlign() == WA_CENTER) {
      g->Y = (TextHeight - h) / 2 + Above;
    } else if (IsAlignedImage(g) && g->GetAlign() == WA_TOP) {
      g->Y = Above;
    } else {
      g->Y = H - Below - h;
    }
  }
}

TWdGlyph* TWdRow::GlyphAt(int32_t x, int32_t y) {
  for (TWdGlyph* g : children_) {
    // Only fully opaque glyphs can be hit, the first match in visual order wins, and the right and
    // bottom edges are computed in 64 bits.
    if (g->GetAlpha() == 255 && x >= g->X && x < int64_t(g->X) + g->Width() && y >= g->Y &&
        y < int64_t(g->Y) + g->Height()) {
      return g;
    }
  }
  return nullptr;
}

void TWdRow::Compose() {
  const TRect& u = Owner->UpdateRect;
  const int64_t x = AbsX(), y = AbsY();
  // The children are composed only when the row's rectangle overlaps the update rectangle.
  // Rectangles that merely touch do not count.
  if (x < u.Right && x + W > u.Left && y < u.Bottom && y + H > u.Top) TWdComposite::Compose();
}

TWdGlyph* TWdRow::FirstLaidGlyph() const {
  for (TWdGlyph* g : children_) {
    // Skips glyphs of kind WK_NONE, such as the indent space.
    if (g->Kind() != WK_NONE) return g;
  }
  return nullptr;
}

// ---- TWdReal ----

// A shown glyph's state: its alpha (4); one still fading in is saved as fully shown.
void TWdReal::SaveState(TStream& stream) const {
  // The const_cast is needed only because GetPage is not const.
  const TWdPage* page = const_cast<TWdReal*>(this)->GetPage();
  const bool fading = page && std::find(page->Fading.begin(), page->Fading.end(), this) != page->Fading.end();
  // A glyph still fading in is saved at 255, so a restored state shows it fully instead of at a
  // mid-fade alpha.
  TRecordSaver(stream).Int(fading ? 255 : AlphaValue);
}

void TWdReal::LoadState(TStream& stream) {
  int32_t alpha = 0;
  TRecordLoader(stream).Int(alpha);
  SetAlpha(alpha);
}

void TWdReal::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  // Reads the source through virtual getters, so it can be any glyph class. A class without a
  // given field answers the base default, for example alpha 255 and an empty link.
  Link = source.GetHref();
  HoverByte = source.GetHover();
  SetAlpha(source.GetAlpha());
  DelayValue = source.GetDelay();
}

// ---- TWdChar ----

TWdChar::TWdChar(TXrWord* owner, TDecorate* adopted) : TWdReal(owner) {
  // An adopted record must already carry this glyph's use; otherwise FindOrAdd takes one.
  Decoration = adopted ? adopted : owner->Decorations().FindOrAdd(NewGlyphDecoration());
}

// While the list is Dropping, this release leaves the count alone.
TWdChar::~TWdChar() { Owner->Decorations().Release(Decoration); }

void TWdChar::SetDecoration(const TDecorateValues& values) { Owner->Decorations().Change(Decoration, values); }

// Each setter copies the whole values, changes one field and goes through Change. A record shared
// with other glyphs is therefore never altered for them.
#define KOVA_DECO_SETTER(Class, Name, Type, Field) \
  void Class::Set##Name(Type v) {                  \
    TDecorateValues d = Decoration->Values;        \
    d.Field = v;                                   \
    SetDecoration(d);                              \
  }
KOVA_DECO_SETTER(TWdChar, FontName, const std::string&, FontName)
KOVA_DECO_SETTER(TWdChar, Size, int32_t, Size)
KOVA_DECO_SETTER(TWdChar, Style, uint8_t, Style)
KOVA_DECO_SETTER(TWdChar, Color, int32_t, Color)
KOVA_DECO_SETTER(TWdChar, BColor, int32_t, BColor)
KOVA_DECO_SETTER(TWdChar, Border, int32_t, Border)
KOVA_DECO_SETTER(TWdChar, NoBreak, uint8_t, NoBreak)
KOVA_DECO_SETTER(TWdChar, Ruby, const std::string&, Ruby)
KOVA_DECO_SETTER(TWdChar, Shadow, int32_t, Shadow)
KOVA_DECO_SETTER(TWdChar, SColor, int32_t, SColor)
KOVA_DECO_SETTER(TWdOpeVar, FontName, const std::string&, FontName)
KOVA_DECO_SETTER(TWdOpeVar, Size, int32_t, Size)
KOVA_DECO_SETTER(TWdOpeVar, Style, uint8_t, Style)
KOVA_DECO_SETTER(TWdOpeVar, Color, int32_t, Color)
KOVA_DECO_SETTER(TWdOpeVar, BColor, int32_t, BColor)
KOVA_DECO_SETTER(TWdOpeVar, Border, int32_t, Border)
KOVA_DECO_SETTER(TWdOpeVar, NoBreak, uint8_t, NoBreak)
KOVA_DECO_SETTER(TWdOpeVar, Ruby, const std::string&, Ruby)
KOVA_DECO_SETTER(TWdOpeVar, Shadow, int32_t, Shadow)
KOVA_DECO_SETTER(TWdOpeVar, SColor, int32_t, SColor)
#undef KOVA_DECO_SETTER

int32_t TWdChar::GetBorder() const {
  const int32_t b = Decoration->Values.Border;
  // A negative width stands for the document's width; GetShadow below follows the same rule.
  return b < 0 ? Owner->BorderWidth : b;
}

int32_t TWdChar::GetShadow() const {
  const int32_t s = Decoration->Values.Shadow;
  return s < 0 ? Owner->ShadowWidth : s;
}

void TWdChar::Reset() {
  // Every character takes a square cell of its size; italics, ruby, border and shadow add room.
  constexpr int32_t kMaxCell = 4096, kMaxEdge = 256;
  // A size of 0 or below takes the document's font size. For size 20, italic, with ruby, border 2
  // and shadow 1: w = 20+4+4+1 = 29 and h = 20+10+4+1 = 35.
  int32_t size = Decoration->Values.Size;
  if (size <= 0) size = Owner->FontSize;
  size = std::clamp(size, 0, kMaxCell);
  int32_t w = size, h = size;
  if (Decoration->Values.Style & 2) w += size / 5;
  // At least one pixel, so a one-pixel size (half of which is 0) still leaves room for ruby.
  if (!Decoration->Values.Ruby.empty()) h += std::max(1, size / 2);
  // Clamping to 0..256 means a negative document width adds no room.
  const int32_t border = std::clamp(GetBorder(), 0, kMaxEdge);
  const int32_t shadow = std::clamp(GetShadow(), 0, kMaxEdge);
  w += 2 * border + shadow;
  h += 2 * border + shadow;
  W = w;
  H = h;
}

void TWdChar::SaveRecord(TStream& stream) const {
  // Records are always saved in the current list version. LoadRecord reads in whatever version
  // context gives.
  TRecordSaver io(stream, kGlyphListVersion);
  TransferChar(io, *this, nullptr);
}

void TWdChar::LoadRecord(TStream& stream, const TGlyphRecordContext& context) {
  TRecordLoader io(stream, context.Version);
  TransferChar(io, *this, &context);
}

void TWdChar::Assign(const TWdGlyph& source) {
  TWdReal::Assign(source);
  Code = source.GetChar();
  // The decoration is copied only from another character. A VAR source fails this cast, so this
  // glyph keeps its own decoration.
  if (auto* c = dynamic_cast<const TWdChar*>(&source)) SetDecoration(c->Decoration->Values);
}

// ---- TWdImg ----

TWdImg::TWdImg(TXrWord* owner) : TWdReal(owner) {}
TWdImg::~TWdImg() = default;

void TWdImg::Reset() {
  // The picture is loaded once, and only when the document has an image port and the source is not
  // empty. A picture that does not load gives the glyph size 0.
  if (!Pictures && Owner->Images && !Source.empty()) Pictures = Owner->Images->Load(Source);
  if (!Pictures) {
    W = H = 0;
    return;
  }
  constexpr int32_t kMaxSide = 32767;
  W = std::clamp(Pictures->Width(), 0, kMaxSide);
  H = std::clamp(Pictures->Height(), 0, kMaxSide);
}

// Any loaded picture counts as animated. Animate relies on Step to report whether the frame
// changed.
bool TWdImg::IsAnimated() const { return Pictures != nullptr; }

void TWdImg::Animate(int32_t elapsed) {
  if (Pictures && Pictures->Step(elapsed)) Invalidate();
}

void TWdImg::SuspendImages() {
  if (Pictures) Pictures->Suspend();
}

void TWdImg::ResumeImages() {
  if (Pictures) Pictures->Resume();
}

void TWdImg::SaveRecord(TStream& stream) const {
  TRecordSaver io(stream, kGlyphListVersion);
  TransferImg(io, *this);
}

void TWdImg::LoadRecord(TStream& stream, const TGlyphRecordContext& context) {
  TRecordLoader io(stream, context.Version);
  TransferImg(io, *this);
}

void TWdImg::Assign(const TWdGlyph& source) {
  TWdReal::Assign(source);
  Source = source.GetValue();
  AlignByte = source.GetAlign();
  // Dropping the loaded picture makes the next Reset load the new source.
  Pictures.reset();
}

// ---- Operators ----

int32_t TWdOpeReturn::Height() const {
  // An empty line is as tall as the document's font (an indent before it does not count).
  const auto* row = dynamic_cast<const TWdRow*>(Parent);
  // Outside a row the height is the H field. In a row, any other glyph of non-zero kind makes it
  // 0. For a row holding only the indent space and this glyph, the height is the document's font
  // size.
  if (!row) return H;
  for (const TWdGlyph* g : row->Children()) {
    if (g != this && g->Kind() != WK_NONE) return 0;
  }
  return Owner->FontSize;
}

// The clear byte (1).
void TWdOpeReturn::SaveRecord(TStream& stream) const { TRecordSaver(stream, kGlyphListVersion).Byte(ClearByte); }
void TWdOpeReturn::LoadRecord(TStream& stream, const TGlyphRecordContext& context) {
  TRecordLoader(stream, context.Version).Byte(ClearByte);
}
void TWdOpeReturn::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  ClearByte = source.GetClear();
}

// The alignment byte (1).
void TWdOpeAlign::SaveRecord(TStream& stream) const { TRecordSaver(stream, kGlyphListVersion).Byte(AlignByte); }
void TWdOpeAlign::LoadRecord(TStream& stream, const TGlyphRecordContext& context) {
  TRecordLoader(stream, context.Version).Byte(AlignByte);
}
void TWdOpeAlign::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  AlignByte = source.GetAlign();
}

void TWdOpeEvent::SaveRecord(TStream& stream) const {
  TRecordSaver io(stream, kGlyphListVersion);
  TransferEvent(io, *this);
}

void TWdOpeEvent::LoadRecord(TStream& stream, const TGlyphRecordContext& context) {
  TRecordLoader io(stream, context.Version);
  TransferEvent(io, *this);
}

void TWdOpeEvent::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  EventValue = source.GetValue();
  // For an event source, GetDelay reports End. Any other source gives End when its delay is
  // positive.
  End = source.GetDelay() > 0 ? 1 : 0;
}

// ---- TWdOpeVar ----

TWdOpeVar::TWdOpeVar(TXrWord* owner, TDecorate* adopted) : TWdGlyph(owner) {
  // Follows the same rule as TWdChar: an adopted record already carries this glyph's use.
  Decoration = adopted ? adopted : owner->Decorations().FindOrAdd(NewGlyphDecoration());
}

TWdOpeVar::~TWdOpeVar() { Owner->Decorations().Release(Decoration); }

void TWdOpeVar::SetDecoration(const TDecorateValues& values) { Owner->Decorations().Change(Decoration, values); }

void TWdOpeVar::SaveRecord(TStream& stream) const {
  TRecordSaver io(stream, kGlyphListVersion);
  TransferVar(io, *this, nullptr);
}

void TWdOpeVar::LoadRecord(TStream& stream, const TGlyphRecordContext& context) {
  TRecordLoader io(stream, context.Version);
  TransferVar(io, *this, &context);
}

std::vector<std::unique_ptr<TWdGlyph>> TWdOpeVar::MakeExpansion(size_t& room) {
  std::vector<std::unique_ptr<TWdGlyph>> out;
  std::optional<std::string> value;
  // A name takes precedence over an expression. With neither, or with no value, nothing is made.
  if (!Name.empty()) {
    value = Owner->VariableText(Name);
  } else if (Expression && Owner->Script) {
    value = Owner->Script->ExpressionText(*Expression);
  }
  if (!value) return out;
  const std::string& s = *value;
  for (size_t i = 0; i < s.size() && out.size() < kMaxVarGlyphs;) {
    uint16_t code = uint8_t(s[i]);
    // A lead byte that has a following byte forms a two-byte code; a lead byte at the very end is
    // taken alone.
    if (IsSjisLeadByte(s[i]) && i + 1 < s.size()) {
      code = uint16_t(code << 8 | uint8_t(s[i + 1]));
      i += 2;
    } else {
      ++i;
    }
    // Only codes that make a glyph use up room; other control codes below 32 are dropped. With no
    // room left, the call passes a count one over the limit, which raises before the glyph is
    // made.
    if (code == '\r' || code == 0x01 || code >= 32) {
      if (room == 0) CheckTextGlyphs(kMaxTextGlyphs + 1);
      --room;
    }
    // Script strings separate lines with the byte 0x01.
    if (code == '\r' || code == 0x01) {
      out.push_back(std::make_unique<TWdVarReturn>(Owner));
    } else if (code >= 32) {
      // Each expanded character adopts one use of the VAR's decoration, and its destructor gives
      // that use back.
      ++Decoration->UseCount;
      auto c = std::make_unique<TWdVarChar>(Owner, Decoration);
      c->Code = code;
      // The characters take the VAR's link and delay. Line breaks take neither.
      c->Link = Link;
      c->DelayValue = DelayValue;
      out.push_back(std::move(c));
    }
  }
  return out;
}

void TWdOpeVar::Expand() {
  // Collapsing first keeps a repeated Expand from stacking old glyphs. A VAR not in the document
  // expands to nothing.
  Collapse();
  const int at = Owner->IndexOf(this);
  if (at < 0) return;
  // The room is the limit minus the current glyph count, floored at 0.
  size_t room = kMaxTextGlyphs - std::min<size_t>(kMaxTextGlyphs, size_t(Owner->GlyphCount()));
  auto glyphs = MakeExpansion(room);
  // Expanded keeps raw pointers only; ownership passes to the document, which inserts the glyphs
  // right after the VAR.
  Expanded.clear();
  for (auto& g : glyphs) Expanded.push_back(g.get());
  Owner->InsertGlyphs(at + 1, std::move(glyphs));
}

void TWdOpeVar::Collapse() {
  if (Expanded.empty()) return;
  std::vector<TWdGlyph*> gone;
  // The swap empties Expanded before the document removes the glyphs.
  gone.swap(Expanded);
  Owner->RemoveGlyphs(gone);
}

// A VAR's state: the alpha (4) of its expansion, shown as a whole.
void TWdOpeVar::SaveState(TStream& stream) const {
  // The first expanded glyph's alpha stands for the whole expansion; with none, 0 is saved.
  TRecordSaver(stream).Int(Expanded.empty() ? 0 : Expanded.front()->GetAlpha());
}

void TWdOpeVar::LoadState(TStream& stream) {
  int32_t a = 0;
  TRecordLoader(stream).Int(a);
  for (TWdGlyph* g : Expanded) g->SetAlpha(a);
}

void TWdOpeVar::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  if (auto* v = dynamic_cast<const TWdOpeVar*>(&source)) {
    SetDecoration(v->Decoration->Values);
    Name = v->Name;
    DelayValue = v->DelayValue;
    Link = v->Link;
    // Each glyph gets its own clone of the expression instead of sharing one.
    Expression = v->Expression ? v->Expression->Clone() : nullptr;
  }
}

std::string TWdOpeVar::ExpandedText() const {
  std::string s;
  for (const TWdGlyph* g : Expanded) {
    // Line breaks are written as 0x01, the same separator MakeExpansion reads.
    if (g->Kind() == WK_RETURN) {
      s += '\x01';
    } else {
      s += g->CharText();
    }
  }
  return s;
}

void TWdOpeVar::CollectVars(TStringList& list) const {
  // Only named VARs are listed, and the first one with a given name wins. Each entry is written as
  // name=text.
  if (Name.empty() || list.IndexOfName(Name) >= 0) return;
  list.Add(Name + "=" + ExpandedText());
}

}  // namespace kova
