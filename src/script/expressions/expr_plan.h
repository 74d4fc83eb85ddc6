// The compiled form of an expression's operations, as both engines of the expression evaluator
// see it: each operation with the names it reads and writes and what they resolved to in the
// variable store when the names were last looked up. Internal to the script engine (parser.cpp
// and expr_fast.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/expressions/parser.h"
#include "script/values/params.h"
#include "script/variables/param_var.h"

namespace kova::expr {

// A name an operation reads or writes, with what it resolved to.
struct TNameRef {
  const std::string* name = nullptr;
  // The store's visible variable of that name and its value, as looked up at the plan's stamp
  // (nullptr when there was none).
  TParamCollectionItem* item = nullptr;
  TCustomParam* value = nullptr;
  // The expression's temporary slot of that name; -1 when the name is no temporary's.
  int32_t temp = -1;
};

struct TOperandRef {
  TCustomParam* param = nullptr;  // the operand itself
  TParamVar* ref = nullptr;       // the operand when it refers to a variable; nullptr for a constant
  TNameRef name;                  // the variable's name (a reference only)
};

// How an operation runs, chosen by its code and operand count when it is compiled: a two-operand
// operator (ocPlus .. ocNEqual) is its own code; besides those:
enum TOpKind : uint8_t {
  kOpTo = 32,       // assignment (one or two operands)
  kOpGeneral = 33,  // function calls, element references, more than two operands, an operand
                    // short, an invalid code
};

struct TCompiledOp {
  uint8_t kind = kOpGeneral;
  uint32_t count = 0;     // operands
  TOperandRef first[2];   // the first two operands
  TNameRef dest;
  TOpeData* op = nullptr;
  std::vector<TOperandRef> operands;  // all of them
};

}  // namespace kova::expr
