// Numeric system functions. Float results that are not finite (an argument outside a function's
// domain, an overflow) raise the float error, which ends the expression.
#include <cmath>
#include <cstdint>

#include "script/ports/script_ports.h"
#include "script/sysfuncs/sysfunc_procs.h"
#include "script/sysfuncs/sysfunc_random.h"
#include "script/values/script_errors.h"
#include "script/values/value_text.h"
#include "script/variables/param_collection.h"

namespace kova::sysfunc {
namespace {

// The processor's angle reduction works below 2^63; larger magnitudes give 0.
constexpr long double kReduceLimit = 9223372036854775808.0L;

// The finiteness check comes before the store, so a non-finite value never reaches the
// destination. For example, ArcSin(2) gives NaN from std::asin and raises ExprFloatError.
void SetFloatResult(TSysCall& call, long double x) {
  if (!std::isfinite(x)) Raise<EScriptError>(TMsg::ExprFloatError);
  call.Dest().SetFloat(x);
}

// Sin, Cos and Tan share this wrapper so they share one reduction limit. At a magnitude of 2^63 or
// more, Fn is not called and the result is 0, so Sin(1e19) gives 0.
template <long double (*Fn)(long double)>
void Trig(TSysCall& call) {
  const long double x = call.Float(0);
  SetFloatResult(call, std::fabs(x) < kReduceLimit ? Fn(x) : 0.0L);
}

// These wrappers select the long double overloads so that they match the template's long
// double(*)(long double) parameter.
long double SinL(long double x) { return std::sin(x); }
long double CosL(long double x) { return std::cos(x); }
long double TanL(long double x) { return std::tan(x); }

}  // namespace

// ScriptRandom gives 0 when the limit is 0 or negative.
void Random(TSysCall& call) { call.Dest().SetInt(ScriptRandom(call.Ports().random, call.Int(0))); }

void Int(TSysCall& call) { call.Dest().SetInt(FloatToScriptInt(call.Float(0))); }
void Float(TSysCall& call) { call.Dest().SetFloat(call.Float(0)); }

void Sin(TSysCall& call) { Trig<SinL>(call); }
void Cos(TSysCall& call) { Trig<CosL>(call); }
void Tan(TSysCall& call) { Trig<TanL>(call); }
// Inputs outside -1 .. 1 make std::asin and std::acos return NaN, which turns into the float
// error.
void ArcSin(TSysCall& call) { SetFloatResult(call, std::asin(call.Float(0))); }
void ArcCos(TSysCall& call) { SetFloatResult(call, std::acos(call.Float(0))); }
void ArcTan(TSysCall& call) { SetFloatResult(call, std::atan(call.Float(0))); }
void ArcTan2(TSysCall& call) { SetFloatResult(call, std::atan2(call.Float(0), call.Float(1))); }
void Hypot(TSysCall& call) { SetFloatResult(call, std::hypot(call.Float(0), call.Float(1))); }

// Abs(n): -2147483648 stays itself (its magnitude has no 32-bit form).
void Abs(TSysCall& call) {
  const int32_t n = call.Int(0);
  // The negation is done in unsigned arithmetic, which cannot overflow. For -2147483648, 0u -
  // 0x80000000 is 0x80000000, which converts back to -2147483648.
  call.Dest().SetInt(n < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(n)) : n);
}

void Fabs(TSysCall& call) { SetFloatResult(call, std::fabs(call.Float(0))); }

void Min(TSysCall& call) {
  const int32_t a = call.Int(0), b = call.Int(1);
  call.Dest().SetInt(a < b ? a : b);
}

void Max(TSysCall& call) {
  const int32_t a = call.Int(0), b = call.Int(1);
  call.Dest().SetInt(a > b ? a : b);
}

// If either argument is NaN, the comparison is false and b is chosen. So Fmin(x, NaN) raises the
// float error, while Fmin(NaN, 1) gives 1.
void Fmin(TSysCall& call) {
  const long double a = call.Float(0), b = call.Float(1);
  SetFloatResult(call, a < b ? a : b);
}

void Fmax(TSysCall& call) {
  const long double a = call.Float(0), b = call.Float(1);
  SetFloatResult(call, a > b ? a : b);
}

// The argument's type code is returned as it stands; for a string this is PT_STR.
void GetVarType(TSysCall& call) { call.Dest().SetInt(call.Arg(0).TypeCode()); }

}  // namespace kova::sysfunc
