/*
 * Turns recorded input text into a frame-sorted list of events, hands the events out frame by
 * frame, translates between window events and input events, and delivers each event to the scene.
 * Parse fills the list through Add, and Take is then called with frames in rising order, moving a
 * cursor past what it returns. Each event taken goes to DeliverInput, which offers it to the
 * host's text fields first and otherwise writes it into both layers and the root's key tables.
 * Parse, Add and Take share the list and its cursor.
 */
#include "components/scene/scene_input.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

#include "components/scene/kova_base_list.h"
#include "platform/text/text_codec.h"
#include "platform/window/video.h"

namespace kova {
namespace {

// args counts the words that must follow the event name: move needs X and Y, keydown needs one
// key, and wheelup needs none.
struct TEventName {
  std::string_view name;
  TInputKind kind;
  int args;  // 0 none, 1 a key, 2 a position
};

constexpr TEventName kNames[] = {
    {"move", TInputKind::Move, 2},       {"ldown", TInputKind::LDown, 2},     {"lup", TInputKind::LUp, 2},
    {"rdown", TInputKind::RDown, 2},     {"rup", TInputKind::RUp, 2},         {"wheelup", TInputKind::WheelUp, 0},
    {"wheeldown", TInputKind::WheelDown, 0}, {"keydown", TInputKind::KeyDown, 1}, {"keyup", TInputKind::KeyUp, 1},
};

// Kept apart from kNames because its argument is the rest of the line, not a count of words.
constexpr std::string_view kTextEvent = "text";

template <class T>
bool ParseNumber(std::string_view s, T& out) {
  // The whole word must be the number: "12x", " 12" and "+5" all fail, because from_chars accepts
  // no trailing text, leading whitespace or plus sign.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Splits on spaces, tabs and carriage returns only; a run of them yields no empty words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

bool TSceneInputScript::Parse(std::string_view text, std::string& error) {
  // Events collect here and replace the script only after every line has parsed, so a failure
  // leaves the earlier events and cursor as they were.
  std::vector<TInputEvent> parsed;
  size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // A last line with no newline is still read, and a trailing newline adds no empty last line.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto fail = [&](const char* what) {
      error = "line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    TInputEvent e;
    // A text event's string is the rest of its line, comment sign and all.
    if (const std::vector<std::string_view> raw = Words(line); raw.size() >= 2 && raw[1] == kTextEvent &&
                                                               raw[0].find('#') == std::string_view::npos) {
      if (!ParseNumber(raw[0], e.Frame) || e.Frame < 1) return fail("the frame must be a number from 1");
      // end is the offset just past "text". Exactly one character after it, the separator, is
      // skipped, so "3 text  hi" types " hi" with its second space kept, while "3 text " with
      // nothing after the separator fails.
      const size_t end = size_t(raw[1].data() - line.data()) + kTextEvent.size();
      if (end + 1 >= line.size()) return fail("the text is missing");
      e.Kind = TInputKind::Text;
      e.Text = plat::Utf8ToCp932Held(line.substr(end + 1));
      parsed.push_back(std::move(e));
      continue;
    }
    // The comment is cut only here, so a "#" ends an event line but not a text line; a line
    // holding only a comment or blanks is skipped next.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    if (!ParseNumber(w[0], e.Frame) || e.Frame < 1) return fail("the frame must be a number from 1");
    if (w.size() < 2) return fail("an event is missing");
    const auto* name = std::find_if(std::begin(kNames), std::end(kNames), [&](const TEventName& n) { return n.name == w[1]; });
    if (name == std::end(kNames)) return fail("unknown event");
    e.Kind = name->kind;
    // The count must match exactly: "5 move 10" and "5 wheelup 1" both fail.
    if (w.size() != size_t(2 + name->args)) return fail("wrong number of arguments");
    if (name->args == 2 && !(ParseNumber(w[2], e.X) && ParseNumber(w[3], e.Y))) return fail("bad position");
    if (name->args == 1 && !(ParseNumber(w[2], e.Key) && e.Key >= 0 && e.Key <= 255)) {
      return fail("the key must be a number from 0 to 255");
    }
    parsed.push_back(e);
  }
  // Re-adding every event through Add, with the cursor at 0, sorts them by frame while lines of
  // one frame keep their order.
  events_.clear();
  next_ = 0;
  for (const TInputEvent& e : parsed) Add(e);
  return true;
}

void TSceneInputScript::Add(const TInputEvent& event) {
  // upper_bound places the event after every event of its own frame, so events of one frame keep
  // their order of addition. The search starts at next_, so events already taken are not moved.
  auto at = std::upper_bound(events_.begin() + ptrdiff_t(next_), events_.end(), event.Frame,
                             [](int64_t f, const TInputEvent& e) { return f < e.Frame; });
  events_.insert(at, event);
}

plat::TEvent WindowEventOf(const TInputEvent& in) {
  plat::TEvent e;
  // Position and key are copied for every kind; kinds that do not use them just carry them along.
  e.pos = plat::TPoint{in.X, in.Y};
  e.key = in.Key;
  switch (in.Kind) {
    case TInputKind::Move: e.kind = plat::TEventKind::MouseMove; break;
    case TInputKind::LDown:
    case TInputKind::RDown:
      e.kind = plat::TEventKind::MouseDown;
      e.button = in.Kind == TInputKind::LDown ? plat::TMouseButton::Left : plat::TMouseButton::Right;
      break;
    case TInputKind::LUp:
    case TInputKind::RUp:
      e.kind = plat::TEventKind::MouseUp;
      e.button = in.Kind == TInputKind::LUp ? plat::TMouseButton::Left : plat::TMouseButton::Right;
      break;
    case TInputKind::WheelUp:
    case TInputKind::WheelDown:
      e.kind = plat::TEventKind::Wheel;
      // The steps become the wheel's signed distance: WheelUp with 3 steps gives +3 and WheelDown
      // with 3 gives -3. Recorded wheel events carry 1 step.
      e.wheel = in.Kind == TInputKind::WheelUp ? in.Steps : -in.Steps;
      break;
    case TInputKind::KeyDown:
      e.kind = plat::TEventKind::KeyDown;
      e.repeat = in.Repeat;
      break;
    case TInputKind::KeyUp: e.kind = plat::TEventKind::KeyUp; break;
    case TInputKind::Text:
      e.kind = plat::TEventKind::TextInput;
      e.text = in.Text;
      break;
    case TInputKind::Composition:
      e.kind = plat::TEventKind::TextEditing;
      e.text = in.Text;
      e.edit_start = in.EditStart;
      e.edit_length = in.EditLength;
      break;
    case TInputKind::FocusLost: e.kind = plat::TEventKind::Deactivate; break;
  }
  return e;
}

std::optional<TInputEvent> InputEventOf(const plat::TEvent& e) {
  TInputEvent in;
  in.X = e.pos.x;
  in.Y = e.pos.y;
  // Only left and right count as buttons; a press or release of any other button gives no event.
  const bool left = e.button == plat::TMouseButton::Left;
  const bool button = left || e.button == plat::TMouseButton::Right;
  switch (e.kind) {
    case plat::TEventKind::MouseMove: in.Kind = TInputKind::Move; break;
    case plat::TEventKind::MouseDown:
      if (!button) return std::nullopt;
      in.Kind = left ? TInputKind::LDown : TInputKind::RDown;
      break;
    case plat::TEventKind::MouseUp:
      if (!button) return std::nullopt;
      in.Kind = left ? TInputKind::LUp : TInputKind::RUp;
      break;
    case plat::TEventKind::Wheel:
      if (e.wheel == 0) return std::nullopt;
      in.Kind = e.wheel > 0 ? TInputKind::WheelUp : TInputKind::WheelDown;
      // The sign picks the direction and the size gives the steps: a wheel of -2 becomes WheelDown
      // with 2 steps, which WindowEventOf turns back into -2.
      in.Steps = e.wheel > 0 ? e.wheel : -e.wheel;
      break;
    case plat::TEventKind::KeyDown:
      in.Kind = TInputKind::KeyDown;
      // The key is not range-checked here; RecordInScene keeps keys outside 0..255 out of the
      // tables.
      in.Key = e.key;
      in.Repeat = e.repeat;
      break;
    case plat::TEventKind::KeyUp:
      in.Kind = TInputKind::KeyUp;
      in.Key = e.key;
      break;
    case plat::TEventKind::TextInput:
      in.Kind = TInputKind::Text;
      in.Text = e.text;
      break;
    case plat::TEventKind::TextEditing:
      in.Kind = TInputKind::Composition;
      in.Text = e.text;
      in.EditStart = e.edit_start;
      in.EditLength = e.edit_length;
      break;
    case plat::TEventKind::Deactivate: in.Kind = TInputKind::FocusLost; break;
    default: return std::nullopt;
  }
  return in;
}

std::span<const TInputEvent> TSceneInputScript::Take(int64_t frame) {
  while (next_ < events_.size() && events_[next_].Frame < frame) ++next_;
  const size_t first = next_;
  while (next_ < events_.size() && events_[next_].Frame == frame) ++next_;
  // The span is a view into events_, not a copy.
  return std::span<const TInputEvent>(events_).subspan(first, next_ - first);
}

namespace {

// Records one event into the scene as the main window does.
void RecordInScene(const TInputEvent& e, TKovaBaseList& root) {
  TKovaBase* active = root.ActiveBase();
  auto move = [&] {
    const TPoint p{e.X, e.Y};
    // The bases at indices 0 and 1 both follow the pointer, and each one's position is set only
    // when it differs from the new point.
    for (int i = 0; i < 2; ++i) {
      if (root.Bases(i)->MousePos() != p) root.Bases(i)->SetMousePos(p);
    }
  };
  auto held = [&](bool TKovaBase::*flag, bool v) {
    for (int i = 0; i < 2; ++i) root.Bases(i)->*flag = v;
  };
  // Keys outside 0..255, which recorded input already rejects when it is parsed, are kept out of
  // the key tables.
  const bool key = e.Key >= 0 && e.Key <= 255;
  switch (e.Kind) {
    case TInputKind::Move: move(); break;
    case TInputKind::LDown:
      move();
      active->LeftPress = true;
      held(&TKovaBase::LeftHeld, true);
      break;
    case TInputKind::LUp:
      move();
      held(&TKovaBase::LeftHeld, false);
      break;
    case TInputKind::RDown:
      move();
      active->RightPress = true;
      held(&TKovaBase::RightHeld, true);
      break;
    case TInputKind::RUp:
      move();
      held(&TKovaBase::RightHeld, false);
      break;
    // Wheel events carry no position into the scene and mark only the active layer.
    case TInputKind::WheelUp: active->WheelUpPress = true; break;
    case TInputKind::WheelDown: active->WheelDownPress = true; break;
    case TInputKind::KeyDown:
      // A repeat sets neither down nor pressed again, so holding a key marks it pressed only once.
      if (!key || e.Repeat) break;
      root.SetKeyDown(e.Key, true);
      root.SetKeyPressed(e.Key, true);
      break;
    case TInputKind::KeyUp:
      if (key) root.SetKeyDown(e.Key, false);
      break;
    case TInputKind::FocusLost: root.ClearKeys(); break;
    case TInputKind::Text:
    case TInputKind::Composition: break;
  }
}

}  // namespace

void DeliverInput(const TInputEvent& e, TKovaBaseList& root) {
  // Text all of whose characters were refused is no event, as in the window.
  if (e.Kind == TInputKind::Text && e.Text.empty()) return;
  // An event that a text field takes stops here and never reaches the scene's latches or key
  // tables.
  if (root.SceneHost().TextFields().HandleEvent(WindowEventOf(e))) return;
  RecordInScene(e, root);
}

}  // namespace kova
