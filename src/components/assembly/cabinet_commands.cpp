/*
 * Implements the two cabinet commands over the root container and registers them in the command
 * table. Each command first advances the program counter, evaluates the cabinet name and the name
 * list once, then walks its source's controls from the last index down and reparents those that
 * CabinetNameMatches selects. Saving moves controls from the layer at ActiveIndex() ^ 1 into a
 * found or newly made cabinet. Loading moves a found cabinet's controls back onto that layer.
 * Either way, a cabinet left with no controls is removed from its owner.
 */
#include "components/assembly/cabinet_commands.h"

#include <algorithm>

#include "components/scene/kova_base_list.h"
#include "components/widgets/kova_cabinet.h"
#include "core/vocabulary.h"
#include "script/commands/command_table.h"
#include "script/commands/subsystem_commands.h"
#include "script/interpreter/call_man.h"
#include "script/interpreter/commands.h"

namespace kova {

namespace {

// The exclude flag and the listed names, each expression evaluated once.
struct TCabinetNames {
  // When true, the names list the controls to leave, not the ones to take.
  bool exclude = false;
  std::vector<std::string> names;
};

// A missing name property and an empty evaluation both give an empty name, which FindCabinet
// treats as no cabinet.
std::string EvaluateCabinetName(TComCabinet& command, TCallMan& callman) {
  TKovaParser* name = command.Prop(PR_NAME);
  return name ? EvalStr(*name, callman, "") : std::string();
}

// A null expression still adds an empty string, so the list keeps one entry per expression.
TCabinetNames EvaluateNames(TComCabinet& command, TCallMan& callman) {
  TCabinetNames args;
  args.exclude = EvalFlag(command.Exclude, callman, false);
  args.names.reserve(command.Names.size());
  for (const auto& expr : command.Names) args.names.push_back(expr ? EvalStr(*expr, callman, "") : std::string());
  return args;
}

TKovaCabinet* FindCabinet(TKovaBaseList& root, const std::string& name) {
  return name.empty() ? nullptr : dynamic_cast<TKovaCabinet*>(root.FindComponent(name));
}

// The matching controls of `from` go to `to`, from the last to the first; never `to` itself.
void MoveMatching(TKovaControl& from, TKovaControl& to, const TCabinetNames& args) {
  // Counting down means that if SetParent takes a control out of `from`, the lower indices still
  // to be visited stay where they were.
  for (int32_t i = from.GetControlCount() - 1; i >= 0; --i) {
    TKovaControl* c = from.GetControl(i);
    if (!c || c == &to) continue;
    if (CabinetNameMatches(c->GetName(), args.exclude, args.names)) c->SetParent(&to);
  }
}

void SaveCabinet(TKovaBaseList& root, TComCabinet& command, TCallMan& callman, int32_t& pc) {
  // The counter advances before any lookup, so the script moves on even when no cabinet can be
  // found or made.
  ++pc;
  const std::string name = EvaluateCabinetName(command, callman);
  TKovaCabinet* cabinet = FindCabinet(root, name);
  if (!cabinet) {
    cabinet = dynamic_cast<TKovaCabinet*>(root.CreateComponent(KT_CABINET));
    if (!cabinet) return;
    if (!name.empty()) cabinet->SetName(name);
    cabinet->SetParent(root.Bases(0));
  }
  const TCabinetNames args = EvaluateNames(command, callman);
  // ActiveIndex() ^ 1 picks the other of the two layers: an active index of 0 gives 1, and 1 gives
  // 0.
  MoveMatching(*root.Bases(root.ActiveIndex() ^ 1), *cabinet, args);
  // A freshly made cabinet that matched nothing has zero controls and leaves the scene at once, so
  // a save with no matches leaves no cabinet behind.
  if (cabinet->GetControlCount() == 0) cabinet->RemoveFromOwner();
}

void LoadCabinet(TKovaBaseList& root, TComCabinet& command, TCallMan& callman, int32_t& pc) {
  ++pc;
  const std::string name = EvaluateCabinetName(command, callman);
  TKovaCabinet* cabinet = FindCabinet(root, name);
  if (!cabinet) return;
  const TCabinetNames args = EvaluateNames(command, callman);
  TKovaControl& layer = *root.Bases(root.ActiveIndex() ^ 1);
  for (int32_t i = cabinet->GetControlCount() - 1; i >= 0; --i) {
    TKovaControl* c = cabinet->GetControl(i);
    if (c && CabinetNameMatches(c->GetName(), args.exclude, args.names)) c->SetParent(&layer);
  }
  if (cabinet->GetControlCount() == 0) cabinet->RemoveFromOwner();
}

}  // namespace

bool CabinetNameMatches(std::string_view name, bool exclude, const std::vector<std::string>& names) {
  const bool listed = std::find(names.begin(), names.end(), name) != names.end();
  // With names {"a", "b"}: "a" with exclude false gives true and with exclude true gives false;
  // "c" with exclude true gives true.
  return listed ? !exclude : exclude;
}

void RegisterCabinetCommands(TCommandTable& commands, TKovaBaseList& root) {
  // Both lambdas capture root by reference and ignore the page argument.
  commands.Register(TCommandKind::SaveCabinet, [&root](TCommand& command, TCallMan& callman, TPage*&, int32_t& pc) {
    SaveCabinet(root, static_cast<TComCabinet&>(command), callman, pc);
  });
  commands.Register(TCommandKind::LoadCabinet, [&root](TCommand& command, TCallMan& callman, TPage*&, int32_t& pc) {
    LoadCabinet(root, static_cast<TComCabinet&>(command), callman, pc);
  });
}

}  // namespace kova
