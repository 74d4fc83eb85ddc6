// Sound tracks over a recording sound kind: the repeat rule, the drift seek, linked tracks, the
// film's last tick, the master volume and the pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "components/scene/kova_object.h"
#include "core/sjis/string_list.h"
#include "core/vocabulary.h"
#include "motion/films/film_manager.h"
#include "motion/films/film_tracks.h"
#include "support/film_writer.h"
#include "support/picture_fixtures.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::FilmSound;
using test::FilmWriter;

// A sound kind that records what the track asks of it and plays nothing; Rewind unpauses it and
// goes to position 0.
class RecordingSound : public TKovaComponent {
 public:
  // The log is held by reference, so the fixture's log must outlive every sound. GetCount reports
  // the length passed in here, which the tests treat as milliseconds.
  RecordingSound(TKovaObject* owner, std::vector<std::string>& log, int32_t length)
      : TKovaComponent(owner), log_(log), length_(length) {}
  uint8_t GetCompoType() const override { return KT_SOUND; }
  void SetSource(const std::string& v) override { Log("Source " + v); }
  void SetVolume(int32_t v) override { Log("Volume " + std::to_string(v)); }
  void SetBalance(int32_t v) override { Log("Balance " + std::to_string(v)); }
  void SetRepeat(bool v) override { Log(std::string("Repeat ") + (v ? "1" : "0")); }
  bool GetPaused() const override { return paused; }
  void SetPaused(bool v) override {
    paused = v;
    Log(std::string("Paused ") + (v ? "1" : "0"));
  }
  int32_t GetPlayState() const override { return state; }
  void SetPlayState(int32_t v) override {
    state = v;
    Log("PlayState " + std::to_string(v));
  }
  int32_t GetIndex() const override { return index; }
  void SetIndex(int32_t v) override {
    index = v;
    Log("Index " + std::to_string(v));
  }
  int32_t GetCount() const override { return length_; }
  void Rewind() override {
    paused = false;
    state = 0;
    index = 0;
    Log("Rewind");
  }

  bool paused = false;
  // state starts at 2, so a read before any Rewind or SetPlayState differs from the 0 that Rewind
  // leaves.
  int32_t state = 2, index = 0;

 private:
  // Every setter stores its value before logging, so the log keeps the exact order of the track's
  // calls; the tests compare whole sequences.
  void Log(std::string s) { log_.push_back(std::move(s)); }
  std::vector<std::string>& log_;
  int32_t length_;
};

class FilmSoundTest : public ::testing::Test {
 protected:
  FilmSoundTest() {
    // Each KT_SOUND component the film makes under the root is a RecordingSound writing into this
    // fixture's log. The lambda reads length when the sound is made, so a case must set length
    // before Load.
    scene.root.Factory().Register(KT_SOUND, [this](TKovaObject* owner) -> TKovaObject* {
      return new RecordingSound(owner, log, length);
    });
    film.SetOwner(&scene.root);
  }
  // ApplyInitialState is what makes the initial calls (Source, Volume, Repeat, Balance, Paused,
  // PlayState) that the first test expects.
  void Load(const FilmWriter& w) {
    film.LoadFromStream(w.Bytes(), "f.kmt");
    film.ApplyInitialState();
  }
  // A link of -1 leaves the track unlinked; every track plays bgm.ogg unless a test renames it.
  static FilmSound Track(int32_t start, int32_t duration, int32_t link = -1) {
    FilmSound t;
    t.base.start = start;
    t.base.duration = duration;
    t.base.link = link;
    t.file_name = "bgm.ogg";
    return t;
  }
  // Components pending deletion are left out, so a released sound vanishes from the result at
  // once. The cast relies on every KT_SOUND component having come from the registered factory.
  std::vector<RecordingSound*> Sounds() {
    std::vector<RecordingSound*> out;
    for (int32_t i = 0; i < scene.root.GetComponentCount(); ++i) {
      TKovaObject* c = scene.root.GetComponent(i);
      if (c->GetCompoType() == KT_SOUND && !scene.root.IsPendingDelete(c)) {
        out.push_back(static_cast<RecordingSound*>(c));
      }
    }
    return out;
  }
  // The log since the last call.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  int Count(const std::vector<std::string>& l, const std::string& s) { return int(std::count(l.begin(), l.end(), s)); }

  test::MemoryPictures files;
  test::SceneDriver scene{test::SceneWiring{.pictures = &files}};
  std::vector<std::string> log;
  int32_t length = 60000;
  TFilmManager film;
};

// At 60 ticks per second (300 ticks is 5 s): 900 ticks is 15 s against a 10 s sound, so it
// repeats. 600 ticks with loop start 120 spans the loop point, so it repeats even though 10 s fits
// in 20 s.
TEST_F(FilmSoundTest, TheSoundRepeatsWhenTheTrackOutlastsItOrSpansTheLoopPoint) {
  struct Case {
    int32_t duration, length_ms, loop_start;
    bool repeat;
  };
  const Case cases[] = {
      {300, 10000, 0, false},  // 5 s of a 10 s sound
      {900, 10000, 0, true},   // 15 s
      {600, 20000, 120, true}, // the whole film, which loops from 599 back to 120
      {600, 20000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    length = c.length_ms;
    FilmWriter w;
    w.loop_start = c.loop_start;
    w.Add(Track(0, c.duration));
    Load(w);
    ASSERT_EQ(Sounds().size(), 1u);
    // The literal is split so the hex escape stops after \x01 and does not swallow the digit 0.
    EXPECT_EQ(Sounds()[0]->GetName(), "\x01" "0");
    const std::string repeat = std::string("Repeat ") + (c.repeat ? "1" : "0");
    EXPECT_EQ(Take(), (std::vector<std::string>{"Source bgm.ogg", "Volume 1000", repeat, "Balance 0", "Paused 1",
                                                "PlayState 0"}));
    // One fixture serves every case, so each case clears the film and runs a frame to leave no
    // sound for the next.
    film.Clear();
    scene.Frame();
    EXPECT_TRUE(Sounds().empty());
  }
}

TEST_F(FilmSoundTest, TheSoundIsMovedOnlyWhenItDriftsThreeSecondsOrMore) {
  FilmWriter w;
  w.Add(Track(0, 1200));
  Load(w);
  Take();
  film.SetTime(0);
  EXPECT_EQ(Count(Take(), "Rewind"), 1);
  film.SetTime(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Volume 1000", "Balance 0"}));
  struct Step {
    int32_t tick;
    const char* seek;  // nullptr: none
  };
  // The sound stands still: the film runs 5 s ahead, then 2 s, then 3 s beyond the last seek.
  const Step steps[] = {{300, "Index 5000"}, {420, nullptr}, {480, "Index 8000"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tick);
    film.SetTime(s.tick);
    const std::vector<std::string> l = Take();
    EXPECT_EQ(Count(l, "Rewind"), 0);
    // With no seek expected, counting "-" (never logged) just checks for 0.
    EXPECT_EQ(Count(l, s.seek ? s.seek : "-"), s.seek ? 1 : 0);
    // Each step logs Volume and Balance, plus Index when it seeks.
    EXPECT_EQ(l.size(), s.seek ? 3u : 2u);
  }
}

TEST_F(FilmSoundTest, LinkedTracksShareOneSound) {
  FilmWriter w;
  FilmSound a = Track(0, 60);
  a.volume_start = 1000;
  a.volume_end = 500;
  a.balance_end = 2000;
  w.Add(a);
  // b links to track 0, so a and b form one chain of ticks 0 to 119. tail starts at 200 and gets a
  // sound of its own, which makes two sounds.
  FilmSound b = Track(0, 60, 0);
  b.volume_end = 200;
  b.balance_end = -1000;
  w.Add(b);
  FilmSound tail = Track(200, 10);
  w.Add(tail);
  Load(w);
  ASSERT_EQ(Sounds().size(), 2u);
  RecordingSound* shared = Sounds()[0];
  Take();
  int rewinds = 0;
  for (int32_t tick = 0; tick < 120; ++tick) {
    film.SetTime(tick);
    const std::vector<std::string> l = Take();
    rewinds += Count(l, "Rewind");
    if (tick == 60) {
      // The second takes over at the first's end values.
      EXPECT_EQ(Count(l, "Volume 500"), 1);
      EXPECT_EQ(Count(l, "Balance 2000"), 1);
    }
    if (tick == 119) {
      // Tick 119 is b's last tick, and with no follower it reaches its own end volume.
      EXPECT_EQ(Count(l, "Volume 200"), 1);
    }
    EXPECT_EQ(Sounds().size(), 2u);
  }
  // Started once, at the chain's first tick.
  EXPECT_EQ(rewinds, 1);
  EXPECT_FALSE(shared->paused);
  // Past the chain's span the sound pauses.
  film.SetTime(150);
  EXPECT_TRUE(shared->paused);
  // A new file name lets the sound go.
  static_cast<TSoundFrameList*>(film.GetTrack(0))->SetFileName("other.ogg");
  EXPECT_EQ(Sounds().size(), 1u);
}

TEST_F(FilmSoundTest, TheFilmsLastTickIsOutsideEverySpanAndTheMasterVolumeScales) {
  FilmWriter w;
  FilmSound t = Track(0, 600);
  t.volume_start = t.volume_end = 801;
  w.Add(t);
  film.MasterVolume = 500;
  Load(w);
  // 801 at master volume 500 is 801 × 500 / 1000 = 400.5, which is sent as 400.
  EXPECT_EQ(Count(Take(), "Volume 400"), 1);
  film.SetTime(598);
  EXPECT_EQ(Count(Take(), "Volume 400"), 1);
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_FALSE(Sounds()[0]->paused);
  // The track spans 0 to 599, yet at the film's last tick 599 Update reports it inactive and
  // pauses the sound.
  EXPECT_FALSE(film.GetTrack(0)->Update(599));
  EXPECT_TRUE(Sounds()[0]->paused);
}

TEST_F(FilmSoundTest, TimeRunningBackAndSoundSwitchedOffPause) {
  FilmWriter w;
  w.Add(Track(0, 600));
  Load(w);
  film.SetTime(100);
  Take();
  film.SetTime(50);
  // Paused, then started again from the beginning (the drift rule then moves it).
  EXPECT_EQ(Take(), (std::vector<std::string>{"Paused 1", "Volume 1000", "Balance 0", "Rewind"}));
  film.SetSoundEnabled(false);
  // Switching sound off pauses the playing sound at once.
  EXPECT_EQ(Take(), std::vector<std::string>{"Paused 1"});
  film.SetTime(60);
  // While sound is off, volume and balance are still sent, and the sound is paused again.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Volume 1000", "Balance 0", "Paused 1"}));
}

TEST_F(FilmSoundTest, TheFileIsListedOnceWhenTheGameHasIt) {
  // Only bgm.ogg exists among the game's files, so gone.ogg is not listed. Enumerating twice still
  // lists bgm.ogg once.
  files.Add("bgm.ogg", {1});
  FilmWriter w;
  w.Add(Track(0, 30));
  FilmSound gone = Track(0, 30);
  gone.file_name = "gone.ogg";
  w.Add(gone);
  Load(w);
  TStringList names;
  film.EnumFileNames(names);
  film.EnumFileNames(names);
  EXPECT_EQ(names.Text(), "bgm.ogg\r\n");
  // Loading the resources keeps the length and the sound.
  film.GetTrack(0)->LoadResources();
  EXPECT_EQ(film.GetTrack(0)->Duration, 30);
  // Both tracks hold a sound, including the one whose file is missing.
  EXPECT_EQ(Sounds().size(), 2u);
}

// No KT_SOUND factory is registered here, so no sound is ever made. The track still runs its span
// and reports inactive at its last tick, 99.
TEST(FilmSoundWithoutKind, AFilmWithoutTheSoundKindPlaysSilently) {
  test::SceneDriver scene;
  TFilmManager film;
  film.SetOwner(&scene.root);
  FilmWriter w;
  FilmSound t;
  t.base.duration = 100;
  t.file_name = "bgm.ogg";
  w.Add(t);
  film.LoadFromStream(w.Bytes(), "f.kmt");
  film.ApplyInitialState();
  for (int32_t tick = 0; tick < 100; ++tick) EXPECT_EQ(film.GetTrack(0)->Update(tick), tick < 99);
  EXPECT_EQ(scene.root.GetComponentCount(), 0);
}

}  // namespace
}  // namespace kova
