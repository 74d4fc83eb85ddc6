/*
 * Keeps a document's glyphs in one owning vector in reading order. Each glyph caches its own
 * index, which is renumbered lazily after any insertion or removal that breaks it. Every removal
 * path first takes the glyphs out of each registered page, so no row or reveal list keeps a freed
 * pointer, and then settles the memory charge. VAR glyphs expand into glyphs placed just after
 * them and collapse back. Settings and glyph lists are saved and loaded through shared transfer
 * templates, with a version that decides which newer fields are read.
 */
#include "text/document/xr_word.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "graphics/surfaces/dibx.h"
#include "text/text_errors.h"
#include "text/text_limits.h"

namespace kova {

TXrWord::TXrWord() : FontName(kDefaultFontName) {}

// Pages are emptied and marked detached before the glyphs go, so a page that outlives its document
// holds no freed glyphs and does not touch pages_.
TXrWord::~TXrWord() {
  DropFromPages(nullptr);
  for (TWdPage* page : pages_) page->detached_ = true;
  decorations_.Dropping = true;
  glyphs_.clear();
  SettleGlyphs();
}

void TXrWord::DropFromPages(const std::unordered_set<const TWdGlyph*>* gone) {
  for (TWdPage* page : pages_) page->DropGlyphs(gone);
}

void TXrWord::Renumber() const {
  // Renumber is called from const methods, so doc_index_ and index_current_ must be mutable cache
  // state.
  for (size_t i = 0; i < glyphs_.size(); ++i) glyphs_[i]->doc_index_ = i;
  index_current_ = true;
}

int TXrWord::IndexOf(const TWdGlyph* g) const {
  if (!g) return -1;
  if (!index_current_) Renumber();
  const size_t i = g->doc_index_;
  // The cached index is used only if that slot really holds g; a glyph that is not in this
  // document gives -1.
  return i < glyphs_.size() && glyphs_[i].get() == g ? static_cast<int>(i) : -1;
}

void TXrWord::Insert(int index, std::unique_ptr<TWdGlyph> g) {
  std::vector<std::unique_ptr<TWdGlyph>> one;
  one.push_back(std::move(g));
  InsertGlyphs(index, std::move(one));
}

void TXrWord::InsertGlyphs(int index, std::vector<std::unique_ptr<TWdGlyph>> glyphs) {
  // Room is checked and the memory charge is settled to the new total before anything moves.
  CheckGlyphRoom(glyphs.size());
  glyph_charge_.Settle(int64_t(glyphs_.size() + glyphs.size()) * TMemoryBudget::kGlyphBytes);
  // An out-of-range index is clamped: -5 inserts at the front, and 1000 on a 10-glyph document
  // appends.
  index = std::clamp(index, 0, GlyphCount());
  // Appending at the end keeps the index current by numbering the new glyphs; any other position
  // leaves the renumbering to the next IndexOf.
  if (index == GlyphCount() && index_current_) {
    for (auto& g : glyphs) {
      g->doc_index_ = glyphs_.size();
      glyphs_.push_back(std::move(g));
    }
    return;
  }
  glyphs_.insert(glyphs_.begin() + index, std::make_move_iterator(glyphs.begin()),
                 std::make_move_iterator(glyphs.end()));
  index_current_ = false;
}

TWdGlyph* TXrWord::Append(std::unique_ptr<TWdGlyph> g) {
  CheckGlyphRoom(1);
  TWdGlyph* raw = g.get();
  // The new glyph is numbered only while the index is current; otherwise the next Renumber covers
  // it.
  if (index_current_) raw->doc_index_ = glyphs_.size();
  glyphs_.push_back(std::move(g));
  SettleGlyphs();
  return raw;
}

void TXrWord::Delete(int index) {
  if (index < 0 || index >= GlyphCount()) return;
  // The glyph stays alive in gone until every page has dropped it.
  std::unique_ptr<TWdGlyph> gone = std::move(glyphs_[size_t(index)]);
  glyphs_.erase(glyphs_.begin() + index);
  SettleGlyphs();
  if (!pages_.empty()) {
    const std::unordered_set<const TWdGlyph*> one{gone.get()};
    DropFromPages(&one);
  }
  index_current_ = false;
}

void TXrWord::RemoveGlyphs(const std::vector<TWdGlyph*>& glyphs) {
  if (glyphs.empty()) return;
  const std::unordered_set<const TWdGlyph*> gone(glyphs.begin(), glyphs.end());
  // Pages drop the glyphs first. A stable compaction then keeps the survivors in order, and freed
  // holds the removed glyphs until the function returns.
  DropFromPages(&gone);
  std::vector<std::unique_ptr<TWdGlyph>> freed;
  size_t out = 0;
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    if (gone.count(glyphs_[i].get())) {
      freed.push_back(std::move(glyphs_[i]));
      continue;
    }
    if (out != i) glyphs_[out] = std::move(glyphs_[i]);
    ++out;
  }
  glyphs_.resize(out);
  SettleGlyphs();
  index_current_ = false;
}

void TXrWord::Clear() {
  AddWork(Work, glyphs_.size() * kWorkPerGlyph);
  DropFromPages(nullptr);
  decorations_.Dropping = true;
  glyphs_.clear();
  SettleGlyphs();
  decorations_.Dropping = false;
  decorations_.Clear();
  DecorateBase = 0;
  VarValues.Clear();
  // An empty vector is trivially numbered.
  index_current_ = true;
}

std::unique_ptr<TWdGlyph> TXrWord::CreateGlyph(int kind) {
  // The top bit of kind is masked off. An unknown kind gives null, and callers skip it.
  switch (kind & 0x7F) {
    case WK_CHAR: return std::make_unique<TWdChar>(this);
    case WK_ALIGN: return std::make_unique<TWdOpeAlign>(this);
    case WK_RETURN: return std::make_unique<TWdOpeReturn>(this);
    case WK_INDENT: return std::make_unique<TWdOpeIndent>(this);
    case WK_UNDENT: return std::make_unique<TWdOpeUndent>(this);
    case WK_EVENT: return std::make_unique<TWdOpeEvent>(this);
    case WK_VAR: return std::make_unique<TWdOpeVar>(this);
    case WK_IMG: return std::make_unique<TWdImg>(this);
    default: return nullptr;
  }
}

void TXrWord::CopyGlyphs(const TXrWord& source, int first, int last) {
  // A last below 0 or past the end means the source's last glyph, so (2, -1) on 10 glyphs copies
  // 2..9.
  if (last < 0 || last >= source.GlyphCount()) last = source.GlyphCount() - 1;
  first = std::max(first, 0);
  if (last >= first) {
    // The limits are checked once for the whole range before any glyph is appended.
    CheckTextGlyphs(glyphs_.size() + size_t(last - first + 1));
    CheckGlyphRoom(size_t(last - first + 1));
    AddWork(Work, uint64_t(last - first + 1) * kWorkPerGlyph);
  }
  for (int i = first; i <= last; ++i) {
    const TWdGlyph* from = source.Glyphs(i);
    auto g = CreateGlyph(from->Kind());
    if (!g) continue;
    g->Assign(*from);
    Append(std::move(g));
  }
}

int TXrWord::CharPos(const TWdGlyph* g) const {
  const int at = IndexOf(g);
  if (at < 0) return 0;
  int p = 0;
  // Counts the glyphs before g that take a text position; a glyph that is not found gives 0.
  for (int i = 0; i < at; ++i) p += glyphs_[size_t(i)]->IsTextPos();
  return p;
}

int TXrWord::GlyphIndexAtTextPos(int p) const {
  // A negative position counts as 0; a position past the last text position gives -1.
  if (p < 0) p = 0;
  for (int i = 0; i < GlyphCount(); ++i) {
    if (!glyphs_[size_t(i)]->IsTextPos()) continue;
    if (p == 0) return i;
    --p;
  }
  return -1;
}

TWdGlyph* TXrWord::PrevGlyph(const TWdGlyph* g) const {
  TWdGlyph* p = Glyphs(IndexOf(g) - 1);
  // Neither walk crosses a RETURN: the previous glyph is null when it is a RETURN, and the next is
  // null when g itself is one.
  return p && p->Kind() == WK_RETURN ? nullptr : p;
}

TWdGlyph* TXrWord::NextGlyph(const TWdGlyph* g) const {
  const int i = IndexOf(g);
  if (i < 0 || g->Kind() == WK_RETURN) return nullptr;
  return Glyphs(i + 1);
}

void TXrWord::RangeOf(int& first, int& last) const {
  if (last < 0 || last >= GlyphCount()) last = GlyphCount() - 1;
  first = std::max(first, 0);
}

void TXrWord::ExpandVars(int first, int last) {
  RangeOf(first, last);
  if (first > last) return;
  std::vector<TWdOpeVar*> vars;
  size_t replaced = 0;
  // Walks backward, collecting VAR glyphs and the number of glyphs their current expansions hold.
  for (int i = last; i >= first; --i) {
    auto* v = dynamic_cast<TWdOpeVar*>(glyphs_[size_t(i)].get());
    if (!v) continue;
    vars.push_back(v);
    replaced += v->Expanded.size();
  }
  if (vars.empty()) return;
  // Every new expansion is made before the document changes: one that would take the document
  // past its glyph bound raises the error and leaves the document as it was.
  size_t room = kMaxTextGlyphs - std::min(kMaxTextGlyphs, glyphs_.size() - replaced);
  std::unordered_map<const TWdGlyph*, std::vector<std::unique_ptr<TWdGlyph>>> made;
  for (TWdOpeVar* v : vars) made[v] = v->MakeExpansion(room);
  std::vector<TWdGlyph*> old;
  for (TWdOpeVar* v : vars) {
    old.insert(old.end(), v->Expanded.begin(), v->Expanded.end());
    v->Expanded.clear();
  }
  // One pass: old expansions leave, new ones follow their VAR glyphs.
  const std::unordered_set<const TWdGlyph*> gone(old.begin(), old.end());
  if (!gone.empty()) DropFromPages(&gone);
  std::vector<std::unique_ptr<TWdGlyph>> rebuilt, freed;
  rebuilt.reserve(glyphs_.size());
  // Order is kept: each surviving glyph is followed, when it is a VAR in the range, by its new
  // expansion, whose pointers go into Expanded.
  for (auto& g : glyphs_) {
    if (gone.count(g.get())) {
      freed.push_back(std::move(g));
      continue;
    }
    TWdGlyph* raw = g.get();
    rebuilt.push_back(std::move(g));
    auto it = made.find(raw);
    if (it == made.end()) continue;
    auto* v = static_cast<TWdOpeVar*>(raw);
    for (auto& e : it->second) {
      v->Expanded.push_back(e.get());
      rebuilt.push_back(std::move(e));
    }
  }
  glyphs_.swap(rebuilt);
  index_current_ = false;
}

void TXrWord::CollapseVars(int first, int last) {
  RangeOf(first, last);
  std::vector<TWdGlyph*> gone;
  for (int i = last; i >= first; --i) {
    auto* v = dynamic_cast<TWdOpeVar*>(glyphs_[size_t(i)].get());
    if (!v) continue;
    gone.insert(gone.end(), v->Expanded.begin(), v->Expanded.end());
    v->Expanded.clear();
  }
  // The expansions leave through RemoveGlyphs, which drops them from the pages first; an empty
  // range gathers nothing and returns at once.
  RemoveGlyphs(gone);
}

void TXrWord::SuspendImages() {
  for (auto& g : glyphs_) g->SuspendImages();
}

void TXrWord::ResumeImages() {
  for (auto& g : glyphs_) g->ResumeImages();
}

std::optional<std::string> TXrWord::VariableText(std::string_view name) {
  // Stored VarValues take precedence over the script, and each \x01 in a stored value becomes \r.
  if (!VarValues.Empty()) {
    std::string v = VarValues.Values(name);
    std::replace(v.begin(), v.end(), '\x01', '\r');
    return v;
  }
  // With no stored values and no script, no text is known.
  if (!Script) return std::nullopt;
  return Script->VariableText(name);
}

int32_t TXrWord::ScriptTextDelay() const { return Script ? Script->TextDelay() : 50; }

void TXrWord::AddDirty(const TRect& r) {
  // Empty or inverted rectangles are not recorded.
  if (r.Right > r.Left && r.Bottom > r.Top) DirtyRects.push_back(r);
}

// ---- Settings block ----

namespace {

// The settings block; the border colour is held from version 110, the border and shadow widths
// from 111.
template <class IO, class D>
void TransferSettings(IO& io, D& d) {
  // The field order is the stored layout. A newer field goes at the end behind an io.Since check,
  // as the border fields do, so older blocks still load.
  io.Int(d.OriginX);
  io.Int(d.OriginY);
  io.Int(d.FontSize);
  io.Str(d.FontName);
  io.Int(d.TextColor);
  io.Int(d.PageHeight);
  io.Int(d.WrapWidth);
  io.Int(d.Quality);
  io.Int(d.LineSpace);
  io.Byte(d.Paging);
  io.Int(d.LinkColor);
  io.Int(d.HoverColor);
  io.Int(d.FadeTime);
  io.Int(d.ShadowColor);
  io.Int(d.Alpha);
  io.Byte(d.Paused);
  io.Int(d.Caret.X);
  io.Int(d.Caret.Y);
  io.Int(d.TextDelay);
  io.Byte(d.EventsOn);
  if (io.Since(110)) io.Int(d.BorderColor);
  if (io.Since(111)) {
    io.Int(d.BorderWidth);
    io.Int(d.ShadowWidth);
  }
}

}  // namespace

void TXrWord::SaveSettings(TStream& s) const {
  TRecordSaver io(s);
  TransferSettings(io, *this);
}

void TXrWord::LoadSettings(TStream& s, int32_t version) {
  // The version decides which Since blocks are read.
  TRecordLoader io(s, version);
  TransferSettings(io, *this);
}

// ---- Stored glyph lists ----

namespace {

[[noreturn]] void Corrupt() { throw ETextError(MsgText(TMsg::TextGlyphListCorrupt)); }

// A decoration: its use count (4; loading ignores it, uses are counted from the glyphs), colour,
// border colour, size (4 each), style, no-break (1 each), border (a flag (1) before version 100,
// then 4), font name, ruby; from 100 the shadow and its colour (4 each), 0 before.
template <class IO, class V>
void TransferDecorate(IO& io, int32_t& uses, V& v) {
  io.Int(uses);
  io.Int(v.Color);
  io.Int(v.BColor);
  io.Int(v.Size);
  io.Byte(v.Style);
  io.Byte(v.NoBreak);
  if (io.Since(100)) {
    io.Int(v.Border);
  } else {
    // Before version 100 the border is a one-byte flag, which loads as 0 or 1.
    uint8_t border = v.Border ? 1 : 0;
    io.Byte(border);
    if constexpr (IO::kLoading) v.Border = border ? 1 : 0;
  }
  io.Str(v.FontName);
  io.Str(v.Ruby);
  if (io.Since(100)) {
    io.Int(v.Shadow);
    io.Int(v.SColor);
  } else if constexpr (IO::kLoading) {
    v.Shadow = 0;
    v.SColor = 0;
  }
}

// The least bytes of a decoration record in that version.
int64_t LeastDecorateBytes(int32_t version) {
  // The same transfer is handed to LeastBytes with a default record, so this size follows any
  // change to TransferDecorate.
  return LeastBytes(version, TDecorateValues{}, [](auto& io, auto& v) {
    int32_t uses = 0;
    TransferDecorate(io, uses, v);
  });
}

// A stored glyph: its kind (1), then the record of that kind (none for a kind the list does not
// know).
template <class IO, class K>
void TransferGlyphKind(IO& io, K& kind) {
  io.Byte(kind);
}

int64_t LeastGlyphBytes(int32_t version) {
  return LeastBytes(version, uint8_t{0}, [](auto& io, auto& kind) { TransferGlyphKind(io, kind); });
}

}  // namespace

void TXrWord::LoadFromStream(TStream& stream) {
  // New glyphs and decorations are appended after the existing ones; first_glyph and base mark
  // where a failure cuts back to.
  const int first_glyph = GlyphCount();
  const int base = decorations_.Count();
  int count = 0;
  try {
    const int64_t start = stream.GetPosition();
    char head[9] = {};
    const int64_t got = stream.Read(head, 9);
    int32_t version = 0;
    // A header is "XrWord" and three decimal digits, so "105" gives version 105. Without a header
    // the stream is rewound and read as version 0.
    if (got == 9 && std::string_view(head, 6) == "XrWord") {
      for (int i = 6; i < 9; ++i) {
        // A header whose digits are not all decimal counts as a damaged list.
        if (head[i] < '0' || head[i] > '9') Corrupt();
        version = version * 10 + (head[i] - '0');
      }
    } else {
      stream.SetPosition(start);
    }
    TRecordLoader io(stream, version);
    int32_t d_count = 0;
    io.Count(d_count, LeastDecorateBytes(version));
    for (int32_t i = 0; i < d_count; ++i) {
      TDecorateValues v;
      int32_t uses = 0;
      TransferDecorate(io, uses, v);
      // One use held while the glyphs load, so that none is freed before they refer to it.
      decorations_.Append(v, 1);
      ++count;
    }
    DecorateBase = base;
    const TGlyphRecordContext context{version, base, d_count};
    int32_t g_count = 0;
    io.Count(g_count, LeastGlyphBytes(version));
    for (int32_t i = 0; i < g_count; ++i) {
      uint8_t kind = 0;
      TransferGlyphKind(io, kind);
      auto g = CreateGlyph(kind);
      if (!g) continue;
      g->LoadRecord(stream, context);
      Append(std::move(g));
    }
  } catch (const EKovaError& e) {
    // The glyphs read so far release their uses; the list's decorations still hold one each, so
    // none of them goes before it is cut off as a whole.
    if (!pages_.empty()) {
      std::unordered_set<const TWdGlyph*> gone;
      for (size_t k = size_t(first_glyph); k < glyphs_.size(); ++k) gone.insert(glyphs_[k].get());
      DropFromPages(&gone);
    }
    // glyphs_ is cut back to exactly what it held before the call.
    glyphs_.resize(size_t(first_glyph));
    SettleGlyphs();
    decorations_.Truncate(base);
    // A list past the memory budget is refused as such; any other failure is a damaged list.
    if (dynamic_cast<const EMemoryLimit*>(&e)) throw;
    throw ETextError(MsgText(TMsg::TextGlyphListCorrupt));
  }
  // After a full load, each new decoration gives back the use held during loading, and
  // RemoveUnused is then applied from base on.
  for (int i = base; i < base + count; ++i) --decorations_.Items(i)->UseCount;
  decorations_.RemoveUnused(base);
  AddWork(Work, uint64_t(GlyphCount() - first_glyph) * kWorkPerGlyph);
}

void TXrWord::SaveToStream(TStream& stream) const {
  stream.WriteBuffer("XrWord", 6);
  // The version is written as three digits, so 7 becomes "007" and matches the three-digit read in
  // LoadFromStream.
  const std::string version = Format("%03d", kGlyphListVersion);
  stream.WriteBuffer(version.data(), 3);
  std::vector<int32_t> uses(size_t(decorations_.Count()), 0);
  int32_t stored = 0;
  for (const auto& g : glyphs_) {
    // Glyphs made by VAR expansion and WK_NONE glyphs are not stored; both passes skip them, so
    // the stored count matches the written records.
    if (g->IsVarMade() || g->Kind() == WK_NONE) continue;
    ++stored;
    const TDecorate* d = nullptr;
    if (auto* c = dynamic_cast<const TWdChar*>(g.get())) d = c->Decoration;
    if (auto* v = dynamic_cast<const TWdOpeVar*>(g.get())) d = v->Decoration;
    // Use counts are recomputed from the stored CHAR and VAR glyphs and not taken from the
    // decorations.
    if (d) ++uses[size_t(decorations_.IndexOf(d))];
  }
  TRecordSaver io(stream, kGlyphListVersion);
  io.Count(decorations_.Count(), LeastDecorateBytes(kGlyphListVersion));
  // Every decoration is written, including one that no stored glyph uses.
  for (int i = 0; i < decorations_.Count(); ++i) TransferDecorate(io, uses[size_t(i)], decorations_.Items(i)->Values);
  io.Count(stored, LeastGlyphBytes(kGlyphListVersion));
  for (const auto& g : glyphs_) {
    if (g->IsVarMade() || g->Kind() == WK_NONE) continue;
    const uint8_t kind = uint8_t(g->Kind());
    TransferGlyphKind(io, kind);
    g->SaveRecord(stream);
  }
}

}  // namespace kova
