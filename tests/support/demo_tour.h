// The demo game's tour: one walk through every screen of the demo, from the opening logo to Quit,
// as a list of steps. kovademo writes it as recorded input ("tour.input" beside the game, for
// `kovarun --input`, which play.sh runs where there is no display); the end-to-end tests play the
// same steps, through that file and, in the real player, with the X server's own input.
//
// Each step does one thing (a click, a pointer move, a key press, a turn of the wheel, or nothing)
// and then waits its frames of 16 ms before the next step begins; by then what it did has settled
// (transitions, the text revealed, the notice shown), so a driver that runs in real time may go on
// as soon as the step's screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "support/demo_game.h"

namespace kova::test::demo {

enum class TourAction { Wait, Click, Move, Key, WheelUp };
// The screen that shows once a step has settled.
enum class TourScreen { Logo, Title, Settings, Chapters, Story };

struct TourStep {
  const char* name;  // also the comment over its events in the input file
  TourAction action;
  int32_t x, y;  // where (game pixels): Click, Move, WheelUp
  int32_t key;   // the virtual key: Key
  int32_t frames;  // from the step's first event to the next step's
  TourScreen screen;
  const char* handler;  // the handler page the step runs as an event, or nullptr
  bool shot;            // whether its settled picture is worth keeping
};

constexpr TourStep TourWait(const char* name, int32_t frames, TourScreen screen, bool shot = false) {
  return {name, TourAction::Wait, 0, 0, 0, frames, screen, nullptr, shot};
}
constexpr TourStep TourClick(const char* name, int32_t x, int32_t y, int32_t frames, TourScreen screen,
                             const char* handler, bool shot = false) {
  return {name, TourAction::Click, x, y, 0, frames, screen, handler, shot};
}
constexpr TourStep TourClick(const char* name, const Rect& r, int32_t frames, TourScreen screen,
                             const char* handler, bool shot = false) {
  return TourClick(name, r.CentreX(), r.CentreY(), frames, screen, handler, shot);
}
constexpr TourStep TourKey(const char* name, int32_t key, int32_t frames, TourScreen screen, const char* handler,
                           bool shot = false) {
  return {name, TourAction::Key, 0, 0, key, frames, screen, handler, shot};
}

// The first link of the choice ("Go to the sea"), on the window's first line of text.
inline constexpr int32_t kSeaLinkX = kMessageWindow.left + 2 * kMessageFontHeight;
inline constexpr int32_t kSeaLinkY = kMessageWindow.top + kMessageFontHeight / 2;
// The lower step button of the volume slider.
inline constexpr int32_t kVolumeDownX = kVolumeLeft + kStepSize / 2, kVolumeDownY = kVolumeTop + kThumbHeight / 2;

// The tour: the logo plays out; the title with its film, snow and clip; the settings screen, where
// the sound is turned off (a click) and on again (Space), the volume is lowered by two steps (Left,
// then the slider's lower step button) and the text made faster (Down); the chapter menu, where
// the pointer over Prologue shows its preview and a click on it leads into the story; the story
// read to its end (Enter, a click, the choice's first link, Space); the history opened by the wheel
// and closed by its button ("Back to story"); a save; back to the title; Start and a load of that save;
// Escape back to the title; Quit.
inline constexpr TourStep kTour[] = {
    TourWait("logo", 60, TourScreen::Logo, true),
    TourWait("title", 190, TourScreen::Title, true),
    TourClick("settings", kSettingsButton, 60, TourScreen::Settings, "on_settings.ksb", true),
    TourClick("sound off", kSoundButton, 120, TourScreen::Settings, "on_sound.ksb", true),
    TourKey("sound on", kKeySpace, 120, TourScreen::Settings, "on_settings_key.ksb"),
    TourKey("volume down by a key", kKeyLeft, 30, TourScreen::Settings, "on_volume.ksb"),
    TourClick("volume down by the step button", kVolumeDownX, kVolumeDownY, 30, TourScreen::Settings,
              "on_volume.ksb"),
    TourKey("faster text", kKeyDown, 40, TourScreen::Settings, "on_settings_key.ksb", true),
    TourClick("done", kDoneButton, 60, TourScreen::Title, "on_done.ksb"),
    TourClick("chapters", kChaptersButton, 60, TourScreen::Chapters, "on_chapters.ksb", true),
    {"prologue's preview", TourAction::Move, kPrologueCard.CentreX(), kPrologueCard.CentreY(), 0, 40,
     TourScreen::Chapters, nullptr, true},
    TourClick("prologue", kPrologueCard, 100, TourScreen::Story, "on_chapter.ksb", true),
    TourKey("next page", kKeyEnter, 80, TourScreen::Story, "on_mes_key.ksb"),
    TourClick("the choice", kMessageWindow.CentreX(), kMessageWindow.CentreY(), 80, TourScreen::Story, "on_mes.ksb",
              true),
    TourClick("go to the sea", kSeaLinkX, kSeaLinkY, 80, TourScreen::Story, "on_mes_link.ksb"),
    TourKey("last page", kKeySpace, 100, TourScreen::Story, "on_mes_key.ksb", true),
    {"history", TourAction::WheelUp, kMessageWindow.CentreX(), kMessageWindow.CentreY(), 0, 80, TourScreen::Story,
     "on_mes_wheelup.ksb", true},
    TourClick("back to the story", kHistoryButton, 60, TourScreen::Story, "on_history.ksb", true),
    TourClick("save", kSaveButton, 90, TourScreen::Story, "on_save.ksb", true),
    TourClick("back to the title", kBackButton, 80, TourScreen::Title, "on_back.ksb"),
    TourClick("start", kStartButton, 80, TourScreen::Story, "on_start.ksb"),
    TourClick("load", kLoadButton, 90, TourScreen::Story, "on_load.ksb", true),
    TourKey("escape to the title", kKeyEscape, 80, TourScreen::Title, "on_mes_key.ksb", true),
    TourClick("quit", kQuitButton, 30, TourScreen::Title, "on_quit.ksb"),
};

// The frame (counted from 1) of step `step`'s first event; kTour's size gives the frame after the
// last step.
constexpr int32_t TourFrame(size_t step) {
  int32_t frame = 1;
  for (size_t i = 0; i < step; ++i) frame += kTour[i].frames;
  return frame;
}
// The last frame of a step: its settled picture.
constexpr int32_t TourSettledFrame(size_t step) { return TourFrame(step + 1) - 1; }
// The step's index by its name, or -1.
constexpr int32_t TourStepNamed(std::string_view name) {
  for (size_t i = 0; i < std::size(kTour); ++i) {
    if (name == kTour[i].name) return int32_t(i);
  }
  return -1;
}

// The settled frames of the steps worth a picture, as kovarun's --shot-at takes them ("N,N,...").
inline std::string TourShotFrames() {
  std::string list;
  for (size_t i = 0; i < std::size(kTour); ++i) {
    if (!kTour[i].shot) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(TourSettledFrame(i));
  }
  return list;
}

// The tour as kovarun's recorded input: a click is a move, a press and a release in three frames,
// a key its press and release in two, the wheel a move and then the turn.
inline std::string TourInput() {
  std::string text =
      "# The demo's tour, from the opening logo to Quit (written by kovademo).\n"
      "# kovarun GAME_FOLDER --input tour.input --shot shot.png --shot-at SHOTS\n";
  text += "# shots: " + TourShotFrames() + "\n";
  const auto event = [&](int32_t frame, const std::string& what) { text += std::to_string(frame) + " " + what + "\n"; };
  const auto at = [](const TourStep& s) { return " " + std::to_string(s.x) + " " + std::to_string(s.y); };
  for (size_t i = 0; i < std::size(kTour); ++i) {
    const TourStep& s = kTour[i];
    const int32_t f = TourFrame(i);
    text += "# " + std::to_string(f) + ": " + s.name + "\n";
    switch (s.action) {
      case TourAction::Wait:
        break;
      case TourAction::Click:
        event(f, "move" + at(s));
        event(f + 1, "ldown" + at(s));
        event(f + 2, "lup" + at(s));
        break;
      case TourAction::Move:
        event(f, "move" + at(s));
        break;
      case TourAction::Key:
        event(f, "keydown " + std::to_string(s.key));
        event(f + 1, "keyup " + std::to_string(s.key));
        break;
      case TourAction::WheelUp:
        event(f, "move" + at(s));
        event(f + 1, "wheelup");
        break;
    }
  }
  return text;
}

// The file kovademo writes the tour into, beside "game.dat".
inline constexpr const char* kTourFile = "tour.input";

}  // namespace kova::test::demo
