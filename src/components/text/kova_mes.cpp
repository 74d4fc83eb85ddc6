/*
 * A message window control that parses text into a TXrWord document, lays it out into pages and
 * shows one page at a time. Each frame it progresses that page, draws it and raises script events
 * for play start, playing text, play end, links and notify tags. Text comes either straight from
 * SetText or from the message data through InsertText. In record mode, each page made current is
 * noted in the scene's history and read marks, and switching away commits the earlier history
 * note. Connect has to run before parsing or rendering so that the document reaches the root's
 * glyph cache, pictures and memory budget. Transfer saves and loads the window, rebuilding its
 * pages from the stored text with history commits held off.
 */
#include "components/text/kova_mes.h"

#include <algorithm>

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/text/kova_history.h"
#include "components/text/store_text_port.h"
#include "core/sjis/string_list.h"
#include "core/sjis/utils.h"
#include "core/streams/array_string.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "script/ports/read_marks.h"
#include "script/variables/param_collection.h"
#include "text/document/page.h"
#include "text/text_limits.h"

namespace kova {
namespace {

// The first and the last glyph of a page that stand for text.
TWdGlyph* FirstTextGlyph(const TWdPage& page) {
  // Scans rows top to bottom and each row left to right; the first glyph that has a text position
  // wins.
  for (int r = 0; r < page.RowCount(); ++r) {
    for (TWdGlyph* g : page.Row(r)->Children()) {
      if (g->IsTextPos()) return g;
    }
  }
  return nullptr;
}

TWdGlyph* LastTextGlyph(const TWdPage& page) {
  // Scans rows from the last one back and each row from its end; `r-- > 0` yields r from
  // RowCount()-1 down to 0.
  for (int r = page.RowCount(); r-- > 0;) {
    const auto& children = page.Row(r)->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if ((*it)->IsTextPos()) return *it;
    }
  }
  return nullptr;
}

}  // namespace

TKovaMes::TKovaMes(TKovaObject* owner) : TKovaControl(owner), mes_data_(std::make_unique<TKovaNewMesData>()) {
  word_.Quality = 3;
  word_.Paging = 1;
  word_.TextDelay = text_delay_;
  // The hook only forwards to NotifyText, which queues the event, so no handler runs while the
  // document parses or progresses.
  word_.EventHook = [this](TXrWord&, const std::string& value) { NotifyText(value); };
}

TKovaMes::~TKovaMes() {
  Invalidate();
  pages_.clear();
}

TWdPage* TKovaMes::CurrentPage() const {
  // An index outside pages_, such as the -1 set by InsertText, gives nullptr.
  return index_ >= 0 && index_ < int32_t(pages_.size()) ? pages_[size_t(index_)].get() : nullptr;
}

// The document reaches the scene's glyph cache, variables and pictures through the root container.
void TKovaMes::Connect() {
  TKovaBaseList* root = Root();
  // Without a root container, the document keeps whatever connections it had before.
  if (!root) return;
  word_.GlyphCache = root->GlyphCache();
  word_.Images = root->TextPictures();
  word_.ScreenBits = root->SceneHost().ScreenBitCount();
  word_.SetBudget(root->Memory());
  text_charge_.SetBudget(root->Memory());
  word_.Work = root->Work();
  // The script port is made once, on the first connect that finds a store.
  if (root->Store() && !script_) script_ = std::make_unique<TStoreTextPort>(*root->Store());
  word_.Script = script_.get();
}

void TKovaMes::FreePages() {
  pages_.clear();
}

// ---- Text ----

std::string TKovaMes::GetText() const {
  const TWdPage* page = CurrentPage();
  return page ? page->CharText() : std::string();
}

void TKovaMes::SetText(const std::string& v) {
  // A text longer than a document may hold is refused before the window changes.
  CheckTextBytes(v.size(), kMaxTextBytes);
  Connect();
  // The new text's size is checked against the budget before anything changes, so a refusal leaves
  // the old text shown.
  text_charge_.Check(HeldTextBytes(v.size()));
  Invalidate();
  mes_data_->Segments.Clear();
  text_ = v;
  // The charge is settled on the string's capacity, because that is what the string holds.
  text_charge_.Settle(HeldTextBytes(text_.capacity()));
  // The pending history note of the previous text is committed before its pages are freed.
  CommitHistory();
  start_offset_ = 0;
  FreePages();
  index_ = 0;
  scroll_ = 0;
  TStringList lines;
  lines.SetText(v);
  try {
    word_.Parse(lines);
    // VAR tags are expanded over the whole text (first 0, last -1).
    word_.ExpandVars(0, -1);
  } catch (const EMemoryLimit&) {
    // The glyphs past the budget are not made: the window is left without text.
    word_.Clear();
    text_.clear();
  text_charge_.Release();
    text_charge_.Release();
    throw;
  }
  word_.Layout(pages_, 0, -1);
  if (!pages_.empty()) {
    // The play-start event is raised only when the layout produced at least one page.
    render_needed_ = full_render_ = true;
    RaisePlayStart();
  }
}

void TKovaMes::InsertText(bool start_event) {
  Connect();
  Invalidate();
  text_.clear();
  CommitHistory();
  FreePages();
  // No page is current yet. Index -1 makes CurrentPage null and makes SetIndex skip its commit.
  index_ = -1;
  TKovaBaseList* root = Root();
  mes_data_->Cache.Memory = root ? root->Memory() : nullptr;
  try {
    mes_data_->Build(word_, pages_, history_flag_ != 0, start_offset_, root ? root->Files() : nullptr);
  } catch (const EMemoryLimit&) {
    // What was read for a text past the budget goes: the window is left without text.
    mes_data_->Cache.Clear();
    FreePages();
    word_.Clear();
    throw;
  }
  if (!pages_.empty()) {
    if (start_event) RaisePlayStart();
    render_needed_ = full_render_ = true;
  }
}

void TKovaMes::SetSource(bool record, const std::string& page_file, int32_t command_index) {
  // Any source change clears the history flag. Outside record mode, the earlier page file and
  // command index stay stored but go unused, since record_mode_ gates every use of them.
  history_flag_ = 0;
  if (record) {
    record_mode_ = 1;
    page_file_ = page_file;
    command_index_ = command_index;
  } else {
    record_mode_ = 0;
  }
}

void TKovaMes::SetIndex(int32_t i) {
  // Choosing the current page again, or an index outside pages_, does nothing: there is no commit
  // and no play-start event.
  if (i < 0 || i >= int32_t(pages_.size()) || i == index_) return;
  // The previous page's note is committed before Note below overwrites it.
  if (index_ >= 0) CommitHistory();
  index_ = i;
  scroll_ = 0;
  RaisePlayStart();
  TWdPage& page = *pages_[size_t(i)];
  if (record_mode_ == 1 && !page_file_.empty()) {
    // Variable values are captured into VarSnapshot, so the history and save keep the text as it
    // reads now.
    page.StoreVarValues();
    if (TKovaBaseList* root = Root()) {
      const TWdGlyph* last = LastTextGlyph(page);
      const TWdGlyph* first = FirstTextGlyph(page);
      if (TKovaNewHistory* history = root->History()) {
        // A page without text glyphs notes last as -1 and first as 0.
        history->Note(*this, page_file_, page.VarSnapshot, i, last ? word_.CharPos(last) : -1,
                      first ? word_.CharPos(first) : 0, command_index_);
      }
      if (TKovaReadList* marks = root->ReadMarks()) marks->Note(GetName(), page_file_, i, command_index_);
    }
  }
  page.Rewind();
  render_needed_ = full_render_ = true;
  Invalidate();
}

void TKovaMes::CommitHistory() {
  // loading_ is set only by RebuildLoaded.
  if (loading_) return;
  TKovaBaseList* root = Root();
  if (TKovaNewHistory* history = root ? root->History() : nullptr) history->Commit(GetName());
}

void TKovaMes::RaisePlayStart() {
  if (on_play_start_.empty()) return;
  bool read = false;
  if (record_mode_ == 1 && !page_file_.empty()) {
    TKovaBaseList* root = Root();
    // The read flag passed to the handler is "1" only in record mode, when the marks know this
    // page file, command and page index.
    if (TKovaReadList* marks = root ? root->ReadMarks() : nullptr) read = marks->IsRead(page_file_, command_index_, index_);
  }
  TArrayString params;
  params.Add(read ? "1" : "0");
  QueueEvent(on_play_start_, PR_ONPLAYSTART, &params);
  // The next Update counts this down and returns early, so the page does not progress or render in
  // that frame.
  start_wait_ = 1;
}

void TKovaMes::NotifyText(const std::string& text) {
  if (on_notify_.empty()) return;
  TStringList lines;
  lines.SetText(text);
  TArrayString params;
  // Each line of the notify value becomes one event parameter.
  for (int i = 0; i < lines.Count(); ++i) params.Add(lines[i]);
  QueueEvent(on_notify_, PR_ONNOTIFY, &params);
}

// ---- Style ----

void TKovaMes::StyleChanged(bool invalidate_first) {
  if (invalidate_first) Invalidate();
  render_needed_ = true;
  Invalidate();
}

// Size setters invalidate before changing the field as well as in StyleChanged, while the colour
// setters below invalidate only through StyleChanged.
#define KOVA_MES_SIZE_SETTER(Name, field)  \
  void TKovaMes::Set##Name(int32_t v) {    \
    if (v == word_.field) return;          \
    Invalidate();                          \
    word_.field = v;                       \
    StyleChanged();                        \
  }
KOVA_MES_SIZE_SETTER(LineSpace, LineSpace)
KOVA_MES_SIZE_SETTER(FontBorder, BorderWidth)
KOVA_MES_SIZE_SETTER(FontShadow, ShadowWidth)
#undef KOVA_MES_SIZE_SETTER

void TKovaMes::SetFontHeight(int32_t v) {
  if (v == word_.FontSize) return;
  // The height is checked before anything changes.
  CheckFontHeight(v);
  Invalidate();
  word_.FontSize = v;
  StyleChanged();
}

#define KOVA_MES_COLOR_SETTER(Name, field) \
  void TKovaMes::Set##Name(int32_t v) {    \
    if (v == word_.field) return;          \
    word_.field = v;                       \
    StyleChanged();                        \
  }
KOVA_MES_COLOR_SETTER(FontColor, TextColor)
KOVA_MES_COLOR_SETTER(FontLinkColor, LinkColor)
KOVA_MES_COLOR_SETTER(FontHoverColor, HoverColor)
KOVA_MES_COLOR_SETTER(FontBorderColor, BorderColor)
KOVA_MES_COLOR_SETTER(FontShadowColor, ShadowColor)
#undef KOVA_MES_COLOR_SETTER

void TKovaMes::SetFontName(const std::string& v) {
  word_.FontName = v;
  // Without a current page, the name is only stored.
  if (CurrentPage()) StyleChanged();
}

void TKovaMes::SetAntialias(bool v) {
  // Antialiasing on means quality 3 and off means 0, so any other stored quality counts as a
  // change.
  const int32_t quality = v ? 3 : 0;
  if (quality == word_.Quality) return;
  word_.Quality = quality;
  if (CurrentPage()) render_needed_ = true;
  Invalidate();
}

void TKovaMes::SetAlpha(int32_t v) {
  word_.Alpha = v;
  Invalidate();
}

// Negative fade times are raised to 0.
void TKovaMes::SetDelay(int32_t v) { word_.SetFadeTime(std::max(0, v)); }

void TKovaMes::SetTextDelay(int32_t v) {
  text_delay_ = v;
  word_.TextDelay = v;
}

void TKovaMes::ApplyPauseFlags() {
  // The document pauses when either flag is set, and the page's timer restarts once both are
  // clear.
  word_.Paused = paused_ || text_paused_;
  if (!word_.Paused) {
    if (TWdPage* page = CurrentPage()) page->ResetTimer();
  }
}

void TKovaMes::SetPaused(bool v) {
  if (v == paused_) return;
  paused_ = v;
  ApplyPauseFlags();
}

void TKovaMes::SetTextPaused(bool v) {
  if (v == text_paused_) return;
  text_paused_ = v;
  ApplyPauseFlags();
}

void TKovaMes::SetScrollY(int32_t v) {
  if (v == scroll_) return;
  scroll_ = v;
  if (TWdPage* page = CurrentPage()) {
    page->ScrollTop = v;
    page->ResetTimer();
  }
  Invalidate();
}

void TKovaMes::SetWidth(int32_t v) {
  if (v == GetWidth()) return;
  TKovaControl::SetWidth(v);
  // The wrap width follows the width here, and SetHeight makes the page height follow the height.
  word_.WrapWidth = v;
}

void TKovaMes::SetHeight(int32_t v) {
  if (v == GetHeight()) return;
  TKovaControl::SetHeight(v);
  word_.PageHeight = v;
}

void TKovaMes::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TKovaControl::SetBounds(left, top, width, height);
  word_.WrapWidth = GetWidth();
  word_.PageHeight = GetHeight();
}

void TKovaMes::SetOnNotify(const std::string& v) {
  on_notify_ = v;
  // The document raises notify events only while a handler is named.
  word_.EventsOn = v.empty() ? 0 : 1;
}

bool TKovaMes::GetPlaying() const {
  const TWdPage* page = CurrentPage();
  // Counts as playing while the current page plays or later pages remain: page 0 of 3 counts as
  // playing even after it has finished.
  return page && (index_ + 1 < int32_t(pages_.size()) || page->IsPlaying());
}

int32_t TKovaMes::GetPlayState() const {
  const TWdPage* page = CurrentPage();
  // Gives 0 while the current page plays, else 2, which includes the case with no page.
  return page && page->IsPlaying() ? 0 : 2;
}

// ---- The frame ----

void TKovaMes::RenderIfNeeded(TWdPage* page) {
  if (!render_needed_) return;
  Connect();
  if (page) page->Render(full_render_);
  // full_render_ is reset along with render_needed_, so a full render happens once per request.
  render_needed_ = full_render_ = false;
}

bool TKovaMes::Update() {
  TKovaControl::Update();
  if (start_wait_ >= 1) {
    --start_wait_;
    return false;
  }
  // Nothing progresses while the play-start handler is still queued.
  if (EventQueued(PR_ONPLAYSTART)) return false;
  word_.OriginX = GetScreenLeft();
  word_.OriginY = GetScreenTop();
  TWdPage* page = CurrentPage();
  RenderIfNeeded(page);
  if (!page) return false;
  TKovaBaseList* root = Root();
  bool finished = false;
  std::string text;
  // Progress reports whether the page finished and any text the document played in this frame.
  page->Progress(root ? root->FrameDelta() : 0, finished, text);
  // The page may be gone: a notify handler does not run here, but the hook queues only.
  if (!text.empty() && !on_playing_.empty()) {
    TArrayString params;
    params.Add(text);
    QueueEvent(on_playing_, PR_ONPLAYING, &params);
  }
  if (finished) {
    // The read marks commit the note made under this window's name when its page finishes.
    if (TKovaReadList* marks = root ? root->ReadMarks() : nullptr) marks->Commit(GetName());
    if (!on_play_end_.empty()) QueueEvent(on_play_end_, PR_ONPLAYEND);
  }
  FlushDirty();
  return false;
}

void TKovaMes::FlushDirty() {
  // A hidden window discards its dirty rectangles instead of keeping them for later.
  if (!GetVisible()) {
    word_.DirtyRects.clear();
    return;
  }
  TKovaBase* base = GetBase();
  if (base) {
    for (const TRect& r : word_.DirtyRects) base->InvalidateRect(r);
  }
  word_.DirtyRects.clear();
}

void TKovaMes::Draw() {
  if (!GetVisible()) return;
  TCustomDIBX* target = GetTargetDIB();
  TWdPage* page = CurrentPage();
  if (target && GetBase() && page) {
    RenderIfNeeded(page);
    word_.Target = target;
    word_.OriginX = GetScreenLeft();
    word_.OriginY = GetScreenTop();
    // Drawing is confined to the target's clip rectangle within its bounds.
    word_.UpdateRect = IntersectRects(target->GetClipRect(), target->BoundsRect());
    page->Compose();
    // The target is set only for the duration of Compose.
    word_.Target = nullptr;
  }
  DrawChildren();
}

// ---- Mouse ----

TPoint TKovaMes::HoverPoint() {
  TWdPage* page = CurrentPage();
  // While paused or playing, the point (-1, -1) is used, the same point MouseOut uses to clear the
  // hover.
  if (paused_ || text_paused_ || !page || page->IsPlaying()) return TPoint{-1, -1};
  return GetBase()->MousePos();
}

void TKovaMes::HoverLinkUnderPointer(TWdPage& page) {
  word_.OriginX = GetScreenLeft();
  word_.OriginY = GetScreenTop();
  const TPoint p = HoverPoint();
  word_.DirtyRects.clear();
  page.LinkAt(p.X, p.Y);
  FlushDirty();
}

void TKovaMes::MouseMove() {
  TKovaBase* base = GetBase();
  TWdPage* page = CurrentPage();
  if (!GetVisible() || !base || !page) {
    TKovaControl::MouseMove();
    return;
  }
  HoverLinkUnderPointer(*page);
  TKovaControl::MouseMove();
}

void TKovaMes::MouseOut(TKovaControl* next) {
  TWdPage* page = CurrentPage();
  if (GetVisible() && GetBase() && page) {
    word_.DirtyRects.clear();
    page->LinkAt(-1, -1);
    FlushDirty();
  }
  TKovaControl::MouseOut(next);
}

void TKovaMes::MouseLDown() {
  TWdPage* page = CurrentPage();
  // The link under the pointer now counts, whether or not a move was seen before the press.
  if (page && GetVisible() && GetBase()) HoverLinkUnderPointer(*page);
  // A link press is queued only once; while an earlier link event is still queued, the press falls
  // through to the control's own handling.
  if (!on_link_.empty() && page && page->Hovered && !EventQueued(PR_ONLINK)) {
    TArrayString params;
    params.Add(page->GetLinkText());
    TStringList lines;
    lines.SetText(page->Hovered->GetHref());
    // The parameters are the link text, then each line of the href.
    for (int i = 0; i < lines.Count(); ++i) params.Add(lines[i]);
    QueueEvent(on_link_, PR_ONLINK, &params);
    if (TKovaBase* base = GetBase()) base->LeftClick = false;
    return;
  }
  TKovaControl::MouseLDown();
}

TKovaControl* TKovaMes::HitTest(TPoint point, uint32_t mask) {
  // Children are tested first, the last (topmost) one first.
  if (!GetVisible() || !PointInRect(point, GetBoundsRect())) return nullptr;
  for (auto it = Controls().rbegin(); it != Controls().rend(); ++it) {
    if (TKovaControl* hit = (*it)->HitTest(point, mask)) return hit;
  }
  const uint8_t ignore = GetIgnoreMouse();
  // The window answers only when the mask has the bit at its ignore-mouse value: with value 2 and
  // mask 0b100 it answers. Values of 32 or more never answer.
  if (ignore >= 32 || !((mask >> ignore) & 1u)) return nullptr;
  // With capture_link_ set, only points over a glyph with a link hit this window, and other points
  // pass through.
  if (capture_link_) {
    TWdPage* page = CurrentPage();
    if (!page) return nullptr;
    word_.OriginX = GetScreenLeft();
    word_.OriginY = GetScreenTop();
    const TWdGlyph* g = page->GlyphAt(point.X, point.Y);
    if (!g || g->GetHref().empty()) return nullptr;
  }
  return this;
}

// ---- Surfaces ----

void TKovaMes::FreeDIB() { word_.SuspendImages(); }

void TKovaMes::RecreateDIB() {
  word_.ResumeImages();
  Connect();
  // The page is rendered in part (false) once the images resume.
  if (TWdPage* page = CurrentPage()) page->Render(false);
  Invalidate();
}

// ---- Save form ----

template <class IO, class R>
void TKovaMes::Transfer(IO& io, R& r) {
  // One routine both saves and loads, so the order of fields below is the record format in both
  // directions.
  if constexpr (IO::kLoading) {
    r.word_.LoadSettings(io.Stream(), io.Version());
    // After loading the settings, the document takes the window's own size, as SetWidth and
    // SetHeight would set it.
    r.word_.WrapWidth = r.GetWidth();
    r.word_.PageHeight = r.GetHeight();
  } else {
    r.word_.SaveSettings(io.Stream());
    if (TWdPage* page = r.CurrentPage()) {
      page->StoreVarValues();
      // A text of one command takes the page's snapshot; recalled segments keep their own.
      if (r.mes_data_->Segments.Count() == 1) r.mes_data_->Segments.VarText[0] = page->VarSnapshot;
    }
  }
  io.Versioned(*r.mes_data_);
  io.Byte(r.history_flag_);
  // start_offset_ is in records from version 113 on; when loading older ones, it keeps its current
  // value.
  if (io.Since(113)) io.Int(r.start_offset_);
  // On load the text goes to RebuildLoaded, which rebuilds the pages before the index and scroll
  // are read.
  io.Str(r.text_, [&](auto v) { r.RebuildLoaded(v); });
  // Events of the rebuild (none: the handler names are read below) and its index are replaced.
  io.Int(r.index_);
  io.Int(r.scroll_);
  io.Int(r.spare_int_);
  for (auto& s : r.spare_text_) io.Str(s);
  io.Str(r.on_playing_);
  io.Str(r.on_play_start_);
  io.Str(r.on_play_end_);
  io.Str(r.on_link_);
  // On load the notify handler goes through SetOnNotify, so the document's EventsOn matches it.
  io.Str(r.on_notify_, [&](auto v) { r.SetOnNotify(v); });
  io.Bool(r.paused_);
  io.Bool(r.text_paused_);
  // Loading writes the flags directly, so the pause is applied here rather than by the setters.
  if constexpr (IO::kLoading) r.word_.Paused = r.paused_ || r.text_paused_;
  io.Int(r.text_delay_, [&](auto v) { r.SetTextDelay(v); });
  io.Byte(r.record_mode_);
  io.Str(r.page_file_);
  io.Int(r.command_index_);
  if constexpr (IO::kLoading) {
    if (TWdPage* page = r.CurrentPage()) {
      // The loaded scroll is applied to the page that the loaded index selects, which is then
      // rewound and rendered.
      page->ScrollTop = r.scroll_;
      page->Rewind();
      r.Connect();
      page->Render(false);
    }
  }
  if (io.Since(104)) io.Str(r.on_idle_);
  if (io.Since(120)) io.Bool(r.capture_link_);
  // The pages' states, as one block of bytes: its size (4), then the bytes.
  const auto each_byte = [](auto& io, auto& b) { io.Byte(b); };
  if constexpr (IO::kLoading) {
    std::vector<uint8_t> block;
    // The loaded states go to the pages in order until the block runs out; pages past its end keep
    // their rebuilt state.
    io.List(block, each_byte);
    TSpanStream states(block);
    for (auto& page : r.pages_) {
      if (states.Remaining() == 0) break;
      page->LoadState(states);
    }
  } else {
    TMemoryStream states;
    // Each page appends its state in turn, and the whole block is written as one byte list.
    for (const auto& page : r.pages_) page->SaveState(states);
    io.List(states.Bytes(), each_byte);
  }
}

void TKovaMes::RebuildLoaded(const std::string& text) {
  // The rebuild must not touch the message history: the history section of the same save
  // holds what was pending.
  loading_ = true;
  try {
    // Text that was set directly left the message data empty and is rebuilt by SetText. Otherwise
    // the data is built again without a play-start event.
    if (mes_data_->Empty()) {
      SetText(text);
    } else {
      InsertText(false);
    }
  } catch (...) {
    // loading_ is cleared on the error path as well as the normal one.
    loading_ = false;
    throw;
  }
  loading_ = false;
}

void TKovaMes::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaMes::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  if (TWdPage* page = CurrentPage()) page->Render(false);
  // After loading, the current page has been rendered and no render or start wait is left pending,
  // so the next Update progresses the page at once.
  render_needed_ = full_render_ = false;
  start_wait_ = 0;
}

}  // namespace kova
