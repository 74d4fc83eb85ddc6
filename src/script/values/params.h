// Script values: every value a script handles is a typed array (a scalar is an array of one) that
// converts itself on demand to the four script types. TParamInt, TParamFloat, TParamFlag and
// TParamStr hold elements; TParamVar (script/variables/param_var.h) refers to a variable of the store (or
// one element of it); TParamSystem (script/variables/param_system.h) stands for a system variable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/streams/stream.h"
#include "core/vocabulary.h"
#include "script/values/data_budget.h"

namespace kova {

class TParamVar;

// The most elements one value may hold; larger dimension products raise the dimension error.
inline constexpr int64_t kMaxParamElements = int64_t(1) << 24;
// What a value costs the script data budget besides its elements and texts: the value object, its
// variable item and name.
inline constexpr int64_t kParamBaseBytes = 128;

class TCustomParam {
 public:
  TCustomParam() = default;
  virtual ~TCustomParam() = default;
  TCustomParam(const TCustomParam&) = delete;
  TCustomParam& operator=(const TCustomParam&) = delete;

  // Element count; SetCount resizes the elements (new ones take the default value) and leaves the
  // dimension list alone. Counts below 1 or above kMaxParamElements raise the dimension error.
  virtual int32_t Count() const { return 1; }
  virtual void SetCount(int32_t n);
  // PT_INT .. PT_STR for typed values; a reference reports its variable's type, 0 when unbound.
  virtual int32_t TypeCode() const { return PT_INT; }

  // Scalars: element 0 (a reference: its element), converted.
  virtual bool GetFlag() const { return false; }
  virtual long double GetFloat() const { return 0.0L; }
  virtual int32_t GetInt() const { return 0; }
  virtual std::string GetStr() const { return {}; }
  // Scalar setters drop the dimension list first (ResetDims), then store element 0.
  virtual void SetFlag(bool) {}
  virtual void SetFloat(long double) {}
  virtual void SetInt(int32_t) {}
  virtual void SetStr(std::string_view) {}

  // Elements 0 .. Count() - 1; any other index raises "配列の添字が不正です".
  virtual int32_t GetIntAt(int32_t i) const;
  virtual void SetIntAt(int32_t i, int32_t v);
  virtual long double GetFloatAt(int32_t i) const;
  virtual void SetFloatAt(int32_t i, long double v);
  virtual bool GetFlagAt(int32_t i) const;
  virtual void SetFlagAt(int32_t i, bool v);
  virtual std::string GetStrAt(int32_t i) const;
  virtual void SetStrAt(int32_t i, std::string_view v);

  // Number of dimensions (1 without a list) and size i (1 outside the list).
  virtual int32_t DimCount() const;
  virtual int32_t Dim(int32_t i) const;
  // Copies dimension list and elements from a value of the same class (another class converts).
  virtual void Assign(const TCustomParam& source);
  // Sets the dimension list and resizes to the product. Every size is checked first: a size
  // below 1, or a product above kMaxParamElements, raises "配列の要素数が不正です" and changes
  // nothing.
  virtual void SetDims(std::span<const int32_t> sizes);
  // Each typed class fills only with its own type; other fills change nothing.
  virtual void FillInt(int32_t) {}
  virtual void FillFloat(long double) {}
  virtual void FillFlag(bool) {}
  virtual void FillStr(std::string_view) {}
  // Takes count, dimension sizes and elements of a value of the same class; another class raises
  // "CopyMem:変数の型があいません".
  virtual void CopyMem(const TCustomParam& source);
  virtual void SaveToStream(TStream& stream) const;
  // Raises EReadError for a truncated or inconsistent form; the value is then unchanged.
  virtual void LoadFromStream(TStream& stream);
  // The least bytes of a stored value: one with no sizes and no elements.
  static int64_t LeastStoredBytes();
  // Drops a dimension list and shrinks to element 0; nothing without a list.
  virtual void ResetDims();
  // The first element whose string form matches s, or -1 (see the .cpp for the fold).
  virtual int32_t IndexOfStr(std::string_view s, bool case_sensitive, bool partial) const;

  // Takes the source's sizes and stores each of its elements converted to this value's own type.
  void AssignConverted(const TCustomParam& source);

  // Fast paths of the expression engine: the value as a reference (nullptr for others), and the
  // string that GetStr / GetStrAt(i) would copy when it is stored as such (else nullptr).
  virtual TParamVar* AsVar() { return nullptr; }
  virtual const TParamVar* AsVar() const { return nullptr; }
  virtual const std::string* StrRef() const { return nullptr; }
  virtual const std::string* StrRefAt(int32_t) const { return nullptr; }
  // The type code (PT_INT .. PT_STR) of a value that holds its own elements (TParamInt,
  // TParamFloat, TParamFlag, TParamStr); 0 for references, system variables and the base class.
  // The expression engine reads and writes such values directly (TTypedParam::First, SetFirst).
  int32_t PlainType() const { return plain_type_; }

  bool HasDims() const { return !dims_.empty(); }
  const std::vector<int32_t>& DimList() const { return dims_; }

  // ---- The script data budget (script/data_budget.h) ----
  // The budget the value's bytes are charged to; nullptr for none (a page's constants, whose
  // bytes the page file describes).
  virtual TDataBudget* Budget() const { return charge_.Budget(); }
  // Charges the value's bytes to `budget` from now on: what it holds now at once (released from
  // the budget it had). Raises the budget's error, leaving the value uncharged, when they do not
  // fit; nullptr only releases the value.
  void ChargeTo(TDataBudget* budget);
  // The bytes this value object itself has charged to a budget (0 when it is charged to none).
  int64_t Charged() const { return charge_.Charged(); }
  // Raises the budget's error unless `bytes` more fit the value's budget (nothing without one).
  void CheckRoom(int64_t bytes) const { charge_.Check(bytes); }
  // Counts the value's bytes anew after its elements were changed in place (moved, swapped or
  // replaced through Items()); a reference counts its variable's.
  virtual void Recount() {
    CountTexts();
    Settle();
  }
  // The bytes the value holds: kParamBaseBytes, the dimension list, the element array and the
  // texts' buffers (as last counted).
  virtual int64_t Footprint() const { return kParamBaseBytes + int64_t(dims_.capacity()) * 4; }

 protected:
  explicit TCustomParam(int32_t plain_type) : plain_type_(static_cast<uint8_t>(plain_type)) {}

  // Counts the texts' buffers anew (values of texts).
  virtual void CountTexts() {}
  // Brings the budget to the value's Footprint (the growth was checked before it was made).
  void Settle() {
    if (charge_.Budget()) charge_.Settle(Footprint());
  }

  // Raises the index error unless 0 <= i < Count().
  void CheckIndex(int32_t i) const;
  // Validates sizes; returns their product.
  static int32_t CheckedProduct(std::span<const int32_t> sizes);

  std::vector<int32_t> dims_;
  TDataCharge charge_;

 private:
  uint8_t plain_type_ = 0;
};

// A typed array of element type T (int32_t, long double, uint8_t flags, std::string).
template <class T, int32_t kCode>
class TTypedParam : public TCustomParam {
 public:
  TTypedParam() : TCustomParam(kCode), items_(1) {}

  int32_t Count() const final { return static_cast<int32_t>(items_.size()); }
  void SetCount(int32_t n) final;
  int32_t TypeCode() const final { return kCode; }

  bool GetFlag() const final;
  long double GetFloat() const final;
  int32_t GetInt() const final;
  std::string GetStr() const final;
  void SetFlag(bool v) final;
  void SetFloat(long double v) final;
  void SetInt(int32_t v) final;
  void SetStr(std::string_view v) final;

  int32_t GetIntAt(int32_t i) const final;
  void SetIntAt(int32_t i, int32_t v) final;
  long double GetFloatAt(int32_t i) const final;
  void SetFloatAt(int32_t i, long double v) final;
  bool GetFlagAt(int32_t i) const final;
  void SetFlagAt(int32_t i, bool v) final;
  std::string GetStrAt(int32_t i) const final;
  void SetStrAt(int32_t i, std::string_view v) final;

  void Assign(const TCustomParam& source) final;
  void CopyMem(const TCustomParam& source) final;
  void SaveToStream(TStream& stream) const final;
  void LoadFromStream(TStream& stream) final;
  void ResetDims() final;
  int64_t Footprint() const final {
    return TCustomParam::Footprint() + int64_t(items_.capacity()) * int64_t(sizeof(T)) + text_bytes_;
  }

  // Direct element access for the engine's own fast paths. Code that changes texts through
  // Items() counts them with Recount afterwards (and checks the room for growth before).
  const std::vector<T>& Items() const { return items_; }
  std::vector<T>& Items() { return items_; }
  // Element 0 as stored: what the scalar getter of the own type reads.
  const T& First() const { return items_[0]; }
  // What the scalar setter of the own type does: drops the dimension list, then element 0 is
  // returned for the caller to store into.
  T& SetFirst() {
    if (!dims_.empty()) TTypedParam::ResetDims();
    return items_[0];
  }
  // True for a value of one element and no dimension list (a plain scalar).
  bool IsScalar() const { return dims_.empty() && items_.size() == 1; }

 protected:
  void CountTexts() final;
  // ResetDims with a dimension list to drop.
  [[gnu::cold, gnu::noinline]] void DropDims();
  // Resizes the elements: growth is checked against the budget first and at least doubles the
  // storage where the budget allows; a value that shrinks far gives its storage back.
  void Resize(size_t n);
  // Takes a copy of `items` and `dims` (copies of their own, the storage sized to them).
  void CopyFrom(const std::vector<T>& items, const std::vector<int32_t>& dims);
  // Stores text into one of the elements (a string element: its texts counted).
  void PutText(T& dst, std::string_view v);

  std::vector<T> items_;
  // The texts' buffers as last counted (string values with a budget; 0 otherwise).
  int64_t text_bytes_ = 0;
};

extern template class TTypedParam<int32_t, PT_INT>;
extern template class TTypedParam<long double, PT_FLOAT>;
extern template class TTypedParam<uint8_t, PT_BOOL>;
extern template class TTypedParam<std::string, PT_STR>;

class TParamInt final : public TTypedParam<int32_t, PT_INT> {
 public:
  void FillInt(int32_t v) override;
};

class TParamFloat final : public TTypedParam<long double, PT_FLOAT> {
 public:
  void FillFloat(long double v) override;
};

class TParamFlag final : public TTypedParam<uint8_t, PT_BOOL> {
 public:
  void FillFlag(bool v) override;
};

class TParamStr final : public TTypedParam<std::string, PT_STR> {
 public:
  void FillStr(std::string_view v) override;
  // The expression engine's writes: element i (within Count) takes v; element 0 of a scalar (the
  // dimension list dropped first, as SetStr does) takes v, or v appended. Each counts the text.
  void PutAt(int32_t i, std::string_view v) { PutText(items_[static_cast<size_t>(i)], v); }
  void PutFirst(std::string_view v) { SetStr(v); }
  void AppendFirst(std::string_view v);
  // Makes element 0 of a scalar hold `n` bytes without growing (writing up to that many through
  // SetFirst then counts nothing new).
  void ReserveFirst(size_t n);
  const std::string* StrRef() const override { return &items_[0]; }
  const std::string* StrRefAt(int32_t i) const override {
    return (i >= 0 && static_cast<size_t>(i) < items_.size()) ? &items_[static_cast<size_t>(i)] : nullptr;
  }
};

// The flat index of `indices` in an array whose dimension k has size_of(k) elements (row by row,
// last index fastest), computed in 64 bits; the caller checks the range.
template <class SizeOf>
int64_t FlatIndexBy(std::span<const int32_t> indices, SizeOf size_of) {
  // Both the stride and the running index are held within +-2^40, far beyond any element count,
  // so that no product can overflow; a clamped result is out of range either way.
  constexpr int64_t kLimit = int64_t(1) << 40;
  int64_t index = 0, stride = 1;
  for (size_t k = indices.size(); k-- > 0;) {
    index = std::clamp(index + int64_t(indices[k]) * stride, -kLimit, kLimit);
    stride = std::min(stride * std::max<int64_t>(size_of(k), 1), int64_t(1) << 31);
  }
  return index;
}

// The same in an array of `sizes` (a dimension past them has one element).
int64_t FlatIndex(std::span<const int32_t> sizes, std::span<const int32_t> indices);

// The stream form of a dimension list: D (4), then D sizes (4 each). `io` is a TRecordSaver or a
// TRecordLoader (core/streams/record_io.h).
template <class IO, class D>
void TransferDims(IO& io, D& dims) {
  io.List(dims, TMsg::ParamDataError, [](auto& io, auto& size) { io.Int(size); });
}

}  // namespace kova
