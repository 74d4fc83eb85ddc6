// Compiled expressions: an ordered list of three-address operations, each reading its operands
// and writing one destination variable. Intermediate results live in temporaries ("____" names)
// that belong to one evaluation; the result is what the last operation assigns to "____arg".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams/stream.h"
#include "script/values/params.h"

namespace kova {

class TParamCollection;
class TParamCollectionItem;
namespace expr {
class TFastExpr;
}

// The names of temporaries begin with this.
inline constexpr std::string_view kTempPrefix = "____";
inline bool IsTempName(std::string_view name) { return name.substr(0, 4) == kTempPrefix; }

class TOpeData {
 public:
  uint8_t OpCode = 0;
  std::string DestName;
  uint8_t FuncId = 0;
  std::vector<std::unique_ptr<TCustomParam>> Operands;

  // Copies code, destination and function id; constants are copied by their scalar value, every
  // other operand becomes a new unbound reference of the same name.
  void Assign(const TOpeData& source);
  void SaveToStream(TStream& stream) const;
  // Raises EReadError for a truncated record or a count larger than the bytes left.
  void LoadFromStream(TStream& stream);
};

// A compiled expression. The operations are read (LoadFromStream, Assign) or built (AddOp) before
// they are evaluated: the first evaluation afterwards compiles them into a form that remembers
// what each name resolved to in the store (looked up again only when the store's names or its
// current depth have changed since) and gives every temporary a storage slot of its own that
// later evaluations reuse. Each time the names are looked up, the operations are also linked to
// the values they resolved to (script/expressions/expr_fast.h) when all of them can run that way; evaluations
// then run the linked form, and any other expression the general one. Code that changes an
// operation's fields afterwards calls Changed().
class TKovaParser {
 public:
  TKovaParser();
  ~TKovaParser();
  TKovaParser(const TKovaParser&) = delete;
  TKovaParser& operator=(const TKovaParser&) = delete;

  int32_t Count() const { return static_cast<int32_t>(ops_.size()); }
  TOpeData* Items(int32_t i) const { return ops_.at(static_cast<size_t>(i)).get(); }
  TOpeData* AddOp();
  void Clear();
  void Assign(const TKovaParser& source);
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);
  // The least bytes of a stored expression (one without operations).
  static int64_t LeastStoredBytes();
  // Drops the compiled form (the next evaluation compiles the operations again).
  void Changed();

  // Evaluates against the store. An error raised by an operation ends the evaluation silently
  // (later operations do not run). Afterwards Result() holds a copy of "____arg" when the last
  // operation assigns it and it exists, else nullptr; a "____arg" of type 0 raises
  // "____arg:不正な変数です" to the caller. Temporaries belong to one evaluation: an evaluation
  // nested in another (from inside a system function, say, even of this same expression) never
  // sees or changes the outer one's.
  void Execute(TParamCollection& store);
  TCustomParam* Result() const { return result_view_; }
  // Execute, then Result(), with the linked form's common case inline (parser_run.h).
  inline TCustomParam* Run(TParamCollection& store);

  struct TPlan;
  class TTempSlots;
  // What the compiled form's linked form holds for: the store, its stamp and its current depth
  // when the names were last looked up (part of the compiled form).
  struct TLink {
    expr::TFastExpr* fast = nullptr;
    const TParamCollection* store = nullptr;
    uint64_t stamp = 0;
    int32_t depth = 0;
  };

 private:
  void Evaluate(TParamCollection& store, TTempSlots& temps);
  // Result() becomes a copy of "____arg"'s value (`name` for the error of a value of no type).
  void TakeResult(const TCustomParam& value, const std::string& name);
  // Result() becomes a copy of the linked form's "____arg" when it is a variable of the store.
  void TakeLinkedResult(const TCustomParam& value);
  // Execute for every case but a linked form whose names are current: looks the names up again
  // (linking anew) and evaluates, by the linked form or the general one.
  [[gnu::noinline]] void ExecuteGeneral(TParamCollection& store);
  // Compiles the operations first, or evaluates from inside an evaluation of this expression.
  void ExecuteAside(TParamCollection& store);

  std::vector<std::unique_ptr<TOpeData>> ops_;
  std::unique_ptr<TPlan> plan_;  // the compiled form; null until the next evaluation
  TLink* link_ = nullptr;        // plan_'s, or null without one
  // The result's storage, kept and reused while the results' types agree.
  std::unique_ptr<TCustomParam> result_;
  // What Result() gives: nullptr, result_, or the linked form's own temporary "____arg" (which
  // keeps its value until the next evaluation, as result_ does).
  TCustomParam* result_view_ = nullptr;
  bool running_ = false;
};

}  // namespace kova
