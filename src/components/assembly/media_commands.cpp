/*
 * Implements three media commands and registers them. Stopping is a behaviour with a preparing and
 * an executing step; replaying and property motion are plain handlers. Prepare evaluates the stop
 * command's expressions, then either stops and removes the named component at once or starts it
 * fading out, and stores a handle to the fading component in the command. Execute holds the
 * program counter in place while that handle still resolves and waiting was asked for. When
 * Restored is set, Execute first rebinds the handle by looking up TargetName.
 */
#include "components/assembly/media_commands.h"

#include <memory>
#include <string>
#include <string_view>

#include "components/scene/kova_base_list.h"
#include "components/widgets/kova_prop_motion.h"
#include "core/errors.h"
#include "core/vocabulary.h"
#include "script/commands/command_table.h"
#include "script/commands/subsystem_commands.h"
#include "script/interpreter/call_man.h"
#include "script/interpreter/commands.h"
#include "script/ports/play_state.h"
#include "script/ports/script_ports.h"
#include "script/values/params.h"
#include "script/values/script_errors.h"

namespace kova {

namespace {

// A source that names a CD audio track needs no game file.
bool IsCDTrack(std::string_view source) { return source.starts_with("CD_"); }

class TMovieStopBehaviour : public TCommandBehaviour {
 public:
  explicit TMovieStopBehaviour(TKovaBaseList& root) : root_(root) {}

  void Prepare(TCommand& command, TCallMan& callman) override {
    auto& stop = static_cast<TComMovieStop&>(command);
    stop.Hold = EvalFlag(stop.HoldExpr, callman, false) ? 1 : 0;
    // Every field a previous run may have left is reset, so each run starts with no target and no
    // wait.
    stop.Wait = 0;
    stop.Target = {};
    stop.TargetName.clear();
    stop.Restored = false;
    stop.Scene = &callman.Ports().scene;
    const std::string name = EvalStr(stop.CompoName, callman, "");
    // An empty name and a name found only among the screen layers both give no target.
    TKovaObject* target = name.empty() ? nullptr : ListedComponent(name);
    if (!target) return;
    const int32_t fade = EvalInt(stop.Fade, callman, 0);
    // A fade above zero starts a fade-out; zero or a negative value stops and removes the
    // component at once. With fade 0 no target is kept, so Execute advances straight away.
    if (fade > 0) {
      const std::string source = target->GetSource();
      const int32_t state = target->GetPlayState();
      // A source such as "CD_01" skips the file check; a missing game file drops the target
      // without touching its state.
      if (!IsCDTrack(source) && !callman.Ports().files.FileExists(source)) {
        target = nullptr;
      } else if (state == TPlayState::kPlay || state == TPlayState::kFadeIn) {
        target->SetDelay(fade);
        target->SetPlayState(TPlayState::kFadeOut);
      } else {
        target = nullptr;
      }
    } else {
      target->SetPlayState(TPlayState::kStopped);
      target->RemoveFromOwner();
      target = nullptr;
    }
    if (target) stop.Target = target->Handle();
    // When the wait expression gives no result, Wait stays 0, so Execute steps on even while a
    // target is fading.
    if (const TCustomParam* wait = EvalExpr(stop.WaitExpr, callman)) stop.Wait = wait->GetFlag() ? 1 : 0;
  }

  void Execute(TCommand& command, TCallMan& callman, TPage*& /*page*/, int32_t& pc) override {
    auto& stop = static_cast<TComMovieStop&>(command);
    stop.Scene = &callman.Ports().scene;
    if (stop.Restored) {
      // The stored name is looked up again; if nothing is found, the handle is cleared and the
      // command does not wait.
      TKovaObject* found = stop.TargetName.empty() ? nullptr : ListedComponent(stop.TargetName);
      stop.Target = found ? found->Handle() : TObjectHandle{};
      stop.TargetName.clear();
      stop.Restored = false;
    }
    // The command stays while the faded component lives; the update pass frees it when it is done.
    if (stop.Target && stop.Wait && root_.Resolve(stop.Target)) return;
    ++pc;
  }

 private:
  // The component of that name in the root container's list; the screen layers are no media.
  TKovaObject* ListedComponent(std::string_view name) const {
    TKovaObject* c = root_.FindComponent(name);
    // FindComponent can return a screen layer; the Contains check is what excludes it.
    return root_.Contains(c) ? c : nullptr;
  }

  TKovaBaseList& root_;
};

void MediaPlay(TKovaBaseList& root, TCommand& command, TCallMan& callman, int32_t& pc) {
  auto& play = static_cast<TComMediaPlay&>(command);
  // The counter advances first, so an empty or unknown name just moves the script on.
  ++pc;
  const std::string name = EvalStr(play.CompoName, callman, "");
  if (name.empty()) return;
  if (TKovaObject* c = root.FindComponent(name)) c->Rewind();
}

void PropMotion(TKovaBaseList& root, TCommand& command, TCallMan& callman, int32_t& pc) {
  auto& cmd = static_cast<TComPropMotion&>(command);
  ++pc;
  // The counter has already advanced, so if creation fails the command is skipped.
  auto* motion = dynamic_cast<TKovaPropMotion*>(root.CreateComponent(KT_PROPMOTION));
  if (!motion) return;
  if (const std::string name = EvalStr(cmd.MotionName, callman, ""); !name.empty()) motion->SetName(name);
  if (std::string target = EvalStr(cmd.TargetName, callman, ""); !target.empty()) {
    motion->SetTargetName(std::move(target));
  }
  const TCustomParam* id = EvalExpr(cmd.PropId, callman);
  // The property id is the one required value; when it is missing, the error is raised after the
  // motion component has been created.
  if (!id) Raise<EScriptError>(TMsg::PropIdInvalid);
  // The id is cut to 8 bits, so 300 becomes 44.
  motion->SetPropId(uint8_t(id->GetInt()));
  // Value, duration, mode and paused keep the motion's own values when their expressions give
  // nothing.
  if (const TCustomParam* value = EvalExpr(cmd.Value, callman)) motion->SetEndValue(value->GetFloat());
  if (const TCustomParam* duration = EvalExpr(cmd.Duration, callman)) motion->SetMotionDuration(duration->GetInt());
  if (const TCustomParam* mode = EvalExpr(cmd.Mode, callman)) motion->SetMode(uint8_t(mode->GetInt()));
  if (const TCustomParam* paused = EvalExpr(cmd.Paused, callman)) motion->SetPaused(paused->GetFlag());
}

}  // namespace

void RegisterMediaCommands(TCommandTable& commands, TKovaBaseList& root) {
  // MovieStop is registered as a behaviour object with its own root reference; the other two are
  // lambdas that capture root by reference.
  commands.Register(TCommandKind::MovieStop, std::make_unique<TMovieStopBehaviour>(root));
  commands.Register(TCommandKind::MediaPlay,
                    [&root](TCommand& command, TCallMan& callman, TPage*&, int32_t& pc) {
                      MediaPlay(root, command, callman, pc);
                    });
  commands.Register(TCommandKind::PropMotion,
                    [&root](TCommand& command, TCallMan& callman, TPage*&, int32_t& pc) {
                      PropMotion(root, command, callman, pc);
                    });
}

}  // namespace kova
