// The flow commands: blocks found by indentation (If, Elseif, Else), labels, jumps and calls to
// other pages, returns, loops with stored command indices, waits and the command that lets queued
// events run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/expressions/parser.h"
#include "script/interpreter/commands.h"

namespace kova {

// TComElseif inherits this class's traits, record reading and Condition unchanged, so a change to
// any of them changes both commands.
class TComIf : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::If; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  TKovaParser Condition;
};

// Only the kind and Execute differ from TComIf. It reads the same record into the same Condition.
class TComElseif : public TComIf {
 public:
  using TComIf::TComIf;
  TCommandKind ComType() const override { return TCommandKind::Elseif; }
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
};

// Carries no condition and does not override LoadFromStream, so it reads only the base record.
class TComElse : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::Else; }
  // Reports run-next true, the same rule that TComWhileInit and TComWhileLoop give.
  bool GetRunNext() const override { return true; }
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
};

class TComLabel : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::Label; }
  // The whole name is compared exactly with Text, so case and spacing must match.
  bool IsLabel(std::string_view name) const override { return name == Text; }
  void LoadFromStream(TStream& stream) override;
  std::string Text;
};

// Shares the label's record (its text is the comment); never executed.
class TComComment : public TComLabel {
 public:
  using TComLabel::TComLabel;
  TCommandKind ComType() const override { return TCommandKind::Comment; }
  // A comment whose text equals a sought name still never matches, although it reads that text
  // through the label's LoadFromStream.
  bool IsLabel(std::string_view) const override { return false; }
  bool GetRunNext() const override { return false; }
  bool GetSkip() const override { return true; }
};

// Holds a page name, a target and a condition like TComCall, but no result variable, no arguments
// and no page hint.
class TComJump : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::Jump; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  std::string PageName;
  int32_t Target = 0;
  TKovaParser Condition;

 private:
  uint64_t exists_ = 0;  // the interpreter's moment the page was last found (TCallMan::PageExistsNow)
};

class TComCall : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::Call; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  std::string PageName;
  int32_t Target = 0;
  // Held as a plain string, not an expression, so the name is not computed by evaluation.
  std::string ResultVar;
  TKovaParser Condition;
  // Each argument expression is owned by the command through its own pointer, so the parsers keep
  // their addresses when the vector grows.
  std::vector<std::unique_ptr<TKovaParser>> Args;

 private:
  uint64_t exists_ = 0;  // the interpreter's moment the page was last found (TCallMan::PageExistsNow)
  TPageHint hint_;       // where the called page was in the interpreter's cache
  TArgList args_;        // the arguments of the call being made
};

class TComExit : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::Exit; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  // TComBreak and TComContinue inherit this Condition and extend this record.
  TKovaParser Condition;
};

// Shares the exit's record and adds the target index.
class TComBreak : public TComExit {
 public:
  using TComExit::TComExit;
  TCommandKind ComType() const override { return TCommandKind::Break; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  int32_t Target = 0;
};

// Inherits Break's Target and LoadFromStream, so Break and Continue read the same record and
// differ only in kind and Execute.
class TComContinue : public TComBreak {
 public:
  using TComBreak::TComBreak;
  TCommandKind ComType() const override { return TCommandKind::Continue; }
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
};

class TComWait : public TCommand {
 public:
  using TCommand::TCommand;
  // Every other command in this file sets kNoPrepare. TComWait is also the only one here that
  // overrides Prepare.
  uint8_t Traits() const override { return kFixedFlags; }
  TCommandKind ComType() const override { return TCommandKind::Wait; }
  // Events are held only while Hold is nonzero. AllowsEvents is true regardless, so a wait without
  // the hold flag lets queued events run.
  bool HoldsEvents() const override { return Hold != 0; }
  bool AllowsEvents() const override { return true; }
  void LoadFromStream(TStream& stream) override;
  void Prepare(TCallMan& callman) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  void SaveState(TStream& stream) override;
  void LoadState(TStream& stream) override;

  TKovaParser Condition;
  TKovaParser Time;
  // This is the expression. Hold below is the run-time flag that HoldsEvents reads and that
  // SaveState and LoadState may carry.
  TKovaParser HoldExpr;
  // Run-time state: milliseconds left, frames still to wait before counting, the hold flag.
  int32_t Remaining = 0;
  int32_t Frames = 0;
  uint8_t Hold = 0;
};

// Pairs its Condition with ExitIndex, one of the stored command indices that the loops keep.
// TComWhileLoop holds the matching Head index.
class TComWhile : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::While; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  TKovaParser Condition;
  int32_t ExitIndex = 0;
};

// Unlike the other commands here, it derives from TComRuntime. Its Expr and its run-next rule pass
// unchanged to TComWhileLoop.
class TComWhileInit : public TComRuntime {
 public:
  using TComRuntime::TComRuntime;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::WhileInit; }
  bool GetRunNext() const override { return true; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  TKovaParser Expr;
};

// Shares the loop initialiser's class (and so its run-next rule) and adds the loop head index.
class TComWhileLoop : public TComWhileInit {
 public:
  using TComWhileInit::TComWhileInit;
  TCommandKind ComType() const override { return TCommandKind::WhileLoop; }
  void LoadFromStream(TStream& stream) override;
  void Execute(TCallMan& callman, TPage*& page, int32_t& pc) override;
  // The loop head's stored command index, read by TComWhileLoop's own LoadFromStream.
  int32_t Head = 0;
};

// Overrides no Execute, so the base's runs and advances pc.
class TComDoEvent : public TCommand {
 public:
  using TCommand::TCommand;
  uint8_t Traits() const override { return kFixedFlags | kNoPrepare; }
  TCommandKind ComType() const override { return TCommandKind::DoEvent; }
  // The only command in this file that both reports run-next false and allows events.
  bool GetRunNext() const override { return false; }
  bool AllowsEvents() const override { return true; }
};

}  // namespace kova
