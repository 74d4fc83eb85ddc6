// The scene's input: pointer, button, wheel, key, typed-text and focus events, one way in for the
// player window's events and for recorded input alike (the session's Input runs DeliverInput).
// Each goes first to the scene host's text fields, which take the keys (repeats too) and the typed
// text while an edit or a memo has the keyboard, a click into a field, what its scroll bar holds and
// a wheel turn over a multi-line field; the rest reaches the scene as the window records it (the
// layers' latches and held flags, the pointer position, the key tables).
//
// Recorded input (the headless runner's input files, tests) is a TSceneInputScript, its text form
// one event per line: FRAME EVENT [ARGS], frames counted from 1, "#" starting a comment, blank
// lines ignored. Events: move X Y, ldown X Y, lup X Y, rdown X Y, rup X Y, wheelup, wheeldown,
// keydown VK, keyup VK (game coordinates; VK a virtual-key number 0..255), and text STRING: the
// rest of the line after "text " (a "#" in it included), in UTF-8, typed as the window's input
// method commits text; it is taken into code page 932 as typed text is, a character the code page
// cannot hold left out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

namespace plat {
struct TEvent;
}

class TKovaBaseList;

// Composition is the input method's text still being composed; FocusLost the window's loss of the
// keyboard focus (the keys held are let go). Neither has a recorded form.
enum class TInputKind { Move, LDown, LUp, RDown, RUp, WheelUp, WheelDown, KeyDown, KeyUp, Text, Composition, FocusLost };

struct TInputEvent {
  int64_t Frame = 0;  // recorded input's frame (from 1)
  TInputKind Kind = TInputKind::Move;
  int32_t X = 0, Y = 0;  // the pointer events' position
  int32_t Key = 0;       // the key events' virtual-key code
  std::string Text;      // the text and composition events' text (code page 932)
  // What only the window gives. A key press the keyboard's own repeat sent again: the text field
  // with the keyboard takes it, the scene does not.
  bool Repeat = false;
  // A wheel turn's steps: a multi-line field scrolls by each, the scene counts one turn.
  int32_t Steps = 1;
  // The composition's selection, in characters.
  int32_t EditStart = 0, EditLength = 0;
};

class TSceneInputScript {
 public:
  // Parses the text form; false with `error` ("line N: ...") on the first bad line, and then
  // nothing is kept.
  bool Parse(std::string_view text, std::string& error);
  void Add(const TInputEvent& event);
  const std::vector<TInputEvent>& Events() const { return events_; }

  // The events of `frame` in their order, for the driver to give to its session (before the
  // scene's input step); valid until the next Parse or Add.
  std::span<const TInputEvent> Take(int64_t frame);

 private:
  std::vector<TInputEvent> events_;  // sorted by frame, stable
  size_t next_ = 0;
};

// Gives one event to the host's text fields and, unless a field took it, to the scene: the
// position on both layers (marking a move when it changed), presses on the active layer, held
// flags on both, keys 0..255 that are no repeat in the tables, and the focus's loss empties them
// (text and composition are for the text fields only: the scene takes none). Text all of whose
// characters were refused is no event.
void DeliverInput(const TInputEvent& event, TKovaBaseList& root);

// The input event a window event stands for; none for the window's events that are no input
// (activation, exposure, closing, posted events), a button other than left or right, and a wheel
// turn of no steps.
std::optional<TInputEvent> InputEventOf(const plat::TEvent& event);
// The window event an input event stands for (what the text fields take).
plat::TEvent WindowEventOf(const TInputEvent& event);

}  // namespace kova
