// The play state that the sound, the video and the cinema share, held in place by each, and the one
// description of its saved fields.
//
// The three kinds save the same fields in orders (and from data versions) of their own, so each
// names its record as a form: the list of its fields in the order they are saved, each with the
// first data version that holds it. `TransferPlayRecord` runs a form over a kind:
//
//   constexpr TPlayFieldAt kSoundRecord[] = {{TPlayField::Source}, {TPlayField::Repeat}, ...};
//   TransferPlayRecord(io, r.play_, r, kSoundRecord, [&] { io.Bool(r.ani_paused_); });
//
// `TPlayField::Own` is the place of the kind's own fields, which the last argument transfers.
// Loading reads the fields in place but for two: the source goes through the kind's SetSource as
// it is read (the first field of every form, so that the source's reset comes before the rest is
// read), and the position saved (the kind's GetIndex) is read into `start_position`; each kind
// applies the position, the play state and the delay in its own order after the record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "core/vocabulary.h"
#include "script/ports/play_state.h"

namespace kova {

struct TMediaPlayState {
  std::string source;
  // A TPlayState (the sound's and the video's).
  int32_t play_state = TPlayState::kStopped;
  bool repeat = false;
  bool auto_scrap = false;
  bool paused = false;
  // Per mille of full volume; balance -10000 .. 10000.
  int32_t volume = 1000;
  int32_t balance = 0;
  // The fade time in ms.
  int32_t delay = 0;
  // Where the medium starts (ms, or the film's tick): set by a seek and by a loaded game.
  int32_t start_position = 0;
  std::string on_play_end;
  std::string on_idle;
  bool rewind_on_load = false;
  bool mute_on_load = false;
};

enum class TPlayField : uint8_t {
  Source,
  Repeat,
  AutoScrap,
  Paused,
  Volume,
  Balance,
  Delay,
  Position,
  PlayState,
  OnPlayEnd,
  OnIdle,
  RewindOnLoad,
  MuteOnLoad,
  Own,
};

// A field of a kind's record and the first data version that holds it.
struct TPlayFieldAt {
  TPlayField field;
  int32_t since = 0;
};

// Runs `form` over `state` (the kind's play state, const when saving) and `kind`; `own()`
// transfers the kind's own fields at their place.
template <class IO, class S, class K, class Own>
void TransferPlayRecord(IO& io, S& state, K& kind, std::span<const TPlayFieldAt> form, Own&& own) {
  for (const TPlayFieldAt& at : form) {
    if (!io.Since(at.since)) continue;
    switch (at.field) {
      case TPlayField::Source:
        io.Str(state.source, [&](auto v) { kind.SetSource(v); });
        break;
      case TPlayField::Repeat:
        io.Bool(state.repeat);
        break;
      case TPlayField::AutoScrap:
        io.Bool(state.auto_scrap);
        break;
      case TPlayField::Paused:
        io.Bool(state.paused);
        break;
      case TPlayField::Volume:
        io.Int(state.volume);
        break;
      case TPlayField::Balance:
        io.Int(state.balance);
        break;
      case TPlayField::Delay:
        io.Int(state.delay);
        break;
      case TPlayField::Position: {
        int32_t position = 0;
        if constexpr (!IO::kLoading) position = kind.GetIndex();
        io.Int(position);
        if constexpr (IO::kLoading) state.start_position = position;
        break;
      }
      case TPlayField::PlayState:
        io.Byte(uint8_t(state.play_state), [&](auto v) { state.play_state = v; });
        break;
      case TPlayField::OnPlayEnd:
        io.Str(state.on_play_end);
        break;
      case TPlayField::OnIdle:
        io.Str(state.on_idle);
        break;
      case TPlayField::RewindOnLoad:
        io.Bool(state.rewind_on_load);
        break;
      case TPlayField::MuteOnLoad:
        io.Bool(state.mute_on_load);
        break;
      case TPlayField::Own:
        own();
        break;
    }
  }
}

// A kind that plays media over `Base` (the sound over the component, the video over the custom
// image, the cinema over the control): it holds the play state (and names its values) and answers
// the properties that only store one of its fields.
template <class Base>
class TMediaPlayer : public Base, public TPlayState {
 public:
  using Base::Base;

  std::string GetSource() const override { return play_.source; }
  bool GetRepeat() const override { return play_.repeat; }
  bool GetPaused() const override { return play_.paused; }
  int32_t GetVolume() const override { return play_.volume; }
  bool GetAutoScrap() const override { return play_.auto_scrap; }
  void SetAutoScrap(bool v) override { play_.auto_scrap = v; }
  std::string GetOnPlayEnd() const override { return play_.on_play_end; }
  void SetOnPlayEnd(const std::string& v) override { play_.on_play_end = v; }
  bool GetRewindOnLoad() const override { return play_.rewind_on_load; }
  void SetRewindOnLoad(bool v) override { play_.rewind_on_load = v; }
  bool GetMuteOnLoad() const override { return play_.mute_on_load; }
  void SetMuteOnLoad(bool v) override { play_.mute_on_load = v; }

 protected:
  // After a sound's or a video's record was read: the balance held to its range, mute and rewind
  // on load applied, and a saved fade-out started playing (at once: the saved delay waits
  // meanwhile). Answers the play state saved, which the kind sets.
  int32_t RestartLoaded() {
    play_.balance = std::clamp(play_.balance, -10000, 10000);
    if (play_.mute_on_load) play_.volume = 0;
    if (play_.rewind_on_load) play_.start_position = 0;
    const int32_t saved = play_.play_state;
    const int32_t delay = std::exchange(play_.delay, 0);
    if (saved == kFadeOut) this->SetPlayState(kPlay);
    play_.delay = delay;
    return saved;
  }

  // The end rule, run in every update in which a medium that does not repeat reports its end:
  // true when the kind is to go (auto-scrap); else the play-end event is queued, one waiting at a
  // time (a handler that leaves the medium at its end hears it again, but the queue never grows
  // by one every frame).
  bool AtPlayEnd() {
    if (play_.auto_scrap) return true;
    if (!play_.on_play_end.empty() && !this->EventQueued(PR_ONPLAYEND)) this->QueueEvent(play_.on_play_end, PR_ONPLAYEND);
    return false;
  }

  TMediaPlayState play_;
};

}  // namespace kova
