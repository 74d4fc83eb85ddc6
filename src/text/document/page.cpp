/*
 * Implements one page of rows: building a page registers it in its document's page list, and
 * destroying it unregisters it unless the document has already gone. The page keeps its rows alive
 * through owned_, while children_ holds their raw pointers in reading order. Progress drives the
 * reveal each frame: it spends a millisecond budget on glyphs, adds them to the fading and
 * animated lists, moves the document's caret and, once nothing fades, hands EVENT values to the
 * hook. Hover, link text and state save and load work on the same rows and reveal fields.
 */
#include "text/document/page.h"

#include <algorithm>
#include <limits>

#include "core/sjis/tab_strings.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "text/document/xr_word.h"

namespace kova {

TWdPage::TWdPage(TXrWord* owner) : TWdComposite(owner) { owner->pages_.push_back(this); }

// Glyphs that still point at one of this page's rows lose that parent before owned_ frees the
// rows, so no glyph keeps a pointer to a freed row.
TWdPage::~TWdPage() {
  for (TWdGlyph* row : children_) {
    for (TWdGlyph* g : static_cast<TWdRow*>(row)->Children()) {
      if (g->Parent == row) g->Parent = nullptr;
    }
  }
  // The document's destructor sets detached_, and from then on its pages_ is not touched.
  if (!detached_) std::erase(Owner->pages_, this);
}

void TWdPage::DropGlyphs(const std::unordered_set<const TWdGlyph*>* gone) {
  const auto out = [gone](const TWdGlyph* g) { return !gone || gone->count(g) != 0; };
  for (TWdGlyph* row : children_) static_cast<TWdRow*>(row)->DropChildren(out);
  std::erase_if(Fading, out);
  std::erase_if(AnimatedList, out);
  // Hovered is cleared as well, so SetRunHover never starts from a glyph the document has freed.
  if (Hovered && out(Hovered)) Hovered = nullptr;
}

int32_t TWdPage::Width() const { return Owner->WrapWidth; }
int32_t TWdPage::AbsX() const { return Owner->OriginX; }
// A paging page stays at the origin; a scrolling one moves up by ScrollTop, so OriginY 100 and
// ScrollTop 40 give 60.
int32_t TWdPage::AbsY() const { return Owner->OriginY - (Owner->Paging ? 0 : ScrollTop); }

// owned_ keeps the row alive and children_ gives it its place in reading order; the two are filled
// together.
TWdRow* TWdPage::AddRow() {
  auto row = std::make_unique<TWdRow>(Owner);
  TWdRow* raw = row.get();
  raw->Parent = this;
  children_.push_back(raw);
  owned_.push_back(std::move(row));
  return raw;
}

void TWdPage::RemoveLastRow() {
  if (children_.empty()) return;
  TWdGlyph* row = children_.back();
  children_.pop_back();
  Disown(row);
}

// Parents are unlinked as in the destructor, then the reveal restarts and the caret goes back to
// the origin.
void TWdPage::Clear() {
  for (TWdGlyph* row : children_) {
    for (TWdGlyph* g : static_cast<TWdRow*>(row)->Children()) {
      if (g->Parent == row) g->Parent = nullptr;
    }
  }
  children_.clear();
  owned_.clear();
  Hovered = nullptr;
  FinishedFlag = 0;
  Rewind();
  Owner->Caret = TPoint{};
}

void TWdPage::Arrange() {
  // Rows may lie anywhere a document's settings put them: the sums are made in 64 bits. A row is
  // as tall as every glyph in it, floating pictures too.
  int64_t bottom = 0;
  for (TWdGlyph* r : children_) {
    auto* row = static_cast<TWdRow*>(r);
    row->Arrange();
    bottom = std::max(bottom, int64_t(row->Y) + row->H);
  }
  // The 64-bit bottom is clamped into the int32 page height.
  H = ClampToInt32(bottom);
}

TWdGlyph* TWdPage::GlyphAt(int32_t x, int32_t y) {
  // The point is made page-relative and rejected outside the visible page box, then shifted by
  // ScrollTop into row coordinates.
  const int64_t px = int64_t(x) - Owner->OriginX;
  int64_t py = int64_t(y) - Owner->OriginY;
  if (px < 0 || px >= Width() || py < 0 || py >= Owner->PageHeight) return nullptr;
  py += ScrollTop;
  for (TWdGlyph* r : children_) {
    // Only the first row whose band holds py is asked; the loop stops there whether or not a glyph
    // was found.
    if (r->Y <= py && py < int64_t(r->Y) + r->H) {
      const int64_t rx = px - r->X, ry = py - r->Y;
      // An offset that does not fit int32 skips the row's hit test.
      if (rx >= INT32_MIN && rx <= INT32_MAX) {
        if (TWdGlyph* g = r->GlyphAt(int32_t(rx), int32_t(ry))) return g;
      }
      break;
    }
  }
  // Second pass: every glyph with a non-zero alignment, in every row, is tested against its own
  // box, so one that lies outside its row's band can still be hit.
  for (TWdGlyph* r : children_) {
    for (TWdGlyph* g : static_cast<TWdRow*>(r)->Children()) {
      if (g->GetAlign() == 0) continue;
      const int64_t gx = int64_t(r->X) + g->X, gy = int64_t(r->Y) + g->Y;
      if (px >= gx && px < gx + g->Width() && py >= gy && py < gy + g->Height()) return g;
    }
  }
  return nullptr;
}

// ---- Reveal ----

TWdGlyph* TWdPage::NextToReveal() const {
  const TWdRow* row = Row(RowIndex);
  return row ? row->Items(GlyphIndex) : nullptr;
}

bool TWdPage::IsFinished() const { return RowIndex >= RowCount() && Fading.empty(); }

// A paging page plays while rows remain and it is not paused, or while anything fades. A scrolling
// page ignores Paused here.
bool TWdPage::IsPlaying() const {
  const bool rows_remain = RowIndex < RowCount();
  if (Owner->Paging) return (rows_remain && !Owner->Paused) || !Fading.empty();
  if (!Fading.empty()) return true;
  if (!rows_remain) return false;
  const TWdRow* next = Row(RowIndex);
  // The next row must fit after scrolling: Y 300, H 20, ScrollTop 50 and PageHeight 280 give 20 +
  // 250 = 270 <= 280, so the page plays.
  return int64_t(next->H) + (int64_t(next->Y) - ScrollTop) <= Owner->PageHeight;
}

void TWdPage::ResetTimer() {
  Budget = 0;
  FadeAccumulator = 0;
  // With a positive fade time, the first Progress call after a reset only uses up this wait.
  StartWait = Owner->FadeTime >= 1 ? 1 : 0;
}

void TWdPage::Rewind() {
  RowIndex = GlyphIndex = 0;
  Budget = 0;
  FadeAccumulator = 0;
  // ResetTimer also sets StartWait from the fade time.
  ResetTimer();
  FinishedFlag = 0;
  Fading.clear();
  AnimatedList.clear();
}

void TWdPage::Progress(int32_t elapsed, bool& finished, std::string& text) {
  TXrWord& doc = *Owner;
  // FinishedFlag stays set until Rewind or Clear, so later calls report false.
  finished = !FinishedFlag && IsFinished();
  if (finished) FinishedFlag = 1;
  text.clear();
  // DirtyRects is emptied every frame, including the frames spent in the start wait.
  doc.DirtyRects.clear();
  // During the start wait nothing is revealed, faded or animated.
  if (StartWait >= 1) {
    --StartWait;
    return;
  }
  int64_t e = elapsed;
  // Reveal halts while the document is paused or while earlier EVENT values still wait for the
  // fades to end.
  if (RowIndex < RowCount() && !doc.Paused && EventText.empty()) {
    // At the very start of a page the frame's time is not counted, so the first glyph is revealed
    // at once.
    if (RowIndex == 0 && GlyphIndex == 0) {
      Budget = 0;
      FadeAccumulator = 0;
      e = 0;
    } else if (EventsHanded) {
      EventsHanded = 0;
      e = 0;
    }
    // The frame's time comes off the budget, and glyphs are revealed while the result is not
    // positive, each one adding its cost. With Budget 0, elapsed 30 and costs of 20: -30, then
    // -10, then 10, so two glyphs.
    int64_t budget = int64_t(Budget) - e;
    while (RowIndex < RowCount() && budget <= 0) {
      TWdRow* r = Row(RowIndex);
      // A row whose top, after scrolling, lies below the page height waits.
      if (int64_t(r->Y) - ScrollTop > doc.PageHeight) break;
      TWdGlyph* g = r->Items(GlyphIndex);
      // The index moves on before the null check, so an empty slot is skipped and not visited
      // again.
      if (++GlyphIndex >= r->Count()) {
        GlyphIndex = 0;
        ++RowIndex;
      }
      if (!g) continue;
      g->SetAlpha(0);
      // Delay x text delay / 256; a negative product costs nothing.
      const int64_t cost = (int64_t(g->GetDelay()) * doc.TextDelay) >> 8;
      // For example, delay 100 and TextDelay 128 give 12800 >> 8 = 50. The budget is capped at the
      // int32 maximum.
      budget = std::min<int64_t>(budget + std::max<int64_t>(cost, 0), std::numeric_limits<int32_t>::max());
      // Every revealed glyph joins the fading list, operators too (they leave it at the next fade
      // step): an event at the very start of a page is handed out only once a fade step has run.
      Fading.push_back(g);
      if (g->IsAnimated()) AnimatedList.push_back(g);
      // The caret goes to the start of the next glyph, or just past this glyph when nothing is
      // left to reveal.
      const TWdGlyph* next = NextToReveal();
      if (!next) {
        doc.Caret = TPoint{ClampToInt32(int64_t(g->AbsX()) - doc.OriginX + g->Width()),
                           ClampToInt32(int64_t(r->AbsY()) - doc.OriginY)};
      } else {
        doc.Caret = TPoint{ClampToInt32(int64_t(next->AbsX()) - doc.OriginX),
                           ClampToInt32(int64_t(next->AbsY()) - doc.OriginY)};
      }
      if (g->Kind() == WK_CHAR) {
        text += g->GetText();
      } else if (g->Kind() == WK_IMG) {
        text += '*';
      }
      if (g->Kind() == WK_EVENT && doc.EventsOn) {
        if (!EventText.empty()) EventText += '\t';
        EventText += g->GetValue();
        EventsHanded = 1;
        // Consecutive EVENT glyphs with no delay are gathered in the same frame; in any other case
        // the reveal stops at the event.
        if (g->GetDelay() > 0 || !next || next->Kind() != WK_EVENT) break;
      }
    }
    // The stored budget saturates at the int32 minimum instead of wrapping.
    Budget = int32_t(std::max<int64_t>(budget, std::numeric_limits<int32_t>::min()));
  }
  // Fade in.
  FadeAccumulator += e * 256;
  const int64_t fade = doc.FadeTime;
  // Steps are alpha units: elapsed x 256 / FadeTime, and the remainder carries over. FadeTime 500
  // and elapsed 16 give 4096 / 500 = 8 steps with 96 carried. A FadeTime of 0 or less adds 255 at
  // once.
  const int64_t step = fade > 0 ? FadeAccumulator / fade : 255;
  if (step > 0) {
    FadeAccumulator %= std::max<int64_t>(fade, 1);
    const int32_t add = int32_t(std::min<int64_t>(step, 255));
    for (size_t k = Fading.size(); k-- > 0;) {
      TWdGlyph* g = Fading[k];
      g->SetAlpha(g->GetAlpha() + add);
      g->Invalidate();
    }
    // A glyph leaves the list once its alpha reaches 255.
    std::erase_if(Fading, [](const TWdGlyph* g) { return g->GetAlpha() >= 255; });
  }
  for (TWdGlyph* g : AnimatedList) g->Animate(int32_t(e));
  // The hook gets one call per tab-separated value, in order, and only when nothing fades. Without
  // a hook the values are dropped.
  if (!EventText.empty() && Fading.empty()) {
    TTabStrings values;
    values.SetDelimitedText(EventText);
    EventText.clear();
    if (doc.EventHook) {
      for (int k = 0; k < values.Count(); ++k) doc.EventHook(doc, values[k]);
    }
  }
}

// ---- Links ----

void TWdPage::SetRunHover(TWdGlyph* first, uint8_t hover) {
  // The walk goes forward while glyphs share the same non-empty href. NextGlyph gives null after a
  // RETURN glyph, so the walk ends there.
  TXrWord& doc = *Owner;
  const std::string link = first->GetHref();
  TWdGlyph* g = first;
  while (g && !link.empty() && g->GetHref() == link) {
    g->SetHover(hover);
    g->Erase();
    g->Render(false);
    g->Invalidate();
    g = doc.NextGlyph(g);
  }
  // The glyph after the run is drawn again: its border may overlap the run.
  if (g) {
    g->Erase();
    g->Render(false);
  }
}

void TWdPage::LinkAt(int32_t x, int32_t y) {
  TXrWord& doc = *Owner;
  // Negative coordinates clear the hover.
  TWdGlyph* g = (x >= 0 && y >= 0) ? GlyphAt(x, y) : nullptr;
  if (g && !g->GetHref().empty()) {
    const std::string link = g->GetHref();
    // The hit is walked back to the run's first glyph, so Hovered is always the run's start and
    // the same run compares equal from any of its glyphs.
    for (TWdGlyph* p = doc.PrevGlyph(g); p && p->GetHref() == link; p = doc.PrevGlyph(p)) g = p;
  } else {
    g = nullptr;
  }
  // Nothing is redrawn while the same run stays under the mouse.
  if (g == Hovered) return;
  if (Hovered) SetRunHover(Hovered, 0);
  Hovered = g;
  if (Hovered) SetRunHover(Hovered, 1);
}

std::string TWdPage::GetLinkText() const {
  std::string s;
  if (!Hovered) return s;
  const std::string link = Hovered->GetHref();
  for (const TWdGlyph* g = Hovered; g && g->GetHref() == link; g = Owner->NextGlyph(g)) s += g->CharText();
  return s;
}

void TWdPage::StoreVarValues() {
  TStringList list;
  CollectVars(list);
  // An empty list leaves an empty snapshot.
  VarSnapshot = list.Empty() ? std::string() : list.Text();
}

// ---- State ----

namespace {

// The page's own state: scroll (4), the next row and glyph to reveal (4 each), the finished flag
// (1), the events waiting; the states of its glyphs follow.
template <class IO, class I, class B, class S>
void TransferPageState(IO& io, I& scroll, I& row, I& glyph, B& finished, S& events) {
  io.Int(scroll);
  io.Int(row);
  io.Int(glyph);
  io.Byte(finished);
  io.Str(events);
}

}  // namespace

void TWdPage::SaveState(TStream& stream) const {
  TRecordSaver io(stream);
  TransferPageState(io, ScrollTop, RowIndex, GlyphIndex, FinishedFlag, EventText);
  // Page fields come first, then the composite's glyph states; LoadState reads them in the same
  // order.
  TWdComposite::SaveState(stream);
}

void TWdPage::LoadState(TStream& stream) {
  try {
    TRecordLoader io(stream);
    int32_t scroll = 0;
    int32_t row = 0;
    int32_t glyph = 0;
    uint8_t finished = 0;
    std::string events;
    TransferPageState(io, scroll, row, glyph, finished, events);
    TWdComposite::LoadState(stream);
    // The saved indices must land on a real glyph of the current rows, or exactly at the end with
    // glyph 0. With 3 rows, (3, 0) is accepted and (3, 1) is not.
    const bool fits = row >= 0 && row <= RowCount() && glyph >= 0 &&
                      (row == RowCount() ? glyph == 0 : glyph < Row(row)->Count());
    // Rewind runs in both cases, so a rejected state leaves a freshly rewound page.
    Rewind();
    if (!fits) return;
    ScrollTop = scroll;
    RowIndex = row;
    GlyphIndex = glyph;
    FinishedFlag = finished;
    EventText = std::move(events);
    for (TWdGlyph* r : children_) {
      for (TWdGlyph* g : static_cast<TWdRow*>(r)->Children()) {
        // Visible animated glyphs are listed again so they keep animating. Fading stays empty, so
        // glyphs below full alpha are not faded further.
        if (g->GetAlpha() > 0 && g->IsAnimated()) AnimatedList.push_back(g);
      }
    }
  } catch (...) {
    Rewind();
    throw;
  }
}

}  // namespace kova
