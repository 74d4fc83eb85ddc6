// The linked form of an expression: its operations bound, once per change of the store's names or
// call depth, to the values they read and write, so that an evaluation runs straight from one
// operation to the next.
//
// An expression is linked only when every operation can run on values of their own without the
// general engine: operators on constants, on variables that hold their own elements and on the
// expression's temporaries, and element references into such variables. Functions, system
// variables, references held in variables, missing names and operations short of operands leave
// the expression to the general engine (parser.cpp), which gives the same results by the longer
// road. Internal to the script engine.
//
// Temporaries of the linked form are values it owns, one per temporary name, typed when linked
// (the type an operation gives a new temporary follows from its operands' types, which are fixed
// while the link holds); an element temporary is the index of an element of a variable. Nothing
// of them reaches the store.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "script/expressions/expr_plan.h"
#include "script/values/params.h"

namespace kova::expr {

// Where a linked operation reads an operand or writes its destination: element 0 of a typed
// value, or, for an element temporary, the element of an array value that the temporary's index
// selects.
struct TPlace {
  TCustomParam* value = nullptr;  // a typed value (PlainType 1..4): the array for an element
  int32_t elem = -1;              // the element temporary (index into the run's element indices), or -1
  uint8_t type = 0;               // the type code read or written
};

struct TFastOp;
struct TFastRun {
  int32_t* elems;          // the flat index of each element temporary
  const TPlace* indices;   // the index operands of element references
};
using TFastFn = void (*)(const TFastOp&, TFastRun&);

struct TFastOp {
  TFastFn run = nullptr;
  TPlace a, b, d;
  uint8_t code = 0;
  uint8_t count = 0;        // operands read
  int32_t creates = -1;     // the temporary this operation creates, or -1
  // ocDimTo: the variable whose element the new temporary refers to, and its index operands
  // (places in TFastExpr's index list).
  TParamCollectionItem* array = nullptr;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  // Scratch values for the general operator code when an operand or the destination is an element.
  TCustomParam* scratch[3] = {nullptr, nullptr, nullptr};
  // The operands that are constants of the expression (nullptr for the others).
  const TCustomParam* const_a = nullptr;
  const TCustomParam* const_b = nullptr;
};

class TFastExpr {
 public:
  TFastExpr();
  ~TFastExpr();
  TFastExpr(const TFastExpr&) = delete;
  TFastExpr& operator=(const TFastExpr&) = delete;

  // Links the compiled operations as their names were last looked up (the plan's TNameRefs must
  // be current). `temp_count` is the number of temporary slots; `has_result` tells that the last
  // operation assigns "____arg". False when the expression needs the general engine.
  // The temporaries and scratch values are charged to `budget`.
  bool Link(std::vector<TCompiledOp>& ops, size_t temp_count, bool has_result, TDataBudget* budget);
  bool Linked() const { return linked_; }
  void Unlink() { linked_ = false; }

  // Runs the operations in order; an error raised by one ends the run silently, as in the general
  // engine. Returns the value of "____arg" for the result when the expression has one and
  // "____arg" exists after the run; nullptr otherwise.
  TCustomParam* Run() {
    // An expression of constants alone gives what its first complete run gave.
    if (settled_) return result_value_;
    TFastRun r{elems_.data(), indices_.data()};
    const TFastOp* const first = ops_.data();
    const TFastOp* const end = first + ops_.size();
    const TFastOp* op = first;
    try {
      for (; op != end; ++op) op->run(*op, r);
    } catch (const EScriptDataLimit&) {
      // Past the script data budget: the command fails with the budget's error.
      Failed(size_t(op - first));
      throw;
    } catch (const std::exception&) {
      return Failed(size_t(op - first));
    }
    settled_ = constant_;
    return result_value_;  // made by one of the operations, which all completed
  }
  // True when the value Run returns is the linked form's own temporary (kept until the next run),
  // false when it is a variable of the store.
  bool ResultOwned() const { return result_owned_; }

 private:
  // The value a temporary of that slot and type lives in (kept across links when the type stays).
  TCustomParam* TempValue(size_t slot, int32_t type, TDataBudget* budget);
  // True for a value of this expression's own temporaries.
  bool IsOwnTemp(const TCustomParam* value) const;
  // A scratch value of the type for element operands of the general operator code.
  TCustomParam* Scratch(int32_t type, TDataBudget* budget);
  // The end of a run whose operation i raised: "____arg" as it then is.
  TCustomParam* Failed(size_t i);
  // "____arg" after operation `last` completed (or, with `failed`, raised).
  TCustomParam* ResultAfter(size_t last, bool failed) const;
  // Lets an operation write straight into the destination of the assignment that follows it when
  // that assignment only copies the operation's new temporary (read by nothing else) unconverted.
  void FuseAssignments(TDataBudget* budget);

  bool linked_ = false;
  std::vector<TFastOp> ops_;
  std::vector<TPlace> indices_;  // index operands of element references
  std::vector<int32_t> elems_;   // per element temporary: the flat index
  // Per temporary slot and type: the values (kept, reset to the type's zero when created anew).
  std::vector<std::unique_ptr<TCustomParam>> temp_values_;
  std::vector<std::unique_ptr<TCustomParam>> scratch_;
  size_t scratch_used_ = 0;
  // The result: the value "____arg" is read from; the operation that creates it, and whether it
  // exists from that operation's start (a temporary made before it computes) or only once it has
  // completed (an operation writing straight into it); a variable of the store exists from the start.
  TCustomParam* result_value_ = nullptr;
  size_t result_made_by_ = 0;
  bool result_late_ = false;
  bool result_owned_ = false;
  // Every operation reads constants or the expression's own temporaries and writes its own
  // temporaries (nothing outside the expression is read or changed); settled once a run of it
  // has completed since the link.
  bool constant_ = false;
  bool settled_ = false;
};

}  // namespace kova::expr
