/*
 * Makes the command object for a stored type code. A table of maker functions indexed by command
 * kind is built at compile time. The flow, variable and subsystem kinds are listed by hand, the
 * creating kinds come from component_kinds.def, and a static_assert proves each kind got exactly
 * one maker. CreateCommand masks the code to its low seven bits, rejects a kind past the table
 * with EScriptError, and calls that kind's maker with the page.
 */
#include <algorithm>
#include <array>
#include <memory>

#include "core/errors.h"
#include "script/commands/flow_commands.h"
#include "script/commands/subsystem_commands.h"
#include "script/commands/var_commands.h"
#include "script/interpreter/commands.h"
#include "script/values/script_errors.h"

namespace kova {

namespace {

using TMaker = std::unique_ptr<TCommand> (*)(TPage&);

// Each maker builds its command class for the page that holds it, and one instantiation per class
// fills a table slot.
template <class T>
std::unique_ptr<TCommand> Make(TPage& page) {
  return std::make_unique<T>(page);
}

// Indexed by type code: each kind's class, the creating kinds' from their rows.
struct TMakers {
  std::array<TMaker, kCommandKindCount> make{};
  // How many times each kind was given a class (exactly once, checked below).
  std::array<int32_t, kCommandKindCount> given{};
};

// Built as a constant expression, so a kind given twice or left out fails the build rather than
// leaving a null maker to be called at run time.
constexpr TMakers kMakers = [] {
  TMakers m;
  auto put = [&m](TCommandKind kind, TMaker maker) {
    m.make[size_t(kind)] = maker;
    ++m.given[size_t(kind)];
  };
  put(TCommandKind::If, Make<TComIf>);
  put(TCommandKind::Elseif, Make<TComElseif>);
  put(TCommandKind::Else, Make<TComElse>);
  put(TCommandKind::Label, Make<TComLabel>);
  put(TCommandKind::Jump, Make<TComJump>);
  put(TCommandKind::Call, Make<TComCall>);
  put(TCommandKind::Exit, Make<TComExit>);
  put(TCommandKind::Wait, Make<TComWait>);
  put(TCommandKind::Flip, Make<TComFlip>);
  put(TCommandKind::Calc, Make<TComCalc>);
  put(TCommandKind::VarNew, Make<TComVarNew>);
  put(TCommandKind::VarDel, Make<TComVarDel>);
  put(TCommandKind::GetProp, Make<TComGetProp>);
  put(TCommandKind::SetProp, Make<TComSetProp>);
  put(TCommandKind::ObjDel, Make<TComObjDel>);
  put(TCommandKind::TextIns, Make<TComTextIns>);
  put(TCommandKind::MovieStop, Make<TComMovieStop>);
  put(TCommandKind::ClrHist, Make<TComClrHist>);
  put(TCommandKind::MenuClose, Make<TComMenuClose>);
  put(TCommandKind::Comment, Make<TComComment>);
  put(TCommandKind::TextClr, Make<TComTextClr>);
  put(TCommandKind::CallHist, Make<TComCallHist>);
  put(TCommandKind::While, Make<TComWhile>);
  put(TCommandKind::WhileInit, Make<TComWhileInit>);
  put(TCommandKind::WhileLoop, Make<TComWhileLoop>);
  put(TCommandKind::Break, Make<TComBreak>);
  put(TCommandKind::Continue, Make<TComContinue>);
  put(TCommandKind::GameSave, Make<TComGameSave>);
  put(TCommandKind::GameLoad, Make<TComGameLoad>);
  put(TCommandKind::PCReset, Make<TComPCReset>);
  put(TCommandKind::Reset, Make<TComReset>);
  put(TCommandKind::Terminate, Make<TComTerminate>);
  put(TCommandKind::DoEvent, Make<TComDoEvent>);
  put(TCommandKind::ClrRead, Make<TComClrRead>);
  put(TCommandKind::MediaPlay, Make<TComMediaPlay>);
  put(TCommandKind::PropMotion, Make<TComPropMotion>);
  put(TCommandKind::FormatHist, Make<TComEntryHist>);
// Each row of the .def file expands to one put with its kind and class, and the row's other
// columns are ignored here.
#define KOVA_COMPONENT_KIND(Kind, ClassName, ...) put(TCommandKind::Kind, Make<ClassName>);
#include "script/commands/component_kinds.def"
#undef KOVA_COMPONENT_KIND
  return m;
}();

// Every kind has one class.
static_assert(std::all_of(kMakers.given.begin(), kMakers.given.end(), [](int32_t n) { return n == 1; }));

}  // namespace

std::unique_ptr<TCommand> CreateCommand(TPage& page, uint8_t code) {
  // The high bit is dropped before the lookup, so codes 0x05 and 0x85 both make kind 5.
  const uint8_t kind = code & 0x7F;
  if (kind >= kCommandKindCount) Raise<EScriptError>(TMsg::CommandInvalid);
  return kMakers.make[kind](page);
}

}  // namespace kova
