// The one memory budget of what a game makes outside its script data: the components themselves,
// the texts they hold, the glyph lists and the rendered text they keep, the pictures the whole
// scene holds, the videos' pictures and decoders and the films' tracks. It sits beside the script
// data budget (script/values/data_budget.h) and works like it: each holder charges the bytes it
// holds as they change, growth is checked before it happens, and past the budget the growing
// operation raises the system's error (EMemoryLimit) and changes nothing; the game goes on. One
// budget is made by the session and handed to the scene, the text, the picture cache and the
// media at construction (a film player inside the scene shares its scene's). Main thread only,
// like what it counts.
//
// Each kind has a bound of its own, so that no kind takes the room of another; the pictures and
// the videos, the two large kinds, also share one pool (kMediaPool), so that their sum stays what
// the player can afford. The figures, and why:
// - Components, 32 MiB: a component is counted at kComponentBytes, what a control costs with its
//   name, its handle, its places in the scene's lists and its event names (a box measures about
//   1.2 KB, a message window about 2.5 KB): some 21,800 of them fit, the 20,000 boxes or film
//   sprites a large scene may hold among them. The scene's own bound of 1,000,000 components would
//   otherwise let a page of a few hundred bytes take gigabytes. Real games hold a few hundred.
//   What a component sizes from script values is counted with it: a name or tag of more than 15
//   bytes (a name three times: the component's, the scene's name index's and a hint's; a tag
//   once) and a wave's row offsets (four bytes a row).
// - Texts, 16 MiB: the bytes of the captions, list items, message window markup, the pages the
//   message windows keep to rebuild their text, the history's entries and the texts of edits and
//   memos (the field's and the copy its painting takes), counted as the heap holds them. A game
//   shows a few hundred kilobytes of text at most; 278 captions of 60,000 bytes fit.
// - Glyphs, 48 MiB: the glyph lists of message windows, of the compiled texts they keep and of the
//   history (kGlyphBytes a glyph: the glyph object with its share of rows and pages), and the
//   surfaces rendered text is kept in (a label's colour and coverage surfaces, a list box's rendered
//   rows, a message window's work surfaces: five bytes a pixel at 32 bits). A list box's row that
//   does not fit lets the list's other rendered rows go first (they render again when shown), and
//   one that still does not fit draws nothing. A full-screen message window on a 1280 x 720
//   screen costs 4.6 MB, a page of 2,000 characters 1 MB (the window's list and the compiled
//   text's).
// - Films, 16 MiB: a film is counted at kFilmBytesPerFileByte bytes for each byte of its file (its
//   tracks and keys as read: a box track of about a hundred bytes in the file takes 288 in
//   memory), so films of up to 4 MB load, twenty thousand box tracks among them; real films are
//   a few kilobytes.
// - Pictures, at most the pool: every picture the picture cache holds, once however many
//   components show it, pending ones included; a load works within the room left, the copies of
//   its frames in the screen's depth included, so that a picture that cannot fit is refused
//   before it is decoded. The copies components make of a picture are counted beside it: an
//   image's own surface, a frame of a picture set shown brighter or darker (one that does not fit
//   shows as stored). 128 MiB holds 32 pictures of 1024 x 1024 at 32 bits, or sixteen
//   backgrounds of 1920 x 1080.
// - Videos, at most the pool: a video is counted at VideoBytesPerPixel(ahead) bytes a pixel of its
//   pictures: four for each picture it holds decoded (those decoded ahead and the one shown) and
//   kVideoFixedBytesPerPixel for the component's surface and the decoder's own frames. With three
//   pictures ahead that is 24, 50 MB for 1920 x 1080; a video that does not fit so decodes fewer
//   ahead, down to one (16 bytes a pixel), so that three videos of 1920 x 1080 play at once (the
//   third with one ahead) and one of 3840 x 2160 (133 MB) has the pool to itself.
// - kMediaPool, 128 MiB: the pictures and the videos together.
//
// Holders bounded on their own, outside this budget: the glyph cache (at most 4 MiB,
// text/fonts/font_pixel.h); the interpreter's page cache, at most ten pages and, beside the
// running page and the one just fetched, at most 2 MiB of page files (kPageCacheBytes,
// script/interpreter/call_man.h); the sounds, at most 128 playing at once (TSoundLimit,
// media/media_item.h), each voice a ring of 128 KB, a chunk of 16 KB and its decoder's state (a
// WAVE reader a few hundred bytes, an Ogg Vorbis decoder some tens of kilobytes), so about 25 MB
// at the bound, except that a WMA sound holds its whole file for each voice that plays it (a
// file's honest bytes, but once a voice).
//
// The sum: the player's code and libraries take about 20 MB; a screen of the largest size allowed
// 128 MiB (script/project.h); the script data 32 MiB; the effects about 40 MB
// (components/scene/effect_budget.h); the glyph cache 4 MiB; the sounds about 25 MB; the pages
// kept about 2 MB; and this budget 240 MiB: about 511 MB if every bound were reached at the same
// moment, within the player's 512 MB. A game that reaches every bound of this budget at once
// on the largest screen measures far less (the flip's picture of the screen is made only while a
// transition runs; see the README for the figures measured).
// A save written at that moment holds its slot twice over while it is written. A save is written
// from what these bounds allow (the texts, the component records and the script data), well under
// the bound of one slot, kMaxSaveSlotBytes (script/project.h).
//
// Font heights are bounded too (text/text_limits.h, kMaxFontHeight): a glyph's bitmap costs the
// square of its height to make, and a height of thousands of pixels costs milliseconds and
// megabytes a glyph however little text there is. 512 pixels is the largest title text of a 4K
// screen.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "core/errors.h"

namespace kova {

// The kinds of memory the budget counts.
enum class TMemoryKind : uint8_t { Components, Texts, Glyphs, Pictures, Videos, Films };
inline constexpr size_t kMemoryKinds = size_t(TMemoryKind::Films) + 1;

// The budget's error: the growing operation fails with the system's message of the kind.
class EMemoryLimit : public EKovaError {
 public:
  using EKovaError::EKovaError;
};

class TMemoryBudget {
 public:
  static constexpr int64_t kMiB = int64_t(1) << 20;
  // By kind: components, texts, glyphs, pictures, videos, films.
  static constexpr auto kLimits =
      std::to_array<int64_t>({32 * kMiB, 16 * kMiB, 48 * kMiB, 128 * kMiB, 128 * kMiB, 16 * kMiB});
  static_assert(kLimits.size() == kMemoryKinds, "a bound for every kind");
  // The pictures and the videos together.
  static constexpr int64_t kMediaPool = 128 * kMiB;
  // What one component costs: its object, name, handle, list places and event names.
  static constexpr int64_t kComponentBytes = 1536;
  // What one glyph of a document costs: the glyph object and its share of rows and pages.
  static constexpr int64_t kGlyphBytes = 256;
  // What a video costs for each pixel of its pictures beside the pictures it holds decoded: the
  // component's surface (4) and the decoder's own frames (three or so at 1.5 bytes a pixel).
  static constexpr int64_t kVideoFixedBytesPerPixel = 8;
  // The most pictures a video decodes ahead of the one shown, and the fewest.
  static constexpr int32_t kVideoMostAhead = 3;
  static constexpr int32_t kVideoFewestAhead = 1;
  // What a video costs for each pixel of its pictures with `ahead` pictures decoded ahead.
  static constexpr int64_t VideoBytesPerPixel(int32_t ahead) {
    return 4 * (int64_t(ahead) + 1) + kVideoFixedBytesPerPixel;
  }
  // What a film costs for each byte of its file.
  static constexpr int64_t kFilmBytesPerFileByte = 4;

  TMemoryBudget() : limits_(kLimits), pool_limit_(kMediaPool) {}
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  int64_t Used(TMemoryKind kind) const { return used_[Index(kind)]; }
  int64_t Limit(TMemoryKind kind) const { return limits_[Index(kind)]; }
  // Every kind together.
  int64_t Total() const { return total_; }
  // The bytes of `kind` that may still be taken.
  int64_t Room(TMemoryKind kind) const {
    int64_t room = Limit(kind) - Used(kind);
    if (Pooled(kind)) room = std::min(room, pool_limit_ - Used(TMemoryKind::Pictures) - Used(TMemoryKind::Videos));
    return std::max<int64_t>(0, room);
  }
  // True when `bytes` more of `kind` fit.
  bool Fits(TMemoryKind kind, int64_t bytes) const { return bytes <= Room(kind); }
  // Raises the kind's error unless `bytes` more fit; takes nothing.
  void Check(TMemoryKind kind, int64_t bytes) const {
    if (!Fits(kind, bytes)) [[unlikely]] Refuse(kind);
  }
  // Counts a change of what a holder holds (negative when it gave bytes back). Growth was checked
  // before it was made; this only counts it.
  void Count(TMemoryKind kind, int64_t delta) {
    used_[Index(kind)] += delta;
    total_ += delta;
  }
  [[noreturn]] void Refuse(TMemoryKind kind) const;

  // Smaller bounds (tests): the kind's, and the pool of the pictures and the videos.
  void SetLimit(TMemoryKind kind, int64_t bytes) { limits_[Index(kind)] = bytes; }
  void SetPoolLimit(int64_t bytes) { pool_limit_ = bytes; }
  // The largest figure a refusal of `kind` names.
  int64_t Bound(TMemoryKind kind) const { return Pooled(kind) ? std::min(Limit(kind), pool_limit_) : Limit(kind); }

 private:
  static size_t Index(TMemoryKind kind) { return static_cast<size_t>(kind); }
  static bool Pooled(TMemoryKind kind) { return kind == TMemoryKind::Pictures || kind == TMemoryKind::Videos; }

  std::array<int64_t, kMemoryKinds> limits_;
  int64_t pool_limit_;
  std::array<int64_t, kMemoryKinds> used_{};
  int64_t total_ = 0;
};

// What one holder has charged to a budget, brought to the holder's footprint as it changes and
// given back when it goes. Without a budget it counts nothing and refuses nothing. A moved charge
// leaves its budget behind with nothing charged.
class TMemoryCharge {
 public:
  explicit TMemoryCharge(TMemoryKind kind, TMemoryBudget* budget = nullptr) : kind_(kind), budget_(budget) {}
  ~TMemoryCharge() { Release(); }
  TMemoryCharge(TMemoryCharge&& other) noexcept
      : kind_(other.kind_), budget_(other.budget_), charged_(std::exchange(other.charged_, 0)) {}
  TMemoryCharge(const TMemoryCharge&) = delete;
  TMemoryCharge& operator=(const TMemoryCharge&) = delete;
  TMemoryCharge& operator=(TMemoryCharge&&) = delete;

  TMemoryBudget* Budget() const { return budget_; }
  TMemoryKind Kind() const { return kind_; }
  int64_t Charged() const { return charged_; }
  // Counts from now on against `budget` (what was charged before moves with it, unchecked).
  void SetBudget(TMemoryBudget* budget) {
    const int64_t held = charged_;
    Release();
    budget_ = budget;
    Settle(held);
  }
  // True when the holder may grow to `now` bytes.
  bool Fits(int64_t now) const { return !budget_ || now <= charged_ || budget_->Fits(kind_, now - charged_); }
  // Raises the kind's error unless the holder may grow to `now` bytes.
  void Check(int64_t now) const {
    if (!Fits(now)) [[unlikely]] budget_->Refuse(kind_);
  }
  // Checks, then charges the holder at `now` bytes.
  void Take(int64_t now) {
    Check(now);
    Settle(now);
  }
  // Brings the charge to `now` bytes without a check (shrinking, or growth checked before).
  void Settle(int64_t now) {
    if (budget_ && now != charged_) budget_->Count(kind_, now - charged_);
    charged_ = budget_ ? now : 0;
  }
  void Release() { Settle(0); }

 private:
  TMemoryKind kind_;
  TMemoryBudget* budget_;
  int64_t charged_ = 0;
};

// The heap bytes of a text of `size` bytes held in a string of that capacity: nothing while it
// fits inside the string object, else its block with the allocator's header and rounding.
inline int64_t HeldTextBytes(size_t capacity) {
  return capacity < 16 ? 0 : std::max<int64_t>(32, (int64_t(capacity) + 1 + 8 + 15) & ~int64_t(15));
}

// The bytes of a surface of w x h pixels at `bits` bits a pixel (no surface when either is 0).
inline int64_t PixelBytes(int64_t w, int64_t h, int32_t bits) {
  return w > 0 && h > 0 ? w * h * ((bits + 7) / 8) : 0;
}

}  // namespace kova
