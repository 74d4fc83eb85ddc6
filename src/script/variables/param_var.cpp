/*
 * Implements references to store variables, their stream form, and the factory that makes values
 * by type code. Bind adds a reference to its bound item's list of references, and Unbind removes
 * it; the destructor also calls Unbind, so the item can reach every reference bound to it. While
 * bound, each value operation is forwarded to the item's value under a TForwardGuard. The guard's
 * per-thread depth counter stops a chain of references and system variables that loops back on
 * itself. Saving writes the bound variable's name, loading only records it, and Rebind must then
 * be called against a store that holds the saved variables.
 */
#include "script/variables/param_var.h"

#include <vector>

#include "core/errors.h"
#include "core/streams/record_io.h"
#include "script/values/script_errors.h"
#include "script/variables/param_collection.h"

namespace kova {
namespace {

// An element reference: the dimension list, the variable's name, the bound variable's name, the
// reference flag (1), the element index (4).
template <class IO, class D, class S, class B, class I>
void TransferReference(IO& io, D& dims, S& var_name, S& bound_name, B& ref_flag, I& element) {
  // One template serves TRecordSaver and TRecordLoader, so fields are read back in exactly the
  // order they were written. Reordering these calls changes the stream layout for both at once,
  // and streams written before could no longer be read.
  TransferDims(io, dims);
  io.Str(var_name);
  io.Str(bound_name);
  io.Byte(ref_flag);
  io.Int(element);
}

}  // namespace

// ---- TForwardGuard ----

TForwardGuard::TForwardGuard() {
  // Increments before checking, and undoes the increment before raising, because a constructor
  // that throws never runs its destructor. With the limit of 64, the 65th nested forward raises.
  if (++depth_ > 64) {
    --depth_;
    Raise<EScriptError>(TMsg::ParamReferenceLoop);
  }
}

// ---- TParamVar ----

void TParamVar::Bind(TParamCollectionItem* item) {
  // Binding to the item already bound does nothing, so the reference keeps its place in the list.
  if (item == bound_) return;
  // Leaving the old list first keeps a reference in at most one item's list.
  Unbind();
  if (!item) return;
  bound_ = item;
  // Pushes this reference at the head of the item's list and sets the old head's back link to it.
  next_ref_ = item->refs_;
  if (next_ref_) next_ref_->prev_ref_ = this;
  item->refs_ = this;
}

void TParamVar::Unbind() noexcept {
  if (!bound_) return;
  // A reference with no predecessor is the list head, so the item's head pointer moves on to the
  // next reference.
  if (prev_ref_) {
    prev_ref_->next_ref_ = next_ref_;
  } else {
    bound_->refs_ = next_ref_;
  }
  if (next_ref_) next_ref_->prev_ref_ = prev_ref_;
  // Clearing the links lets a later Bind start from a clean state.
  prev_ref_ = next_ref_ = nullptr;
  bound_ = nullptr;
}

void TParamVar::Rebind(const TParamCollection& store) {
  // An empty saved name unbinds. Otherwise the reference binds to whatever FindParam returns, and
  // a null result leaves it unbound.
  Bind(loaded_bound_name_.empty() ? nullptr : store.FindParam(loaded_bound_name_));
}

TCustomParam* TParamVar::Target() const { return bound_ ? &bound_->Value() : nullptr; }

// Unlike the system-variable macro, this one forwards whenever the reference is bound and returns
// the fallback otherwise. The guard exists only for the forwarded call.
#define KOVA_FWD(expr, otherwise)   \
  if (TCustomParam* t = Target()) { \
    TForwardGuard guard;            \
    return expr;                    \
  }                                 \
  return otherwise

int32_t TParamVar::Count() const { KOVA_FWD(t->Count(), 1); }
void TParamVar::SetCount(int32_t n) { KOVA_FWD(t->SetCount(n), void()); }
int32_t TParamVar::TypeCode() const { KOVA_FWD(t->TypeCode(), PT_NONE); }
// Scalar operations act on element ElementIndex of the bound value: with ElementIndex 3, GetFlag
// reads element 3 of the target.
bool TParamVar::GetFlag() const { KOVA_FWD(t->GetFlagAt(ElementIndex), false); }
long double TParamVar::GetFloat() const { KOVA_FWD(t->GetFloatAt(ElementIndex), 0.0L); }
int32_t TParamVar::GetInt() const { KOVA_FWD(t->GetIntAt(ElementIndex), 0); }
std::string TParamVar::GetStr() const { KOVA_FWD(t->GetStrAt(ElementIndex), std::string()); }
void TParamVar::SetFlag(bool v) { KOVA_FWD(t->SetFlagAt(ElementIndex, v), void()); }
void TParamVar::SetFloat(long double v) { KOVA_FWD(t->SetFloatAt(ElementIndex, v), void()); }
void TParamVar::SetInt(int32_t v) { KOVA_FWD(t->SetIntAt(ElementIndex, v), void()); }
void TParamVar::SetStr(std::string_view v) { KOVA_FWD(t->SetStrAt(ElementIndex, v), void()); }
int32_t TParamVar::GetIntAt(int32_t i) const { KOVA_FWD(t->GetIntAt(i), 0); }
void TParamVar::SetIntAt(int32_t i, int32_t v) { KOVA_FWD(t->SetIntAt(i, v), void()); }
long double TParamVar::GetFloatAt(int32_t i) const { KOVA_FWD(t->GetFloatAt(i), 0.0L); }
void TParamVar::SetFloatAt(int32_t i, long double v) { KOVA_FWD(t->SetFloatAt(i, v), void()); }
bool TParamVar::GetFlagAt(int32_t i) const { KOVA_FWD(t->GetFlagAt(i), false); }
void TParamVar::SetFlagAt(int32_t i, bool v) { KOVA_FWD(t->SetFlagAt(i, v), void()); }
std::string TParamVar::GetStrAt(int32_t i) const { KOVA_FWD(t->GetStrAt(i), std::string()); }
void TParamVar::SetStrAt(int32_t i, std::string_view v) { KOVA_FWD(t->SetStrAt(i, v), void()); }
// When unbound, the dimension queries fall back to the base class's answers rather than a fixed
// constant.
int32_t TParamVar::DimCount() const { KOVA_FWD(t->DimCount(), TCustomParam::DimCount()); }
int32_t TParamVar::Dim(int32_t i) const { KOVA_FWD(t->Dim(i), TCustomParam::Dim(i)); }
void TParamVar::Assign(const TCustomParam& source) { KOVA_FWD(t->Assign(source), void()); }
void TParamVar::SetDims(std::span<const int32_t> sizes) { KOVA_FWD(t->SetDims(sizes), void()); }
void TParamVar::FillInt(int32_t v) { KOVA_FWD(t->FillInt(v), void()); }
void TParamVar::FillFloat(long double v) { KOVA_FWD(t->FillFloat(v), void()); }
void TParamVar::FillFlag(bool v) { KOVA_FWD(t->FillFlag(v), void()); }
void TParamVar::FillStr(std::string_view v) { KOVA_FWD(t->FillStr(v), void()); }
void TParamVar::ResetDims() { KOVA_FWD(t->ResetDims(), void()); }
void TParamVar::Recount() { KOVA_FWD(t->Recount(), void()); }
TDataBudget* TParamVar::Budget() const { KOVA_FWD(t->Budget(), nullptr); }
int32_t TParamVar::IndexOfStr(std::string_view s, bool case_sensitive, bool partial) const {
  KOVA_FWD(t->IndexOfStr(s, case_sensitive, partial), -1);
}

const std::string* TParamVar::StrRef() const { KOVA_FWD(t->StrRefAt(ElementIndex), nullptr); }
const std::string* TParamVar::StrRefAt(int32_t i) const { KOVA_FWD(t->StrRefAt(i), nullptr); }

void TParamVar::CopyMem(const TCustomParam& source) {
  // A reference as source stands for its variable's value.
  const TCustomParam* src = &source;
  // A reference source is replaced by its target; any other source is used as it is.
  if (const TParamVar* ref = source.AsVar()) src = ref->Target();
  // An unbound reference as source raises, even when this reference is unbound too.
  if (!src) Raise<EScriptError>(TMsg::ParamCopyMemTypeError);
  KOVA_FWD(t->CopyMem(*src), void());
}
#undef KOVA_FWD

void TParamVar::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  // An unbound reference saves an empty bound name, which Rebind later turns back into unbound.
  const std::string bound_name(bound_ ? bound_->Name() : std::string_view());
  TransferReference(io, dims_, VarName, bound_name, RefFlag, ElementIndex);
}

// Reads the reference's form; binding to the named variable is the caller's step (Rebind), made
// once the store holds the variables that were saved with it.
void TParamVar::LoadFromStream(TStream& stream) {
  TRecordLoader io(stream);
  std::vector<int32_t> dims;
  std::string name;
  std::string bound_name;
  uint8_t ref_flag = 0;
  int32_t element = 0;
  // Reads into locals first, so a read that raises leaves the previous fields and binding
  // untouched.
  TransferReference(io, dims, name, bound_name, ref_flag, element);
  // The old binding is dropped. The new bound name is only recorded until Rebind is called.
  Unbind();
  dims_.swap(dims);
  VarName.swap(name);
  loaded_bound_name_.swap(bound_name);
  RefFlag = ref_flag;
  ElementIndex = element;
}

// ---- factories ----

std::unique_ptr<TCustomParam> CreateParamByType(int32_t code) {
  // Only the low seven bits pick the type: code 129 gives a TParamInt. Codes whose low bits match
  // no type give nullptr.
  switch (code & 127) {
    case PT_NONE: return std::make_unique<TParamVar>();
    case PT_INT: return std::make_unique<TParamInt>();
    case PT_FLOAT: return std::make_unique<TParamFloat>();
    case PT_BOOL: return std::make_unique<TParamFlag>();
    case PT_STR: return std::make_unique<TParamStr>();
    default: return nullptr;
  }
}

std::unique_ptr<TCustomParam> CloneParamValue(const TCustomParam& source) {
  const int32_t type = source.TypeCode();
  // Type 0 (an unbound reference, or a forwarding value without a target) and unknown codes give
  // nullptr. A bound reference reports its target's type, so its clone is a typed value.
  if (type < PT_INT || type > PT_STR) return nullptr;
  std::unique_ptr<TCustomParam> copy = CreateParamByType(type);
  copy->Assign(source);
  return copy;
}

}  // namespace kova
