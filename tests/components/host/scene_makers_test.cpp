/*
 * Checks that film and wipe requests made through the scene root reach the makers a higher
 * subsystem registered. CountingMakers records each requested film name and wipe kind and makes
 * nothing, so routing shows only in its lists. The first test wires a scene subsystem and a maker
 * subsystem through one registry, then asks through the root and checks the registered slot holds
 * a single owner. The second test asks with nothing registered.
 */
#include "components/host/scene_makers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "components/assembly/scene_parts.h"
#include "components/assembly/scene_subsystem.h"
#include "components/scene/kova_control.h"
#include "core/subsystem.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// Every call returns null, so the tests can only see a call arrive through the recorded films and
// wipes.
class CountingMakers : public ISceneMakers {
 public:
  std::unique_ptr<ISceneFilm> LoadFilm(const std::string& name, TKovaControl&) override {
    films.push_back(name);
    return nullptr;
  }
  std::unique_ptr<ISceneWipe> CreateWipe(int32_t kind, TCustomDIBX&, TCustomDIBX&, TCustomDIBX&, int32_t,
                                         bool) override {
    wipes.push_back(kind);
    return nullptr;
  }
  std::vector<std::string> films;
  std::vector<int32_t> wipes;
};

// A subsystem above the scene that registers its makers, as the motion layer does.
class MakerSubsystem : public TSubsystem {
 public:
  std::string_view Name() const override { return "motion"; }
  // Registers into whatever slot the registry exposes; the test below asserts that slot is the
  // parts' makers.
  void Register(TSubsystemRegistry& registry) override { registry.makers->Register(makers); }
  CountingMakers makers;
};

TEST(SceneMakersTest, TheSceneAsksTheMakersAHigherSubsystemRegistered) {
  TSceneParts parts;
  TSceneServices services(parts.Root());
  TSceneSubsystem scene(parts, services);
  MakerSubsystem motion;
  TSubsystemRegistry registry{.kinds = &parts.Kinds()};
  TSubsystems subsystems(registry, {&scene, &motion});
  ASSERT_EQ(registry.makers, &parts.Makers());

  // The root owns the components made over it.
  TKovaControl& target = *new TKovaControl(&parts.Root());
  TDIBX a, b, c;
  // Both answers are null either way, so the recorded lists checked next are what prove the root
  // forwarded the calls.
  EXPECT_EQ(parts.Root().Makers().LoadFilm("walk.kmt", target), nullptr);
  EXPECT_EQ(parts.Root().Makers().CreateWipe(3, a, b, c, 10, false), nullptr);
  EXPECT_EQ(motion.makers.films, std::vector<std::string>{"walk.kmt"});
  EXPECT_EQ(motion.makers.wipes, std::vector<int32_t>{3});
  // One subsystem owns the films and transitions.
  CountingMakers other;
  // A second registration into a filled slot is refused with logic_error.
  EXPECT_THROW(parts.Makers().Register(other), std::logic_error);
}

TEST(SceneMakersTest, AnEmptySlotMakesNothing) {
  TSceneParts parts;
  // The root owns the components made over it.
  TKovaControl& target = *new TKovaControl(&parts.Root());
  TDIBX a, b, c;
  // With no Register call the slot stays empty, and asking through the root still returns null
  // instead of throwing.
  EXPECT_FALSE(parts.Makers().Registered());
  EXPECT_EQ(parts.Root().Makers().LoadFilm("walk.kmt", target), nullptr);
  EXPECT_EQ(parts.Root().Makers().CreateWipe(3, a, b, c, 10, false), nullptr);
}

}  // namespace
}  // namespace kova
