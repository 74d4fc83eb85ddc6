#include "script/expressions/parser.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/vocabulary.h"
#include "script/expressions/expr_calc.h"
#include "script/expressions/expr_fast.h"
#include "script/expressions/expr_plan.h"
#include "script/expressions/parser_run.h"
#include "script/sysfuncs/sysfunc.h"
#include "script/values/prop_types.h"
#include "script/values/script_errors.h"
#include "script/variables/param_collection.h"
#include "script/variables/param_var.h"

namespace kova {

namespace {

constexpr size_t kMaxOperands = 1 << 16;

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
  }
  return true;
}

}  // namespace

// ---- The compiled form ----

// The temporaries of one evaluation: one slot per temporary name of the expression (names equal
// but for the case of ASCII letters share one). A slot's item stays allocated and named between
// evaluations and is reset when the temporary is created again, so evaluating allocates nothing
// for it after the first run. The items belong to no store.
class TKovaParser::TTempSlots {
 public:
  explicit TTempSlots(size_t count) : slots_(count) {}
  TTempSlots(const TTempSlots&) = delete;
  TTempSlots& operator=(const TTempSlots&) = delete;

  size_t Size() const { return slots_.size(); }

  // The temporary of slot s when this evaluation has created it, else nullptr.
  TParamCollectionItem* Active(int32_t s) const {
    const TSlot& slot = slots_[static_cast<size_t>(s)];
    return slot.epoch == epoch_ ? slot.item.get() : nullptr;
  }

  // Creates the temporary of slot s: named `name`, holding the default value of the type code
  // (0: an unbound element reference).
  // Its values are charged to `budget`.
  [[gnu::always_inline]] TParamCollectionItem* Create(int32_t s, const std::string& name, int32_t type,
                                                      TDataBudget* budget) {
    TSlot& slot = slots_[static_cast<size_t>(s)];
    // The common case: the slot's last temporary had the same name and a value of the type.
    if (slot.named == &name) {
      TCustomParam& v = slot.item->Value();
      if (type != PT_NONE && v.PlainType() == type) {
        ResetPlain(v, type);
        slot.epoch = epoch_;
        return slot.item.get();
      }
    }
    return CreateAnew(slot, name, type, budget);
  }

  // Ends the evaluation: the temporaries leave, and references they hold are dropped.
  void Clear() noexcept {
    ++epoch_;
    if (!refs_) return;
    refs_ = false;
    for (TSlot& slot : slots_) {
      if (!slot.item) continue;
      TCustomParam& v = slot.item->Value();
      if (!v.PlainType()) {
        if (TParamVar* ref = v.AsVar()) ref->Unbind();
      }
    }
  }

 private:
  struct TSlot {
    std::unique_ptr<TParamCollectionItem> item;
    const std::string* named = nullptr;  // the destination name the item holds
    uint64_t epoch = 0;                  // the evaluation that created the temporary
  };

  // What the scalar setter of the type does with the type's default value.
  static void ResetPlain(TCustomParam& v, int32_t type) {
    switch (type) {
      case PT_INT: static_cast<TParamInt&>(v).SetFirst() = 0; break;
      case PT_FLOAT: static_cast<TParamFloat&>(v).SetFirst() = 0.0L; break;
      case PT_BOOL: static_cast<TParamFlag&>(v).SetFirst() = 0; break;
      default: static_cast<TParamStr&>(v).SetFirst().clear(); break;
    }
  }

  [[gnu::noinline]] TParamCollectionItem* CreateAnew(TSlot& slot, const std::string& name, int32_t type,
                                                     TDataBudget* budget) {
    if (!slot.item) slot.item = std::make_unique<TParamCollectionItem>();
    TParamCollectionItem* item = slot.item.get();
    item->ChargeTo(budget);
    if (slot.named != &name) {
      slot.named = nullptr;
      item->SetName(name);
      slot.named = &name;
    }
    TCustomParam& v = item->Value();
    if (type == PT_NONE) {
      if (TParamVar* ref = v.AsVar()) {
        ref->Unbind();
        ref->ElementIndex = 0;
      } else {
        item->SetType(PT_NONE);
      }
      refs_ = true;
    } else if (v.PlainType() == type) {
      ResetPlain(v, type);
    } else {
      item->SetType(type);
    }
    slot.epoch = epoch_;
    return item;
  }

  std::vector<TSlot> slots_;
  // The current evaluation; a slot is active while its epoch is this one. Never wraps.
  uint64_t epoch_ = 1;
  // Some temporary was made an element reference (Clear unbinds those).
  bool refs_ = false;
};

namespace {

using namespace expr;

// One evaluation in progress.
struct TEval {
  TParamCollection& store;
  TKovaParser::TTempSlots& temps;
};

}  // namespace

struct TKovaParser::TPlan {
  explicit TPlan(size_t temp_count) : temps(temp_count) { link.fast = &fast; }
  std::vector<expr::TCompiledOp> ops;
  TTempSlots temps;
  // The operations linked to what their names resolved to, when they can run that way.
  expr::TFastExpr fast;
  // The last operation assigns "____arg" (so the evaluation has a result).
  bool has_result = false;
  // The store, its stamp and its current depth when the names were looked up.
  TKovaParser::TLink link;
};

namespace {

using TTempSlots = TKovaParser::TTempSlots;

using namespace expr;

// The type code a new temporary destination of the operation takes; operand(i) gives operand i
// as the operation reads it.
template <class Operand>
int32_t TempType(const TOpeData& op, size_t n, Operand operand) {
  auto at = [&](size_t i) -> const TCustomParam& {
    if (i >= n) RaiseTooFew();
    return operand(i);
  };
  switch (op.OpCode) {
    case ocTo: return TypeOf(at(0));
    case ocPlus: {
      const int32_t t = TypeOf(at(0));
      return t == PT_STR ? PT_STR : t == PT_FLOAT ? PT_FLOAT : PT_INT;
    }
    case ocMinus: case ocMul: case ocDiv:
      return TypeOf(at(0)) == PT_FLOAT ? PT_FLOAT : PT_INT;
    case ocMod: case ocOr: case ocAnd: case ocXor: case ocShiftL: case ocShiftR:
      return PT_INT;
    case ocDimTo: return PT_NONE;
    case ocFunc:
      if (op.FuncId == Ord(TSysFunc::GetProp)) {
        const int32_t type = PropValueType(at(1).GetInt());
        if (type == PT_NONE) Raise<EScriptError>(TMsg::ExprGetPropArg);
        return type;
      }
      return SysFuncResultType(op.FuncId);
    case ocEqual: case ocBig: case ocSmall: case ocEBig: case ocESmall: case ocNEqual:
      return PT_BOOL;
    case ocComboStr: return PT_STR;
    default: {
      std::string message = Format(MsgText(TMsg::ExprInvalid).c_str(), op.DestName.c_str(),
                                   std::string(OpCodeName(op.OpCode)).c_str());
      for (size_t i = 0; i < n; ++i) message += "\r\n" + operand(i).GetStr();
      throw EScriptError(message);
    }
  }
}

inline void LookUp(TNameRef& r, const TParamCollection& store) {
  r.item = store.FindParam(*r.name);
  r.value = r.item ? &r.item->Value() : nullptr;
}

// Binds a reference operand to its variable; a reference to an element reference takes over its
// element.
inline void BindOperand(TParamVar& ref, TParamCollectionItem& item) {
  ref.Bind(&item);
  const TCustomParam& value = item.Value();
  const TParamVar* inner = value.PlainType() ? nullptr : value.AsVar();
  ref.ElementIndex = inner ? inner->ElementIndex : 0;
}

// The value an operand gives when it is a constant or a variable that holds its own elements
// (read straight from it); nullptr for a missing variable and any other value (the general form
// of the operation deals with those).
inline const TCustomParam* PlainOperand(const TOperandRef& o, const TEval& e) {
  if (!o.ref) return o.param;
  const TCustomParam* value = o.name.value;
  if (o.name.temp >= 0) {
    if (TParamCollectionItem* t = e.temps.Active(o.name.temp)) value = &t->Value();
  }
  return value && value->PlainType() ? value : nullptr;
}

// The destination's value when it is a value of its own: the temporary of this evaluation, else
// the store's variable, else (for a temporary's name) a new temporary of the type `type()` gives.
// nullptr (and nothing done) for a missing variable and any other destination.
template <class Type>
inline TCustomParam* PlainDestination(TCompiledOp& c, TEval& e, Type type) {
  TCustomParam* value = c.dest.value;
  if (c.dest.temp >= 0) {
    if (TParamCollectionItem* t = e.temps.Active(c.dest.temp)) {
      value = &t->Value();
    } else if (!value) {
      return &e.temps.Create(c.dest.temp, c.op->DestName, type(), &e.store.Budget())->Value();
    }
  }
  return value && value->PlainType() ? value : nullptr;
}

// The general form of an operation, for every operand and destination: each reference operand is
// bound to its variable first (a missing one raises) and the operation reads its operands through
// the references (functions read and write through them); a missing temporary destination is
// created with the operator's type.
[[gnu::noinline]] void RunGeneral(TCompiledOp& c, TEval& e) {
  struct TUnbindAll {
    std::vector<TOperandRef>& all;
    ~TUnbindAll() {
      for (TOperandRef& o : all) {
        if (o.ref) o.ref->Unbind();
      }
    }
  } unbind{c.operands};
  for (TOperandRef& o : c.operands) {
    if (!o.ref) continue;
    TParamCollectionItem* item = o.name.item;
    if (o.name.temp >= 0) {
      if (TParamCollectionItem* t = e.temps.Active(o.name.temp)) item = t;
    }
    if (!item) RaiseMissing(*o.name.name);
    BindOperand(*o.ref, *item);
  }
  TOpeData& op = *c.op;
  const size_t n = c.count;
  const uint8_t code = op.OpCode;
  TParamCollectionItem* dest = nullptr;
  if (c.dest.temp >= 0) dest = e.temps.Active(c.dest.temp);
  if (!dest) dest = c.dest.item;
  if (!dest) {
    if (c.dest.temp < 0) RaiseMissing(op.DestName);
    const int32_t type = TempType(op, n, [&](size_t i) -> const TCustomParam& { return *op.Operands[i]; });
    if (code == ocDimTo) {
      // Operand 1 names the array; the others are the indices.
      if (n == 0) RaiseTooFew();
      const TParamVar* array = c.operands[0].ref;
      if (!array || !array->BoundItem()) Raise<EScriptError>(TMsg::VarNotFound, "");
      std::vector<int32_t> indices;
      indices.reserve(n - 1);
      for (size_t i = 1; i < n; ++i) indices.push_back(op.Operands[i]->GetInt());
      dest = e.temps.Create(c.dest.temp, op.DestName, PT_NONE, &e.store.Budget());
      dest->BindElement(*array->BoundItem(), indices);
    } else {
      dest = e.temps.Create(c.dest.temp, op.DestName, type, &e.store.Budget());
    }
  }
  if (code == ocFunc) {
    TSysFuncMan::Execute(e.store, *dest, op.FuncId, op.Operands);
    return;
  }
  Calculate(code, n > 0 ? op.Operands[0].get() : nullptr, n > 1 ? op.Operands[1].get() : nullptr, n, dest->Value());
}

// Assignment between values of their own (a second operand is read and not used); false (and
// nothing done) for any other operands or destination.
[[gnu::always_inline]] inline bool RunTo(TCompiledOp& c, TEval& e) {
  const TCustomParam* a = PlainOperand(c.first[0], e);
  if (!a || (c.count > 1 && !PlainOperand(c.first[1], e))) return false;
  TCustomParam* dest = PlainDestination(c, e, [a] { return a->PlainType(); });
  if (!dest) return false;
  const int32_t dt = dest->PlainType();
  if (dt == a->PlainType()) {
    // The same type on both sides: element 0 is copied as stored (a flag as 0 or 1).
    switch (dt) {
      case PT_INT: static_cast<TParamInt&>(*dest).SetFirst() = AsInt(*a).First(); return true;
      case PT_FLOAT:
        static_cast<TParamFloat&>(*dest).SetFirst() = static_cast<const TParamFloat&>(*a).First();
        return true;
      case PT_BOOL:
        static_cast<TParamFlag&>(*dest).SetFirst() = static_cast<const TParamFlag&>(*a).First() != 0 ? 1 : 0;
        return true;
      default: break;  // strings go through SetStr, which guards against the text being freed
    }
  }
  Calculate(ocTo, a, nullptr, 1, *dest);
  return true;
}

// The type of a new temporary destination of a two-operand operator.
template <uint8_t kCode>
inline int32_t BinaryTempType(const TCustomParam& a) {
  if constexpr (kCode == ocPlus) {
    const int32_t t = TypeOf(a);
    return t == PT_STR ? PT_STR : t == PT_FLOAT ? PT_FLOAT : PT_INT;
  } else if constexpr (kCode == ocMinus || kCode == ocMul || kCode == ocDiv) {
    return TypeOf(a) == PT_FLOAT ? PT_FLOAT : PT_INT;
  } else if constexpr (kCode == ocComboStr) {
    return PT_STR;
  } else if constexpr ((kCode >= ocEqual && kCode <= ocESmall) || kCode == ocNEqual) {
    return PT_BOOL;
  } else {
    return PT_INT;
  }
}

template <uint8_t kCode>
constexpr bool kIsComparison = (kCode >= ocEqual && kCode <= ocESmall) || kCode == ocNEqual;

// Two-operand operators on values of their own. Integers (and, for comparisons, strings) are
// computed and stored here, the rest through Calculate; false (and nothing done) for any other
// operands or destination.
template <uint8_t kCode>
[[gnu::always_inline]] inline bool RunBinary(TCompiledOp& c, TEval& e) {
  const TCustomParam* a = PlainOperand(c.first[0], e);
  const TCustomParam* b = PlainOperand(c.first[1], e);
  if (!a || !b) return false;
  TCustomParam* dest = PlainDestination(c, e, [a] { return BinaryTempType<kCode>(*a); });
  if (!dest) return false;
  const int32_t ta = a->PlainType(), tb = b->PlainType(), td = dest->PlainType();
  if constexpr (kIsComparison<kCode>) {
    if (td == PT_BOOL && ta == tb && (ta == PT_INT || ta == PT_STR)) {
      int cmp;
      if (ta == PT_INT) {
        const int32_t x = AsInt(*a).First(), y = AsInt(*b).First();
        cmp = (x > y) - (x < y);
      } else {
        const int r = AsStr(*a).First().compare(AsStr(*b).First());
        cmp = (r > 0) - (r < 0);
      }
      static_cast<TParamFlag&>(*dest).SetFirst() = CompareResult(kCode, cmp) ? 1 : 0;
      return true;
    }
  } else if constexpr (kCode == ocPlus || kCode == ocMinus || kCode == ocMul || kCode == ocOr ||
                       kCode == ocAnd || kCode == ocXor) {
    if (td == PT_INT && ta == PT_INT && tb == PT_INT) {
      const uint32_t x = uint32_t(AsInt(*a).First()), y = uint32_t(AsInt(*b).First());
      uint32_t r;
      if constexpr (kCode == ocPlus) r = x + y;
      else if constexpr (kCode == ocMinus) r = x - y;
      else if constexpr (kCode == ocMul) r = x * y;
      else if constexpr (kCode == ocOr) r = x | y;
      else if constexpr (kCode == ocAnd) r = x & y;
      else r = x ^ y;
      static_cast<TParamInt&>(*dest).SetFirst() = Wrap(r);
      return true;
    }
  }
  Calculate(kCode, a, b, 2, *dest);
  return true;
}

uint8_t KindFor(uint8_t code, size_t count) {
  if (count > 2 || code == ocFunc || code == ocDimTo) return kOpGeneral;
  if (code == ocTo && count >= 1) return kOpTo;
  if (count == 2 && code >= ocPlus && code <= ocNEqual) return code;
  return kOpGeneral;
}

// Runs the operation on values of their own; false (and nothing done) when it takes its general
// form.
[[gnu::always_inline]] inline bool RunPlain(TCompiledOp& c, TEval& e) {
  switch (c.kind) {
    case kOpTo: return RunTo(c, e);
    case ocPlus: return RunBinary<ocPlus>(c, e);
    case ocMinus: return RunBinary<ocMinus>(c, e);
    case ocMul: return RunBinary<ocMul>(c, e);
    case ocDiv: return RunBinary<ocDiv>(c, e);
    case ocMod: return RunBinary<ocMod>(c, e);
    case ocOr: return RunBinary<ocOr>(c, e);
    case ocAnd: return RunBinary<ocAnd>(c, e);
    case ocXor: return RunBinary<ocXor>(c, e);
    case ocEqual: return RunBinary<ocEqual>(c, e);
    case ocBig: return RunBinary<ocBig>(c, e);
    case ocSmall: return RunBinary<ocSmall>(c, e);
    case ocEBig: return RunBinary<ocEBig>(c, e);
    case ocESmall: return RunBinary<ocESmall>(c, e);
    case ocShiftL: return RunBinary<ocShiftL>(c, e);
    case ocShiftR: return RunBinary<ocShiftR>(c, e);
    case ocComboStr: return RunBinary<ocComboStr>(c, e);
    case ocNEqual: return RunBinary<ocNEqual>(c, e);
    default: return false;
  }
}

// Copies a plain scalar integer or flag into a plain scalar of the same type; false (nothing
// done) for anything else.
inline bool CopyScalar(const TCustomParam& source, TCustomParam& dest, int32_t type) {
  switch (type) {
    case PT_INT: {
      auto& d = static_cast<TParamInt&>(dest);
      const auto& s = static_cast<const TParamInt&>(source);
      if (!d.IsScalar() || !s.IsScalar()) return false;
      d.SetFirst() = s.First();
      return true;
    }
    case PT_BOOL: {
      auto& d = static_cast<TParamFlag&>(dest);
      const auto& s = static_cast<const TParamFlag&>(source);
      if (!d.IsScalar() || !s.IsScalar()) return false;
      d.SetFirst() = s.First();
      return true;
    }
    default: return false;
  }
}

}  // namespace

// ---- TOpeData ----

void TOpeData::Assign(const TOpeData& source) {
  std::vector<std::unique_ptr<TCustomParam>> operands;
  operands.reserve(source.Operands.size());
  for (const auto& p : source.Operands) {
    const int32_t type = p->TypeCode();
    std::unique_ptr<TCustomParam> copy;
    if (!p->AsVar() && type >= PT_INT && type <= PT_STR) {
      copy = CreateParamByType(type);
      switch (type) {
        case PT_INT: copy->SetInt(p->GetInt()); break;
        case PT_FLOAT: copy->SetFloat(p->GetFloat()); break;
        case PT_BOOL: copy->SetFlag(p->GetFlag()); break;
        default: copy->SetStr(p->GetStr()); break;
      }
    } else {
      auto ref = std::make_unique<TParamVar>();
      if (const TParamVar* src = p->AsVar()) ref->VarName = src->VarName;
      copy = std::move(ref);
    }
    operands.push_back(std::move(copy));
  }
  OpCode = source.OpCode;
  DestName = source.DestName;
  FuncId = source.FuncId;
  Operands.swap(operands);
}

namespace {

// A new operand of a stored type: a constant of types 1 to 4, a reference for any other.
std::unique_ptr<TCustomParam> NewOperand(uint8_t type) {
  switch (type) {
    case PT_INT: return std::make_unique<TParamInt>();
    case PT_FLOAT: return std::make_unique<TParamFloat>();
    case PT_BOOL: return std::make_unique<TParamFlag>();
    case PT_STR: return std::make_unique<TParamStr>();
    default: return std::make_unique<TParamVar>();
  }
}

// An operand: its type (1), then a constant's value in that type's form, or a reference's name.
// A reference is written as type 0 with its name, whatever its variable's type.
template <class IO, class P>
void TransferOperand(IO& io, P& p) {
  uint8_t type = 0;
  if constexpr (!IO::kLoading) type = static_cast<uint8_t>(p->AsVar() ? PT_NONE : p->TypeCode());
  io.Byte(type);
  if constexpr (IO::kLoading) p = NewOperand(type);
  switch (type) {
    case PT_INT: {
      int32_t v = p->GetInt();
      io.Int(v);
      if constexpr (IO::kLoading) p->SetInt(v);
      break;
    }
    case PT_FLOAT: {
      long double v = p->GetFloat();
      io.Ext(v);
      if constexpr (IO::kLoading) p->SetFloat(v);
      break;
    }
    case PT_BOOL: {
      uint8_t v = p->GetFlag() ? 1 : 0;
      io.Byte(v);
      if constexpr (IO::kLoading) p->SetFlag(v != 0);
      break;
    }
    case PT_STR: {
      std::string v = p->GetStr();
      io.Str(v);
      if constexpr (IO::kLoading) p->SetStr(v);
      break;
    }
    default:
      if constexpr (IO::kLoading) {
        io.Str(p->AsVar()->VarName);
      } else {
        io.Str(p->AsVar() ? p->AsVar()->VarName : std::string());
      }
      break;
  }
}

// The least bytes of an operand: those of the type whose form is the smallest. The form has no
// version gates, so it is counted once.
int64_t LeastOperandBytes() {
  static const int64_t least = [] {
    int64_t bytes = INT64_MAX;
    for (const uint8_t type : {PT_NONE, PT_INT, PT_FLOAT, PT_BOOL, PT_STR}) {
      const auto operand = NewOperand(type);
      bytes = std::min(bytes, LeastBytes(INT32_MAX, operand, [](auto& io, auto& p) { TransferOperand(io, p); }));
    }
    return bytes;
  }();
  return least;
}

// An operation: code (1), destination, operand count (4), the function id (1) of a function
// call, the operands.
template <class IO, class O>
void TransferOp(IO& io, O& op) {
  io.Byte(op.OpCode);
  io.Str(op.DestName);
  int32_t count = static_cast<int32_t>(op.Operands.size());
  io.Count(count, LeastOperandBytes());
  if constexpr (IO::kLoading) {
    if (static_cast<size_t>(count) > kMaxOperands) Raise<EReadError>(TMsg::StreamReadError);
    op.Operands.resize(static_cast<size_t>(count));
  }
  if (op.OpCode == ocFunc) io.Byte(op.FuncId);
  for (auto& p : op.Operands) TransferOperand(io, p);
}

// An operation of an expression's list, made when loading.
template <class IO, class P>
void TransferOwnedOp(IO& io, P& op) {
  if constexpr (IO::kLoading) op = std::make_unique<TOpeData>();
  TransferOp(io, *op);
}

// An expression: operation count (4), the operations.
template <class IO, class L>
void TransferOps(IO& io, L& ops) {
  io.List(ops, [](auto& io, auto& op) { TransferOwnedOp(io, op); });
}

}  // namespace

void TOpeData::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferOp(io, *this);
}

void TOpeData::LoadFromStream(TStream& stream) {
  TRecordLoader io(stream);
  TOpeData read;
  TransferOp(io, read);
  *this = std::move(read);
}

// ---- TKovaParser ----

TKovaParser::TKovaParser() = default;
TKovaParser::~TKovaParser() = default;

TOpeData* TKovaParser::AddOp() {
  Changed();
  ops_.push_back(std::make_unique<TOpeData>());
  return ops_.back().get();
}

void TKovaParser::Clear() {
  Changed();
  ops_.clear();
}

void TKovaParser::Changed() {
  plan_.reset();
  link_ = nullptr;
}

void TKovaParser::Assign(const TKovaParser& source) {
  if (&source == this) return;
  Clear();
  for (const auto& op : source.ops_) AddOp()->Assign(*op);
}

void TKovaParser::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferOps(io, ops_);
}

void TKovaParser::LoadFromStream(TStream& stream) {
  Clear();
  TRecordLoader io(stream);
  TransferOps(io, ops_);
}

int64_t TKovaParser::LeastStoredBytes() {
  return LeastBytes(INT32_MAX, TKovaParser(), [](auto& io, auto& parser) { TransferOps(io, parser.ops_); });
}

namespace {

// Gives every temporary name of the operations a slot: the destinations that are temporaries'
// names, in order of first appearance.
class TSlotNames {
 public:
  int32_t Find(const std::string& name) const {
    if (!IsTempName(name)) return -1;
    for (size_t i = 0; i < names_.size(); ++i) {
      if (SameAscii(*names_[i], name)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void Add(const std::string& name) {
    if (IsTempName(name) && Find(name) < 0) names_.push_back(&name);
  }
  size_t Count() const { return names_.size(); }

 private:
  std::vector<const std::string*> names_;
};

// The compiled form of the operations.
std::unique_ptr<TKovaParser::TPlan> Compile(const std::vector<std::unique_ptr<TOpeData>>& ops) {
  TSlotNames slots;
  for (const auto& op : ops) slots.Add(op->DestName);
  auto plan = std::make_unique<TKovaParser::TPlan>(slots.Count());
  plan->ops.reserve(ops.size());
  for (const auto& op : ops) {
    TCompiledOp c;
    c.op = op.get();
    c.count = static_cast<uint32_t>(op->Operands.size());
    c.kind = KindFor(op->OpCode, c.count);
    c.dest.name = &op->DestName;
    c.dest.temp = slots.Find(op->DestName);
    c.operands.reserve(op->Operands.size());
    for (const auto& p : op->Operands) {
      TOperandRef o;
      o.param = p.get();
      o.ref = p->AsVar();
      if (o.ref) {
        o.name.name = &o.ref->VarName;
        o.name.temp = slots.Find(o.ref->VarName);
      }
      c.operands.push_back(o);
    }
    for (size_t k = 0; k < 2 && k < c.operands.size(); ++k) c.first[k] = c.operands[k];
    plan->ops.push_back(std::move(c));
  }
  plan->has_result = !ops.empty() && ops.back()->OpCode == ocTo && ops.back()->DestName == "____arg";
  return plan;
}

}  // namespace

namespace {

// Looks every name of the plan up in the store again.
[[gnu::noinline]] void LookUpAll(TKovaParser::TPlan& plan, const TParamCollection& store) {
  for (TCompiledOp& c : plan.ops) {
    for (TOperandRef& o : c.operands) {
      if (o.ref) LookUp(o.name, store);
    }
    for (size_t k = 0; k < 2 && k < c.operands.size(); ++k) c.first[k] = c.operands[k];
    LookUp(c.dest, store);
  }
  plan.link.store = &store;
  plan.link.stamp = store.Stamp();
  plan.link.depth = store.CurrentDepth;
  plan.fast.Link(plan.ops, plan.temps.Size(), plan.has_result, &store.Budget());
}

// The same when the store's names or its current depth changed since the last time.
inline void CheckLookups(TKovaParser::TPlan& plan, const TParamCollection& store) {
  const TKovaParser::TLink& l = plan.link;
  if (l.stamp != store.Stamp() || l.depth != store.CurrentDepth || l.store != &store) LookUpAll(plan, store);
}

}  // namespace

[[gnu::always_inline]] inline void TKovaParser::Evaluate(TParamCollection& store, TTempSlots& temps) {
  result_view_ = nullptr;
  TPlan& plan = *plan_;
  TEval e{store, temps};
  // The lookups are checked before the first operation and after any operation that may have
  // changed the store's names: one in its general form (which calls functions and reads and
  // writes through references and system variables) or one that failed. Operations on values of
  // their own never do.
  bool unsure = true;
  try {
    for (TCompiledOp& c : plan.ops) {
      if (unsure) {
        CheckLookups(plan, store);
        unsure = false;
      }
      if (!RunPlain(c, e)) {
        unsure = true;
        RunGeneral(c, e);
      }
    }
  } catch (const EScriptDataLimit&) {
    throw;  // past the script data budget: the command fails with the budget's error
  } catch (const std::exception&) {
    unsure = true;  // an error ends the expression silently
  }
  if (!plan.has_result) return;
  if (unsure) CheckLookups(plan, store);
  const TCompiledOp& last = plan.ops.back();
  TParamCollectionItem* arg = last.dest.item;
  if (last.dest.temp >= 0) {
    if (TParamCollectionItem* t = temps.Active(last.dest.temp)) arg = t;
  }
  if (!arg) return;
  TakeResult(arg->Value(), last.op->DestName);
}

void TKovaParser::TakeResult(const TCustomParam& value, const std::string& name) {
  const int32_t type = TypeOf(value);
  if (type < PT_INT || type > PT_STR) Raise<EScriptError>(TMsg::ParamBadVariable, name.c_str());
  if (!result_ || result_->PlainType() != type ||
      !(value.PlainType() == type && CopyScalar(value, *result_, type))) {
    if (!result_ || result_->PlainType() != type) result_ = CreateParamByType(type);
    // The copy counts where the value it copies counts (a page's constant: nowhere).
    result_->ChargeTo(value.Budget());
    result_->Assign(value);
  }
  result_view_ = result_.get();
}

void TKovaParser::Execute(TParamCollection& store) { Run(store); }

void TKovaParser::TakeLinkedResult(const TCustomParam& value) { TakeResult(value, plan_->ops.back().op->DestName); }

void TKovaParser::ExecuteGeneral(TParamCollection& store) {
  if (!plan_ || running_) {
    ExecuteAside(store);
    return;
  }
  TPlan& plan = *plan_;
  CheckLookups(plan, store);
  if (plan.fast.Linked()) {
    Execute(store);
    return;
  }
  running_ = true;
  // The temporaries leave when the evaluation ends, however it ends.
  struct TEnd {
    TKovaParser& parser;
    ~TEnd() {
      parser.plan_->temps.Clear();
      parser.running_ = false;
    }
  } end{*this};
  Evaluate(store, plan_->temps);
}

void TKovaParser::ExecuteAside(TParamCollection& store) {
  if (!plan_) {
    plan_ = Compile(ops_);
    link_ = &plan_->link;
  }
  if (!running_) {
    Execute(store);
    return;
  }
  // Evaluated again from inside its own evaluation: the inner run gets temporaries of its own.
  TTempSlots scope(plan_->temps.Size());
  struct TEnd {
    TTempSlots& temps;
    ~TEnd() { temps.Clear(); }
  } end{scope};
  Evaluate(store, scope);
}

}  // namespace kova
