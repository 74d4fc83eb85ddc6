/*
 * Evaluates one operator of a compiled expression: Calculate checks the operand count, then picks
 * a path by operator code and the destination's type. Plain integers go through FastInt, string
 * joins through StoreConcat, and comparisons through Compare and CompareResult. Integer arithmetic
 * wraps at 32 bits, while division, remainder and non-finite floats raise EScriptError.
 */
#include "script/expressions/expr_calc.h"

#include "script/sysfuncs/sysfunc_util.h"

namespace kova::expr {

void RaiseTooFew() { Raise<EScriptError>(TMsg::ExprTooFewOperands); }
void RaiseMissing(const std::string& name) { Raise<EScriptError>(TMsg::VarNotFound, name.c_str()); }

void StoreConcat(const TCustomParam& a, const TCustomParam& b, TCustomParam& dest, uint8_t code) {
  std::string sa, sb;
  const std::string_view va = StrOf(a, sa), vb = StrOf(b, sb);
  // The length cap is checked before anything is written, so a join that is too long leaves the
  // destination as it was.
  if (va.size() + vb.size() > sysfunc::kMaxBuiltString)
    Raise<EScriptError>(TMsg::SysFuncStringTooLong, std::string(OpCodeName(code)).c_str());
  if (dest.PlainType() == PT_STR && static_cast<TParamStr&>(dest).IsScalar()) {
    auto& str = static_cast<TParamStr&>(dest);
    const std::string& d = str.First();
    // Here a is exactly the destination's own text, as in s = s + "x", so only b is appended in
    // place.
    const bool a_is_d = va.data() == d.data() && va.size() == d.size();
    const bool b_in_d = vb.data() >= d.data() && vb.data() < d.data() + d.size();
    if (a_is_d) {
      str.AppendFirst(vb);
      return;
    }
    // b does not point into the destination's text, so overwriting the destination cannot lose b's
    // bytes.
    if (!b_in_d) {
      str.ReserveFirst(va.size() + vb.size());
      std::string& out = str.SetFirst();
      out.assign(va.data(), va.size());
      out.append(vb.data(), vb.size());
      return;
    }
  }
  // The remaining cases are a destination that is not a plain scalar string, or a b that lies
  // inside it; these build the joined text in a separate string first.
  std::string out;
  out.reserve(va.size() + vb.size());
  out.append(va).append(vb);
  dest.SetStr(out);
}

int Compare(const TCustomParam& a, const TCustomParam& b) {
  // The comparison kind follows operand a alone; a PlainType of 0 falls back to the type code.
  const int32_t type = a.PlainType() ? a.PlainType() : a.TypeCode();
  switch (type) {
    case PT_STR: {
      std::string sa, sb;
      const int c = StrOf(a, sa).compare(StrOf(b, sb));
      // For example, "ab" against "abc" gives a negative compare, so the result is -1.
      return (c > 0) - (c < 0);
    }
    case PT_FLOAT: {
      const long double x = a.GetFloat(), y = b.GetFloat();
      return (x > y) - (x < y);
    }
    // Flags compare as 0 and 1, so true against false gives 1.
    case PT_BOOL: return int(a.GetFlag()) - int(b.GetFlag());
    default: {
      // Plain integers read element 0 directly; any other type goes through GetInt.
      const int32_t x = a.PlainType() == PT_INT ? AsInt(a).First() : a.GetInt();
      const int32_t y = b.PlainType() == PT_INT ? AsInt(b).First() : b.GetInt();
      return (x > y) - (x < y);
    }
  }
}

namespace {

// Integer operations on plain integers, written straight into a plain integer destination.
// False (nothing done) for any other combination.
inline bool FastInt(uint8_t code, const TCustomParam& a, const TCustomParam& b, TCustomParam& dest) {
  if (dest.PlainType() != PT_INT || a.PlainType() != PT_INT || b.PlainType() != PT_INT) return false;
  const int32_t x = AsInt(a).First(), y = AsInt(b).First();
  int32_t r;
  switch (code) {
    // The sum is taken on uint32_t so that overflow wraps instead of being undefined, e.g.
    // 0x7FFFFFFF + 1 gives INT32_MIN.
    case ocPlus: r = Wrap(uint32_t(x) + uint32_t(y)); break;
    case ocMinus: r = Wrap(uint32_t(x) - uint32_t(y)); break;
    case ocMul: r = Wrap(uint32_t(x) * uint32_t(y)); break;
    default: return false;
  }
  static_cast<TParamInt&>(dest).SetFirst() = r;
  return true;
}

}  // namespace

void Calculate(uint8_t code, const TCustomParam* a, const TCustomParam* b, size_t n, TCustomParam& dest) {
  // need raises the too-few-operands error whenever fewer than count operands are present.
  auto need = [n](size_t count) {
    if (n < count) RaiseTooFew();
  };
  switch (code) {
    case ocTo: {
      need(1);
      const int32_t dt = dest.PlainType();
      // A destination that is not a plain value (PlainType 0) skips the direct copy.
      if (dt && dt == a->PlainType()) {
        // The same type on both sides: element 0 is copied as stored.
        switch (dt) {
          case PT_INT: static_cast<TParamInt&>(dest).SetFirst() = AsInt(*a).First(); return;
          case PT_FLOAT:
            static_cast<TParamFloat&>(dest).SetFirst() = static_cast<const TParamFloat&>(*a).First();
            return;
          case PT_BOOL:
            static_cast<TParamFlag&>(dest).SetFirst() = static_cast<const TParamFlag&>(*a).First() != 0 ? 1 : 0;
            return;
          default: break;  // strings go through SetStr, which guards against the text being freed
        }
      }
      // Mixed types convert through a's getter for the destination's type, e.g. an integer
      // destination with a float a stores a->GetInt().
      switch (dt ? dt : dest.TypeCode()) {
        case PT_INT: dest.SetInt(a->GetInt()); break;
        case PT_FLOAT: dest.SetFloat(a->GetFloat()); break;
        case PT_BOOL: dest.SetFlag(a->GetFlag()); break;
        case PT_STR: {
          std::string scratch;
          dest.SetStr(StrOf(*a, scratch));
          break;
        }
        default: break;
      }
      return;
    }
    case ocPlus: {
      need(2);
      // The fast path applies only when a, b and the destination are all plain integers.
      if (FastInt(code, *a, *b, dest)) return;
      switch (TypeOf(dest)) {
        case PT_STR: StoreConcat(*a, *b, dest, code); break;
        // CheckedFloat raises when the sum overflows to infinity or gives NaN.
        case PT_FLOAT: dest.SetFloat(CheckedFloat(a->GetFloat() + b->GetFloat())); break;
        default: dest.SetInt(Wrap(uint32_t(a->GetInt()) + uint32_t(b->GetInt()))); break;
      }
      return;
    }
    case ocMinus: case ocMul: case ocDiv: {
      need(2);
      if (FastInt(code, *a, *b, dest)) return;
      // In float division, x/0 gives infinity or NaN, which CheckedFloat then rejects.
      if (TypeOf(dest) == PT_FLOAT) {
        const long double x = a->GetFloat(), y = b->GetFloat();
        const long double r = code == ocMinus ? x - y : code == ocMul ? x * y : x / y;
        dest.SetFloat(CheckedFloat(r));
        return;
      }
      const int32_t x = a->GetInt(), y = b->GetInt();
      if (code == ocMinus) {
        dest.SetInt(Wrap(uint32_t(x) - uint32_t(y)));
      } else if (code == ocMul) {
        dest.SetInt(Wrap(uint32_t(x) * uint32_t(y)));
      } else {
        // The processor traps on both; so does the expression.
        if (y == 0 || (x == INT32_MIN && y == -1)) Raise<EScriptError>(TMsg::ExprDivByZero);
        dest.SetInt(x / y);
      }
      return;
    }
    case ocMod: {
      need(2);
      const int32_t x = a->GetInt(), y = b->GetInt();
      // The remainder traps on the same two cases as division, e.g. INT32_MIN % -1.
      if (y == 0 || (x == INT32_MIN && y == -1)) Raise<EScriptError>(TMsg::ExprDivByZero);
      dest.SetInt(x % y);
      return;
    }
    case ocOr: case ocAnd: case ocXor: {
      need(2);
      const uint32_t x = uint32_t(a->GetInt()), y = uint32_t(b->GetInt());
      dest.SetInt(Wrap(code == ocOr ? x | y : code == ocAnd ? x & y : x ^ y));
      return;
    }
    case ocShiftL: case ocShiftR: {
      need(2);
      // The count is taken modulo 32 as the processor does, also for negative counts.
      const uint32_t x = uint32_t(a->GetInt());
      // For example, a count of 33 shifts by 1, and a count of -1 shifts by 31.
      const uint32_t s = uint32_t(b->GetInt()) & 31u;
      dest.SetInt(Wrap(code == ocShiftL ? x << s : x >> s));
      return;
    }
    case ocComboStr:
      need(2);
      StoreConcat(*a, *b, dest, code);
      return;
    case ocEqual: case ocBig: case ocSmall: case ocEBig: case ocESmall: case ocNEqual: {
      need(2);
      const bool r = CompareResult(code, Compare(*a, *b));
      // A plain flag destination is written directly; any other destination converts through
      // SetFlag.
      if (dest.PlainType() == PT_BOOL) {
        static_cast<TParamFlag&>(dest).SetFirst() = r ? 1 : 0;
      } else {
        dest.SetFlag(r);
      }
      return;
    }
    default:
      return;  // ocDimTo made its reference when the temporary was created; ocNone does nothing
  }
}


}  // namespace kova::expr
