// The cinema: a control that plays a film file. Its source names the film; each frame the film's
// time advances by the frame delta (after two frames of grace following a load or a seek), the
// film loops from its loop start or stops at its end (queueing the play-end event, or removing the
// component with AutoScrap), and the film is set to the tick the time gives.
//
// Where the film's sprites live: a film with transitions or layers of its own, or with a
// background colour, runs on the cinema's private root container (two film layers that draw into
// the cinema's rectangle); a film without background puts its sprites into the global scene as
// children of the cinema. The save record keeps the source, the flags and the tick, so that a
// loaded game shows the film at the same tick (unless RewindOnLoad) and at volume 0 with
// MuteOnLoad. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/scene/kova_control.h"
#include "components/scene/media_play_state.h"
#include "core/vocabulary.h"

namespace kova {

class TFilmManager;
class TKovaBaseListCinema;

class TKovaCinema : public TMediaPlayer<TKovaControl> {
 public:
  explicit TKovaCinema(TKovaObject* owner);
  // Invalidates its area, frees the film, then the private root.
  ~TKovaCinema() override;

  uint8_t GetCompoType() const override { return KT_CINEMA; }

  // Loads the film file of that name (a name equal to the source only invalidates); a missing
  // file leaves no film. The film reader's errors pass to the caller.
  void SetSource(const std::string& v) override;
  // The private root's size; setting passes the size to it.
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  // The film's current tick; setting seeks there (two frames of grace follow).
  int32_t GetIndex() const override;
  void SetIndex(int32_t tick) override;
  // The film's length in ticks (0 without a film).
  int32_t GetCount() const override;
  bool GetPlaying() const override;
  void SetRepeat(bool v) override;
  void SetPaused(bool v) override;
  void SetAniPaused(bool v) override;
  // Per mille; negative values store 0.
  void SetVolume(int32_t v) override;
  std::string GetOnIdle() const override { return play_.on_idle; }
  void SetOnIdle(const std::string& v) override { play_.on_idle = v; }

  bool Update() override;
  void Draw() override;
  // The children are tried from the top down, leaving out the internal ones (the film's own
  // sprites); then the cinema itself.
  TKovaControl* HitTest(TPoint point, uint32_t mask) override;
  void RecreateDIB() override;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  // For the player's logo and the tests.
  TFilmManager* Film() const { return film_.get(); }
  TKovaBaseListCinema& PrivateRoot() const { return *private_root_; }
  int32_t Time() const { return time_; }
  bool Ended() const { return ended_; }
  int32_t StartFrames() const { return start_frames_; }

 private:
  // The record's one description, run by SaveToStream and LoadFromStream.
  template <class IO, class R>
  static void Transfer(IO& io, R& r);
  void LoadFilm();
  void ApplyPaused();

  std::unique_ptr<TKovaBaseListCinema> private_root_;
  std::unique_ptr<TFilmManager> film_;
  int32_t time_ = 0;
  bool ended_ = false;
  int32_t start_frames_ = 0;
};

}  // namespace kova
