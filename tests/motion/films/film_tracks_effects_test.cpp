// Particle and fire tracks over a real headless scene: linked tracks sharing one field or fire and
// handing their values over in record order, the field removed with the chain or a new file name,
// motion mode, the fire's zoom in 1/256, the names of nested films, the records read whole, the
// pixels of a field and a fire, and the areas a rectangle track's tick redraws.
#include <gtest/gtest.h>

#include <vector>

#include "components/effects/kova_fire.h"
#include "components/effects/kova_particle.h"
#include "components/scene/kova_base.h"
#include "core/clip_list.h"
#include "core/sjis/string_list.h"
#include "core/sjis/utils.h"
#include "film_scene.h"
#include "motion/films/film_manager.h"
#include "motion/films/film_tracks.h"
#include "support/film_writer.h"
#include "support/picture_fixtures.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::FilmWriter;
using test::SceneFilm;

struct EffectScene {
  EffectScene() {
    scene.root.SetColor(0);
    files.Add("dot.wxa", test::LayeredPicture(2, 2, {test::FrameSpec(test::Solid(2, 2, 0xFF0000))}));
  }
  test::MemoryPictures files;
  test::SceneDriver scene{kDisplay8888, 64, 48, {.pictures = &files}};
  SceneFilm film{scene.root};
};

TParticleFrameList& SnowTrack(SceneFilm& film, int32_t duration) {
  auto& t = film.Add<TParticleFrameList>();
  t.Duration = duration;
  t.FileName = "dot.wxa";
  t.PartMotion = PM_SNOW;
  t.WidthStart = t.WidthEnd = 20;
  t.HeightStart = t.HeightEnd = 10;
  return t;
}

TEST(FilmParticleTrack, LinkedTracksKeepOneFieldAndTheSecondStartsFromTheFirstsEnd) {
  EffectScene s;
  auto& a = SnowTrack(s.film, 4);
  a.PosEnd = {8, 4};
  a.EmitCenterEnd = 200;
  a.EmitSpreadStart = 10;
  a.EmitSpreadEnd = 20;
  a.EmitValue1End = 30;
  a.EmitValue2End = 40;
  a.EmitValue3End = 5;
  a.EmitValue4End = 6;
  a.Param0End = 1.5;
  a.AlphaEnd = 128;
  a.Index = 250;
  a.Order = 3;
  auto& b = SnowTrack(s.film, 3);
  ASSERT_TRUE(b.SetLink(&a));
  b.PosEnd = {16, 8};
  b.EmitCenterEnd = 300;
  b.Param0End = 9;
  b.AlphaEnd = 64;
  auto at = [&](int64_t tick) {
    for (auto& t : s.film.tracks) t->Update(tick);
  };

  at(0);
  auto* field = dynamic_cast<TKovaParticle*>(a.Sprite);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetParent(), s.scene.root.Bases(0));
  EXPECT_EQ(field->GetBounds(), (TRect{0, 0, 20, 10}));
  EXPECT_EQ(field->Priority(), 3);
  EXPECT_EQ(field->GetAlpha(), 255);
  EXPECT_EQ(field->GetSource(), "dot.wxa");
  EXPECT_EQ(field->GetPartMotion(), PM_SNOW);
  EXPECT_EQ(field->GetIndex(), 250);
  ASSERT_NE(field->ParamObject(), nullptr);
  // In record order: e1 .. e4, then the interval's range: its start c - s / 2 and its spread s.
  const TKovaParticleParam& e = *field->ParamObject();
  EXPECT_EQ((std::vector<int32_t>{e.XBase, e.YBase, e.XRange, e.YRange, e.IntervalBase, e.IntervalRange}),
            (std::vector<int32_t>{0, 0, 1, 1, 95, 10}));
  s.scene.Frame();  // the pre-roll's births
  const int32_t flying = field->Particles().Count();
  ASSERT_GE(flying, 1);
  TKovaParticleImages* first = field->Particles().Items(0);

  // The linked track: the same field, its start values the first track's end values.
  at(4);
  EXPECT_EQ(b.Sprite, nullptr);
  ASSERT_EQ(s.film.Sprites().size(), size_t(1 + flying));  // the field and its particles
  EXPECT_EQ(s.film.Sprites()[0], field);
  EXPECT_EQ(field->GetBounds(), (TRect{8, 4, 28, 14}));
  EXPECT_EQ(field->GetAlpha(), 128);
  EXPECT_EQ(field->GetParam(0), 1.5L);
  EXPECT_EQ((std::vector<int32_t>{e.XBase, e.YBase, e.XRange, e.YRange, e.IntervalBase, e.IntervalRange}),
            (std::vector<int32_t>{30, 40, 5, 6, 190, 20}));
  s.scene.Frame();
  EXPECT_EQ(field->Particles().Items(0), first);  // the particles fly on
  at(6);
  EXPECT_EQ(field->GetParam(0), 9.0L);
  EXPECT_EQ(field->GetAlpha(), 64);

  // Past the chain the last track removes the field (with its particles).
  at(7);
  s.scene.Frame();
  EXPECT_TRUE(s.film.Sprites().empty());
  EXPECT_EQ(a.Sprite, nullptr);
}

TEST(FilmParticleTrack, ANewFileNameRemovesTheFieldAndMotionModeDrivesTheControl) {
  EffectScene s;
  auto& t = SnowTrack(s.film, 5);
  t.Update(0);
  ASSERT_NE(t.Sprite, nullptr);
  t.SetFileName("dot.wxa");  // unchanged: kept
  EXPECT_NE(t.Sprite, nullptr);
  t.SetFileName("other.wxa");
  EXPECT_EQ(t.Sprite, nullptr);
  EXPECT_TRUE(s.film.Sprites().empty());
  t.Update(1);
  ASSERT_NE(t.Sprite, nullptr);
  EXPECT_EQ(t.Sprite->GetSource(), "other.wxa");

  EffectScene m;
  test::StubBox* control = m.scene.Box("c", {0, 0, 1, 1});
  m.film.control = control;
  m.film.priority_base = 40;
  auto& driven = SnowTrack(m.film, 2);
  driven.PosStart = driven.PosEnd = {3, 4};
  driven.Order = 2;
  driven.AlphaStart = driven.AlphaEnd = 99;
  EXPECT_TRUE(driven.Update(0));
  EXPECT_TRUE(m.film.Sprites().empty());
  EXPECT_EQ(control->GetMotionX(), 3);
  EXPECT_EQ(control->GetMotionY(), 4);
  EXPECT_EQ(control->GetWidth(), 20);
  EXPECT_EQ(control->GetHeight(), 10);
  EXPECT_EQ(control->Priority(), 42);
}

TEST(FilmParticleTrack, AFieldOfATrackDrawsItsParticles) {
  EffectScene s;
  auto& t = SnowTrack(s.film, 100);
  t.PosStart = t.PosEnd = {10, 10};
  t.EmitValue1Start = t.EmitValue1End = 5;
  t.EmitValue2Start = t.EmitValue2End = 6;
  t.Update(0);
  s.scene.Frame();
  // Born at (5, 6) in the field, anchored at its centre: (14 .. 15, 15 .. 16) on the screen.
  EXPECT_EQ(s.scene.Pixel(14, 15), 0xFF0000u);
  EXPECT_EQ(s.scene.Pixel(15, 16), 0xFF0000u);
  EXPECT_EQ(s.scene.Pixel(16, 15), 0u);
}

TEST(FilmFireTrack, ZoomFourPassesTenTwentyFourAndLinkedTracksShareTheFire) {
  EffectScene s;
  auto& a = s.film.Add<TFireFrameList>();
  a.Duration = 3;
  a.PosStart = a.PosEnd = {2, 8};
  a.WidthStart = a.WidthEnd = 10;
  a.HeightStart = a.HeightEnd = 5;
  a.Power = 150;
  a.Order = 2;
  a.ZoomYEnd = 2.0;
  auto& b = s.film.Add<TFireFrameList>();
  b.Duration = 3;
  ASSERT_TRUE(b.SetLink(&a));
  b.PosEnd = {2, 8};
  b.WidthEnd = 10;
  b.HeightEnd = 5;
  b.ZoomXEnd = 1.0;
  b.ZoomYEnd = 1.0;
  auto at = [&](int64_t tick) {
    for (auto& t : s.film.tracks) t->Update(tick);
  };
  at(0);
  auto* fire = dynamic_cast<TKovaFire*>(a.Sprite);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->GetZoomX(), 1024);
  EXPECT_EQ(fire->GetZoomY(), 1024);
  EXPECT_EQ(fire->GetOrigWidth(), 10);
  EXPECT_EQ(fire->GetOrigHeight(), 5);
  EXPECT_EQ(fire->GetWidth(), 40);
  EXPECT_EQ(fire->GetLeft(), 2);
  EXPECT_EQ(fire->GetTop(), 8);
  EXPECT_EQ(fire->GetPower(), 150);
  EXPECT_EQ(fire->Priority(), 2);
  at(3);
  EXPECT_EQ(s.film.Sprites().size(), 1u);
  EXPECT_EQ(s.film.Sprites()[0], fire);
  EXPECT_EQ(fire->GetZoomX(), 1024);  // from the first track's end
  EXPECT_EQ(fire->GetZoomY(), 512);
  at(5);
  EXPECT_EQ(fire->GetZoomX(), 256);
  // The flame burns in the fire's rectangle.
  for (int i = 0; i < 10; ++i) s.scene.Frame(40);
  int32_t lit = 0;
  for (int32_t x = 2; x < 12; ++x) lit += s.scene.Pixel(x, 12) != 0;
  EXPECT_GT(lit, 5);
  EXPECT_EQ(s.scene.Pixel(20, 12), 0u);
  at(6);
  EXPECT_TRUE(s.film.Sprites().empty());
}

TEST(FilmEffectRecords, AnEmptyParticleNameReadsTheWholeRecord) {
  FilmWriter w;
  test::FilmParticle particle;
  particle.part_motion = PM_FLUFF;
  particle.index = 3;
  particle.alpha_end = 77;
  particle.params[5] = 2.5;
  w.Add(particle);
  test::FilmFire fire;
  fire.zoom_x_end = 3.0;
  fire.power = 61;
  w.Add(fire);
  TFilmManager film;
  film.LoadFromStream(w.Bytes(), "films\\a.kmt");
  ASSERT_EQ(film.Count(), 2);
  auto* p = dynamic_cast<TParticleFrameList*>(film.GetTrack(0));
  auto* f = dynamic_cast<TFireFrameList*>(film.GetTrack(1));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(p->FileName, "");
  EXPECT_EQ(p->PartMotion, PM_FLUFF);
  EXPECT_EQ(p->Index, 3);
  EXPECT_EQ(p->Param2End, 2.5);
  EXPECT_EQ(p->AlphaEnd, 77);
  EXPECT_EQ(f->ZoomXEnd, 3.0);
  EXPECT_EQ(f->Power, 61);
}

TEST(FilmEffectRecords, TheNamesOfNestedFilmsAreListedOnceEvenWhenTheFilmsNameEachOther) {
  EffectScene s;
  FilmWriter a;
  test::FilmParticle to_b;
  to_b.file_name = "b.kmt";
  a.Add(to_b);
  test::FilmImage picture;
  picture.file_name = "dot.wxa";
  a.Add(picture);
  FilmWriter b;
  test::FilmParticle to_a;
  to_a.file_name = "a.kmt";
  b.Add(to_a);
  test::FilmParticle missing;
  missing.file_name = "gone.wxa";
  b.Add(missing);
  s.files.Add("a.kmt", a.Bytes());
  s.files.Add("b.kmt", b.Bytes());
  auto& t = s.film.Add<TParticleFrameList>();
  t.FileName = "a.kmt";
  TStringList names;
  t.EnumFileNames(names);
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(names[0], "a.kmt");
  EXPECT_EQ(names[1], "b.kmt");
  EXPECT_EQ(names[2], "dot.wxa");
  // A damaged nested film names nothing more.
  s.files.Add("b.kmt", std::vector<uint8_t>{'K', 'o', 'v', 'a', 'C', 'i', 'n', 'e', 'm', 'a', '1', '0', '8', 1});
  TStringList again;
  t.EnumFileNames(again);
  EXPECT_EQ(again.Count(), 3);
}

// A tick of a rectangle track redraws its component's old and new area once each: a box, a fire
// and a particle field moved across the layer while their clip shrinks leave no step between (as
// the place moved but not yet clipped) in the layer's dirty list.
TEST(FilmRectTracks, ATickRedrawsTheOldAndTheNewAreaOfItsComponentOnce) {
  enum class TKind { Box, Fire, Particles };
  for (const TKind kind : {TKind::Box, TKind::Fire, TKind::Particles}) {
    SCOPED_TRACE(int(kind));
    EffectScene s;
    TRectFrameList* t = nullptr;
    switch (kind) {
      case TKind::Box: t = &s.film.Add<TBoxFrameList>(); break;
      case TKind::Fire: {
        auto& fire = s.film.Add<TFireFrameList>();
        fire.ZoomXStart = fire.ZoomXEnd = fire.ZoomYStart = fire.ZoomYEnd = 1.0;
        t = &fire;
        break;
      }
      case TKind::Particles: t = &SnowTrack(s.film, 1); break;
    }
    t->Duration = 3;
    t->PosStart = {0, 0};
    t->PosEnd = {20, 20};
    t->WidthStart = t->WidthEnd = 8;
    t->HeightStart = t->HeightEnd = 8;
    t->ClipSizeStart = {8, 8};
    t->ClipOriginEnd = {2, 2};
    t->ClipSizeEnd = {4, 4};
    TKovaBase& layer = *s.scene.root.Bases(0);
    // The area the component covers on the layer: its bounds within its clip.
    auto area = [&] {
      const TKovaObject& c = *t->Sprite;
      return IntersectRects(c.GetBoundsRect(), c.GetClipRect());
    };
    t->Update(0);
    ASSERT_NE(t->Sprite, nullptr);
    const TRect before = area();
    s.scene.root.EndFrame();
    t->Update(1);
    const TRect after = area();
    ASSERT_NE(before, after);
    TClipList expected;
    expected.Add(before);
    expected.Add(after);
    const auto dirty = layer.DirtyList().Items(), want = expected.Items();
    EXPECT_EQ(std::vector<TRect>(dirty.begin(), dirty.end()), std::vector<TRect>(want.begin(), want.end()));
  }
}

}  // namespace
}  // namespace kova
