/*
 * Tests for the cinema component, which loads a film file into a scene component, plays it tick by
 * tick on scene frames, and draws its tracks either on the cinema's own private root or straight
 * into the outer scene. BoxFilm builds a small film in memory, a MemoryPictures store serves it by
 * name, and CinemaTest wires the two into a SceneDriver whose kind registry can create cinemas.
 * The tests follow a source from loading through seeking, repeat, end events, pausing, drawing,
 * hit testing and moving, then check the save record against older data versions. The time checks
 * imply 60 ticks to the second: tick 60 reads 1000 ms and tick 45 reads 750 ms.
 */
#include "motion/films/kova_cinema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/scene/kova_film_layers.h"
#include "core/errors.h"
#include "core/streams/stream.h"
#include "core/streams/stream_records.h"
#include "motion/films/film_manager.h"
#include "motion/motion_subsystem.h"
#include "support/film_writer.h"
#include "support/picture_fixtures.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::FilmBox;
using test::FilmWipe;
using test::FilmWriter;

// A film of `length` ticks: one box track; `color` its background.
std::vector<uint8_t> BoxFilm(int32_t length, int32_t color = 0, int32_t loop_start = 0) {
  // The 32 by 24 frame size sets the cinema's width and height once loaded, and the tests use it
  // for pixel and hit positions.
  FilmWriter w;
  w.width = 32;
  w.height = 24;
  w.color = color;
  w.loop_start = loop_start;
  // The box covers the film's top-left 8 by 8 pixels in opaque blue on every tick, so the pixel
  // tests can tell it from the background colour.
  FilmBox box;
  box.base.duration = length;
  box.rect.width_start = box.rect.width_end = 8;
  box.rect.height_start = box.rect.height_end = 8;
  box.alpha_start = box.alpha_end = 255;
  box.color_start = box.color_end = 0x0000FF;
  w.Add(box);
  return w.Bytes();
}

class CinemaTest : public ::testing::Test {
 protected:
  // CreateComponent(KT_CINEMA) in Make only works once the kind is registered in the scene's
  // globals, so each fixture registers it first.
  CinemaTest() { scene.globals.Kinds().Register(KT_CINEMA, &TComponentFactory::Make<TKovaCinema>); }

  TKovaCinema* Make(const std::string& source = "") {
    auto* c = static_cast<TKovaCinema*>(scene.root.CreateComponent(KT_CINEMA));
    c->SetName("cinema");
    c->SetParent(scene.root.ActiveBase());
    // An empty source leaves the cinema without a film, which is the state LoadFromStream starts
    // from in the save tests.
    if (!source.empty()) c->SetSource(source);
    return c;
  }
  // Frames until the cinema shows a tick other than `tick` (at most `limit`).
  void Frames(int n) {
    // Runs exactly n scene frames and does not look at the cinema's tick.
    for (int i = 0; i < n; ++i) scene.Frame();
  }

  test::MemoryPictures files;
  test::SceneDriver scene{test::SceneWiring{.pictures = &files}};
};

TEST_F(CinemaTest, LoadsTheFilmOnceAndAMissingOneLeavesNone) {
  files.Add("a.kmt", BoxFilm(120));
  // The player's logo film has another extension: the content decides.
  files.Add("logo.kcm", BoxFilm(50));
  TKovaCinema* c = Make("a.kmt");
  ASSERT_NE(c->Film(), nullptr);
  EXPECT_EQ(c->GetCount(), 120);
  EXPECT_EQ(c->GetWidth(), 32);  // the private root took the film's size
  Frames(10);
  const int32_t time = c->Time();
  EXPECT_GT(time, 0);
  // Setting the name already loaded keeps the film and its time, so the file store still counts
  // one read.
  c->SetSource("a.kmt");  // the same name only invalidates
  EXPECT_EQ(c->Time(), time);
  EXPECT_EQ(files.Reads("a.kmt"), 1);
  // A different name loads a new film and resets the time to zero.
  c->SetSource("logo.kcm");
  EXPECT_EQ(c->GetCount(), 50);
  EXPECT_EQ(c->Time(), 0);
  // An unknown name drops the film, and count, index and playing all fall back to empty values;
  // the frames afterwards must run without a film.
  c->SetSource("missing.kmt");
  EXPECT_EQ(c->Film(), nullptr);
  EXPECT_EQ(c->GetCount(), 0);
  EXPECT_EQ(c->GetIndex(), 0);
  EXPECT_FALSE(c->GetPlaying());
  Frames(2);  // nothing to play
}

TEST_F(CinemaTest, ABrokenFilmRaisesTheReadErrorAndLeavesNoFilm) {
  std::vector<uint8_t> bytes = BoxFilm(10);
  bytes.resize(20);  // the header and the width, then 3 bytes of the height
  files.Add("cut.kmt", bytes);
  TKovaCinema* c = Make();
  // The cut file throws during SetSource and leaves no film, and the next frame must still run.
  EXPECT_THROW(c->SetSource("cut.kmt"), EReadError);
  EXPECT_EQ(c->Film(), nullptr);
  Frames(1);
}

TEST_F(CinemaTest, WhereTheFilmPlays) {
  struct Case {
    const char* name;
    int32_t color;
    bool wipe, other_layer;
    bool on_private_root;
  };
  // A background colour, a wipe track or a box on the other layer each put the film on the private
  // root. Only a transparent colour (-1) with a plain box lets the film be owned by the scene root
  // and draw straight into the cinema as its target.
  for (const Case& k : {Case{"background", 0x102030, false, false, true},
                        Case{"transparent", -1, false, false, false},
                        Case{"transparent with a wipe", -1, true, false, true},
                        Case{"transparent on the other layer", -1, false, true, true}}) {
    SCOPED_TRACE(k.name);
    FilmWriter w;
    w.width = 40;
    w.height = 30;
    w.color = k.color;
    if (k.wipe) {
      FilmWipe wipe;
      wipe.base.duration = 20;
      w.Add(wipe);
    } else {
      FilmBox box;
      box.base.duration = 20;
      box.base.other_layer = k.other_layer;
      w.Add(box);
    }
    files.Add("f.kmt", w.Bytes());
    TKovaCinema* c = Make("f.kmt");
    ASSERT_NE(c->Film(), nullptr);
    EXPECT_EQ(c->GetWidth(), 40);
    EXPECT_EQ(c->GetHeight(), 30);
    if (k.on_private_root) {
      EXPECT_EQ(c->Film()->Owner(), &c->PrivateRoot());
      EXPECT_EQ(c->Film()->Target(), nullptr);
    } else {
      EXPECT_EQ(c->Film()->Owner(), &scene.root);
      EXPECT_EQ(c->Film()->Target(), c);
    }
    Frames(3);
    // Each case deletes its cinema, so the next case starts again from a single component.
    scene.root.DeleteComponent(c);
  }
}

TEST_F(CinemaTest, SeekingWaitsTwoFramesBeforeTheTimeAdvances) {
  files.Add("a.kmt", BoxFilm(120));
  TKovaCinema* c = Make("a.kmt");
  c->SetIndex(1);
  // Tick 1 is 1000 / 60 = 16.67 ms, stored as 16.
  EXPECT_EQ(c->Time(), 16);  // truncated
  c->SetIndex(60);
  EXPECT_EQ(c->Time(), 1000);
  // After a seek the cinema waits two frames. The third frame adds 16 ms, so 1016 ms is 1016 * 60
  // / 1000 = 60.96 ticks, which rounds to index 61.
  EXPECT_EQ(c->StartFrames(), 2);
  scene.Frame();
  EXPECT_EQ(c->GetIndex(), 60);
  EXPECT_EQ(c->Time(), 1000);
  scene.Frame();
  EXPECT_EQ(c->Time(), 1000);
  scene.Frame();
  EXPECT_EQ(c->Time(), 1016);
  EXPECT_EQ(c->GetIndex(), 61);  // 60.96 rounded
  EXPECT_TRUE(c->GetPlaying());
}

TEST_F(CinemaTest, RepeatGoesBackToTheLoopStart) {
  files.Add("a.kmt", BoxFilm(120, 0, 30));
  TKovaCinema* c = Make("a.kmt");
  c->SetRepeat(true);
  // 119 * 1000 / 60 = 1983.33, truncated to 1983. Two frames pass while the seek waits, and the
  // third frame reaches tick 120, one past the last index.
  c->SetIndex(119);  // 1983 ms
  Frames(2);
  EXPECT_EQ(c->GetIndex(), 119);
  scene.Frame();  // 1999 ms: tick 120, past the end
  // With repeat on, running past the end returns to loop start 30, which is 30 * 1000 / 60 = 500
  // ms, and the film has not ended.
  EXPECT_EQ(c->GetIndex(), 30);
  EXPECT_EQ(c->Time(), 500);
  EXPECT_FALSE(c->Ended());
}

TEST_F(CinemaTest, TheEndQueuesThePlayEndEventUntilRepeatRestartsIt) {
  files.Add("a.kmt", BoxFilm(10));
  TKovaCinema* c = Make("a.kmt");
  c->SetOnPlayEnd("done");
  int ends = 0;
  for (int i = 0; i < 14; ++i) {
    // Each event string is the component's name, the PR_ONPLAYEND property number and the handler
    // text, so counting matching strings counts end reports.
    for (const std::string& e : scene.Frame()) ends += e == "cinema " + std::to_string(PR_ONPLAYEND) + " done";
  }
  EXPECT_TRUE(c->Ended());
  // A 10-tick film stops on its last index, 9, and stops playing.
  EXPECT_EQ(c->GetIndex(), 9);
  EXPECT_FALSE(c->GetPlaying());
  // The end is reported in every frame it lasts (from the 11th frame's update on).
  EXPECT_GE(ends, 2);
  const int32_t time = c->Time();
  scene.Frame();
  EXPECT_EQ(c->Time(), time);  // an ended film's time stands still
  // Turning repeat on clears the ended state.
  c->SetRepeat(true);
  EXPECT_FALSE(c->Ended());
}

TEST_F(CinemaTest, AutoScrapFreesTheCinemaWithoutAnEvent) {
  files.Add("a.kmt", BoxFilm(4));
  TKovaCinema* c = Make("a.kmt");
  c->SetOnPlayEnd("done");
  c->SetAutoScrap(true);
  std::vector<std::string> events;
  // The loop stops as soon as the cinema has left the scene, so no frame runs on a freed
  // component.
  for (int i = 0; i < 10 && scene.root.Contains(c); ++i) {
    for (const std::string& e : scene.Frame()) events.push_back(e);
  }
  EXPECT_FALSE(scene.root.Contains(c));
  EXPECT_TRUE(events.empty());
}

TEST_F(CinemaTest, VolumePauseAndAnimationPause) {
  files.Add("a.kmt", BoxFilm(120));
  TKovaCinema* c = Make("a.kmt");
  // A negative volume clamps to 0, while 700 passes through unchanged to the film's MasterVolume.
  c->SetVolume(-5);
  EXPECT_EQ(c->GetVolume(), 0);
  EXPECT_EQ(c->Film()->MasterVolume, 0);
  c->SetVolume(700);
  EXPECT_EQ(c->Film()->MasterVolume, 700);

  c->SetPaused(true);
  EXPECT_TRUE(c->Film()->Paused);
  EXPECT_FALSE(c->GetPlaying());
  c->SetPaused(false);
  EXPECT_FALSE(c->Film()->Paused);

  // Animation pause: the time stands still and the sounds are off, but the tick is still set.
  c->SetAniPaused(true);
  EXPECT_TRUE(c->Film()->Paused);
  c->SetIndex(60);
  Frames(5);
  EXPECT_EQ(c->Time(), 1000);
  EXPECT_EQ(c->GetIndex(), 60);
  EXPECT_FALSE(c->Film()->SoundEnabled);
  EXPECT_FALSE(c->GetPlaying());
  // Resuming turns sound back on and advances the time by one 16 ms step in the next frame.
  c->SetAniPaused(false);
  scene.Frame();
  EXPECT_TRUE(c->Film()->SoundEnabled);
  EXPECT_EQ(c->Time(), 1016);
}

TEST_F(CinemaTest, DrawsTheFilmIntoItsRectangleAndHitsItsOwnChildrenOnly) {
  files.Add("a.kmt", BoxFilm(60, 0x00FF00));
  TKovaCinema* c = Make("a.kmt");
  // At (10, 8) the 32 by 24 cinema covers x 10 to 41 and y 8 to 31. The points at x 9 and x 42 sit
  // just outside the cinema on either side.
  c->SetLeft(10);
  c->SetTop(8);
  Frames(3);
  // The film's background fills the cinema's rectangle, nothing beside it.
  EXPECT_EQ(scene.Pixel(12, 30), scene.PixelOf(0x00FF00));
  EXPECT_NE(scene.Pixel(9, 8), scene.PixelOf(0x00FF00));
  EXPECT_NE(scene.Pixel(42, 8), scene.PixelOf(0x00FF00));

  c->SetIgnoreMouse(0);
  EXPECT_EQ(c->HitTest(TPoint{12, 10}, kMaskLeftPress), c);
  EXPECT_EQ(c->HitTest(TPoint{50, 10}, kMaskLeftPress), nullptr);
  test::StubBox* child = scene.Box("child", TRect{0, 0, 4, 4}, c);
  // The child's rectangle is relative to the cinema, so scene point (11, 9) lands inside it and
  // the child wins over the cinema.
  EXPECT_EQ(c->HitTest(TPoint{11, 9}, kMaskLeftPress), child);
  child->StoreName("\x01hidden");
  // After the child's stored name changes, the same point hits the cinema instead.
  EXPECT_EQ(c->HitTest(TPoint{11, 9}, kMaskLeftPress), c);
  c->RecreateDIB();
  scene.Frame();
}

// The film's layers stand where the player stands: a player moved between ticks draws its film's
// sprites at the new place and redraws the old one (the sprites' places are worked out from the
// player's, which has no children in its own scene).
TEST_F(CinemaTest, AMovedPlayerTakesItsFilmAlong) {
  files.Add("a.kmt", BoxFilm(60, 0x00FF00));
  TKovaCinema* c = Make("a.kmt");
  c->SetLeft(10);
  c->SetTop(8);
  Frames(3);
  // Scene point (12, 10) is film point (2, 2), inside the blue 8 by 8 box.
  EXPECT_EQ(scene.Pixel(12, 10), scene.PixelOf(0x0000FF));  // the box at the film's (0, 0)
  c->SetLeft(30);
  Frames(2);
  EXPECT_EQ(scene.Pixel(32, 10), scene.PixelOf(0x0000FF));
  // With the cinema at left 30, x 40 is film x 10, past the box's 8 pixels, so it shows the green
  // background. The old spot at (12, 10) now shows neither colour.
  EXPECT_EQ(scene.Pixel(40, 10), scene.PixelOf(0x00FF00));
  EXPECT_NE(scene.Pixel(12, 10), scene.PixelOf(0x0000FF));
  EXPECT_NE(scene.Pixel(12, 10), scene.PixelOf(0x00FF00));
}

// The object and control forms of data version `version`, for a control without children.
void WriteControlForm(TStream& s, int32_t version) {
  // The fields are written in the order the control's loader reads them, and the version checks
  // decide which fields exist. Version 102 adds a ninth handler string, 104 adds the order, clip
  // and animation pause, 118 adds a flag and five strings, and 120 adds the tag.
  WriteStreamString(s, "old");
  WriteStreamInteger(s, 0);                          // priority
  if (version >= 104) WriteStreamInteger(s, 0);      // order
  if (version >= 120) WriteStreamString(s, "");      // tag
  for (int32_t v : {4, 6, 32, 24, 0, 0}) WriteStreamInteger(s, v);  // left .. offset Y
  WriteStreamBool(s, false);                         // position-zoomed
  if (version >= 104) {
    for (int i = 0; i < 4; ++i) WriteStreamInteger(s, 0);  // clip
    WriteStreamBool(s, false);                               // animation pause
  }
  WriteStreamBool(s, true);  // visible
  WriteStreamInteger(s, 0);
  WriteStreamRect(s, TRect{0, 0, 1, 1});
  WriteStreamByte(s, 0);                                      // mouse-ignore mode
  WriteStreamString(s, "");                                   // cursor
  const int handlers = version >= 102 ? 9 : 8;
  for (int i = 0; i < handlers; ++i) WriteStreamString(s, "");
  if (version >= 118) {
    WriteStreamBool(s, false);
    for (int i = 0; i < 5; ++i) WriteStreamString(s, "");
  }
  WriteStreamInteger(s, 0);  // no children
}

TEST_F(CinemaTest, SaveRecordRoundTripAndItsVersionGates) {
  files.Add("a.kmt", BoxFilm(120));
  TKovaCinema* c = Make("a.kmt");
  c->SetRepeat(true);
  c->SetOnPlayEnd("end");
  c->SetOnIdle("idle");
  c->SetVolume(600);
  c->SetIndex(45);
  scene.Frame();
  TMemoryStream saved;
  c->SaveToStream(saved);
  saved.SetPosition(0);
  TKovaCinema* loaded = Make();
  loaded->LoadFromStream(saved, 129);
  // The load must use up every saved byte, and saving the loaded copy again must give the same
  // bytes.
  EXPECT_EQ(saved.GetPosition(), saved.Size());
  EXPECT_EQ(loaded->GetSource(), "a.kmt");
  EXPECT_TRUE(loaded->GetRepeat());
  EXPECT_EQ(loaded->GetOnPlayEnd(), "end");
  EXPECT_EQ(loaded->GetOnIdle(), "idle");
  EXPECT_EQ(loaded->GetVolume(), 600);
  EXPECT_EQ(loaded->Time(), 750);  // tick 45
  scene.Frame();
  EXPECT_EQ(loaded->GetIndex(), 45);
  TMemoryStream again;
  loaded->SaveToStream(again);
  EXPECT_EQ(std::vector<uint8_t>(again.Bytes().begin(), again.Bytes().end()),
            std::vector<uint8_t>(saved.Bytes().begin(), saved.Bytes().end()));

  struct Case {
    int32_t version;
    bool rewind, mute;
    int32_t time, volume;
    std::string on_idle;
  };
  // The stored tick is 60 (1000 ms) and the stored volume is 500. Rewind sends the time back to 0,
  // and mute gives volume 0. Version 117 has the tick but no volume, so the volume stays at 1000.
  // Version 116 stores no tick, so the time is 0. Version 103 also lacks the on-idle string.
  for (const Case& k : {Case{129, false, false, 1000, 500, "i"}, Case{129, true, false, 0, 500, "i"},
                        Case{129, false, true, 1000, 0, "i"}, Case{117, false, true, 1000, 1000, "i"},
                        Case{116, false, false, 0, 1000, "i"}, Case{103, false, false, 0, 1000, ""}}) {
    SCOPED_TRACE(k.version);
    TMemoryStream s;
    WriteControlForm(s, k.version);
    WriteStreamString(s, "a.kmt");
    WriteStreamBool(s, false);  // repeat
    WriteStreamBool(s, false);  // paused
    WriteStreamBool(s, false);  // auto-scrap
    WriteStreamString(s, "");
    // On-idle is only stored from version 104 on.
    if (k.version >= 104) WriteStreamString(s, "i");
    if (k.version >= 117) {
      WriteStreamInteger(s, 60);
      WriteStreamBool(s, k.rewind);
    }
    if (k.version >= 129) {
      WriteStreamInteger(s, 500);
      WriteStreamBool(s, k.mute);
    }
    s.SetPosition(0);
    TKovaCinema* old = Make();
    old->LoadFromStream(s, k.version);
    EXPECT_EQ(s.GetPosition(), s.Size());
    EXPECT_EQ(old->Time(), k.time);
    EXPECT_EQ(old->GetVolume(), k.volume);
    EXPECT_EQ(old->Film()->MasterVolume, k.volume);
    EXPECT_EQ(old->GetOnIdle(), k.on_idle);
    // Mute on load can only be set from a version-129 record.
    EXPECT_FALSE(old->GetMuteOnLoad() && k.version < 129);
  }
}

TEST_F(CinemaTest, TheMotionSubsystemBringsTheCinemaKind) {
  // The Cinema command creates its component by kind: the kind comes with the subsystem.
  TComponentFactory kinds;
  TSubsystemRegistry registry;
  registry.kinds = &kinds;
  TMotionSubsystem motion(scene.root, TWipeEnv{});
  // Register is what adds the cinema kind to the registry's factory; this factory is separate from
  // the fixture's.
  motion.Register(registry);
  ASSERT_TRUE(kinds.Has(KT_CINEMA));
  TKovaObject* made = kinds.Create(&scene.root, KT_CINEMA);
  EXPECT_NE(dynamic_cast<TKovaCinema*>(made), nullptr);
  scene.root.DeleteComponent(made);
}

}  // namespace
}  // namespace kova
