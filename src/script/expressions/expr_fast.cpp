#include "script/expressions/expr_fast.h"

#include <exception>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "core/vocabulary.h"
#include "script/expressions/expr_calc.h"
#include "script/variables/param_collection.h"
#include "script/variables/param_var.h"

namespace kova::expr {

namespace {

constexpr int32_t kTypes = PT_STR + 1;

// ---- Reading and writing places ----

// kElems: the place may be an element (false: it is element 0 of its value, known when linked).
template <class P, bool kElems = true>
inline auto& ItemAt(const TPlace& p, const TFastRun& r) {
  auto& items = static_cast<P*>(p.value)->Items();
  if constexpr (!kElems) return items[0];
  return items[p.elem < 0 ? 0 : size_t(r.elems[p.elem])];
}

// What the value's scalar setter of its own type does (the dimension list dropped first), or, for
// an element, the element as the element setter finds it.
template <class P, bool kElems = true>
inline auto& Out(const TPlace& p, const TFastRun& r) {
  auto* v = static_cast<P*>(p.value);
  if constexpr (!kElems) return v->SetFirst();
  return p.elem < 0 ? v->SetFirst() : v->Items()[size_t(r.elems[p.elem])];
}

inline int32_t IntOf(const TPlace& p, const TFastRun& r) {
  if (p.type == PT_INT) return ItemAt<TParamInt>(p, r);
  return p.elem < 0 ? p.value->GetInt() : p.value->GetIntAt(r.elems[p.elem]);
}

// The operand as a value the general operator code reads: the value itself, or the element copied
// into a scratch value of its type.
const TCustomParam* Operand(const TPlace& p, TCustomParam* scratch, const TFastRun& r) {
  if (p.elem < 0) return p.value;
  switch (p.type) {
    case PT_INT: static_cast<TParamInt*>(scratch)->SetFirst() = ItemAt<TParamInt>(p, r); break;
    case PT_FLOAT: static_cast<TParamFloat*>(scratch)->SetFirst() = ItemAt<TParamFloat>(p, r); break;
    case PT_BOOL: static_cast<TParamFlag*>(scratch)->SetFirst() = ItemAt<TParamFlag>(p, r); break;
    default: static_cast<TParamStr*>(scratch)->PutFirst(ItemAt<TParamStr>(p, r)); break;
  }
  return scratch;
}

// Stores what the general operator code wrote into a scratch value into the element.
void StoreElement(const TPlace& p, TCustomParam& scratch, const TFastRun& r) {
  switch (p.type) {
    case PT_INT: Out<TParamInt>(p, r) = static_cast<TParamInt&>(scratch).First(); break;
    case PT_FLOAT: Out<TParamFloat>(p, r) = static_cast<TParamFloat&>(scratch).First(); break;
    case PT_BOOL: Out<TParamFlag>(p, r) = static_cast<TParamFlag&>(scratch).First(); break;
    default: {
      auto* d = static_cast<TParamStr*>(p.value);
      const std::string& s = static_cast<TParamStr&>(scratch).First();
      if (p.elem < 0) {
        d->PutFirst(s);
      } else {
        d->PutAt(r.elems[p.elem], s);
      }
      break;
    }
  }
}

// ---- The operations ----

// Any operator on any plain operands and destination, through the general operator code.
void RunMixed(const TFastOp& o, TFastRun& r) {
  const TCustomParam* a = Operand(o.a, o.scratch[0], r);
  const TCustomParam* b = o.count > 1 ? Operand(o.b, o.scratch[1], r) : nullptr;
  if (o.d.elem < 0) {
    Calculate(o.code, a, b, o.count, *o.d.value);
    return;
  }
  TCustomParam& s = *o.scratch[2];
  Calculate(o.code, a, b, o.count, s);
  StoreElement(o.d, s, r);
}

// Integer operators on integers into an integer.
template <uint8_t kCode, bool kElems>
void RunInt(const TFastOp& o, TFastRun& r) {
  const int32_t x = ItemAt<TParamInt, kElems>(o.a, r), y = ItemAt<TParamInt, kElems>(o.b, r);
  const uint32_t ux = uint32_t(x), uy = uint32_t(y);
  int32_t v;
  if constexpr (kCode == ocPlus) v = Wrap(ux + uy);
  else if constexpr (kCode == ocMinus) v = Wrap(ux - uy);
  else if constexpr (kCode == ocMul) v = Wrap(ux * uy);
  else if constexpr (kCode == ocOr) v = Wrap(ux | uy);
  else if constexpr (kCode == ocAnd) v = Wrap(ux & uy);
  else if constexpr (kCode == ocXor) v = Wrap(ux ^ uy);
  else if constexpr (kCode == ocShiftL) v = Wrap(ux << (uy & 31u));
  else if constexpr (kCode == ocShiftR) v = Wrap(ux >> (uy & 31u));
  else {
    // The processor traps on both; so does the expression.
    if (y == 0 || (x == INT32_MIN && y == -1)) Raise<EScriptError>(TMsg::ExprDivByZero);
    v = kCode == ocDiv ? x / y : x % y;
  }
  Out<TParamInt, kElems>(o.d, r) = v;
}

// Comparisons of two integers or of two strings into a flag.
template <uint8_t kCode, bool kElems>
void RunIntCompare(const TFastOp& o, TFastRun& r) {
  const int32_t x = ItemAt<TParamInt, kElems>(o.a, r), y = ItemAt<TParamInt, kElems>(o.b, r);
  Out<TParamFlag, kElems>(o.d, r) = CompareResult(kCode, (x > y) - (x < y)) ? 1 : 0;
}

template <uint8_t kCode, bool kElems>
void RunStrCompare(const TFastOp& o, TFastRun& r) {
  const int c = ItemAt<TParamStr, kElems>(o.a, r).compare(ItemAt<TParamStr, kElems>(o.b, r));
  Out<TParamFlag, kElems>(o.d, r) = CompareResult(kCode, (c > 0) - (c < 0)) ? 1 : 0;
}

// Assignment between values of the same type: element 0 (or the element) copied as stored.
template <class P, bool kElems>
void RunCopy(const TFastOp& o, TFastRun& r) {
  if constexpr (std::is_same_v<P, TParamStr>) {
    // PutFirst drops the destination's dimension list the way SetStr does, the source's element
    // copied first.
    auto* d = static_cast<TParamStr*>(o.d.value);
    if (o.d.elem < 0) {
      d->PutFirst(ItemAt<TParamStr>(o.a, r));
    } else {
      d->PutAt(r.elems[o.d.elem], ItemAt<TParamStr>(o.a, r));
    }
  } else {
    const auto v = ItemAt<P, kElems>(o.a, r);
    Out<P, kElems>(o.d, r) = v;
  }
}

// An element reference: the flat index of the indices read now, checked against the variable.
void RunDimTo(const TFastOp& o, TFastRun& r) {
  const std::span<const TPlace> places(r.indices + o.first_index, o.index_count);
  int32_t small[4];
  std::vector<int32_t> large;
  int32_t* indices = small;
  if (places.size() > std::size(small)) {
    large.resize(places.size());
    indices = large.data();
  }
  for (size_t k = 0; k < places.size(); ++k) indices[k] = IntOf(places[k], r);
  r.elems[o.d.elem] = CheckedElementIndex(*o.array, std::span<const int32_t>(indices, places.size()));
}

template <uint8_t kCode, bool kElems>
struct TIntOp {
  static constexpr TFastFn fn = &RunInt<kCode, kElems>;
};
template <uint8_t kCode, bool kElems>
struct TIntCompareOp {
  static constexpr TFastFn fn = &RunIntCompare<kCode, kElems>;
};
template <uint8_t kCode, bool kElems>
struct TStrCompareOp {
  static constexpr TFastFn fn = &RunStrCompare<kCode, kElems>;
};

template <template <uint8_t, bool> class F, bool kElems>
TFastFn ByCode(uint8_t code) {
  switch (code) {
    case ocPlus: return F<ocPlus, kElems>::fn;
    case ocMinus: return F<ocMinus, kElems>::fn;
    case ocMul: return F<ocMul, kElems>::fn;
    case ocDiv: return F<ocDiv, kElems>::fn;
    case ocMod: return F<ocMod, kElems>::fn;
    case ocOr: return F<ocOr, kElems>::fn;
    case ocAnd: return F<ocAnd, kElems>::fn;
    case ocXor: return F<ocXor, kElems>::fn;
    case ocShiftL: return F<ocShiftL, kElems>::fn;
    case ocShiftR: return F<ocShiftR, kElems>::fn;
    case ocEqual: return F<ocEqual, kElems>::fn;
    case ocBig: return F<ocBig, kElems>::fn;
    case ocSmall: return F<ocSmall, kElems>::fn;
    case ocEBig: return F<ocEBig, kElems>::fn;
    case ocESmall: return F<ocESmall, kElems>::fn;
    default: return F<ocNEqual, kElems>::fn;
  }
}

template <template <uint8_t, bool> class F>
TFastFn ByCode(uint8_t code, bool elems) {
  return elems ? ByCode<F, true>(code) : ByCode<F, false>(code);
}

template <class P>
TFastFn CopyFn(bool elems) {
  return elems ? &RunCopy<P, true> : &RunCopy<P, false>;
}

bool IsComparison(uint8_t code) { return (code >= ocEqual && code <= ocESmall) || code == ocNEqual; }

// The run of an operator with these operand and destination types: a straight one where there is,
// else the general operator code.
TFastFn Choose(uint8_t code, uint32_t count, const TPlace& a, const TPlace& b, const TPlace& d) {
  const bool elems = a.elem >= 0 || (count > 1 && b.elem >= 0) || d.elem >= 0;
  if (code == ocTo) {
    if (a.type != d.type) return &RunMixed;
    switch (d.type) {
      case PT_INT: return CopyFn<TParamInt>(elems);
      case PT_FLOAT: return CopyFn<TParamFloat>(elems);
      case PT_BOOL: return CopyFn<TParamFlag>(elems);
      default: return CopyFn<TParamStr>(elems);
    }
  }
  if (IsComparison(code)) {
    if (d.type != PT_BOOL || a.type != b.type) return &RunMixed;
    if (a.type == PT_INT) return ByCode<TIntCompareOp>(code, elems);
    if (a.type == PT_STR) return ByCode<TStrCompareOp>(code, elems);
    return &RunMixed;
  }
  if ((code >= ocPlus && code <= ocXor) || code == ocShiftL || code == ocShiftR) {
    if (a.type == PT_INT && b.type == PT_INT && d.type == PT_INT) return ByCode<TIntOp>(code, elems);
  }
  return &RunMixed;
}

}  // namespace

TFastExpr::TFastExpr() = default;
TFastExpr::~TFastExpr() = default;

TCustomParam* TFastExpr::TempValue(size_t slot, int32_t type, TDataBudget* budget) {
  const size_t at = slot * kTypes + size_t(type);
  if (temp_values_.size() <= at) temp_values_.resize(at + 1);
  if (!temp_values_[at]) temp_values_[at] = CreateParamByType(type);
  temp_values_[at]->ChargeTo(budget);
  return temp_values_[at].get();
}

TCustomParam* TFastExpr::Scratch(int32_t type, TDataBudget* budget) {
  if (scratch_used_ == scratch_.size()) scratch_.emplace_back();
  std::unique_ptr<TCustomParam>& s = scratch_[scratch_used_++];
  if (!s || s->PlainType() != type) s = CreateParamByType(type);
  s->ChargeTo(budget);
  return s.get();
}

bool TFastExpr::Link(std::vector<TCompiledOp>& ops, size_t temp_count, bool has_result, TDataBudget* budget) {
  linked_ = false;
  settled_ = false;
  ops_.clear();
  indices_.clear();
  elems_.clear();
  scratch_used_ = 0;
  result_value_ = nullptr;
  result_owned_ = false;
  // Per temporary slot: where it lives once made, and the operation that makes it.
  struct TTemp {
    TPlace place;
    size_t made_by = 0;
    bool made = false;
  };
  std::vector<TTemp> temps(temp_count);
  // An operand's place: a constant, a temporary made earlier, a variable that holds its own
  // elements; false for anything else (a missing name among them).
  auto source = [&temps](const TOperandRef& o, TPlace& p) {
    if (!o.ref) {
      p = TPlace{o.param, -1, uint8_t(o.param->PlainType())};
      return p.type != 0;
    }
    if (o.name.temp >= 0 && temps[size_t(o.name.temp)].made) {
      p = temps[size_t(o.name.temp)].place;
      return true;
    }
    if (!o.name.value || !o.name.value->PlainType()) return false;
    p = TPlace{o.name.value, -1, uint8_t(o.name.value->PlainType())};
    return true;
  };
  ops_.reserve(ops.size());
  for (size_t k = 0; k < ops.size(); ++k) {
    const TCompiledOp& c = ops[k];
    const uint8_t code = c.op->OpCode;
    const TNameRef& dn = c.dest;
    const bool dest_made = dn.temp >= 0 && temps[size_t(dn.temp)].made;
    const bool dest_new = dn.temp >= 0 && !dest_made && !dn.item;
    TFastOp f;
    f.code = code;
    f.count = uint8_t(c.count);
    if (code == ocDimTo) {
      // The array must be a variable of the store holding its own elements, and the reference a
      // new temporary.
      if (c.count == 0 || !dest_new) return false;
      const TOperandRef& arr = c.operands[0];
      if (!arr.ref || (arr.name.temp >= 0 && temps[size_t(arr.name.temp)].made)) return false;
      if (!arr.name.item || !arr.name.value || !arr.name.value->PlainType()) return false;
      f.array = arr.name.item;
      f.first_index = uint32_t(indices_.size());
      f.index_count = c.count - 1;
      for (size_t i = 1; i < c.count; ++i) {
        TPlace p;
        if (!source(c.operands[i], p)) return false;
        indices_.push_back(p);
      }
      f.d = TPlace{arr.name.value, int32_t(elems_.size()), uint8_t(arr.name.value->PlainType())};
      elems_.push_back(0);
      temps[size_t(dn.temp)] = TTemp{f.d, k, true};
      f.run = &RunDimTo;
      ops_.push_back(f);
      continue;
    }
    // Assignments of one or two operands and the two-operand operators.
    if (c.kind == kOpGeneral) return false;
    if (!source(c.operands[0], f.a)) return false;
    if (c.count > 1 && !source(c.operands[1], f.b)) return false;
    if (!c.operands[0].ref) f.const_a = c.operands[0].param;
    if (c.count > 1 && !c.operands[1].ref) f.const_b = c.operands[1].param;
    if (dest_made) {
      f.d = temps[size_t(dn.temp)].place;
    } else if (dn.item) {
      if (!dn.value || !dn.value->PlainType()) return false;
      f.d = TPlace{dn.value, -1, uint8_t(dn.value->PlainType())};
    } else if (dest_new) {
      const int32_t type = OperatorTempType(code, f.a.type);
      if (type == PT_NONE) return false;
      f.d = TPlace{TempValue(size_t(dn.temp), type, budget), -1, uint8_t(type)};
      f.creates = dn.temp;
      temps[size_t(dn.temp)] = TTemp{f.d, k, true};
    } else {
      return false;  // a missing variable
    }
    f.run = Choose(code, c.count, f.a, f.b, f.d);
    if (f.run == &RunMixed) {
      if (f.a.elem >= 0) f.scratch[0] = Scratch(f.a.type, budget);
      if (c.count > 1 && f.b.elem >= 0) f.scratch[1] = Scratch(f.b.type, budget);
      if (f.d.elem >= 0) f.scratch[2] = Scratch(f.d.type, budget);
    }
    ops_.push_back(f);
  }
  if (has_result) {
    const TNameRef& dn = ops.back().dest;
    if (dn.temp >= 0 && temps[size_t(dn.temp)].made) {
      const TTemp& t = temps[size_t(dn.temp)];
      if (t.place.elem >= 0) return false;  // an element as the result: the general engine copies it
      result_value_ = t.place.value;
      result_made_by_ = t.made_by;
      result_owned_ = true;
    } else {
      result_value_ = dn.value;
      result_made_by_ = 0;
      result_owned_ = false;
    }
  }
  result_late_ = false;
  FuseAssignments(budget);
  constant_ = !ops_.empty();
  for (const TFastOp& f : ops_) {
    const auto own = [&](const TPlace& p) { return p.elem < 0 && IsOwnTemp(p.value); };
    const auto fixed = [&](const TPlace& p, const TCustomParam* constant) { return p.value == constant || own(p); };
    constant_ = constant_ && f.run != &RunDimTo && own(f.d) && fixed(f.a, f.const_a) &&
                (f.count < 2 || fixed(f.b, f.const_b));
  }
  settled_ = false;
  linked_ = true;
  return true;
}

bool TFastExpr::IsOwnTemp(const TCustomParam* value) const {
  for (const auto& t : temp_values_) {
    if (t.get() == value) return true;
  }
  return false;
}

void TFastExpr::FuseAssignments(TDataBudget* budget) {
  for (size_t k = 1; k < ops_.size(); ++k) {
    TFastOp& prev = ops_[k - 1];
    const TFastOp& to = ops_[k];
    if (to.code != ocTo || to.a.elem >= 0 || to.a.value != prev.d.value || prev.d.elem >= 0 || prev.creates < 0 ||
        prev.run == &RunDimTo || prev.d.type != to.d.type || to.a.type != to.d.type || to.d.value == prev.d.value) {
      continue;
    }
    const TCustomParam* temp = prev.d.value;
    if (temp == result_value_) continue;
    bool read_later = false;
    for (size_t j = k + 1; j < ops_.size() && !read_later; ++j) {
      const TFastOp& o = ops_[j];
      read_later = (o.a.value == temp && o.a.elem < 0) || (o.count > 1 && o.b.value == temp && o.b.elem < 0) ||
                   (o.d.value == temp && o.d.elem < 0);
    }
    for (const TPlace& p : indices_) read_later = read_later || (p.value == temp && p.elem < 0);
    if (read_later) continue;
    // The assignment's destination is written when the operation completes; a temporary the
    // assignment made is there only then (a failing operation leaves it unmade, as the assignment
    // would not have run).
    if (to.creates >= 0 && to.d.value == result_value_ && to.d.elem < 0) {
      result_made_by_ = k - 1;
      result_late_ = true;
    } else if (result_value_ && result_made_by_ >= k) {
      --result_made_by_;
    }
    prev.d = to.d;
    prev.creates = -1;
    prev.run = Choose(prev.code, prev.count, prev.a, prev.b, prev.d);
    if (prev.run == &RunMixed && prev.d.elem >= 0 && !prev.scratch[2]) prev.scratch[2] = Scratch(prev.d.type, budget);
    ops_.erase(ops_.begin() + std::ptrdiff_t(k));
    --k;
  }
}

TCustomParam* TFastExpr::ResultAfter(size_t last, bool failed) const {
  if (!result_value_) return nullptr;
  const bool made = failed ? (result_made_by_ < last || (result_made_by_ == last && !result_late_))
                           : result_made_by_ <= last;
  return made ? result_value_ : nullptr;
}

TCustomParam* TFastExpr::Failed(size_t i) {
  // The failing operation made its new temporary before it computed: the temporary holds its
  // type's zero.
  const TFastOp& f = ops_[i];
  if (f.creates >= 0 && f.d.elem < 0) {
    switch (f.d.type) {
      case PT_INT: static_cast<TParamInt*>(f.d.value)->SetFirst() = 0; break;
      case PT_FLOAT: static_cast<TParamFloat*>(f.d.value)->SetFirst() = 0.0L; break;
      case PT_BOOL: static_cast<TParamFlag*>(f.d.value)->SetFirst() = 0; break;
      default: static_cast<TParamStr*>(f.d.value)->SetFirst().clear(); break;
    }
  }
  return ResultAfter(i, true);
}

}  // namespace kova::expr
