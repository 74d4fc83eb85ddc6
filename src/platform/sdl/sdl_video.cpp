/*
 * Puts the player's window, picture and input on SDL's video and event subsystems, which stay
 * initialised from TSdlVideo::Open until that object is destroyed. TSdlWindow keeps the game size
 * and top strip that TSdlPresenter and TSdlEvents both read through its viewport, to map game
 * pixels to window or output pixels. TSdlPresenter copies changed rectangles of a frame into one
 * streaming texture sized to the game and redraws the whole output each time. TSdlEvents turns SDL
 * events into the player's own, queueing them in pending_ because one SDL event can yield several
 * or none.
 */
#include "platform/sdl/sdl_video.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/text/text_codec.h"

namespace kova::plat {

namespace {

// Initialised and quit as one set, so each Open is matched by one SDL_QuitSubSystem of the same
// bits in the destructor.
constexpr uint32_t kVideoSystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

TDisplayMode ModeOf(const SDL_DisplayMode& m) {
  // Colours in 32-bit pixels count as 32 bits whatever SDL says of their depth (it calls X-8-8-8 24).
  const int bits = SDL_BYTESPERPIXEL(m.format) == 4 ? 32 : SDL_BITSPERPIXEL(m.format) <= 16 ? 16 : 32;
  return TDisplayMode{m.w, m.h, bits, m.refresh_rate};
}

// A surface over an image's pixels (which it does not own).
SDL_Surface* SurfaceOf(const TImageArgb& image) {
  // Empty images and pixel vectors shorter than width x height are refused, since SDL reads that
  // many pixels from the pointer; a 32 x 32 image needs at least 1024 entries.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < size_t(image.width) * image.height) {
    return nullptr;
  }
  // The pitch is width * 4: rows lie packed with no padding. The surface must be freed while the
  // image's pixels still live, as each caller here does right after use.
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image.pixels.data()), image.width,
                                            image.height, 32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
}

// Only the kind is set; every other field keeps TEvent's defaults.
TEvent EventOf(TEventKind kind) {
  TEvent e;
  e.kind = kind;
  return e;
}

void SilentWaylandLog(const char*, va_list) {}

// Where a Wayland display is named, SDL tries it through libwayland, whose own lines ("error:
// XDG_RUNTIME_DIR is invalid or not set in the environment.") would reach standard error when it
// cannot be used; the player says in one line of its own when no display opens. SDL opens the
// library by name, so opening it here first reaches the same copy, whose log is then set to write
// nothing. It stays loaded (SDL holds it too).
void QuietWaylandLog() {
  // Only when a Wayland display is named, so X11 and headless runs never load libwayland here.
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return;
  // The handle is never closed, so the handler stays installed for as long as the process runs.
  void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!wayland) return;
  using TLogHandler = void (*)(const char*, va_list);
  using TSetHandler = void (*)(TLogHandler);
  // A library without this entry point is left as it is, and its log lines still show.
  if (auto set = reinterpret_cast<TSetHandler>(dlsym(wayland, "wl_log_set_handler_client"))) set(&SilentWaylandLog);
}

}  // namespace

// ---- TSdlVideo ----

std::unique_ptr<TSdlVideo> TSdlVideo::Open(std::string* error) {
  // A click that brings the window to the front also counts as a click, as it does for the game's
  // own platform.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Before SDL_InitSubSystem, because that is when SDL tries the Wayland display.
  QuietWaylandLog();
  if (SDL_InitSubSystem(kVideoSystems) != 0) {
    // Nothing was initialised on failure, so there is nothing to quit here; SDL_GetError holds
    // SDL's reason.
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  return std::unique_ptr<TSdlVideo>(new TSdlVideo());
}

// Pairs with the SDL_InitSubSystem in Open; SDL counts these calls, so another holder of the same
// subsystems keeps them running.
TSdlVideo::~TSdlVideo() { SDL_QuitSubSystem(kVideoSystems); }

std::string TSdlVideo::DriverName() const {
  // Null when video is not initialised; the empty string then stands for no driver.
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

// ---- TSdlDisplay ----

TDesktopMode TSdlDisplay::DesktopMode() {
  SDL_DisplayMode m{};
  // When SDL cannot tell the desktop mode, 1024 x 768 at 32 bits with rate 0 is reported, with
  // masks555 false.
  if (SDL_GetDesktopDisplayMode(index_, &m) != 0) return TDesktopMode{TDisplayMode{1024, 768, 32, 0}, false};
  TDesktopMode desktop{ModeOf(m), false};
  // True only for packed 16-bit formats of 15 bits (RGB555, XRGB1555); RGB565 gives false.
  desktop.masks555 = SDL_PIXELTYPE(m.format) == SDL_PIXELTYPE_PACKED16 && SDL_BITSPERPIXEL(m.format) == 15;
  return desktop;
}

std::vector<TDisplayMode> TSdlDisplay::Modes() {
  std::vector<TDisplayMode> modes;
  const int count = SDL_GetNumDisplayModes(index_);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(index_, i, &m) != 0) continue;
    const TDisplayMode mode = ModeOf(m);
    // Keeps the first of each mode after ModeOf, so modes SDL lists apart only by pixel format
    // (RGB888 and RGB24 at the same size and rate) fold into one 32-bit entry.
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
  }
  // The list is never empty: with no mode readable, the desktop mode (or its 1024 x 768 fallback)
  // is the only one.
  if (modes.empty()) modes.push_back(DesktopMode().mode);
  return modes;
}

TScreenRect TSdlDisplay::WorkArea() {
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(index_, &r) == 0 && r.w > 0 && r.h > 0) {
    // The rect's right and bottom are exclusive: x 0 and w 1920 give right 1920.
    return TScreenRect{r.x, r.y, r.x + r.w, r.y + r.h};
  }
  // Otherwise the whole desktop from the origin; the display's own offset is not kept here.
  const TDisplayMode m = DesktopMode().mode;
  return TScreenRect{0, 0, m.Width, m.Height};
}

// ---- TSdlWindow ----

std::unique_ptr<TSdlWindow> TSdlWindow::Create(TSdlVideo&, std::string_view caption, TSize client,
                                               const TOptions& options, std::string* error) {
  uint32_t flags = options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  // Width and height are held at 1 or more; the caption is converted through Cp932ToUtf8 for SDL.
  SDL_Window* w = SDL_CreateWindow(Cp932ToUtf8(caption).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(client.width, 1), std::max(client.height, 1), flags);
  if (!w) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // Every place that sets the title passes it to SetLegacyTitle as well as to SDL.
  SetLegacyTitle(w, Cp932ToUtf8(caption).c_str());
  std::unique_ptr<TSdlWindow> window(new TSdlWindow(w));
  // caption_ keeps the unconverted bytes, which Caption() hands back; the presenter converts them
  // again.
  window->caption_ = caption;
  // Keys go to the game as keys until an edit field asks for text.
  SDL_StopTextInput();
  return window;
}

TSdlWindow::~TSdlWindow() {
  cursor_.reset();
  SDL_DestroyWindow(window_);
}

void TSdlWindow::SetCaption(std::string_view caption) {
  caption_ = caption;
  // Converted once for both SDL's title and SetLegacyTitle.
  const std::string title = Cp932ToUtf8(caption);
  SDL_SetWindowTitle(window_, title.c_str());
  SetLegacyTitle(window_, title.c_str());
}

void TSdlWindow::Show() {
  // A window already shown is left as it is, so repeated Show calls never take the focus back.
  if (Visible()) return;
  SDL_ShowWindow(window_);
  // With nobody to hand out the focus (no window manager) the player takes it, as a program the
  // user just started has it.
  if (!HasWindowManager(window_)) {
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
  }
}

// True only when this call took the focus: the window lacked SDL's focus flag, no window manager
// runs and the server does not already give it the focus; Translate then queues an Activate.
bool TSdlWindow::TakeFocusOnPress() {
  // A window given the focus a moment ago (a box it owned handed it back) is told so shortly; a
  // press held while that box was up is then no press that takes the focus.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0 || HasWindowManager(window_) ||
      ServerFocusIs(window_)) {
    return false;
  }
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
  return true;
}

bool TSdlWindow::Visible() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

void TSdlWindow::SetClientSize(TSize size) {
  size = TSize{std::max(size.width, 1), std::max(size.height, 1)};
  // In full screen only the placement to restore is changed, and the window keeps covering its
  // display.
  if (full_screen_) {
    before_full_screen_.client = size;
    return;
  }
  SDL_SetWindowSize(window_, size.width, size.height);
}

TSize TSdlWindow::ClientSize() const {
  TSize s;
  SDL_GetWindowSize(window_, &s.width, &s.height);
  return s;
}

void TSdlWindow::SetPosition(TPoint position) {
  if (full_screen_) {
    before_full_screen_.position = position;
    return;
  }
  // position names the frame's top-left corner while SDL places the client area, so the left and
  // top borders are added: borders 4 and 24 put position (100, 50) at client (104, 74). Borders
  // SDL cannot read count as 0.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = 0;
  SDL_SetWindowPosition(window_, position.x + left, position.y + top);
}

TPoint TSdlWindow::Position() const {
  TPoint p;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  // The inverse of SetPosition, the client origin less the borders, so SetPosition(Position())
  // leaves the window where it is.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    p.x -= left;
    p.y -= top;
  }
  return p;
}

TSize TSdlWindow::FrameSize() const {
  // The client size plus all four borders, or the client size alone when the borders cannot be
  // read.
  TSize s = ClientSize();
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    s.width += left + right;
    s.height += top + bottom;
  }
  return s;
}

void TSdlWindow::SetBordered(bool bordered) {
  // As with the size, full screen only changes the placement that LeaveFullScreen restores.
  if (full_screen_) {
    before_full_screen_.bordered = bordered;
    return;
  }
  SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
}

// Read from SDL's flags, so while a covering full screen is on it reads false.
bool TSdlWindow::Bordered() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0; }

TWindowPlacement TSdlWindow::SavePlacement() const {
  // In full screen the placement saved on entering is returned, so a save and restore across full
  // screen keeps the windowed placement.
  if (full_screen_) return before_full_screen_;
  return TWindowPlacement{Position(), ClientSize(), Bordered()};
}

void TSdlWindow::RestorePlacement(const TWindowPlacement& placement) {
  if (full_screen_) {
    before_full_screen_ = placement;
    return;
  }
  // The border goes first because it changes the frame that SetPosition measures; the position
  // comes last so it reads the new borders.
  SetBordered(placement.bordered);
  SetClientSize(placement.client);
  SetPosition(placement.position);
}

bool TSdlWindow::EnterFullScreen() {
  if (full_screen_) return true;
  // Taken before any change, since SavePlacement reads the live window; stored only once entering
  // succeeds, so a failure leaves the earlier record alone.
  const TWindowPlacement before = SavePlacement();
  if (HasWindowManager(window_)) {
    // With a window manager, SDL's desktop full screen asks it to cover the display without a mode
    // change.
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    covering_ = false;
  } else {
    // Nobody would act on a full-screen request: the window covers its display by itself.
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_RaiseWindow(window_);
    // covering_ tells LeaveFullScreen that there is no SDL full-screen state to undo, only the
    // placement.
    covering_ = true;
  }
  before_full_screen_ = before;
  full_screen_ = true;
  return true;
}

void TSdlWindow::LeaveFullScreen() {
  if (!full_screen_) return;
  // Only SDL's desktop full screen is undone through SDL; a covering window comes back through the
  // placement alone.
  if (!covering_) SDL_SetWindowFullscreen(window_, 0);
  // Cleared before RestorePlacement: while full_screen_ is set, it and the setters it calls only
  // record the placement and change nothing.
  full_screen_ = false;
  RestorePlacement(before_full_screen_);
}

bool TSdlWindow::IsFullScreen() const { return full_screen_; }

bool TSdlWindow::HasFocus() const {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0) return true;
  // Drivers without a display have no focus to give.
  const char* driver = SDL_GetCurrentVideoDriver();
  // Without SDL's focus flag, the dummy and offscreen drivers still count as focused, so a run
  // without a display is never treated as unfocused.
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

TViewport TSdlWindow::Viewport() const {
  const TSize client = ClientSize();
  // Until SetGameSize gives a game size (width 0), the client size is used as the game size.
  return TViewport(client, top_strip_, game_.width > 0 ? game_ : client);
}

int32_t TSdlWindow::OutputStrip(TSize output) const {
  const TSize client = ClientSize();
  // Scales the strip from window to output pixels in 64 bits: a 20-pixel strip in a 600-high
  // client with a 1200-high output gives 40. A client of height 0 gives no strip rather than a
  // division by zero.
  return client.height > 0 ? int32_t(int64_t{top_strip_} * output.height / client.height) : 0;
}

TViewport TSdlWindow::OutputViewport(TSize output) const {
  // The same layout as Viewport, measured in the renderer's output pixels, which can differ from
  // window pixels.
  return TViewport(output, OutputStrip(output), game_.width > 0 ? game_ : output);
}

void TSdlWindow::WarpPointer(TPoint game) {
  // A game pixel is mapped to window coordinates through the current viewport before the warp.
  const TPoint p = Viewport().ToWindow(game);
  SDL_WarpMouseInWindow(window_, p.x, p.y);
}

void TSdlWindow::SetCursorImage(const TImageArgb* image, TPoint hot_spot) {
  std::unique_ptr<SDL_Cursor, TCursorFree> cursor;
  if (image) {
    // An image SurfaceOf refuses, or one SDL cannot make a cursor of, leaves cursor null, and the
    // system arrow is shown.
    if (SDL_Surface* surface = SurfaceOf(*image)) {
      cursor.reset(SDL_CreateColorCursor(surface, hot_spot.x, hot_spot.y));
      SDL_FreeSurface(surface);
    }
  }
  // The new pointer (or the arrow) is shown before the old one is freed.
  SDL_SetCursor(cursor ? cursor.get() : SDL_GetDefaultCursor());
  // cursor_ owns the shown cursor until the next call or the window's destruction.
  cursor_ = std::move(cursor);
}

void TSdlWindow::SetIcon(const TImageArgb& icon) {
  // An image SurfaceOf refuses leaves the icon unchanged.
  if (SDL_Surface* surface = SurfaceOf(icon)) {
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }
}

void TSdlWindow::ShowWarning(std::string_view title, std::string_view text) {
  // The text always goes to standard error first, so it is logged even where no box can be shown.
  std::fprintf(stderr, "%s\n", Cp932ToUtf8(text).c_str());
  // With dialogs set, the box goes through them with this window as its owner; otherwise SDL's
  // simple box is used.
  if (dialogs_) {
    TMessageBox box;
    box.owner = window_;
    box.title = title;
    box.text = text;
    dialogs_->ShowMessage(box);
    return;
  }
  // Its result is ignored: a box that cannot be shown leaves only the line on standard error.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, Cp932ToUtf8(title).c_str(), Cp932ToUtf8(text).c_str(), window_);
}

void TSdlWindow::BeginTextInput(const TScreenRect& field) {
  const TViewport view = Viewport();
  const TPoint a = view.ToWindow(TPoint{field.left, field.top});
  // right and bottom are exclusive, so the last pixel inside is mapped: a field 0..100 wide maps
  // its pixel 99. The rect tells the input method where the field lies in window pixels.
  const TPoint b = view.ToWindow(TPoint{field.right - 1, field.bottom - 1});
  // Width and height are held at 1 or more, so a field that maps to a single pixel still gives a
  // rect.
  SDL_Rect r{a.x, a.y, std::max(b.x - a.x, 1), std::max(b.y - a.y, 1)};
  SDL_SetTextInputRect(&r);
  SDL_StartTextInput();
}

void TSdlWindow::EndTextInput() { SDL_StopTextInput(); }

// ---- TSdlPresenter ----

std::unique_ptr<TSdlPresenter> TSdlPresenter::Create(TSdlWindow& window, TSize game, const TOptions& options,
                                                     std::string* error) {
  // Game sizes below 1 are raised to 1 so the texture can be made.
  game = TSize{std::max(game.width, 1), std::max(game.height, 1)};
  std::unique_ptr<TSdlPresenter> p(new TSdlPresenter(window, game));
  // Accelerated unless software is asked for; any failure falls back to SDL's software renderer,
  // and Create fails only when that fails too.
  if (!options.software) p->renderer_ = SDL_CreateRenderer(window.Handle(), -1, SDL_RENDERER_ACCELERATED);
  if (!p->renderer_) p->renderer_ = SDL_CreateRenderer(window.Handle(), -1, SDL_RENDERER_SOFTWARE);
  if (!p->renderer_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // A renderer may make the X window anew (for OpenGL), with SDL's own title on it.
  SetLegacyTitle(window.Handle(), Cp932ToUtf8(window.Caption()).c_str());
  // SDL reads this hint when a texture is made, so it is set before SDL_CreateTexture: nearest
  // keeps the pixels sharp, linear blends them.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, options.smooth_scale ? "linear" : "nearest");
  // RGB888 is 32-bit with the high byte unused; the texture is the game's size and the renderer
  // scales it to the viewport's picture.
  p->texture_ = SDL_CreateTexture(p->renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  game.width, game.height);
  // Returning drops p, whose destructor frees the renderer already made.
  if (!p->texture_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // The picture starts black.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(p->texture_, nullptr, &pixels, &pitch) == 0) {
    // Row by row through the pitch, which may exceed width * 4; only width * 4 bytes of each row
    // are cleared.
    for (int y = 0; y < game.height; ++y) std::memset(static_cast<uint8_t*>(pixels) + ptrdiff_t{pitch} * y, 0, size_t(game.width) * 4);
    SDL_UnlockTexture(p->texture_);
  }
  // Hands the game size to the window's viewports, after which they no longer use the client size
  // in its place.
  window.SetGameSize(game);
  return p;
}

TSdlPresenter::~TSdlPresenter() {
  // The texture goes first: destroying the renderer also frees its textures, and the handle would
  // then be stale.
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

std::string TSdlPresenter::RendererName() const {
  SDL_RendererInfo info{};
  // Empty when SDL cannot describe the renderer.
  return SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "";
}

bool TSdlPresenter::Accelerated() const {
  SDL_RendererInfo info{};
  // Reads the renderer actually made, which may be the software fallback.
  return SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) != 0;
}

bool TSdlPresenter::Upload(const TFrameBuffer& frame, const TScreenRect& rect) {
  const SDL_Rect r{rect.left, rect.top, rect.Width(), rect.Height()};
  void* pixels = nullptr;
  int pitch = 0;
  // Only the rect's part of the texture is locked, and ConvertFrameRect writes it at the texture's
  // pitch; false leaves the rect out of PresentRects' decision to show.
  if (SDL_LockTexture(texture_, &r, &pixels, &pitch) != 0) return false;
  ConvertFrameRect(frame, rect, static_cast<uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(texture_);
  return true;
}

void TSdlPresenter::Show() {
  TSize output;
  // The output size is in renderer pixels, which on a high-density display can exceed the window
  // size; without it nothing is shown.
  if (SDL_GetRendererOutputSize(renderer_, &output.width, &output.height) != 0) return;
  const TViewport view = window_.OutputViewport(output);
  const TScreenRect pic = view.Picture();
  // Black bars and the strip; nothing to clear when the picture covers the whole output.
  if (pic != TScreenRect{0, 0, output.width, output.height}) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The strip is scaled to output pixels; kTopStripColor is split as 0xRRGGBB, so 0x202020 gives
    // 32, 32, 32.
    if (const int32_t strip = window_.OutputStrip(output); strip > 0) {
      const SDL_Rect r{0, 0, output.width, strip};
      SDL_SetRenderDrawColor(renderer_, uint8_t(kTopStripColor >> 16), uint8_t(kTopStripColor >> 8),
                             uint8_t(kTopStripColor), 255);
      SDL_RenderFillRect(renderer_, &r);
    }
  }
  const SDL_Rect dst{pic.left, pic.top, pic.Width(), pic.Height()};
  // The whole texture is stretched to the picture rect, scaled as the quality hint set at creation
  // says.
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  // The overlay draws in output pixels over the picture, before the frame is presented.
  if (overlay_) overlay_(renderer_, view);
  SDL_RenderPresent(renderer_);
}

void TSdlPresenter::PresentRects(const TFrameBuffer& frame, std::span<const TScreenRect> rects) {
  if (!frame.IsValid()) return;
  TFrameBuffer view = frame;
  // Cut to the texture's size: an 800 x 600 frame on a 640 x 480 game uploads only its top-left
  // 640 x 480.
  view.width = std::min(frame.width, game_.width);
  view.height = std::min(frame.height, game_.height);
  bool any = false;
  for (const TScreenRect& r : rects) {
    // Rects are clipped to that view; empty ones and ones that fail to upload are skipped.
    const TScreenRect c = ClipToFrame(view, r);
    if (!c.IsEmpty() && Upload(view, c)) any = true;
  }
  // One Show for all the rects, and none when nothing was uploaded.
  if (any) Show();
}

void TSdlPresenter::RepaintAll(const TFrameBuffer& frame) {
  // The whole game area as one rect through PresentRects.
  const TScreenRect all{0, 0, game_.width, game_.height};
  PresentRects(frame, std::span(&all, 1));
}

// ---- TSdlEvents ----

TSdlEvents::TSdlEvents(TSdlWindow& window) : window_(window) {
  // Two consecutive event types, the first for PostUser and the second for Wake; when SDL has none
  // left it returns (Uint32)-1, and SDL_USEREVENT and the type after it are used.
  const uint32_t first = SDL_RegisterEvents(2);
  user_type_ = first != uint32_t(-1) ? first : uint32_t{SDL_USEREVENT};
  wake_type_ = user_type_ + 1;
}

void TSdlEvents::PostUser(uint32_t code, int64_t param1, int64_t param2) {
  SDL_Event e{};
  e.type = user_type_;
  e.user.code = static_cast<Sint32>(code);
  // The two params travel in the pointer fields; Translate reverses these casts.
  e.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(param1));
  e.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(param2));
  SDL_PushEvent(&e);
}

void TSdlEvents::Wake() {
  // At most one wake event is queued at a time: the flag set here is cleared when Translate sees
  // the event, or at once when the push fails, so many Wake calls before the loop runs yield one
  // Wake.
  if (wake_queued_.exchange(true)) return;
  SDL_Event e{};
  e.type = wake_type_;
  if (SDL_PushEvent(&e) != 1) wake_queued_ = false;
}

bool TSdlEvents::Pop(TEvent& event) {
  // Events leave in the order Translate queued them.
  if (pending_.empty()) return false;
  event = std::move(pending_.front());
  pending_.pop_front();
  return true;
}

bool TSdlEvents::Poll(TEvent& event) {
  if (Pop(event)) return true;
  SDL_Event e;
  // SDL events are translated only until one yields something; the rest stay in SDL's queue, and
  // events that yield nothing (another window's) are dropped.
  while (SDL_PollEvent(&e)) {
    Translate(e);
    if (Pop(event)) return true;
  }
  return false;
}

bool TSdlEvents::Wait(TEvent& event, int32_t timeout_ms) {
  if (Pop(event)) return true;
  // A negative timeout waits with no end and the deadline is unused; a timeout of 0 only polls.
  const uint64_t deadline = SDL_GetTicks64() + uint64_t(std::max(timeout_ms, 0));
  for (;;) {
    SDL_Event e;
    int got;
    if (timeout_ms < 0) {
      got = SDL_WaitEvent(&e);
    } else {
      const uint64_t now = SDL_GetTicks64();
      // The time left shrinks on each pass, so events that yield nothing do not push the deadline
      // back: with 100 ms and an ignored event at 30 ms, the next wait is for 70 ms.
      got = SDL_WaitEventTimeout(&e, now >= deadline ? 0 : int(deadline - now));
    }
    // Zero from SDL means no event came (time ran out, or an error).
    if (!got) return false;
    Translate(e);
    if (Pop(event)) return true;
    // Checked again after an event that produced nothing, so the loop ends at the deadline.
    if (timeout_ms >= 0 && SDL_GetTicks64() >= deadline) return false;
  }
}

void TSdlEvents::Translate(const SDL_Event& e) {
  // Window events are kept only when they carry this window's id; events of another window, such
  // as a drawn box, are dropped.
  const uint32_t id = SDL_GetWindowID(window_.Handle());
  // Only the left and right buttons are told apart; any other reaches mouse_ as None.
  auto button_of = [](uint8_t b) {
    return b == SDL_BUTTON_LEFT ? TMouseButton::Left : b == SDL_BUTTON_RIGHT ? TMouseButton::Right : TMouseButton::None;
  };
  TEvent out;
  switch (e.type) {
    case SDL_QUIT:
      // SDL's quit request reads as a Close, the same as the close box.
      Push(EventOf(TEventKind::Close));
      return;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != id) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Push(EventOf(TEventKind::Close));
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Push(EventOf(TEventKind::Activate));
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The events from mouse_.ReleaseAll are queued before the Deactivate, so the game sees
          // no button left held down.
          for (TEvent& up : mouse_.ReleaseAll()) Push(std::move(up));
          Push(EventOf(TEventKind::Deactivate));
          return;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          // Each of these may leave the picture stale, so each asks for a repaint.
          Push(EventOf(TEventKind::Expose));
          return;
        default:
          return;
      }
    case SDL_DISPLAYEVENT:
      Push(EventOf(TEventKind::DisplayChange));
      return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The renderer's targets or device were reset, so the same repaint is asked for.
      Push(EventOf(TEventKind::Expose));
      return;
    case SDL_MOUSEMOTION:
      // mouse_.Move maps the point through the viewport and says whether an event results.
      if (e.motion.windowID == id && mouse_.Move(window_.Viewport(), TPoint{e.motion.x, e.motion.y}, out)) Push(out);
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.windowID != id) return;
      // A window that lost the focus to another program's window that went away (a settings
      // dialog, a box) has it back at a click, with a window manager or without; the click that
      // gave it counts, as under a manager.
      if (window_.TakeFocusOnPress()) Push(EventOf(TEventKind::Activate));
      // Any Activate is queued before the press, so the game sees the focus first.
      if (mouse_.Down(window_.Viewport(), button_of(e.button.button), TPoint{e.button.x, e.button.y}, out)) Push(out);
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID == id &&
          mouse_.Up(window_.Viewport(), button_of(e.button.button), TPoint{e.button.x, e.button.y}, out)) {
        Push(out);
      }
      return;
    case SDL_MOUSEWHEEL: {
      int32_t steps = e.wheel.y;
      // Flipped means the system reversed the direction, and negating restores it: flipped with y
      // = 1 gives -1. Horizontal steps (x) are ignored.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      if (steps == 0) return;
      out.kind = TEventKind::Wheel;
      out.wheel = steps;
      Push(out);
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int32_t vk = VirtualKeyOf(e.key.keysym.sym, e.key.keysym.mod);
      // Keys with no virtual key (VirtualKeyOf gives 0) are dropped.
      if (vk == 0) return;
      out.kind = e.type == SDL_KEYDOWN ? TEventKind::KeyDown : TEventKind::KeyUp;
      out.key = vk;
      // repeat is set only on key-downs that SDL marks as auto-repeat.
      out.repeat = e.type == SDL_KEYDOWN && e.key.repeat != 0;
      Push(out);
      return;
    }
    case SDL_TEXTINPUT:
      out.kind = TEventKind::TextInput;
      // A character the code page cannot hold is refused here, never turned into another one.
      out.text = Utf8ToCp932Held(e.text.text);
      // Text that converts to nothing is not sent.
      if (out.text.empty()) return;
      Push(out);
      return;
    case SDL_TEXTEDITING:
      out.kind = TEventKind::TextEditing;
      // Unlike TextInput, this is queued even when the text is empty, so the end of a composition
      // reaches the game.
      out.text = Utf8ToCp932Held(e.edit.text);
      out.edit_start = e.edit.start;
      out.edit_length = e.edit.length;
      Push(out);
      return;
    default:
      break;
  }
  // Registered types are not constants, so they are matched here after the switch.
  if (e.type == user_type_) {
    out.kind = TEventKind::User;
    out.code = static_cast<uint32_t>(e.user.code);
    // Reverses PostUser's casts.
    out.param1 = static_cast<int64_t>(reinterpret_cast<intptr_t>(e.user.data1));
    out.param2 = static_cast<int64_t>(reinterpret_cast<intptr_t>(e.user.data2));
    Push(out);
  } else if (e.type == wake_type_) {
    // Clearing the flag lets the next Wake push a new event.
    wake_queued_ = false;
    Push(EventOf(TEventKind::Wake));
  }
}

}  // namespace kova::plat
