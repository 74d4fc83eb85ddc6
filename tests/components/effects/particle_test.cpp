// The particle field: the pre-roll's steps and births, the birth rules (expressions, random
// ranges, the 2 ms floor), the four motions, the states with the emission time and the restarts,
// pausing, the parameters, a motion file per particle, the bounds on births and particles,
// drawing clipped to the field, and the save record (particles never saved).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "components/effects/kova_particle.h"
#include "components/host/scene_makers.h"
#include "core/streams/stream.h"
#include "core/streams/stream_records.h"
#include "script/variables/param_collection.h"
#include "support/control_record_writer.h"
#include "support/expr_builder.h"
#include "support/picture_fixtures.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::ExprBuilder;
using test::FrameSpec;
using test::I;
using test::LayeredPicture;
using test::Solid;

constexpr uint32_t kRed = 0xFF0000;     // as the picture stores it ($RRGGBB)
constexpr int32_t kRedColor = 0x0000FF;  // as a script names it (red in the low byte)

void SetExpr(TKovaParser& parser, const ExprBuilder& expr) {
  const std::vector<uint8_t> bytes = expr.Bytes();
  TMemoryStream s;
  s.Write(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  parser.LoadFromStream(s);
}

ExprBuilder Yields(int32_t v) { return ExprBuilder().Result(I(v)); }

// Films that are fakes of a given length, noting which control they drive and at which tick.
class FakeFilms : public ISceneMakers {
 public:
  class Film : public ISceneFilm {
   public:
    Film(FakeFilms& films, int32_t length) : films_(films), length_(length) {}
    int32_t Length() const override { return length_; }
    int32_t LoopStart() const override { return 0; }
    bool Relative() const override { return false; }
    void SetOrigin(int32_t, int32_t) override {}
    void SetBasePriority(int32_t) override {}
    void SetControl(TKovaControl* control) override { films_.driven = control; }
    int32_t CurrentTick() const override { return tick_; }
    void SetTime(int32_t tick) override {
      tick_ = tick;
      films_.shown.push_back({films_.driven, tick});
    }

   private:
    FakeFilms& films_;
    int32_t length_;
    int32_t tick_ = -1;
  };
  std::unique_ptr<ISceneFilm> LoadFilm(const std::string& name, TKovaControl&) override {
    return name == "spin.kmt" ? std::make_unique<Film>(*this, 6) : nullptr;
  }
  std::unique_ptr<ISceneWipe> CreateWipe(int32_t, TCustomDIBX&, TCustomDIBX&, TCustomDIBX&, int32_t, bool) override {
    return nullptr;
  }

  TKovaControl* driven = nullptr;
  std::vector<std::pair<TKovaControl*, int32_t>> shown;
};

struct ParticleScene {
  ParticleScene() {
    root.SetColor(0);
    scene.globals.Makers().Register(films);
    files.Add("dot.wxa", LayeredPicture(2, 2, {FrameSpec(Solid(2, 2, kRed))}));
    files.Add("blink.wxa", LayeredPicture(2, 2, {FrameSpec(Solid(2, 2, kRed), 40), FrameSpec(Solid(2, 2, 0xFF), 40)}));
  }

  // A field of `kind` over the whole screen (or `bounds`), born from fixed random ranges: at
  // (x, y) every `interval` ms.
  TKovaParticle* Field(uint8_t kind, int32_t x = 10, int32_t y = 0, int32_t interval = 100,
                       TRect bounds = TRect{0, 0, 64, 48}) {
    auto* field = dynamic_cast<TKovaParticle*>(root.CreateComponent(KT_PARTICLE));
    EXPECT_NE(field, nullptr);
    field->SetName("snow");
    field->SetParent(root.ActiveBase());
    field->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    field->SetSource("dot.wxa");
    field->SetAlpha(255);
    field->SetPartMotion(kind);
    TKovaParticleParam& emitter = field->EmitterParam();
    emitter.XBase = x;
    emitter.YBase = y;
    emitter.IntervalBase = interval;
    return field;
  }
  // A field of `kind` without ranges: its births follow its expressions.
  TKovaParticle* ScriptField(uint8_t kind) {
    auto* field = dynamic_cast<TKovaParticle*>(root.CreateComponent(KT_PARTICLE));
    EXPECT_NE(field, nullptr);
    field->SetName("rain");
    field->SetParent(root.ActiveBase());
    field->SetBounds(0, 0, 64, 48);
    field->SetPartMotion(kind);
    return field;
  }

  static std::vector<TKovaParticleImages*> Flying(TKovaParticle& field) {
    std::vector<TKovaParticleImages*> out;
    for (int32_t i = 0; i < field.Particles().Count(); ++i) out.push_back(field.Particles().Items(i));
    return out;
  }

  TParamCollection store;
  test::MemoryPictures files;
  FakeFilms films;
  TMemoryBudget memory;
  test::SceneDriver scene{kDisplay8888, 64, 48, {.store = &store, .pictures = &files, .memory = &memory}};
  TKovaBaseList& root = scene.root;
};

TEST(ParticleTest, APreRollRunsItsStepsAndItsBirthsInTheFirstUpdate) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW);
  field->SetIndex(1000);  // 62 steps of 16 ms and 8 ms over
  s.scene.Frame();
  EXPECT_EQ(field->State(), 1);
  EXPECT_EQ(field->Accumulator(), 8);
  // Births at -992, -892, .., 8: ten, each moved by what is left of the pre-roll after it.
  const std::vector<TKovaParticleImages*> p = s.Flying(*field);
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[0]->Age, 55 * 16);
  EXPECT_EQ(p[1]->Age, 49 * 16);
  EXPECT_EQ(p[9]->Age, 0);
  EXPECT_EQ(field->Countdown(), 8);
  // The next birth comes 8 ms later: in the frame after.
  s.scene.Frame();
  EXPECT_EQ(field->Particles().Count(), 11);
}

TEST(ParticleTest, BirthsFollowTheExpressionsOrTheRanges) {
  {
    SCOPED_TRACE("no pre-roll: one birth in the first update, moved by no step");
    ParticleScene s;
    TKovaParticle* field = s.Field(PM_SNOW);
    s.scene.Frame();
    ASSERT_EQ(field->Particles().Count(), 1);
    EXPECT_EQ(field->Particles().Items(0)->Age, 0);
    EXPECT_EQ(field->Countdown(), 100);
  }
  {
    SCOPED_TRACE("PM_NONE births nothing");
    ParticleScene s;
    TKovaParticle* field = s.Field(PM_NONE);
    for (int i = 0; i < 5; ++i) s.scene.Frame();
    EXPECT_EQ(field->Particles().Count(), 0);
  }
  {
    SCOPED_TRACE("an interval below 2 ms is 2 ms");
    ParticleScene s;
    TKovaParticle* field = s.Field(PM_SNOW, 10, 0, -50);
    s.scene.Frame();
    s.scene.Frame();  // 16 ms: 8 more
    EXPECT_EQ(field->Particles().Count(), 9);
  }
  {
    SCOPED_TRACE("a delay expression without a result: one birth an update, however long the frame");
    ParticleScene s;
    TKovaParticle* field = s.ScriptField(PM_SNOW);
    for (int i = 0; i < 3; ++i) s.scene.Frame(160);
    EXPECT_EQ(field->Particles().Count(), 3);
    EXPECT_EQ(field->Countdown(), 16);
  }
  {
    SCOPED_TRACE("the delay and appear expressions");
    ParticleScene s;
    TKovaParticle* field = s.ScriptField(PM_SNOW);
    SetExpr(field->DelayExpr(), Yields(40));
    SetExpr(field->AppearX(), Yields(7));
    SetExpr(field->AppearY(), Yields(9));
    s.scene.Frame();
    ASSERT_EQ(field->Particles().Count(), 1);
    EXPECT_EQ(field->Countdown(), 40);
    TKovaParticleImages* p = field->Particles().Items(0);
    EXPECT_EQ(p->GetLeft(), 7);
    EXPECT_EQ(p->GetTop(), 9);
    EXPECT_EQ(p->GetIgnoreMouse(), 1);
  }
}

TEST(ParticleTest, ParticlesAreNamedAfterTheFieldAndShowItsFirstPicture) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 2);
  s.scene.Frame();
  s.scene.Frame();
  const std::vector<TKovaParticleImages*> p = s.Flying(*field);
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[0]->GetName(), std::string("\x01snow\x01" "0"));
  EXPECT_EQ(p[2]->GetName(), std::string("\x01snow\x01" "2"));
  EXPECT_EQ(p[0]->GetCompoType(), 0);
  EXPECT_EQ(p[0]->GetParent(), field);
  EXPECT_EQ(p[0]->GetWidth(), 2);
  EXPECT_EQ(p[0]->GetOffsetX(), 1);  // anchored at its centre
  EXPECT_EQ(p[0]->GetAlpha(), 255);
  EXPECT_EQ(p[0]->GetStateImage(), &field->Images());
}

TEST(ParticleTest, AParticleLookedUpByNameOrListedIsAComponent) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 2);
  field->SetParam(0, 10);  // ten pixels a step: gone within five frames
  // A component that holds a name a particle would take: the particles pass over it.
  s.scene.Box("\x01snow\x01" "1", TRect{0, 0, 0, 0});
  s.scene.Frame();
  s.scene.Frame();
  ASSERT_GT(field->RecordCount(), 2);
  auto* found = dynamic_cast<TKovaParticleImages*>(s.root.FindComponent("\x01snow\x01" "2"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetParent(), field);
  EXPECT_EQ(field->RecordCount(), 0);
  std::vector<std::string> names;
  s.root.GetComponentNames(names, 0, field);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], std::string("\x01snow\x01" "0"));
  EXPECT_EQ(names[1], std::string("\x01snow\x01" "2"));
  // Births go on as components while made ones fly; once they are gone, the field holds records again.
  s.scene.Frame();
  EXPECT_EQ(field->RecordCount(), 0);
  field->SetPartMotion(PM_NONE);
  for (int i = 0; i < 30 && field->Particles().Count() > 0; ++i) s.scene.Frame();
  field->SetPartMotion(PM_SNOW);
  s.scene.Frame();
  ASSERT_GT(field->RecordCount(), 0);
  // Other lookups leave them be.
  EXPECT_EQ(s.root.FindComponent("snow"), field);
  EXPECT_EQ(s.root.FindComponent("\x01other"), nullptr);
  EXPECT_GT(field->RecordCount(), 0);
}

TEST(ParticleTest, SnowFallsATenthOfAPixelAStepWhenItsFallIsNotAboveZero) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 20, 5, 1000000);
  field->SetParam(0, 0);
  s.scene.Frame();  // born
  TKovaParticleImages* p = field->Particles().Items(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Param1, 0.1L);
  for (int i = 0; i < 9; ++i) s.scene.Frame();
  EXPECT_EQ(p->GetTop(), 5);
  s.scene.Frame();
  EXPECT_EQ(p->GetTop(), 6);
  for (int i = 0; i < 10; ++i) s.scene.Frame();
  EXPECT_EQ(p->GetTop(), 7);
  // Without sway range the flake stays over its birth point.
  EXPECT_EQ(p->GetLeft(), 20);
  EXPECT_EQ(p->SwaySpeed >= 0.02L && p->SwaySpeed < 0.04L, true);
}

TEST(ParticleTest, SnowDiesBelowTheFieldAndIsFreed) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 20, 40, 1000000);
  field->SetParam(0, 4);
  s.scene.Frame();
  EXPECT_EQ(s.root.Effects().Particles(), 1);
  for (int i = 0; i < 3; ++i) s.scene.Frame();
  EXPECT_EQ(field->Particles().Count(), 0);
  EXPECT_EQ(s.root.Effects().Particles(), 0);
}

TEST(ParticleTest, AStarFliesOutFromItsBirthPointAndDiesPastTheFarthestCorner) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_STAR, 10, 12, 1000000);
  field->SetParam(0, 3);    // starts 3.1 px out
  field->SetParam(1, 1.5);  // each move 1.5 times as far
  s.scene.Frame();
  TKovaParticleImages* p = field->Particles().Items(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->OriginX, 10);
  EXPECT_EQ(p->OriginY, 12);
  EXPECT_DOUBLE_EQ(double(p->MaxRadius), std::hypot(54.0, 36.0));  // to (64, 48)
  const long double d = std::hypot(static_cast<long double>(p->GetLeft() - 10), static_cast<long double>(p->GetTop() - 12));
  EXPECT_NEAR(double(d), 3.1, 1.0);
  for (int i = 0; i < 20 && field->Particles().Count() > 0; ++i) s.scene.Frame();
  EXPECT_EQ(field->Particles().Count(), 0);
}

TEST(ParticleTest, AStarWhoseDistancePassesTheCoordinatesDiesBeforeItIsPlaced) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_STAR, 10, 12, 1000000);
  field->SetParam(1, 1000);
  s.scene.Frame();
  TKovaParticleImages* p = field->Particles().Items(0);
  ASSERT_NE(p, nullptr);
  const TPoint at{p->GetLeft(), p->GetTop()};
  field->MoveSteps(*p, 5);  // 0.1 * 1000^4
  EXPECT_TRUE(p->Dead);
  EXPECT_EQ((TPoint{p->GetLeft(), p->GetTop()}), at);
  // A rate that is no number dies too.
  TKovaParticleImages* q = nullptr;
  field->SetParam(1, std::numeric_limits<long double>::quiet_NaN());
  field->SetPartMotion(PM_NONE);
  field->SetPartMotion(PM_STAR);
  s.scene.Frame();
  q = field->Particles().Items(field->Particles().Count() - 1);
  ASSERT_NE(q, nullptr);
  field->MoveSteps(*q, 3);
  EXPECT_TRUE(q->Dead);
}

TEST(ParticleTest, FluffRisesWithTheSquareOfItsStepsAndDriftsSideways) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_FLUFF, 10, 40, 1000000);
  field->SetParam(0, 0.5);
  field->SetParam(1, 2);
  field->SetParam(2, 2);  // horizontal speed exactly 2
  s.scene.Frame();
  TKovaParticleImages* p = field->Particles().Items(0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4; ++i) s.scene.Frame();
  EXPECT_EQ(p->GetLeft(), 18);
  EXPECT_EQ(p->GetTop(), 40 - 8);
}

TEST(ParticleTest, ATwisterTurnsWithinItsZoomAndPriorityRanges) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_TWISTER, 30, 47, 48);
  field->SetParam(0, 1);    // rises 1 px a move
  field->SetParam(1, 30);   // funnel 30 px wide
  field->SetParam(2, 0.4);  // turns up to 0.4 radians a step
  int32_t front = -2000, back = 2000;
  for (int frame = 0; frame < 60; ++frame) {
    s.scene.Frame();
    for (TKovaParticleImages* p : s.Flying(*field)) {
      if (p->Age == 0) continue;
      ASSERT_GE(p->GetZoomX(), 128);
      ASSERT_LE(p->GetZoomX(), 256);
      ASSERT_EQ(p->GetZoomY(), p->GetZoomX());
      ASSERT_GE(p->Priority(), -1000);
      ASSERT_LE(p->Priority(), 1000);
      ASSERT_LE(std::abs(p->GetLeft() - 30), 15);
      front = std::max(front, p->Priority());
      back = std::min(back, p->Priority());
    }
  }
  // Round the funnel: particles at its front and at its back.
  EXPECT_GT(front, 500);
  EXPECT_LT(back, -500);
}

TEST(ParticleTest, AnUnknownKindDiesAtItsFirstMove) {
  ParticleScene s;
  TKovaParticle* field = s.Field(7, 10, 10, 1000000);
  s.scene.Frame();
  EXPECT_EQ(field->Particles().Count(), 1);
  s.scene.Frame();
  EXPECT_EQ(field->Particles().Count(), 0);
}

TEST(ParticleTest, AnEmissionTimeDrainsTheFieldThenFreesIt) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 30, 16);
  field->SetParam(0, 4);  // gone after five steps
  field->SetDuration(3000);
  s.scene.Frame();  // the start: not counted
  for (int i = 0; i < 187; ++i) s.scene.Frame();
  EXPECT_EQ(field->State(), 1);
  EXPECT_EQ(field->GetDuration(), 3000 - 187 * 16);
  s.scene.Frame();
  EXPECT_EQ(field->State(), 2);
  const int32_t flying = field->Particles().Count();
  EXPECT_GT(flying, 0);
  s.scene.Frame();
  EXPECT_LT(field->Particles().Count(), flying);  // no births, the rest go on falling
  for (int i = 0; i < 10 && s.root.Contains(field); ++i) s.scene.Frame();
  EXPECT_FALSE(s.root.Contains(field));
  EXPECT_EQ(s.root.GetComponentCount(), 0);
}

TEST(ParticleTest, ANewKindRestartsTheEmissionAndANewSourceFreesTheParticles) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 1000000);
  s.scene.Frame();
  s.scene.Frame();
  ASSERT_EQ(field->Particles().Count(), 1);
  field->SetPartMotion(PM_SNOW);  // the same kind: nothing
  EXPECT_EQ(field->State(), 1);
  field->SetPartMotion(PM_FLUFF);
  EXPECT_EQ(field->State(), 0);
  s.scene.Frame();  // the countdown starts at 0 again: one more birth
  EXPECT_EQ(field->Particles().Count(), 2);
  EXPECT_EQ(field->Particles().Items(0)->Kind, PM_SNOW);
  EXPECT_EQ(field->Particles().Items(1)->Kind, PM_FLUFF);

  field->SetSource("blink.wxa");
  EXPECT_EQ(field->Particles().Count(), 0);
  EXPECT_EQ(s.root.GetComponentCount(), 1);
  EXPECT_EQ(field->Images().Count(), 2);
  EXPECT_EQ(field->State(), 0);
  field->SetSource("nothing.txt");
  EXPECT_EQ(field->Images().Count(), 0);
  s.scene.Frame();
  ASSERT_EQ(field->Particles().Count(), 1);  // born without a picture
  EXPECT_EQ(field->Particles().Items(0)->GetWidth(), 0);
}

TEST(ParticleTest, AlphaReachesOnlyParticlesBornAfterIt) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 16);
  s.scene.Frame();
  field->SetAlpha(100);
  s.scene.Frame();
  const std::vector<TKovaParticleImages*> p = s.Flying(*field);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]->GetAlpha(), 255);
  EXPECT_EQ(p[1]->GetAlpha(), 100);
}

TEST(ParticleTest, PausingStopsBirthsAndMotionWhileTheFramesGoOnAnimationPausingStopsAll) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 100);
  field->SetSource("blink.wxa");
  field->SetParam(0, 1);
  s.scene.Frame();
  TKovaParticleImages* p = field->Particles().Items(0);
  ASSERT_NE(p, nullptr);
  field->SetPaused(true);
  EXPECT_FALSE(field->GetPlaying());
  const int32_t top = p->GetTop(), index = p->GetIndex();
  for (int i = 0; i < 20; ++i) s.scene.Frame();
  EXPECT_EQ(field->Particles().Count(), 1);
  EXPECT_EQ(p->GetTop(), top);
  EXPECT_EQ(p->Age, 0);
  std::vector<int32_t> frames;
  for (int i = 0; i < 6; ++i) {
    s.scene.Frame();
    frames.push_back(p->GetIndex());
  }
  EXPECT_NE(std::count(frames.begin(), frames.end(), 1 - index), 0);

  field->SetPaused(false);
  field->SetAniPaused(true);
  EXPECT_FALSE(field->GetPlaying());
  frames.clear();
  for (int i = 0; i < 10; ++i) {
    s.scene.Frame();
    frames.push_back(p->GetIndex());
  }
  EXPECT_EQ(std::count(frames.begin(), frames.end(), frames[0]), 10);
  EXPECT_EQ(field->Particles().Count(), 1);
  EXPECT_EQ(p->Age, 0);
  field->SetAniPaused(false);
  EXPECT_TRUE(field->GetPlaying());
  s.scene.Frame();
  EXPECT_EQ(p->Age, 16);
}

TEST(ParticleTest, ParametersOutsideTheThreeReadZeroAndWriteNothing) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW);
  for (int32_t i : {0, 1, 2}) field->SetParam(i, 1.25L + i);
  for (int32_t i : {-1, 3, 158}) {
    field->SetParam(i, 9);
    EXPECT_EQ(field->GetParam(i), 0.0L) << i;
  }
  for (int32_t i : {0, 1, 2}) EXPECT_EQ(field->GetParam(i), 1.25L + i);
}

TEST(ParticleTest, EveryParticleOfAMotionSourcePlaysTheOneFilmOverItsOwnLife) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 48);
  field->SetSource("spin.kmt");
  ASSERT_NE(field->MotionParticle(), nullptr);
  EXPECT_EQ(field->Images().Count(), 0);
  s.scene.Frame();
  TKovaParticleImages* first = field->Particles().Items(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s.films.shown.back(), (std::pair<TKovaControl*, int32_t>{first, 0}));
  // The film lasts 6 ticks (100 ms): a particle ends when its age reaches 96 ms (5.76 ticks).
  for (int i = 0; i < 5; ++i) s.scene.Frame();
  EXPECT_EQ(first->Age, 80);
  EXPECT_EQ(field->Particles().Items(0), first);
  s.films.shown.clear();
  s.scene.Frame();
  // The first is over at its last tick and gone; the others were shown at their own ages, and the
  // film drives no freed particle.
  ASSERT_EQ(s.films.shown.size(), 3u);
  EXPECT_EQ(s.films.shown[0].second, 5);
  EXPECT_EQ(s.films.shown[1].second, 3);  // 48 ms
  EXPECT_EQ(s.films.shown[2].second, 0);
  EXPECT_EQ(field->Particles().Count(), 2);
  EXPECT_EQ(field->Particles().Items(0)->GetName(), std::string("\x01snow\x01" "1"));
  EXPECT_TRUE(s.films.driven == nullptr || s.root.Contains(s.films.driven));
  // A film that cannot be read is dropped.
  field->SetSource("none.kmt");
  EXPECT_EQ(field->MotionParticle(), nullptr);
  EXPECT_EQ(field->Particles().Count(), 0);
}

TEST(ParticleTest, ParticlesDrawAsChildrenClippedToTheField) {
  ParticleScene s;
  // The flake's centre on the field's left edge: its left column lies outside the field.
  TKovaParticle* field = s.Field(PM_SNOW, 0, 4, 1000000, TRect{8, 8, 24, 24});
  s.scene.Frame();
  EXPECT_EQ(s.scene.Pixel(8, 11), s.scene.PixelOf(kRedColor));
  EXPECT_EQ(s.scene.Pixel(8, 12), s.scene.PixelOf(kRedColor));
  EXPECT_EQ(s.scene.Pixel(7, 11), s.scene.PixelOf(0));
  EXPECT_EQ(s.scene.Pixel(9, 11), s.scene.PixelOf(0));
  // A hidden field hides its particles.
  field->SetVisible(false);
  s.scene.Frame();
  EXPECT_EQ(s.scene.Pixel(8, 11), s.scene.PixelOf(0));
}

// A field holds its particles as records while nothing needs them as controls. Beside it runs the
// same field with a child of another kind, which keeps its particles components from their birth:
// both must give the same screen and the same dirty rectangles every frame, and the same particles
// (names, places, state) once the records are made components.
struct TwinFields {
  struct Case {
    const char* name;
    uint8_t kind;
    long double p1, p2, p3;
    int32_t x, y, x_range, y_range;
  };

  explicit TwinFields(const Case& c) {
    for (ParticleScene* s : {&plain, &held}) {
      // A 5 x 3 picture of distinct pixels: offsets and overlaps show.
      std::vector<uint32_t> px;
      for (uint32_t i = 0; i < 15; ++i) px.push_back(0x102030 * (i + 1));
      s->files.Add("grad.wxa", LayeredPicture(5, 3, {FrameSpec(px)}));
      TKovaParticle* f = s->Field(c.kind, c.x, c.y, 20, TRect{3, 2, 58, 44});
      f->SetSource("grad.wxa");
      f->SetParam(0, c.p1);
      f->SetParam(1, c.p2);
      f->SetParam(2, c.p3);
      f->EmitterParam().XRange = c.x_range;
      f->EmitterParam().YRange = c.y_range;
      f->EmitterParam().IntervalRange = 30;
      (s == &plain ? plain_field : held_field) = f;
    }
    // An empty child of another kind: the particles of this field are components.
    held.scene.Box("keep", TRect{0, 0, 0, 0}, held_field);
  }

  // One frame of `delta` ms in both scenes; the dirty rectangles before drawing and the screens
  // after it must match.
  void Frame(int32_t delta, int32_t alpha) {
    std::vector<std::vector<TRect>> dirty;
    for (ParticleScene* s : {&plain, &held}) {
      TKovaParticle* f = s == &plain ? plain_field : held_field;
      f->SetAlpha(alpha);
      s->scene.clock += delta;
      s->root.SetClock(s->scene.clock, delta);
      s->root.Update();
      const auto items = s->root.ActiveBase()->DirtyList().Items();
      dirty.emplace_back(items.begin(), items.end());
      s->root.Draw();
      s->root.EndFrame();
    }
    EXPECT_EQ(dirty[0], dirty[1]);
    EXPECT_EQ(plain_field->Particles().Count(), held_field->Particles().Count());
    for (int32_t y = 0; y < 48; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        if (plain.scene.Pixel(x, y) != held.scene.Pixel(x, y)) {
          ADD_FAILURE() << "pixel " << x << "," << y;
          return;
        }
      }
    }
  }

  static std::vector<std::string> Particles(TKovaParticle& field) {
    std::vector<std::string> out;
    for (TKovaParticleImages* p : ParticleScene::Flying(field)) {
      out.push_back(p->GetName() + " " + std::to_string(p->GetLeft()) + "," + std::to_string(p->GetTop()) + " " +
                    std::to_string(p->GetOffsetX()) + " " + std::to_string(p->GetAlpha()) + " " +
                    std::to_string(p->GetZoomX()) + " " + std::to_string(p->GetWidth()) + " " +
                    std::to_string(p->Priority()) + " " +
                    std::to_string(p->Age) + " " + std::to_string(double(p->Phase)) + " " +
                    std::to_string(double(p->Drift)));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  ParticleScene plain, held;
  TKovaParticle* plain_field = nullptr;
  TKovaParticle* held_field = nullptr;
};

TEST(ParticleTest, ParticlesHeldAsRecordsMoveDrawAndDieAsComponentsWould) {
  const TwinFields::Case cases[] = {
      {"snow", PM_SNOW, 0.7L, 1, 6, 0, -2, 56, 0},
      {"star", PM_STAR, 2, 1.15L, 0.5L, 30, 22, 4, 4},
      {"fluff", PM_FLUFF, 0.02L, -1, 2, 40, 44, 10, 2},
      {"twister", PM_TWISTER, 1.5L, 30, 0.3L, 20, 44, 8, 2},
      {"unknown kind", 7, 0, 0, 0, 10, 10, 20, 20},
  };
  const int32_t deltas[] = {16, 33, 7, 16, 50, 3, 16};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwinFields t(c);
    for (int i = 0; i < 60 && !::testing::Test::HasFailure(); ++i) t.Frame(deltas[i % 7], i % 9 < 4 ? 128 : 200);
    // (A particle of an unknown kind dies at its birth.)
    EXPECT_EQ(t.plain_field->RecordCount() > 0, c.kind != 7);
    EXPECT_EQ(t.held_field->RecordCount(), 0);
    // Made components, the records are the particles the other field holds.
    EXPECT_EQ(TwinFields::Particles(*t.plain_field), TwinFields::Particles(*t.held_field));
    EXPECT_EQ(t.plain_field->RecordCount(), 0);
    // And they go on as those.
    for (int i = 0; i < 10; ++i) t.Frame(16, 128);
  }
}

TEST(ParticleTest, BirthsAndParticlesAreBounded) {
  {
    SCOPED_TRACE("a huge pre-roll at 2 ms: the newest thousand births, made in one update");
    ParticleScene s;
    TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 2);
    field->SetParam(0, 0.01);
    field->SetIndex(INT32_MAX);
    s.scene.Frame();
    const std::vector<TKovaParticleImages*> p = s.Flying(*field);
    ASSERT_EQ(p.size(), size_t(TKovaParticle::kMaxBirthsPerUpdate));
    EXPECT_EQ(p.back()->Age, 0);
    EXPECT_EQ(p.front()->Age, 1997 / 16 * 16);
    EXPECT_EQ(field->Countdown(), 1);
  }
  {
    SCOPED_TRACE("a full scene makes no particle and raises nothing");
    ParticleScene s;
    TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 2);
    s.root.SetComponentLimit(s.root.GetComponentCount() + 5);
    s.scene.Frame(3000);
    s.scene.Frame(3000);
    EXPECT_EQ(field->Particles().Count(), 5);
  }
  {
    SCOPED_TRACE("a particle's name holds its field's: a field of a long name bears only what fits the budget");
    ParticleScene s;
    TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 2);
    field->SetSource("blink.wxa");  // a picture of two frames: the particles are components
    field->SetName(std::string(20000, 'f'));
    const int64_t each = TMemoryBudget::kComponentBytes + TKovaObject::NameBytes(std::string(20004, 'f'));
    s.memory.SetLimit(TMemoryKind::Components, s.memory.Used(TMemoryKind::Components) + 5 * each);
    s.scene.Frame(3000);
    s.scene.Frame(3000);
    EXPECT_EQ(field->Particles().Count(), 5);
  }
  {
    SCOPED_TRACE("a field at the deepest place of its tree makes no particle and raises nothing");
    ParticleScene s;
    TKovaControl* parent = s.root.ActiveBase();
    for (int32_t i = 1; i < kMaxTreeDepth; ++i) parent = s.scene.Box("b" + std::to_string(i), {0, 0, 64, 48}, parent);
    TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 2);
    field->SetParent(parent);
    ASSERT_EQ(field->GetParent(), parent);
    const int32_t components = s.root.GetComponentCount();
    s.scene.Frame();
    EXPECT_EQ(field->Particles().Count(), 0);
    EXPECT_EQ(s.root.GetComponentCount(), components);
  }
  {
    SCOPED_TRACE("a field holds at most kMaxParticles");
    ParticleScene s;
    // Fluff that never moves never leaves the field.
    TKovaParticle* field = s.Field(PM_FLUFF, 10, 10, 2);
    for (int i = 0; i < 12; ++i) {
      s.root.SetClock(i * 3000, 3000);
      field->Update();
    }
    EXPECT_EQ(field->Particles().Count(), TKovaParticle::kMaxParticles);
    s.root.DeleteComponent(field);
    EXPECT_EQ(s.root.GetComponentCount(), 0);
  }
}

// The scene's bound holds across its fields: births stop once the scene holds it, and go on as
// particles are freed.
TEST(ParticleTest, FieldsShareTheScenesParticleBound) {
  ParticleScene s;
  s.root.Effects().SetLimits(7, TEffectBudget::kMaxFireCells);
  // Fluff that never moves never leaves its field.
  TKovaParticle* a = s.Field(PM_FLUFF, 10, 10, 100);
  TKovaParticle* b = s.Field(PM_FLUFF, 20, 10, 100);
  for (int i = 0; i < 6; ++i) s.scene.Frame(100);
  EXPECT_EQ(a->Particles().Count() + b->Particles().Count(), 7);
  EXPECT_EQ(s.root.Effects().Particles(), 7);
  const int32_t in_b = b->Particles().Count();
  ASSERT_LT(in_b, 7);
  s.root.DeleteComponent(a);
  EXPECT_EQ(s.root.Effects().Particles(), in_b);
  for (int i = 0; i < 3; ++i) s.scene.Frame(100);
  EXPECT_GT(b->Particles().Count(), in_b);
  s.root.DeleteComponent(b);
  EXPECT_EQ(s.root.Effects().Particles(), 0);
}

TEST(ParticleTest, AParticleFreedByOthersLeavesTheField) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_SNOW, 10, 0, 16);
  s.scene.Frame();
  s.scene.Frame();
  ASSERT_EQ(field->Particles().Count(), 2);
  s.root.DeleteComponent(field->Particles().Items(0));
  EXPECT_EQ(field->Particles().Count(), 1);
  s.scene.Frame();  // the field moves the one left
  EXPECT_EQ(field->Particles().Count(), 2);
}

TEST(ParticleTest, TheRecordKeepsTheSettingsButNoParticles) {
  ParticleScene s;
  TKovaParticle* field = s.Field(PM_TWISTER);
  SetExpr(field->DelayExpr(), Yields(30));
  field->SetParam(0, 0.1L);
  field->SetParam(1, -2.5L);
  field->SetParam(2, 1e300L);
  field->SetIndex(500);
  field->SetOnIdle("idle.ksb");
  field->SetDuration(1234);
  TMemoryStream empty;
  field->SaveToStream(empty);
  s.scene.Frame();
  s.scene.Frame();
  ASSERT_GT(field->Particles().Count(), 0);
  field->SetPaused(true);
  TMemoryStream saved;
  field->SaveToStream(saved);
  // The particles in flight left no trace.
  EXPECT_EQ(saved.Bytes().size(), empty.Bytes().size());
  saved.SetPosition(0);
  auto* back = dynamic_cast<TKovaParticle*>(s.root.CreateComponent(KT_PARTICLE));
  ASSERT_NE(back, nullptr);
  back->LoadFromStream(saved, 129);
  EXPECT_EQ(saved.Remaining(), 0);
  EXPECT_EQ(back->GetSource(), "dot.wxa");
  EXPECT_EQ(back->Images().Count(), 1);
  EXPECT_EQ(back->GetPartMotion(), PM_TWISTER);
  EXPECT_EQ(back->GetParam(0), 0.1L);
  EXPECT_EQ(back->GetParam(1), -2.5L);
  EXPECT_EQ(back->GetParam(2), 1e300L);
  EXPECT_EQ(back->GetAlpha(), 255);
  EXPECT_EQ(back->GetIndex(), 500);
  EXPECT_EQ(back->GetOnIdle(), "idle.ksb");
  EXPECT_TRUE(back->GetPaused());
  EXPECT_EQ(back->GetDuration(), 1234 - 16);  // counted down in the second update
  EXPECT_EQ(back->DelayExpr().Count(), 1);
  EXPECT_EQ(back->State(), 0);
  EXPECT_EQ(back->Particles().Count(), 0);

  s.root.DeleteComponent(back);
  // The scene's save holds the field, none of its particles.
  TMemoryStream scene;
  s.root.SaveToStream(scene);
  ParticleScene other;
  scene.SetPosition(0);
  other.root.LoadFromStream(scene, 129);
  auto* loaded = dynamic_cast<TKovaParticle*>(other.root.FindComponent("snow"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetControlCount(), 0);
  EXPECT_EQ(other.root.GetComponentCount(), 1);
}

TEST(ParticleTest, ARecordOfVersion103EndsAfterTheAlpha) {
  ParticleScene s;
  TMemoryStream old;
  test::WriteControlRecord103(old, "old", 1, 2, 30, 40);
  for (int i = 0; i < 3; ++i) WriteStreamInteger(old, 0);  // three empty expressions
  WriteStreamString(old, "dot.wxa");
  WriteStreamByte(old, PM_STAR);
  for (long double v : {1.5L, 2.0L, 0.25L}) WriteStreamExtended(old, v);
  WriteStreamInteger(old, 200);
  old.SetPosition(0);
  auto* field = dynamic_cast<TKovaParticle*>(s.root.CreateComponent(KT_PARTICLE));
  ASSERT_NE(field, nullptr);
  field->LoadFromStream(old, 103);
  EXPECT_EQ(old.Remaining(), 0);
  EXPECT_EQ(field->GetPartMotion(), PM_STAR);
  EXPECT_EQ(field->GetParam(2), 0.25L);
  EXPECT_EQ(field->GetAlpha(), 200);
  EXPECT_EQ(field->GetIndex(), 0);
  EXPECT_EQ(field->GetDuration(), 0);
  EXPECT_EQ(field->Images().Count(), 1);
}

}  // namespace
}  // namespace kova
