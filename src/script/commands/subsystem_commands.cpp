// Records of the subsystems' commands, the runs of their registered behaviours, and Terminate.
#include <array>

#include "core/streams/stream_records.h"
#include "script/commands/command_table.h"
#include "script/commands/subsystem_commands.h"
#include "script/commands/var_commands.h"
#include "script/interpreter/call_man.h"
#include "script/interpreter/page.h"
#include "script/ports/script_ports.h"
#include "script/values/params.h"
#include "script/variables/param_collection.h"

namespace kova {

namespace {

// Looks up the interpreter's command table by the command's kind. Callers treat a null result as
// no registered behaviour.
TCommandBehaviour* Registered(const TCommand& command, const TCallMan& callman) {
  return callman.Commands().Find(command.ComType());
}

}  // namespace

// ---- Registered behaviours ----

void TComRegistered::Prepare(TCallMan& callman) {
  // Without a registered behaviour, Prepare does nothing at all. Only Execute falls back to the
  // base.
  if (TCommandBehaviour* behaviour = Registered(*this, callman)) behaviour->Prepare(*this, callman);
}

void TComRegistered::Execute(TCallMan& callman, TPage*& page, int32_t& pc) {
  if (TCommandBehaviour* behaviour = Registered(*this, callman)) {
    behaviour->Execute(*this, callman, page, pc);
  } else {
    // The base Execute advances pc, so an unregistered kind never leaves the script stuck on this
    // command.
    TCommand::Execute(callman, page, pc);
  }
}

// Like Prepare, Abandon is a no-op when nothing is registered.
void TComRegistered::Abandon(TCallMan& callman) {
  if (TCommandBehaviour* behaviour = Registered(*this, callman)) behaviour->Abandon(*this, callman);
}

// TComCabinet repeats TComRegistered's dispatch because it derives from TComComponent instead.
void TComCabinet::Prepare(TCallMan& callman) {
  if (TCommandBehaviour* behaviour = Registered(*this, callman)) behaviour->Prepare(*this, callman);
}

// TComComponent::Execute is never called here, so a cabinet command never asks the scene to create
// a component.
void TComCabinet::Execute(TCallMan& callman, TPage*& page, int32_t& pc) {
  if (TCommandBehaviour* behaviour = Registered(*this, callman)) {
    behaviour->Execute(*this, callman, page, pc);
  } else {
    TCommand::Execute(callman, page, pc);
  }
}

void TComCabinet::Abandon(TCallMan& callman) {
  if (TCommandBehaviour* behaviour = Registered(*this, callman)) behaviour->Abandon(*this, callman);
}

// ---- Component commands ----

void TComComponent::LoadFromStream(TStream& stream) {
  // The base record comes first, then the property expressions, in the order the stored record
  // holds them.
  TCommand::LoadFromStream(stream);
  // The kind's numeric value selects which property set on the page applies.
  const int32_t type = static_cast<int32_t>(ComType());
  // Only property ids have slots: the bits of a set past the last id name no property and carry no
  // expression.
  for (int32_t id = 0; id < kPropCount; ++id) {
    // For example, if the set holds ids 0 and 3, the record holds two expressions, read into
    // props_[0] and props_[3]. Slots 1 and 2 stay null, which Prop returns as nullptr.
    if (Page().HasProp(type, id)) props_[static_cast<size_t>(id)] = ReadNewExpr(stream);
  }
}

void TComComponent::Execute(TCallMan& callman, TPage*& /*page*/, int32_t& pc) {
  // pc advances unconditionally and the scene call receives no pc, so a component command never
  // stays current.
  ++pc;
  callman.Ports().scene.RunComponentCommand(*this, callman);
}

void TComCabinet::LoadFromStream(TStream& stream) {
  // The component record, which holds the cabinet's name, precedes the exclude expression and the
  // name list.
  TComComponent::LoadFromStream(stream);
  ReadExpr(stream, Exclude);
  const int32_t count = ReadRecordCount(stream, Page(), TKovaParser::LeastStoredBytes());
  // Names is cleared before filling, so reading a record again replaces the list instead of
  // appending to it.
  Names.clear();
  Names.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) Names.push_back(ReadNewExpr(stream));
}

// ---- Variable, property and control commands ----

void TComGetProp::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, CompoName);
  ReadExpr(stream, PropId);
  // The destination variable is a stored string, not an expression.
  VarName = ReadStreamString(stream);
}

void TComSetProp::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, CompoName);
  ReadExpr(stream, PropId);
  ReadExpr(stream, Value);
}

void TComObjDel::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, CompoName);
}

void TComPCReset::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  PageName = ReadStreamString(stream);
  Target = ReadStreamInteger(stream);
  ResetAll = ReadStreamByte(stream);
}

// pc is left untouched. The interpreter is stopped before the window close is posted.
void TComTerminate::Execute(TCallMan& callman, TPage*& /*page*/, int32_t& /*pc*/) {
  callman.Stop();
  callman.Ports().platform.window->PostClose();
}

// ---- Text and history commands ----

void TComTextIns::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  Text = ReadStreamString(stream);
  ReadExpr(stream, Window);
  ReadExpr(stream, History);
  ReadExpr(stream, WaitExpr);
  // Records from pages older than version 107 lack this expression. Prepare evaluates it only on
  // such newer pages, so older pages never set Hold.
  if (Page().Version >= 107) ReadExpr(stream, HoldExpr);
}

void TComTextClr::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, Window);
}

void TComCallHist::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, Window);
  ReadExpr(stream, First);
  ReadExpr(stream, EntryCount);
  ReadExpr(stream, Flag);
}

void TComEntryHist::Execute(TCallMan& callman, TPage*& /*page*/, int32_t& pc) {
  ++pc;
  const std::string name = EvalStr(CompoName, callman, "");
  TScenePort& scene = callman.Ports().scene;
  // An evaluation giving an empty name also leaves the settings unchanged.
  if (name.empty() || !scene.FindComponent(name)) return;
  // The order of kIds fixes the positions in HistFormat: index 0 is font height and index 5 is
  // line space.
  static constexpr std::array<int32_t, 6> kIds = {PR_FONTHEIGHT, PR_FONTBORDER, PR_FONTSHADOW,
                                                  PR_WIDTH,      PR_HEIGHT,     PR_LINESPACE};
  std::array<int32_t, 6> format{};
  for (size_t i = 0; i < kIds.size(); ++i) {
    TParamInt value;
    scene.GetProp(name, kIds[i], value);
    format[i] = value.GetInt();
  }
  // The array is assigned as a whole only after all six values are read.
  callman.Store().Globals.HistFormat = format;
}

void TComEntryHist::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, CompoName);
}

// ---- Media and motion commands ----

void TComMovieStop::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, CompoName);
  ReadExpr(stream, Fade);
  ReadExpr(stream, WaitExpr);
  if (Page().Version >= 107) ReadExpr(stream, HoldExpr);
}

void TComMovieStop::SaveState(TStream& stream) {
  WriteStateTag(stream);
  std::string name;
  // After a load, and until the command runs again, the loaded name is saved as it was. Without
  // this, the name would be lost because Target was cleared.
  if (Restored) {
    name = TargetName;
  } else if (const TKovaObject* target = Scene ? Scene->Resolve(Target) : nullptr) {
    name = Scene->ComponentName(target);
  }
  WriteStreamString(stream, name);
  WriteStreamByte(stream, Wait);
  WriteStreamByte(stream, Hold);
}

void TComMovieStop::LoadState(TStream& stream) {
  // Tags older than 100 carry no hold byte, so Hold keeps its current value.
  const int32_t version = ReadStateTag(stream);
  // The handle is cleared so that nothing stale resolves. The target is found by name on the next
  // run.
  Target = {};
  TargetName = ReadStreamString(stream);
  Wait = ReadStreamByte(stream);
  if (version >= 100) Hold = ReadStreamByte(stream);
  Restored = true;
}

void TComMediaPlay::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, CompoName);
}

void TComPropMotion::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, MotionName);
  ReadExpr(stream, TargetName);
  ReadExpr(stream, PropId);
  ReadExpr(stream, Value);
  ReadExpr(stream, Duration);
  ReadExpr(stream, Mode);
  if (Page().Version >= 108) ReadExpr(stream, Paused);
}

// ---- Flip ----

bool TComFlip::AllowsEvents() const {
  // A length that was never evaluated gives a null result and allows no events. For example, 0
  // allows none and 500 allows them.
  const TCustomParam* r = Length.Result();
  return r && r->GetInt() > 0;
}

void TComFlip::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, Kind);
  ReadExpr(stream, Length);
  ReadExpr(stream, Reverse);
  ReadExpr(stream, MoveMode);
  // NameLists is cleared first, so a repeated read replaces the list.
  const int32_t count = ReadRecordCount(stream, Page(), TKovaParser::LeastStoredBytes());
  NameLists.clear();
  NameLists.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) NameLists.push_back(ReadNewExpr(stream));
  ReadExpr(stream, Clear);
  ReadExpr(stream, Param0);
  ReadExpr(stream, Param1);
  // Mask exists from version 101 and HoldExpr from 107. The reads must stay in record order, so
  // later fields are read after the name lists.
  if (Page().Version >= 101) ReadExpr(stream, Mask);
  if (Page().Version >= 107) ReadExpr(stream, HoldExpr);
}

void TComFlip::SaveState(TStream& stream) {
  WriteStateTag(stream);
  WriteStreamByte(stream, HoldFlag);
  WriteStreamByte(stream, ClearFlag);
}

void TComFlip::LoadState(TStream& stream) {
  // An older tag leaves both flags at their current values.
  if (ReadStateTag(stream) < 100) return;
  HoldFlag = ReadStreamByte(stream);
  ClearFlag = ReadStreamByte(stream);
}

// ---- Game save and load ----

void TComGameSave::Execute(TCallMan& callman, TPage*& /*page*/, int32_t& pc) {
  // pc moves on before the request, which is served later, so the command completes in one run.
  ++pc;
  const int32_t slot = EvalInt(Slot, callman, 0);
  std::string caption = EvalStr(Caption, callman, "");
  // ResumePage and ResumeIndex come from the record. ResumeIndex stays 0 on pages older than
  // version 105.
  callman.Ports().project.RequestSave(slot, ResumePage, std::move(caption), ResumeIndex);
}

void TComGameLoad::Execute(TCallMan& callman, TPage*& /*page*/, int32_t& pc) {
  ++pc;
  // 0 is the fallback that EvalInt receives for the slot.
  const int32_t slot = EvalInt(Slot, callman, 0);
  callman.Ports().project.RequestLoad(slot);
}

void TComGameSave::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, Slot);
  ResumePage = ReadStreamString(stream);
  if (Page().Version >= 105) ResumeIndex = ReadStreamInteger(stream);
  ReadExpr(stream, Caption);
}

void TComGameLoad::LoadFromStream(TStream& stream) {
  TCommand::LoadFromStream(stream);
  ReadExpr(stream, Slot);
}

}  // namespace kova
