// The sound component over fake media managers: the manager of a source, the item's level, the
// fades, the scrap rename, stop, the end, repeat, balance, measuring, and save and load.
#include "media/kova_sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "core/streams/stream_records.h"
#include "media/media_item.h"
#include "media/media_layer.h"
#include "motion/films/film_manager.h"
#include "support/fake_script_host.h"
#include "support/film_writer.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::FakeScriptHost;
using test::SceneDriver;

// An item whose state the test sets and reads; it reports its end while `end` is set, or, with
// `latch`, once (the query clears `end`).
class FakeItem : public TDMediaItem {
 public:
  // The length is fixed when the item is made; FakeManager passes its own length field at that
  // moment.
  FakeItem(TMediaManager& owner, bool midi, int32_t len) : TDMediaItem(owner), midi(midi), len(len) {}
  void SetAutoRepeat(bool v) override { auto_repeat = v; }
  int32_t GetVol() override { return vol; }
  void SetVol(int32_t v) override { vol = v; }
  void SetPan(int32_t v) override { pan = v; }
  int32_t GetPosition() override { return pos; }
  void SetPosition(int32_t v) override {
    pos = v;
    ++seeks;
  }
  int32_t GetLen() override { return len; }
  // Returns the flag as it was. With latch set, the first true answer also clears the flag, so the
  // end is seen once.
  bool IsEnd() override {
    const bool was = end;
    if (latch) end = false;
    return was;
  }
  bool IsPlaying() override { return playing; }
  void Play() override { playing = true; }
  void Pause() override { playing = false; }
  bool IsMidi() const override { return midi; }

  bool midi;
  int32_t len;
  int32_t vol = 0, pan = 0, pos = 0, seeks = 0;
  // latch picks between an end that lasts while end stays set and an end that is reported once.
  bool auto_repeat = false, end = false, playing = false, latch = false;
};

class FakeManager : public TMediaManager {
 public:
  explicit FakeManager(bool midi) : midi_(midi) {}
  // The most recently made item, or null when the manager holds none.
  FakeItem* Last() const { return Items().empty() ? nullptr : static_cast<FakeItem*>(Items().back().get()); }
  // Every name CreateItem was asked for, including items made only to measure a length and freed
  // at once.
  std::vector<std::string> added;
  // The length in ms given to each new item; a test may change it before the item is made.
  int32_t length = 10000;

 protected:
  std::unique_ptr<TDMediaItem> CreateItem(const std::string& name) override {
    added.push_back(name);
    return std::make_unique<FakeItem>(*this, midi_, length);
  }

 private:
  bool midi_;
};

// The data version passed to every load; Write uses it by default.
constexpr int32_t kVersion = 129;

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() {
    // These files are reported as present; b.WAV and g.SGT have mixed-case extensions, so the
    // extension test also checks case.
    host.project_files = {"a.ogg", "b.WAV", "c.wma", "d.asf", "e.wmv", "f.mid", "g.SGT", "h.mp3", "other.ogg"};
    RegisterSoundKind(scene.globals.Kinds(), media);
    for (TMediaKind kind : {TMediaKind::Wmp, TMediaKind::Ogg, TMediaKind::Cdda, TMediaKind::Midi}) {
      auto manager = std::make_unique<FakeManager>(kind == TMediaKind::Midi);
      // The media layer owns the managers; this array keeps a raw pointer to each, indexed by the
      // kind's value.
      managers[size_t(kind)] = manager.get();
      media.Install(kind, std::move(manager));
    }
  }

  FakeManager& Manager(TMediaKind kind) { return *managers[size_t(kind)]; }
  // The component sits under the scene root and makes no item until its play state is set.
  TKovaSound* Sound(const std::string& name, const std::string& source) {
    auto* sound = static_cast<TKovaSound*>(scene.root.CreateComponent(KT_SOUND));
    sound->SetName(name);
    sound->SetSource(source);
    return sound;
  }
  FakeItem* Item(const TKovaSound* sound) { return static_cast<FakeItem*>(sound->Item()); }
  // Frames of 16 ms until `ms` have passed.
  std::vector<std::string> Run(int32_t ms) {
    std::vector<std::string> events;
    // Frames are whole, so the last one may pass ms. Run(240) is 15 frames; Run(250) would be 16.
    // Each frame's events are gathered in order.
    for (int32_t t = 0; t < ms; t += 16) {
      for (std::string& e : scene.Frame(16)) events.push_back(std::move(e));
    }
    return events;
  }
  // A component that is still in the tree but marked for deletion counts as gone.
  bool Alive(const TKovaObject* c) { return scene.root.Contains(c) && !scene.root.IsPendingDelete(c); }

  FakeScriptHost host;
  TParamCollection store{host.Ports(), &host.Interpreter()};
  test::PortsGameFiles game_files{host.Ports()};
  TMediaLayer media;
  SceneDriver scene{test::SceneWiring{.store = &store, .files = &game_files}};
  std::array<FakeManager*, kMediaKinds> managers{};
};

TEST_F(SoundTest, TheSourcesExtensionChoosesTheManager) {
  struct Case {
    const char* source;
    int kind;  // -1: no item anywhere
  };
  const Case cases[] = {
      {"f.mid", int(TMediaKind::Midi)}, {"g.SGT", int(TMediaKind::Midi)}, {"c.wma", int(TMediaKind::Wmp)},
      {"d.asf", int(TMediaKind::Wmp)},  {"e.wmv", int(TMediaKind::Wmp)},  {"a.ogg", int(TMediaKind::Ogg)},
      {"b.WAV", int(TMediaKind::Ogg)},  {"CD_3", int(TMediaKind::Cdda)},  {"h.mp3", -1},
      {"missing.ogg", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TKovaSound* sound = Sound("s", c.source);
    sound->SetPlayState(TKovaSound::kPlay);
    for (TMediaKind kind : {TMediaKind::Wmp, TMediaKind::Ogg, TMediaKind::Cdda, TMediaKind::Midi}) {
      // Exactly one item is expected in the expected kind's manager and none elsewhere. h.mp3
      // exists but no manager takes it, and missing.ogg is not a project file.
      EXPECT_EQ(Manager(kind).Items().size(), size_t(int(kind) == c.kind ? 1 : 0));
    }
    EXPECT_EQ(sound->Item() != nullptr, c.kind >= 0);
    // Stopping frees the item at once and the frame removes the component, so every manager is
    // empty for the next case.
    sound->SetPlayState(TKovaSound::kStopped);
    scene.Frame();
  }
  // An absent manager plays nothing.
  media.Install(TMediaKind::Midi, nullptr);
  // With no Midi manager installed, a MIDI source gets no item.
  TKovaSound* sound = Sound("s", "f.mid");
  sound->SetPlayState(TKovaSound::kPlay);
  EXPECT_EQ(sound->Item(), nullptr);
}

TEST_F(SoundTest, TheVolumeBecomesTheItemsLevel) {
  struct Case {
    int32_t volume;
    bool midi;
    int32_t level;
  };
  // The table fits these rules for volumes 1..1000. A stream level is -5000 + 5 x volume, so 500
  // gives -2500. A MIDI level is -10000 + 10 x volume, so 1 gives -9990. At 0 or below the level
  // is -10000, and above 1000 it stays 0.
  const Case cases[] = {{0, false, -10000}, {1, false, -4995}, {1, true, -9990}, {500, false, -2500},
                        {1000, false, 0},   {1200, false, 0},   {1200, true, 0},   {-3, true, -10000}};
  TKovaSound* stream = Sound("s", "a.ogg");
  TKovaSound* midi = Sound("m", "f.mid");
  stream->SetPlayState(TKovaSound::kPlay);
  midi->SetPlayState(TKovaSound::kPlay);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    TKovaSound* sound = c.midi ? midi : stream;
    sound->SetVolume(c.volume);
    EXPECT_EQ(Item(sound)->vol, c.level);
    // The static ItemLevel must give the same level the item received, for both kinds.
    EXPECT_EQ(TKovaSound::ItemLevel(c.volume, c.midi), c.level);
  }
}

TEST_F(SoundTest, AFadeInWithoutDelayPlaysAtOnceAtFullLevel) {
  TKovaSound* sound = Sound("s", "a.ogg");
  sound->SetBalance(-300);
  sound->SetPlayState(TKovaSound::kFadeIn);
  // With no delay set, the fade-in makes no fader and goes straight to play at full level; the
  // balance has already reached the item as its pan.
  EXPECT_EQ(sound->GetPlayState(), TKovaSound::kPlay);
  EXPECT_EQ(sound->Fader(), nullptr);
  ASSERT_NE(Item(sound), nullptr);
  EXPECT_TRUE(Item(sound)->playing);
  EXPECT_EQ(Item(sound)->vol, 0);
  EXPECT_EQ(Item(sound)->pan, -300);
}

TEST_F(SoundTest, FadeCurves) {
  struct Case {
    bool midi, fade_in;
    int32_t duration, elapsed, level;
  };
  // From silence to full (-10000 -> 0) and from full toward silence.
  const Case cases[] = {
      {false, true, 1000, 0, -5000},   {false, true, 1000, 250, -3750}, {false, true, 1000, 500, -2500},
      {false, true, 1000, 1000, 0},    {true, true, 1000, 0, -10000},   {true, true, 1000, 250, -7500},
      {true, true, 1000, 500, -5000},  {true, true, 1000, 1000, 0},     {false, false, 1000, 250, -1250},
      {false, false, 1000, 500, -2500}, {true, false, 1000, 250, -2500}, {true, false, 1000, 500, -5000},
      // A fade of ten minutes does not overflow.
      {true, true, 600000, 500000, -1667},
  };
  // Stream fade-ins rise from -5000 to 0 and MIDI ones from -10000, linear in elapsed time: 250 of
  // 1000 ms gives -3750 and -7500. Fade-outs fall from 0 toward -5000 or -10000 at the same rate.
  // The last case, -10000 + 10000 x 500000 / 600000 = -1667, needs a product of 5e9, beyond int32.
  FakeManager manager(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.midi << c.fade_in << " " << c.elapsed);
    FakeItem item(manager, c.midi, 10000);
    std::unique_ptr<TKovaMixer> fader;
    if (c.fade_in) {
      fader = std::make_unique<TKovaMixerFadein>(item, 0, c.duration);
    } else {
      fader = std::make_unique<TKovaMixerFadeout>(item, c.duration);
    }
    // Starting near the clock's wrap: the elapsed time is taken modulo 2^32.
    const int32_t start = INT32_MAX - 100;
    // The first step only starts the clock and reports no end; a fade-in also starts the item,
    // silent.
    EXPECT_FALSE(fader->Step(start));
    if (c.fade_in) {
      EXPECT_EQ(item.vol, -10000);
      EXPECT_TRUE(item.playing);
    }
    // start + 250 passes INT32_MAX and wraps to a negative int32, so the elapsed time must come
    // from unsigned subtraction.
    const auto now = int32_t(uint32_t(start) + uint32_t(c.elapsed));
    EXPECT_EQ(fader->LevelAt(now), c.level);
    // Step reports the end once the elapsed time reaches the duration.
    EXPECT_EQ(fader->Step(now), c.elapsed >= c.duration);
    // Every step except a fade-out's finishing one must leave the item at the curve's level.
    if (c.fade_in || c.elapsed < c.duration) {
      EXPECT_EQ(item.vol, c.level);
    }
  }
}

TEST_F(SoundTest, AFadeOutRenamesTheSoundAndFreesItWhenItEnds) {
  TKovaSound* old = Sound("bgm", "a.ogg");
  old->SetPlayState(TKovaSound::kPlay);
  FakeItem* old_item = Item(old);
  old->SetDelay(480);
  old->SetPlayState(TKovaSound::kFadeOut);
  // The scrap prefix frees the name bgm, so FindComponent no longer finds the fading sound.
  EXPECT_EQ(old->GetName(), "\x01SCRAP_bgm");
  EXPECT_EQ(scene.root.FindComponent("bgm"), nullptr);

  TKovaSound* next = Sound("bgm", "other.ogg");
  next->SetPlayState(TKovaSound::kPlay);
  EXPECT_TRUE(Alive(old));
  // The new bgm plays while the old one fades; both items live in the Ogg manager.
  EXPECT_EQ(Manager(TMediaKind::Ogg).Items().size(), 2u);
  scene.Frame();  // the fade starts
  Run(240);
  EXPECT_TRUE(Alive(old));
  // Fifteen 16 ms frames are 240 of the 480 ms delay; half of the stream fade-out's drop of 5000
  // gives -2500.
  EXPECT_EQ(old_item->vol, -2500);
  // Sixteen more frames pass 480 ms, so the fade ends, the old item is freed and its component
  // removed.
  Run(256);
  EXPECT_FALSE(scene.root.Contains(old));
  ASSERT_EQ(Manager(TMediaKind::Ogg).Items().size(), 1u);
  EXPECT_EQ(Manager(TMediaKind::Ogg).Last(), Item(next));
  EXPECT_EQ(scene.root.FindComponent("bgm"), next);
  EXPECT_TRUE(Item(next)->playing);

  // A fade-out without an item lets the sound go at once.
  TKovaSound* silent = Sound("x", "missing.ogg");
  // missing.ogg makes no item, so there is nothing to fade.
  silent->SetPlayState(TKovaSound::kFadeOut);
  EXPECT_FALSE(Alive(silent));
}

TEST_F(SoundTest, StopRemovesTheItemAndTheComponent) {
  TKovaSound* sound = Sound("s", "a.ogg");
  sound->SetPlayState(TKovaSound::kPlay);
  sound->SetPlayState(TKovaSound::kStopped);
  EXPECT_TRUE(Manager(TMediaKind::Ogg).Items().empty());
  scene.Frame();
  EXPECT_FALSE(scene.root.Contains(sound));
}

TEST_F(SoundTest, TheEndQueuesPlayEndRepeatsOrScraps) {
  TKovaSound* sound = Sound("s", "f.mid");
  sound->SetOnPlayEnd("OnEnd");
  sound->SetPlayState(TKovaSound::kPlay);
  FakeItem* item = Item(sound);
  // An item that goes on reporting its end (as MIDI does) gets the event in every update, but
  // never a second one while one still waits (the events of a frame's update are taken, here
  // kept, in the next frame).
  item->end = true;
  // The first update sees the end and marks the sound ended; its event comes out only with the
  // next frame.
  EXPECT_TRUE(scene.Frame(16, true).empty());
  EXPECT_TRUE(sound->Ended());
  EXPECT_EQ(scene.Frame(16, true), std::vector<std::string>{"s 43 OnEnd"});
  EXPECT_EQ(scene.Frame(16, true), std::vector<std::string>{"s 43 OnEnd"});
  // Each taken event is followed by the next while the end lasts.
  EXPECT_EQ(Run(64), std::vector<std::string>(4, "s 43 OnEnd"));
  item->end = false;
  // The event queued by the last update before the end cleared still arrives; after that, none.
  EXPECT_EQ(scene.Frame(), std::vector<std::string>{"s 43 OnEnd"});
  EXPECT_TRUE(scene.Frame().empty());
  // An item that reports its end once (as the WMA and Ogg voices do) gets one event.
  item->latch = true;
  item->end = true;
  // Ten frames with a latched end give a single event.
  EXPECT_EQ(Run(160), std::vector<std::string>{"s 43 OnEnd"});
  item->latch = false;

  // Repeat rewinds without an event.
  item->end = false;
  scene.Frame();
  sound->SetRepeat(true);
  EXPECT_TRUE(item->auto_repeat);
  item->pos = 7000;
  item->end = true;
  // With repeat on, the end rewinds the item from 7000 to 0 instead of queuing an event.
  EXPECT_TRUE(scene.Frame().empty());
  EXPECT_EQ(item->pos, 0);

  // Auto-scrap lets the sound go.
  sound->SetRepeat(false);
  sound->SetAutoScrap(true);
  // end is still set. With repeat off and auto-scrap on, the next update removes the sound and its
  // item.
  scene.Frame();
  EXPECT_FALSE(scene.root.Contains(sound));
  EXPECT_TRUE(Manager(TMediaKind::Midi).Items().empty());
}

TEST_F(SoundTest, RepeatOnAtTheEndRewinds) {
  TKovaSound* sound = Sound("s", "a.ogg");
  sound->SetPlayState(TKovaSound::kPlay);
  Item(sound)->pos = 9999;
  // Position 9999 of the item's 10000 ms counts as the end, so turning repeat on rewinds it.
  sound->SetRepeat(true);
  EXPECT_EQ(Item(sound)->pos, 0);
}

TEST_F(SoundTest, BalanceIsHeldToItsRange) {
  TKovaSound* sound = Sound("s", "a.ogg");
  sound->SetPlayState(TKovaSound::kPlay);
  // A balance beyond the range is stored and passed on as the nearest bound, 10000 or -10000.
  sound->SetBalance(20000);
  EXPECT_EQ(sound->GetBalance(), 10000);
  EXPECT_EQ(Item(sound)->pan, 10000);
  sound->SetBalance(-20000);
  EXPECT_EQ(Item(sound)->pan, -10000);
}

TEST_F(SoundTest, ASourceChangeDuringAFadeFreesTheFader) {
  TKovaSound* sound = Sound("s", "a.ogg");
  sound->SetDelay(1000);
  sound->SetPlayState(TKovaSound::kFadeIn);
  scene.Frame();
  ASSERT_NE(sound->Fader(), nullptr);
  // Changing the source mid-fade frees the fader and the item and leaves the sound stopped.
  sound->SetSource("other.ogg");
  EXPECT_EQ(sound->Fader(), nullptr);
  EXPECT_EQ(sound->GetPlayState(), TKovaSound::kStopped);
  EXPECT_TRUE(Manager(TMediaKind::Ogg).Items().empty());
  // The freed item is never reached again (the sanitizer build would stop here).
  Run(64);
  // A manager that goes away takes its items: the sound forgets its own.
  sound->SetPlayState(TKovaSound::kPlay);
  // Removing the Ogg manager frees its items, so the sound must drop its pointer and report index
  // 0.
  media.Install(TMediaKind::Ogg, nullptr);
  EXPECT_EQ(sound->Item(), nullptr);
  EXPECT_EQ(sound->GetIndex(), 0);
}

TEST_F(SoundTest, TheLengthWithoutAnItemMeasuresATemporaryOne) {
  Manager(TMediaKind::Ogg).length = 4321;
  TKovaSound* sound = Sound("s", "a.ogg");
  // With no item, the count comes from a temporary item that is measured and freed; added shows it
  // was made.
  EXPECT_EQ(sound->GetCount(), 4321);
  EXPECT_TRUE(Manager(TMediaKind::Ogg).Items().empty());
  EXPECT_EQ(Manager(TMediaKind::Ogg).added, std::vector<std::string>{"a.ogg"});
  sound->SetSource("missing.ogg");
  // A source that is not a project file measures as 0.
  EXPECT_EQ(sound->GetCount(), 0);
}

TEST_F(SoundTest, PauseSilencesAndResumeRestartsTheFade) {
  TKovaSound* sound = Sound("s", "a.ogg");
  sound->SetDelay(1000);
  sound->SetPlayState(TKovaSound::kFadeIn);
  scene.Frame();
  sound->SetPaused(true);
  EXPECT_FALSE(Item(sound)->playing);
  // Pausing a fading sound stops the item and sets it to silence.
  EXPECT_EQ(Item(sound)->vol, -10000);
  sound->SetPaused(false);
  ASSERT_NE(sound->Fader(), nullptr);
  // Resuming restarts the fade from its beginning: the fader exists but has not taken its first
  // step.
  EXPECT_FALSE(sound->Fader()->Started());
  // Rewind keeps the fade-in state and sets the item's position to 0.
  sound->Rewind();
  EXPECT_EQ(sound->GetPlayState(), TKovaSound::kFadeIn);
  EXPECT_EQ(Item(sound)->pos, 0);
}

// The sound's record as the save form gives it, after the object's (name, priority, order, tag).
struct Record {
  std::string name = "s", source = "a.ogg";
  bool repeat = false, auto_scrap = false, paused = false, ani_paused = false, ended = false;
  int32_t volume = 1000, balance = 0, delay = 0, position = 0;
  // The raw play-state byte: the load test expects 0 and 2 back unchanged, and 3 loads as a
  // fade-out.
  uint8_t state = 0;
  std::string on_end;
  bool rewind = false, mute = false;
};

// A record with the defaults changed by `change`.
template <class F>
Record With(F change) {
  Record r;
  // Each case edits only the fields that differ from the defaults.
  change(r);
  return r;
}

// In the form of data `version` (the tag from 120, the last two flags from 108 and 129).
TMemoryStream Write(const Record& r, int32_t version = kVersion) {
  TMemoryStream s;
  WriteStreamString(s, r.name);
  // Priority and order, both written as zero.
  WriteStreamInteger(s, 0);
  WriteStreamInteger(s, 0);
  if (version >= 120) WriteStreamString(s, "");
  // Source, the five flags, the four integers and the state byte follow in this order; the loader
  // must read them in the same order.
  WriteStreamString(s, r.source);
  for (bool b : {r.repeat, r.auto_scrap, r.paused, r.ani_paused, r.ended}) WriteStreamBool(s, b);
  for (int32_t v : {r.volume, r.balance, r.delay, r.position}) WriteStreamInteger(s, v);
  WriteStreamByte(s, r.state);
  WriteStreamString(s, r.on_end);
  if (version >= 108) WriteStreamBool(s, r.rewind);
  if (version >= 129) WriteStreamBool(s, r.mute);
  // Rewound so the loader starts at the first byte.
  s.SetPosition(0);
  return s;
}

TEST_F(SoundTest, LoadingStartsTheSoundAsItWasSaved) {
  struct Case {
    const char* what;
    Record record;
    bool has_item, playing;
    int32_t state, position, level;
  };
  // Rewind-on-load puts the item at 0 even with position 3000; without it, the position is kept.
  // Mute-on-load gives level -10000 and volume 0. A paused record makes a stopped, silent item.
  // Ended or stopped records make none.
  const Case cases[] = {
      {"playing, rewound", With([](Record& r) { r.position = 3000, r.rewind = true; }), true, true, 0, 0, 0},
      {"playing, at its place", With([](Record& r) { r.volume = 500, r.position = 3000; }), true, true, 0, 3000, -2500},
      {"muted", With([](Record& r) { r.volume = 800, r.mute = true; }), true, true, 0, 0, -10000},
      {"paused", With([](Record& r) { r.paused = true; }), true, false, 0, 0, -10000},
      {"ended", With([](Record& r) { r.ended = true; }), false, false, 0, 0, 0},
      {"stopped", With([](Record& r) { r.state = 2; }), false, false, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream = Write(c.record);
    auto* sound = static_cast<TKovaSound*>(scene.root.CreateComponent(KT_SOUND));
    sound->LoadFromStream(stream, kVersion);
    // The loader must consume exactly the whole record.
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_EQ(sound->GetPlayState(), c.state);
    ASSERT_EQ(sound->Item() != nullptr, c.has_item);
    if (c.has_item) {
      EXPECT_EQ(Item(sound)->playing, c.playing);
      EXPECT_EQ(Item(sound)->pos, c.position);
      EXPECT_EQ(Item(sound)->vol, c.level);
    }
    if (c.record.mute) {
      EXPECT_EQ(sound->GetVolume(), 0);
    }
    // Stopping and deleting keeps this case's item out of the next one.
    sound->SetPlayState(TKovaSound::kStopped);
    scene.root.DeleteComponent(sound);
  }
}

TEST_F(SoundTest, ASavedFadeOutFadesOutAfterTheLoad) {
  // State 3 loads as a fade-out over the saved delay of 300 ms.
  TMemoryStream stream = Write(With([](Record& r) { r.delay = 300, r.state = 3; }));
  auto* sound = static_cast<TKovaSound*>(scene.root.CreateComponent(KT_SOUND));
  sound->LoadFromStream(stream, kVersion);
  EXPECT_EQ(sound->GetPlayState(), TKovaSound::kFadeOut);
  // Loading into a fade-out also gives the scrap name.
  EXPECT_EQ(sound->GetName(), "\x01SCRAP_s");
  ASSERT_NE(sound->Fader(), nullptr);
  EXPECT_TRUE(sound->Fader()->IsFadeOut());
  EXPECT_EQ(sound->GetDelay(), 300);
  // Twenty-five frames make 400 ms, past the 300 ms fade, so the sound is removed.
  Run(400);
  EXPECT_FALSE(scene.root.Contains(sound));
}

TEST_F(SoundTest, TheRecordGatesItsLastFlagsByVersion) {
  const Record r = With([](Record& r) { r.rewind = true, r.mute = true; });
  // Version 107 has neither flag, 128 only rewind-on-load.
  for (int32_t version : {107, 128}) {
    SCOPED_TRACE(version);
    // Written without the fields its version lacks; reading at the same version must stop exactly
    // at the end.
    TMemoryStream stream = Write(r, version);
    auto* sound = static_cast<TKovaSound*>(scene.root.CreateComponent(KT_SOUND));
    sound->LoadFromStream(stream, version);
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_EQ(sound->GetRewindOnLoad(), version >= 108);
    // Mute is never read below 129, so it stays off even though the record sets it.
    EXPECT_FALSE(sound->GetMuteOnLoad());
    sound->SetPlayState(TKovaSound::kStopped);
    scene.root.DeleteComponent(sound);
  }
}

TEST_F(SoundTest, ASoundPlayingAtTheSavePlaysAgainAfterTheSceneLoads) {
  TKovaSound* sound = Sound("bgm", "a.ogg");
  sound->SetVolume(600);
  sound->SetRepeat(true);
  sound->SetPlayState(TKovaSound::kPlay);
  Item(sound)->pos = 2500;
  TKovaSound* fading = Sound("old", "b.WAV");
  fading->SetPlayState(TKovaSound::kPlay);
  fading->SetDelay(1000);
  fading->SetPlayState(TKovaSound::kFadeOut);

  TMemoryStream saved;
  scene.root.SaveToStream(saved);
  TMemoryStream component;
  // The single component is saved alone so its bytes can be compared with Write's form.
  sound->SaveToStream(component);
  // Position 2500 was only set on the item, so a match shows that saving reads the position from
  // the item.
  const Record expected = With([](Record& r) { r.name = "bgm", r.repeat = true, r.volume = 600, r.position = 2500; });
  TMemoryStream written = Write(expected);
  EXPECT_EQ(std::vector<uint8_t>(component.Bytes().begin(), component.Bytes().end()),
            std::vector<uint8_t>(written.Bytes().begin(), written.Bytes().end()));

  saved.SetPosition(0);
  scene.root.LoadFromStream(saved, kVersion);
  // The fading sound is not in the save; the other plays again where it was.
  ASSERT_EQ(Manager(TMediaKind::Ogg).Items().size(), 1u);
  auto* loaded = static_cast<TKovaSound*>(scene.root.FindComponent("bgm"));
  ASSERT_NE(loaded, nullptr);
  FakeItem* item = Item(loaded);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->playing);
  EXPECT_TRUE(item->auto_repeat);
  EXPECT_EQ(item->pos, 2500);
  // Volume 600 becomes -5000 + 600 x 5 = -2000 on the new item.
  EXPECT_EQ(item->vol, -2000);
}

TEST_F(SoundTest, AFilmsSoundTrackPlaysThroughTheSoundComponent) {
  test::FilmWriter w;
  test::FilmSound track;
  // A track of 120 ticks at volume 500 at both ends.
  track.base.duration = 120;
  track.file_name = "a.ogg";
  track.volume_start = track.volume_end = 500;
  w.Add(track);
  {
    TFilmManager film;
    film.SetOwner(&scene.root);
    film.LoadFromStream(w.Bytes(), "f.kmt");
    film.ApplyInitialState();
    // Made and waiting, paused.
    FakeItem* item = Manager(TMediaKind::Ogg).Last();
    ASSERT_NE(item, nullptr);
    // Applying the initial state makes the item but leaves it paused.
    EXPECT_FALSE(item->playing);
    film.SetTime(0);
    EXPECT_TRUE(item->playing);
    // Volume 500 gives the stream level -2500.
    EXPECT_EQ(item->vol, -2500);
    EXPECT_EQ(item->pos, 0);
    // The last tick of the film is outside the span: paused and silent.
    film.SetTime(119);
    EXPECT_FALSE(item->playing);
    EXPECT_EQ(item->vol, -10000);
    // Going back inside the span plays the item again.
    film.SetTime(10);
    EXPECT_TRUE(item->playing);
  }
  // The film has gone, and its sound with it.
  scene.Frame();
  // Destroying the film left its sound to go, and this frame freed the item.
  EXPECT_TRUE(Manager(TMediaKind::Ogg).Items().empty());
}

}  // namespace
}  // namespace kova
