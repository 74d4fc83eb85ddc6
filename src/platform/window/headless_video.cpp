/*
 * Implements the in-memory twins of the window layer. The display returns whatever was last set on
 * it. While the window is full screen, its size, position and border setters write into the saved
 * placement, and LeaveFullScreen restores that placement. The presenter converts the rectangles of
 * each frame into its own 0x00RRGGBB buffer. The event source moves scripted events into a
 * released deque frame by frame, but always hands out posted events first.
 */
#include "platform/window/headless_video.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/text_codec.h"

namespace kova::plat {

// ---- TConfigurableDisplay ----

TConfigurableDisplay::TConfigurableDisplay()
    : desktop_{TDisplayMode{1024, 768, 32, 60}, false},
      modes_{desktop_.mode},
      work_area_{0, 0, 1024, 768} {}

// ---- THeadlessWindow ----

THeadlessWindow::THeadlessWindow(TSize client, TSize desktop) : client_(client), desktop_(desktop) {}

void THeadlessWindow::SetClientSize(TSize size) {
  // Sizes below 1 are raised to 1, so {0, -5} becomes {1, 1}.
  size = TSize{std::max(size.width, 1), std::max(size.height, 1)};
  (full_screen_ ? before_full_screen_.client : client_) = size;
}

void THeadlessWindow::SetPosition(TPoint position) {
  (full_screen_ ? before_full_screen_.position : position_) = position;
}

void THeadlessWindow::SetBordered(bool bordered) {
  (full_screen_ ? before_full_screen_.bordered : bordered_) = bordered;
}

TSize THeadlessWindow::FrameSize() const {
  // With a frame of {4, 20, 4, 4}, a 640 x 480 client gives 648 x 504. Without borders or in full
  // screen the frame size is the client size.
  if (!bordered_ || full_screen_) return client_;
  return TSize{client_.width + frame_.left + frame_.right, client_.height + frame_.top + frame_.bottom};
}

TWindowPlacement THeadlessWindow::SavePlacement() const {
  // In full screen the current state is the desktop-sized one, so the placement to come back to is
  // returned instead.
  if (full_screen_) return before_full_screen_;
  return TWindowPlacement{position_, client_, bordered_};
}

void THeadlessWindow::RestorePlacement(const TWindowPlacement& placement) {
  // While in full screen only the placement to return to changes; the window keeps covering the
  // desktop.
  if (full_screen_) {
    before_full_screen_ = placement;
    return;
  }
  bordered_ = placement.bordered;
  // Clamped like SetClientSize, so a stored placement can never give an empty client area.
  client_ = TSize{std::max(placement.client.width, 1), std::max(placement.client.height, 1)};
  position_ = placement.position;
}

bool THeadlessWindow::EnterFullScreen() {
  if (full_screen_) return true;
  if (refuse_full_screen_) return false;
  // This must run before full_screen_ is set, or SavePlacement would return the stale saved
  // placement instead of the current windowed state.
  before_full_screen_ = SavePlacement();
  full_screen_ = true;
  // bordered_ keeps its value, but FrameSize ignores it while in full screen.
  client_ = desktop_;
  position_ = TPoint{};
  return true;
}

void THeadlessWindow::LeaveFullScreen() {
  if (!full_screen_) return;
  // full_screen_ is cleared first so that RestorePlacement applies the placement instead of
  // storing it again.
  full_screen_ = false;
  RestorePlacement(before_full_screen_);
}

TViewport THeadlessWindow::Viewport() const {
  // Until a game size with a positive width is set, the game is taken to be the client size.
  return TViewport(client_, top_strip_, game_.width > 0 ? game_ : client_);
}

void THeadlessWindow::WarpPointer(TPoint game) { warps_.push_back(Viewport().ToWindow(game)); }

void THeadlessWindow::SetCursorImage(const TImageArgb* image, TPoint hot_spot) {
  has_cursor_ = image != nullptr;
  cursor_hot_ = image ? hot_spot : TPoint{};
  cursor_image_ = image ? *image : TImageArgb{};
  ++cursor_changes_;
}

void THeadlessWindow::ShowWarning(std::string_view title, std::string_view text) {
  warnings_.push_back(TWarning{std::string(title), std::string(text)});
  if (echo_) std::fprintf(stderr, "%s: %s\n", Cp932ToUtf8(title).c_str(), Cp932ToUtf8(text).c_str());
}

void THeadlessWindow::BeginTextInput(const TScreenRect& field) {
  text_input_ = true;
  text_field_ = field;
}

// ---- THeadlessPresenter ----

THeadlessPresenter::THeadlessPresenter(TSize game)
    : game_{std::max(game.width, 1), std::max(game.height, 1)},
      pixels_(size_t(game_.width) * game_.height, 0) {}

void THeadlessPresenter::PresentRects(const TFrameBuffer& frame, std::span<const TScreenRect> rects) {
  if (!frame.IsValid()) return;
  // Cutting the view to the smaller of the frame's and the game's sizes keeps every write inside
  // pixels_. For example, an 800 x 600 frame with a 640 x 480 game gives a 640 x 480 view.
  TFrameBuffer view = frame;
  view.width = std::min(frame.width, game_.width);
  view.height = std::min(frame.height, game_.height);
  std::vector<TScreenRect> taken;
  for (const TScreenRect& r : rects) {
    const TScreenRect c = ClipToFrame(view, r);
    if (c.IsEmpty()) continue;
    // The destination is the rectangle's top-left in pixels_, and the pitch is one game row of
    // 4-byte pixels.
    ConvertFrameRect(view, c, reinterpret_cast<uint8_t*>(&pixels_[size_t(c.top) * game_.width + c.left]),
                     ptrdiff_t{game_.width} * 4);
    // Clearing the top byte keeps pixels_ at 0x00RRGGBB even when 32-bit frames are copied with
    // whatever their top byte held.
    for (int32_t y = c.top; y < c.bottom; ++y) {  // the top byte is never shown
      for (int32_t x = c.left; x < c.right; ++x) pixels_[size_t(y) * game_.width + x] &= 0xFFFFFF;
    }
    taken.push_back(c);
  }
  // A present whose rectangles all clip away leaves the count and LastRects unchanged.
  if (taken.empty()) return;
  last_rects_ = std::move(taken);
  ++presents_;
}

void THeadlessPresenter::RepaintAll(const TFrameBuffer& frame) {
  const TScreenRect all{0, 0, game_.width, game_.height};
  PresentRects(frame, std::span(&all, 1));
}

// ---- TScriptedEvents ----

void TScriptedEvents::Add(uint64_t frame, TEvent event) {
  script_.emplace(frame, std::move(event));
  // An event added for a frame already reached is released at once.
  if (frame <= frame_) OnFrame(frame_);
}

void TScriptedEvents::OnFrame(uint64_t frame) {
  frame_ = std::max(frame_, frame);
  // A multimap iterates by key and keeps insertion order for equal keys, which gives frame order
  // and then add order.
  while (!script_.empty() && script_.begin()->first <= frame_) {
    released_.push_back(std::move(script_.begin()->second));
    script_.erase(script_.begin());
  }
}

bool TScriptedEvents::Poll(TEvent& event) {
  if (posted_.Take(event)) return true;
  if (released_.empty()) return false;
  event = std::move(released_.front());
  released_.pop_front();
  return true;
}

bool TScriptedEvents::Wait(TEvent& event, int32_t timeout_ms) {
  if (Poll(event)) return true;
  if (!script_.empty()) {
    // Time jumps to the next scripted frame: frame_ advances and that frame's events are released.
    OnFrame(script_.begin()->first);
    return Poll(event);
  }
  // With the script used up and no time limit, Close is returned instead of blocking forever.
  if (timeout_ms < 0) {
    event = TEvent{};
    event.kind = TEventKind::Close;
    return true;
  }
  // Only posted events can still arrive, so only they are waited for.
  return posted_.WaitTake(event, timeout_ms);
}

}  // namespace kova::plat
