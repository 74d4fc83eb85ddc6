// The operators of compiled expressions on values: what one operation computes from its operands and
// stores into its destination, shared by the expression engine's general form and its linked form
// (script/expressions/expr_fast.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/vocabulary.h"
#include "script/values/params.h"
#include "script/values/script_errors.h"

namespace kova::expr {

[[noreturn]] void RaiseTooFew();
[[noreturn]] void RaiseMissing(const std::string& name);

inline long double CheckedFloat(long double v) {
  if (!std::isfinite(v)) Raise<EScriptError>(TMsg::ExprFloatError);
  return v;
}

inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

inline const TParamInt& AsInt(const TCustomParam& p) { return static_cast<const TParamInt&>(p); }
inline const TParamStr& AsStr(const TCustomParam& p) { return static_cast<const TParamStr&>(p); }

// The string form of a value without a copy when it is stored as a string.
inline std::string_view StrOf(const TCustomParam& p, std::string& scratch) {
  if (p.PlainType() == PT_STR) return AsStr(p).First();
  if (const std::string* s = p.StrRef()) return *s;
  scratch = p.GetStr();
  return scratch;
}

// Stores a's text followed by b's into the destination. A plain string destination takes the
// bytes into the storage it has (either text may be the destination's own). Joined strings are
// held to the same cap as the strings the system functions build; the error names the operator
// ("ocPlus:文字列が長すぎます").
void StoreConcat(const TCustomParam& a, const TCustomParam& b, TCustomParam& dest, uint8_t code);

// -1, 0 or 1 by the type of operand 1: strings byte by byte (unsigned, a prefix first), floats,
// flags as 0/1, anything else as signed integers.
int Compare(const TCustomParam& a, const TCustomParam& b);

inline bool CompareResult(uint8_t code, int c) {
  switch (code) {
    case ocEqual: return c == 0;
    case ocBig: return c > 0;
    case ocSmall: return c < 0;
    case ocEBig: return c >= 0;
    case ocESmall: return c <= 0;
    default: return c != 0;
  }
}

// The type code of a value as an operand.
inline int32_t TypeOf(const TCustomParam& p) { return p.PlainType() ? p.PlainType() : p.TypeCode(); }


// The type code a new temporary destination takes for the operators whose type follows from their
// first operand's type `a` (ocTo, the arithmetic, bitwise and shift operators, the comparisons and
// ocComboStr); 0 for the others (ocDimTo, ocFunc, invalid codes).
inline int32_t OperatorTempType(uint8_t code, int32_t a) {
  switch (code) {
    case ocTo: return a;
    case ocPlus: return a == PT_STR ? PT_STR : a == PT_FLOAT ? PT_FLOAT : PT_INT;
    case ocMinus: case ocMul: case ocDiv: return a == PT_FLOAT ? PT_FLOAT : PT_INT;
    case ocMod: case ocOr: case ocAnd: case ocXor: case ocShiftL: case ocShiftR: return PT_INT;
    case ocEqual: case ocBig: case ocSmall: case ocEBig: case ocESmall: case ocNEqual: return PT_BOOL;
    case ocComboStr: return PT_STR;
    default: return PT_NONE;
  }
}

// Reads operands a and b of an operation of that code (n of them are present; a and b are null
// past n) and writes its result into the destination's value (functions are called elsewhere).
void Calculate(uint8_t code, const TCustomParam* a, const TCustomParam* b, size_t n, TCustomParam& dest);

}  // namespace kova::expr
