/*
 * Implements the preview menu: it builds one image per top-level button of the file, moves the
 * hover, runs selections and saves the record. The members share state: hover_ is the hovered
 * button, press_ the button under a left press, running_ the clicked pictures still playing, and
 * enabled_ holds one byte per button, in step with buttons_. A selection raises running_ once for
 * each clicked picture it starts. PictureEnded lowers it, and at zero Finish scraps the menu or
 * queues the play-end event. While running_ is above zero, SetHover and Select do nothing. Once
 * Scrap sets event_lock_, input and Select are stopped.
 */
#include "motion/preview_menus/kova_prev_menu.h"

#include <algorithm>

#include "components/host/image_cache.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/sjis/utils.h"
#include "core/streams/array_string.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "motion/films/film_track.h"
#include "motion/films/motion_film.h"
#include "motion/preview_menus/prev_images.h"
#include "motion/preview_menus/prev_menu_file.h"
#include "script/variables/param_collection.h"

namespace kova {

namespace {

// Key codes as the root container's key state is asked for them.
constexpr int32_t kKeyEnter = 13, kKeySpace = 32;
constexpr int32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// Every IgnoreMouse value: the buttons' images are asked whatever theirs is.
constexpr uint32_t kAnyMouse = ~0u;
// The linked second image's priority while it shows each picture.
constexpr int32_t kLeavePriority = 0, kHoverPriority = 1, kClickedPriority = 2;

}  // namespace

TKovaPrevMenu::TKovaPrevMenu(TKovaObject* owner) : TKovaControl(owner), buttons_(Root()) {}

TKovaPrevMenu::~TKovaPrevMenu() { buttons_.Clear(); }

// ---- Properties ----

void TKovaPrevMenu::SetSource(const std::string& v) {
  // The same name returns at once, so setting the source again neither rebuilds the buttons nor
  // resets the hover.
  if (v == source_) return;
  source_ = v;
  Build();
}

std::string TKovaPrevMenu::GetText() const {
  std::string text;
  for (int32_t i = 0; i < buttons_.Count(); ++i) {
    // The separator goes only between names: "A" and "B" give "A\r\nB", and no buttons give an
    // empty string.
    if (i > 0) text += "\r\n";
    text += buttons_[i].name;
  }
  return text;
}

bool TKovaPrevMenu::GetItemEnabled(int32_t i) const {
  // Out-of-range indices, -1 included, read as disabled, so callers can pass the hover index
  // unchecked.
  return i >= 0 && i < int32_t(enabled_.size()) && enabled_[size_t(i)] != 0;
}

void TKovaPrevMenu::SetItemEnabled(int32_t i, bool v) {
  // An index outside the buttons, or an unchanged flag, returns without touching any picture.
  if (i < 0 || i >= int32_t(enabled_.size()) || GetItemEnabled(i) == v) return;
  // A disabled button is never hovered: the hover leaves it first (unless its selection is under
  // way, whose clicked pictures end as they would).
  if (!v && i == hover_) SetHover(-1);
  enabled_[size_t(i)] = v;
  // During a selection SetHover above does nothing, so hover_ is still i and the picture is left
  // alone; the later PictureEnded calls ShowRest, which then finds the button disabled.
  if (running_ == 0 || i != hover_) ShowRest(i);
}

int32_t TKovaPrevMenu::ItemIndexOf(std::string_view name) const {
  for (int32_t i = 0; i < buttons_.Count(); ++i) {
    // Compared exactly; with duplicate names the lowest index wins.
    if (buttons_[i].name == name) return i;
  }
  return -1;
}

std::string TKovaPrevMenu::GetCursorAt(TPoint) const {
  if (const TKovaPrevImages* image = buttons_.Image(hover_)) {
    std::string cursor = image->GetCursor();
    if (!cursor.empty()) return cursor;
  }
  return GetCursor();
}

// ---- Building ----

void TKovaPrevMenu::Build() {
  // Reset comes first, so a missing or failing source leaves neither the old file's buttons nor a
  // stale hover or running count.
  buttons_.Clear();
  hover_ = press_ = -1;
  running_ = 0;
  enabled_.clear();
  TKovaBaseList* root = Root();
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  IPictureSource* files = cache ? cache->Source() : nullptr;
  // No root, no cache, no source, an empty name or a missing file all end here with size 0 and no
  // buttons, and raise nothing.
  if (!files || source_.empty() || !files->PictureExists(source_)) {
    SetWidth(0);
    SetHeight(0);
    return;
  }
  try {
    BuildButtons();
  } catch (...) {
    // A damaged file or picture leaves no half-built menu behind.
    buttons_.Clear();
    enabled_.clear();
    SetWidth(0);
    SetHeight(0);
    // The error still reaches the caller of SetSource, and source_ already holds the new name.
    throw;
  }
}

void TKovaPrevMenu::BuildButtons() {
  // Build has already checked that the root, the cache and its source exist.
  IPictureSource& files = *Root()->ImageCache()->Source();
  TMemoryStream bytes;
  files.LoadPicture(bytes, source_);
  // Rewound after LoadPicture wrote the bytes, so the reader starts from the first one.
  bytes.SetPosition(0);
  TContSelList file;
  file.LoadFromStream(bytes, GameFileFolder(source_));
  SetWidth(file.Width);
  SetHeight(file.Height);
  for (const auto& record : file.Buttons()) {
    // Only records without a parent become buttons, and i counts buttons, not records: records A,
    // B (parent A), C give button 0 = A and button 1 = C.
    if (record->Parent) continue;
    const int32_t i = buttons_.Count();
    TKovaPrevImages* image = NewImage(record->X, record->Y);
    TPrevMenuButton button(*record, i);
    button.image = image->Handle();
    buttons_.Add(std::move(button));
    // enabled_ grows in step with buttons_, so the same index serves both.
    enabled_.push_back(1);
    const std::string& normal = buttons_[i].Picture(TPrevPicture::Normal);
    image->Show(normal, true);
    if (IsPrevMenuFilmName(normal)) AlignFilm(*image, record->X, record->Y);
    image->SetCaptureMask(record->Flag != 0);
    image->SetCursor(record->Cursor);
    // Every picture the button names is held, not only the one shown now.
    for (const std::string& name : buttons_[i].pictures) buttons_.HoldPicture(name);
  }
}

TKovaPrevImages* TKovaPrevMenu::NewImage(int32_t left, int32_t top) {
  TKovaBaseList* root = Root();
  // The check comes before allocation, so a full scene raises before any image exists.
  root->CheckComponentRoom();
  auto* image = new TKovaPrevImages(root);
  try {
    image->SetName(root->UniqueName(root, "\x01" + GetName() + "\x01"));
    image->SetMenu(Handle());
    image->SetParent(this);
  } catch (...) {
    // If naming or parenting fails, the half-made image is deleted through the root before the
    // error goes on.
    root->DeleteComponent(image);
    throw;
  }
  image->SetLeft(left);
  image->SetTop(top);
  return image;
}

void TKovaPrevMenu::AlignFilm(TKovaPrevImages& image, int32_t left, int32_t top) {
  TKovaMotion* motion = image.GetMotion();
  // Only a TMotionFilm can be aligned; no motion or another kind of film leaves the image where it
  // is.
  auto* film = motion ? dynamic_cast<TMotionFilm*>(motion->Film()) : nullptr;
  // A film placed relative to its control draws where its tracks say whatever the control's place.
  if (!film || film->Relative()) return;
  const TCustomFrameList* first = film->Film().FirstTrackAtZero();
  // Alignment needs a first track at tick zero of image, label or tile kind; any other kind leaves
  // the image at the button's place.
  if (!first || (first->Kind() != kTrackImage && first->Kind() != kTrackLabel && first->Kind() != kTrackTile)) return;
  // Where the first frame's sprite stands against where the button's picture would.
  const int32_t dx = image.GetDrawLeft() - image.GetLeft(), dy = image.GetDrawTop() - image.GetTop();
  if (dx == 0 && dy == 0) return;
  image.SetLeft(left - dx);
  image.SetTop(top - dy);
  // Moving the image dropped the film's displacement: the frame is set again.
  motion->ApplyCurrentFrame();
}

// ---- Pictures ----

void TKovaPrevMenu::ShowRest(int32_t i) {
  if (TKovaPrevImages* image = buttons_.Image(i)) {
    image->Show(buttons_[i].Picture(GetItemEnabled(i) ? TPrevPicture::Normal : TPrevPicture::Disabled), true);
  }
}

void TKovaPrevMenu::ShowLinked(int32_t i, TPrevPicture role, int32_t priority, bool repeat) {
  TPrevMenuButton& b = buttons_[i];
  // The linked image is made on first use at the button's linked place and its handle is stored;
  // later calls reuse it and change only its priority and picture.
  TKovaPrevImages* linked = buttons_.Linked(i);
  if (!linked) {
    linked = NewImage(b.linked_x, b.linked_y);
    b.linked = linked->Handle();
  }
  linked->SetPriority(priority);
  linked->Show(b.Picture(role), repeat);
}

void TKovaPrevMenu::RemoveLinked(int32_t i) {
  TPrevMenuButton& b = buttons_[i];
  if (TKovaPrevImages* linked = buttons_.Linked(i)) {
    // Not drawn or hit again before the scene frees it.
    linked->SetVisible(false);
    linked->RemoveFromOwner();
  }
  // The handle is reset even when it no longer resolves to an image.
  b.linked = {};
}

TArrayString TKovaPrevMenu::ButtonParams(int32_t i) const {
  TArrayString params;
  // Event parameters are the name, then the index as decimal text: button "Start" at index 2 gives
  // "Start", "2".
  params.Add(buttons_[i].name);
  params.Add(std::to_string(i));
  return params;
}

// ---- Hover and selection ----

void TKovaPrevMenu::SetHover(int32_t i) {
  // An index outside the buttons becomes -1: 7 with five buttons removes the hover.
  if (i < -1 || i >= buttons_.Count()) i = -1;
  if (i == hover_ || running_ > 0) return;
  if (hover_ >= 0) {
    const int32_t old = hover_;
    const TPrevMenuButton& b = buttons_[old];
    if (TKovaPrevImages* image = buttons_.Image(old)) {
      // The leave picture plays once, so its end reaches PictureEnded, which then shows the
      // picture at rest; without a leave picture, the rest picture shows at once.
      if (!b.Picture(TPrevPicture::Leave).empty()) {
        image->Show(b.Picture(TPrevPicture::Leave), false);
      } else {
        ShowRest(old);
      }
    }
    // The linked leave picture also plays once, and its end removes the linked image through
    // PictureEnded.
    if (!b.Picture(TPrevPicture::LinkedLeave).empty()) {
      ShowLinked(old, TPrevPicture::LinkedLeave, kLeavePriority, false);
    } else {
      RemoveLinked(old);
    }
    if (!on_map_out_.empty()) {
      const TArrayString params = ButtonParams(old);
      // Map-out is queued before hover_ changes and before map-in, so handlers get the old
      // button's event first.
      QueueEvent(on_map_out_, PR_ONMAPOUT, &params);
    }
  }
  hover_ = i;
  if (i < 0) return;
  const TPrevMenuButton& b = buttons_[i];
  if (TKovaPrevImages* image = buttons_.Image(i)) {
    const std::string& hover = b.Picture(TPrevPicture::Hover);
    // A button without a hover picture keeps its normal one, repeating.
    image->Show(hover.empty() ? b.Picture(TPrevPicture::Normal) : hover, true);
  }
  if (!b.Picture(TPrevPicture::LinkedHover).empty()) {
    ShowLinked(i, TPrevPicture::LinkedHover, kHoverPriority, true);
  } else {
    RemoveLinked(i);
  }
  if (!on_map_in_.empty()) {
    const TArrayString params = ButtonParams(i);
    QueueEvent(on_map_in_, PR_ONMAPIN, &params);
  }
}

void TKovaPrevMenu::Select(int32_t i) {
  // A disabled or out-of-range button, a selection under way, or a locked menu all return here
  // with no variables set and no events.
  if (!GetItemEnabled(i) || running_ > 0 || event_lock_) return;
  const TPrevMenuButton& b = buttons_[i];
  // running_ counts the clicked picture only when the button's image exists. The linked clicked
  // picture always counts, since ShowLinked makes the linked image when it is missing.
  if (!b.Picture(TPrevPicture::Clicked).empty()) {
    if (TKovaPrevImages* image = buttons_.Image(i)) {
      image->Show(b.Picture(TPrevPicture::Clicked), false);
      ++running_;
    }
  }
  if (!b.Picture(TPrevPicture::LinkedClicked).empty()) {
    ShowLinked(i, TPrevPicture::LinkedClicked, kClickedPriority, false);
    ++running_;
  } else {
    RemoveLinked(i);
  }
  TKovaBaseList* root = Root();
  // The selection variables are written before the select event is queued.
  if (TParamCollection* store = root ? root->Store() : nullptr) {
    store->SelStr = b.name;
    store->SelIndex = i;
  }
  // A select event already waiting in the queue is not queued a second time.
  if (!on_select_.empty() && !EventQueued(PR_ONSELECT)) {
    const TArrayString params = ButtonParams(i);
    QueueEvent(on_select_, PR_ONSELECT, &params);
  }
  // With no clicked pictures to wait for, the selection finishes at once.
  if (running_ == 0) Finish(i);
}

void TKovaPrevMenu::PictureEnded(TKovaPrevImages& image) {
  bool linked = false;
  // IndexOf also tells whether the image is the button's own or its linked one; an image it cannot
  // place gives -1 and nothing happens.
  const int32_t i = buttons_.IndexOf(image, linked);
  if (i < 0) return;
  if (linked) {
    RemoveLinked(i);
  } else {
    ShowRest(i);
  }
  // Only the hovered button's endings count, so a former button's leave picture lowers nothing.
  // Example: both clicked pictures start running_ at 2, the first end gives 1, and the second
  // gives 0 and calls Finish.
  if (running_ >= 1 && i == hover_ && --running_ == 0) Finish(i);
}

void TKovaPrevMenu::Finish(int32_t i) {
  // AutoScrap comes first; a scrapped menu queues no play-end event.
  if (auto_scrap_) {
    Scrap();
  } else if (!on_play_end_.empty()) {
    const TArrayString params = ButtonParams(i);
    QueueEvent(on_play_end_, PR_ONPLAYEND, &params);
  }
}

void TKovaPrevMenu::Scrap() {
  // The lock makes the removal happen once, and it also blocks later input and Select.
  if (event_lock_) return;
  event_lock_ = true;
  RemoveFromOwner();
}

// ---- Input ----

TKovaControl* TKovaPrevMenu::HitTest(TPoint point, uint32_t mask) {
  // Nothing is hit when the menu is invisible or the point lies outside its bounds, even if a
  // button's image reaches beyond them.
  if (!GetVisible() || !PointInRect(point, GetBoundsRect())) return nullptr;
  const uint8_t ignore = GetIgnoreMouse();
  // IgnoreMouse picks one bit of the mask: with ignore 2 and mask 0b100 the menu takes the point;
  // values of 32 and above never take it.
  const bool takes = ignore < 32 && ((mask >> ignore) & 1u) != 0;
  if (takes) {
    // Enabled buttons are tried from the last index down.
    for (int32_t i = buttons_.Count() - 1; i >= 0; --i) {
      TKovaPrevImages* image = GetItemEnabled(i) ? buttons_.Image(i) : nullptr;
      if (image && image->HitTest(point, mask)) return this;
    }
  }
  const std::vector<TKovaControl*>& children = Controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    TKovaControl* hit = (*it)->HitTest(point, mask);
    if (!hit) continue;
    // The menu's own images (a disabled button's, a linked one) stand for the menu.
    const auto* image = dynamic_cast<const TKovaPrevImages*>(hit);
    if (image && image->Menu() == Handle()) {
      if (takes) return this;
      continue;
    }
    return hit;
  }
  // Without a child hit, the menu answers for the point only if it takes that mouse.
  return takes ? this : nullptr;
}

int32_t TKovaPrevMenu::ButtonAt(TPoint p) {
  if (!PointInRect(p, GetBoundsRect())) return -1;
  // Tried from the first index up, so where enabled images overlap the lowest index wins.
  for (int32_t i = 0; i < buttons_.Count(); ++i) {
    TKovaPrevImages* image = GetItemEnabled(i) ? buttons_.Image(i) : nullptr;
    if (image && image->HitTest(p, kAnyMouse)) return i;
  }
  return -1;
}

int32_t TKovaPrevMenu::NextEnabled(int32_t step) const {
  const int32_t n = buttons_.Count();
  int32_t at = hover_;
  // At most n tries, so a menu with every button disabled stops and keeps the hover.
  for (int32_t tried = 0; tried < n; ++tried) {
    if (at < 0) {
      at = step > 0 ? 0 : n - 1;
    } else {
      // The double modulo keeps the result in 0..n-1 for a negative step: n = 4, at = 0, step -1
      // gives (-1 % 4 + 4) % 4 = 3.
      at = ((at + step) % n + n) % n;
    }
    if (GetItemEnabled(at)) return at;
  }
  return hover_;
}

void TKovaPrevMenu::MouseMove() {
  if (!event_lock_) {
    // The hover follows the pointer through ButtonAt, so disabled buttons are never hovered by the
    // mouse.
    if (TKovaBase* base = GetBase()) SetHover(ButtonAt(base->MousePos()));
  }
  TKovaControl::MouseMove();
}

void TKovaPrevMenu::MouseOut(TKovaControl* next) {
  if (!event_lock_) SetHover(-1);
  TKovaControl::MouseOut(next);
}

void TKovaPrevMenu::MouseLDown() {
  // The press remembers the hovered button, or -1 when none is hovered.
  press_ = hover_;
  TKovaControl::MouseLDown();
}

void TKovaPrevMenu::MouseLUp() {
  const int32_t pressed = press_;
  press_ = -1;
  TKovaControl::MouseLUp();
  // A click selects only when the release is over the button that was pressed; press_ is cleared
  // first, so one press never selects twice.
  if (pressed >= 0 && pressed == hover_) Select(pressed);
}

void TKovaPrevMenu::MouseRDown() {
  TKovaControl::MouseRDown();
  // The base handler runs first, then the menu removes itself.
  if (rclick_scrap_) Scrap();
}

void TKovaPrevMenu::KeyRepeat(int32_t key) {
  TKovaBaseList* root = Root();
  if (root && !event_lock_ && buttons_.Count() > 0) {
    // Left or Up is tested before Right or Down; Enter or Space acts only when no arrow key
    // repeats and a button is hovered.
    if (root->GetKeyRepeat(kKeyLeft) || root->GetKeyRepeat(kKeyUp)) {
      SetHover(NextEnabled(-1));
    } else if (root->GetKeyRepeat(kKeyRight) || root->GetKeyRepeat(kKeyDown)) {
      SetHover(NextEnabled(1));
    } else if ((root->GetKeyPressed(kKeyEnter) || root->GetKeyPressed(kKeySpace)) && hover_ >= 0) {
      Select(hover_);
    }
  }
  TKovaControl::KeyRepeat(key);
}

// ---- Save form ----

template <class IO, class R>
void TKovaPrevMenu::Transfer(IO& io, R& r) {
  // On load the name goes through SetSource, so the buttons are rebuilt from the file, all
  // enabled, before the flags below are applied.
  io.Str(r.source_, [&](auto v) { r.SetSource(v); });
  io.Bool(r.auto_scrap_);
  io.Bool(r.rclick_scrap_);
  io.Bool(r.paused_);
  io.Str(r.on_map_in_);
  io.Str(r.on_map_out_);
  io.Str(r.on_idle_);
  io.Str(r.on_select_);
  io.Str(r.on_play_end_);
  // Records older than version 127 stop here, and every button stays enabled.
  if (!io.Since(127)) return;
  if constexpr (IO::kLoading) {
    std::vector<uint8_t> flags;
    io.List(flags, [](auto& io, auto& flag) { io.Byte(flag); });
    // Flags of buttons the file no longer has were read and are dropped.
    const size_t n = std::min(flags.size(), r.enabled_.size());
    // Going through SetItemEnabled makes the disabled pictures show.
    for (size_t k = 0; k < n; ++k) r.SetItemEnabled(int32_t(k), flags[k] != 0);
  } else {
    io.List(r.enabled_, [](auto& io, auto& flag) { io.Byte(flag); });
  }
}

void TKovaPrevMenu::SaveToStream(TStream& stream) const {
  // The control's record comes first and the menu's fields follow; loading reads them in the same
  // order.
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaPrevMenu::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

}  // namespace kova
