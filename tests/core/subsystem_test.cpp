// The subsystem contract: registration, start and frames in layer order, stop in reverse order,
// once.
#include "core/subsystem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kova {
namespace {

// Appends every contract call it receives, tagged with its name, to a shared log, so the tests can
// compare the whole call sequence.
class Recorder : public TSubsystem {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  std::string_view Name() const override { return name_; }
  // The first subsystem to register finds registry.scene empty and stores itself there. Each later
  // one finds that pointer, casts it back to Recorder and logs its name. This shows that what an
  // earlier registration leaves is visible to a later one.
  void Register(TSubsystemRegistry& registry) override {
    // A higher subsystem sees what the lowest one registered (the stand-in port names it).
    const auto* first = reinterpret_cast<const Recorder*>(registry.scene);
    log_.push_back("register " + name_ + (first ? " over " + first->name_ : ""));
    if (!first) registry.scene = reinterpret_cast<TScenePort*>(this);
  }
  void Start(const TGameStart& game) override {
    log_.push_back("start " + name_ + " " + std::to_string(game.screen_width) + "x" + std::to_string(game.screen_height));
  }
  void Frame(int32_t delta) override { log_.push_back("frame " + name_ + " " + std::to_string(delta)); }
  void Stop() override { log_.push_back("stop " + name_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(SubsystemsTest, RegisterInLayerOrderAndStopInReverseOnce) {
  std::vector<std::string> log;
  Recorder scene("scene", log), media("media", log), player("player", log);
  TSubsystemRegistry registry;
  {
    // Add registers immediately, which is why every register line precedes the first start.
    TSubsystems subsystems(registry);
    subsystems.Add(scene);
    subsystems.Add(media);
    subsystems.Add(player);
    ASSERT_EQ(subsystems.Running().size(), 3u);
    EXPECT_EQ(subsystems.Running().front()->Name(), "scene");
    subsystems.StartAll(TGameStart{.screen_width = 640, .screen_height = 480});
    subsystems.FrameAll(16);
    subsystems.StopAll();
    subsystems.FrameAll(16);  // a stopped subsystem is not stepped again
    EXPECT_TRUE(subsystems.Running().empty());
    log.push_back("-");
  }  // the destructor stops nothing twice
  EXPECT_EQ(log, (std::vector<std::string>{"register scene", "register media over scene",
                                           "register player over scene", "start scene 640x480",
                                           "start media 640x480", "start player 640x480", "frame scene 16",
                                           "frame media 16", "frame player 16", "stop player", "stop media",
                                           "stop scene", "-"}));
  // The registry still holds the first subsystem's entry after all have stopped.
  EXPECT_EQ(registry.scene, reinterpret_cast<TScenePort*>(&scene));
}

// With no StopAll call, leaving the scope stops both in reverse order of Add; neither was started,
// yet each still gets its Stop.
TEST(SubsystemsTest, TheDestructorStopsWhatIsStillRunning) {
  std::vector<std::string> log;
  Recorder text("text", log), scene("scene", log);
  TSubsystemRegistry registry;
  {
    TSubsystems subsystems(registry);
    subsystems.Add(text);
    subsystems.Add(scene);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"register text", "register scene over text", "stop scene", "stop text"}));
}

}  // namespace
}  // namespace kova
