/*
 * Holds script parameter values: TCustomParam keeps the dimension sizes and the rules on element
 * counts and indexes, and TTypedParam stores elements of one of four types, converting on every
 * get and set through the To* and From<T> helpers. A value's stream form is its size list, a count
 * and the elements, written and read by the one TransferValues template. When charged to a
 * TDataBudget, growth is checked before the storage changes and the charge is then settled or
 * recounted. Loading reads into separate vectors, so a refused or malformed value leaves the
 * current one in place.
 */
#include "script/values/params.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "core/sjis/sjis.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "script/values/script_errors.h"
#include "script/values/value_text.h"

namespace kova {
namespace {

// ---- conversions by stored element type ----

inline int32_t ToInt(int32_t v) { return v; }
// The To* overloads read a stored element of each type; flags are stored as bytes and any non-zero
// byte counts as true.
inline int32_t ToInt(long double v) { return FloatToScriptInt(v); }
inline int32_t ToInt(uint8_t v) { return v ? 1 : 0; }
// Texts are parsed with the script's own rules, as for every conversion from a string here.
inline int32_t ToInt(const std::string& v) { return ParseScriptInt(v); }

inline long double ToFloat(int32_t v) { return v; }
inline long double ToFloat(long double v) { return v; }
inline long double ToFloat(uint8_t v) { return v ? 1.0L : 0.0L; }
inline long double ToFloat(const std::string& v) { return ParseScriptFloat(v); }

inline bool ToFlag(int32_t v) { return v != 0; }
inline bool ToFlag(long double v) { return v != 0.0L; }
inline bool ToFlag(uint8_t v) { return v != 0; }
inline bool ToFlag(const std::string& v) { return ScriptStrToFlag(v); }

inline std::string ToStr(int32_t v) { return IntToScriptStr(v); }
inline std::string ToStr(long double v) { return FloatToScriptStr(v); }
inline std::string ToStr(uint8_t v) { return std::string(FlagToScriptStr(v != 0)); }
inline std::string ToStr(const std::string& v) { return v; }

// Converts an incoming value into the stored type T. There is no general definition, so only the
// four element types compile.
template <class T> struct From;
template <> struct From<int32_t> {
  static int32_t Int(int32_t v) { return v; }
  static int32_t Float(long double v) { return FloatToScriptInt(v); }
  static int32_t Flag(bool v) { return v ? 1 : 0; }
  static int32_t Str(std::string_view v) { return ParseScriptInt(v); }
};
template <> struct From<long double> {
  static long double Int(int32_t v) { return v; }
  static long double Float(long double v) { return v; }
  static long double Flag(bool v) { return v ? 1.0L : 0.0L; }
  static long double Str(std::string_view v) { return ParseScriptFloat(v); }
};
template <> struct From<uint8_t> {
  // Any non-zero value is stored as 1.
  static uint8_t Int(int32_t v) { return v != 0; }
  static uint8_t Float(long double v) { return v != 0.0L; }
  static uint8_t Flag(bool v) { return v; }
  static uint8_t Str(std::string_view v) { return ScriptStrToFlag(v); }
};
template <> struct From<std::string> {
  static std::string Int(int32_t v) { return IntToScriptStr(v); }
  static std::string Float(long double v) { return FloatToScriptStr(v); }
  static std::string Flag(bool v) { return std::string(FlagToScriptStr(v)); }
  static std::string Str(std::string_view v) { return std::string(v); }
};

// ---- stream forms ----

// One element in its type's form.
template <class IO, class T>
void TransferElement(IO& io, T& v) {
  using E = std::remove_const_t<T>;
  // Chooses the stream call by element type at compile time. The same code serves the saver, the
  // loader and the sizer; saving passes const elements, hence remove_const_t.
  if constexpr (std::is_same_v<E, int32_t>) {
    io.Int(v);
  } else if constexpr (std::is_same_v<E, long double>) {
    io.Ext(v);
  } else if constexpr (std::is_same_v<E, uint8_t>) {
    io.Byte(v);
  } else {
    io.Str(v);
  }
}

[[noreturn]] void RaiseDataError() { Raise<EReadError>(TMsg::ParamDataError); }

// A typed value: the dimension list, N (4), N elements. A loaded form must be consistent: N
// equals the product of the sizes (`product` checks them) when sizes are held, every size is at
// least 1, and the elements fit in the bytes left. N = 0 without sizes loads one default element
// (a value is never left without element 0).
template <class IO, class D, class V, class Product>
void TransferValues(IO& io, D& dims, V& items, Product product, const TDataBudget* budget = nullptr) {
  using T = typename std::remove_const_t<V>::value_type;
  // The sizes come first in the form, before the count and elements.
  TransferDims(io, dims);
  // Stays 1 when saving, where `product` is never called.
  [[maybe_unused]] int32_t expected = 1;
  if constexpr (IO::kLoading) {
    try {
      expected = product(dims);
    } catch (const EScriptError&) {
      // A bad size list in the stream (a size below 1, or a product over kMaxParamElements) is
      // reported as a data error, not a script error.
      RaiseDataError();
    }
  }
  int32_t n = static_cast<int32_t>(items.size());
  // Written from items.size() when saving; read into n when loading.
  io.Int(n);
  if constexpr (IO::kLoading) {
    // The fewest stream bytes one element can take in this format version, found by sizing a
    // default element.
    const int64_t least = LeastBytes(io.Version(), T{}, [](auto& sizer, auto& v) { TransferElement(sizer, v); });
    // Rejects a count whose elements could not fit in the bytes left. Example: 1000 elements of at
    // least 4 bytes need 4000 bytes remaining. The product is 64-bit and n is bounded first, so it
    // cannot overflow.
    if (n < 0 || n > kMaxParamElements || n * least > io.Stream().Remaining()) RaiseDataError();
    // With sizes held, the count must equal their product; without sizes any count up to the limit
    // is taken.
    if (!dims.empty() && n != expected) RaiseDataError();
    // The loaded value is charged besides the one it replaces until it takes its place.
    int64_t bytes = kParamBaseBytes + int64_t(dims.size()) * 4 + int64_t(std::max(n, 1)) * int64_t(sizeof(T));
    // Checked before the resize, so a refused value never allocates its elements.
    if (budget) budget->Check(bytes);
    items.resize(static_cast<size_t>(n));
    if constexpr (std::is_same_v<T, std::string>) {
      for (auto& v : items) {
        TransferElement(io, v);
        if (budget) {
          // Each text's heap bytes join the running total as it is read, so reading stops at the
          // first text that passes the budget.
          bytes += TextBytes(v);
          budget->Check(bytes);
        }
      }
    } else {
      for (auto& v : items) TransferElement(io, v);
    }
  } else {
    for (auto& v : items) TransferElement(io, v);
  }
  if constexpr (IO::kLoading) {
    // A value is never left without element 0; a count of 0 loads one default element.
    if (items.empty()) items.resize(1);
  }
}

// The first occurrence of sub in s that begins where a character begins.
bool ContainsAtCharStart(std::string_view s, std::string_view sub) {
  // An empty sub always matches; otherwise a non-zero SjisPos result counts as found.
  return sub.empty() || SjisPos(sub, s) != 0;
}

}  // namespace

// ---- TCustomParam ----

void TCustomParam::CheckIndex(int32_t i) const {
  // The valid range is 0..Count()-1.
  if (i < 0 || i >= Count()) Raise<EScriptError>(TMsg::ParamIndexError);
}

void TCustomParam::SetCount(int32_t n) {
  // Only checks the range 1..kMaxParamElements; the typed SetCount checks first, then resizes.
  if (n < 1 || n > kMaxParamElements) Raise<EScriptError>(TMsg::ParamSizeError);
}

// The base accessors check the index, then work on the single unindexed value whatever i is.
int32_t TCustomParam::GetIntAt(int32_t i) const { CheckIndex(i); return GetInt(); }
void TCustomParam::SetIntAt(int32_t i, int32_t) { CheckIndex(i); }
long double TCustomParam::GetFloatAt(int32_t i) const { CheckIndex(i); return GetFloat(); }
void TCustomParam::SetFloatAt(int32_t i, long double) { CheckIndex(i); }
bool TCustomParam::GetFlagAt(int32_t i) const { CheckIndex(i); return GetFlag(); }
void TCustomParam::SetFlagAt(int32_t i, bool) { CheckIndex(i); }
std::string TCustomParam::GetStrAt(int32_t i) const { CheckIndex(i); return GetStr(); }
void TCustomParam::SetStrAt(int32_t i, std::string_view) { CheckIndex(i); }

// A value without sizes counts as one dimension.
int32_t TCustomParam::DimCount() const { return dims_.empty() ? 1 : static_cast<int32_t>(dims_.size()); }

int32_t TCustomParam::Dim(int32_t i) const {
  // Indexes outside the held sizes read as 1, so a scalar has size 1 in every dimension.
  return (i >= 0 && static_cast<size_t>(i) < dims_.size()) ? dims_[static_cast<size_t>(i)] : 1;
}

void TCustomParam::Assign(const TCustomParam& source) { dims_ = source.dims_; }

int32_t TCustomParam::CheckedProduct(std::span<const int32_t> sizes) {
  // Done in 64 bits and checked after each step, so the product stays bounded. Examples: {10, 20}
  // gives 200, {} gives 1, {0} raises.
  int64_t product = 1;
  for (int32_t d : sizes) {
    if (d < 1) Raise<EScriptError>(TMsg::ParamSizeError);
    product *= d;
    if (product > kMaxParamElements) Raise<EScriptError>(TMsg::ParamSizeError);
  }
  return static_cast<int32_t>(product);
}

void TCustomParam::SetDims(std::span<const int32_t> sizes) {
  // The order keeps the value unchanged on failure: sizes and room are checked and the elements
  // resized before dims_ is replaced.
  const int32_t product = CheckedProduct(sizes);
  CheckRoom(int64_t(sizes.size()) * 4);
  std::vector<int32_t> dims(sizes.begin(), sizes.end());
  SetCount(product);
  dims_.swap(dims);
  Settle();
}

void TCustomParam::CopyMem(const TCustomParam& source) {
  // Only the exact same dynamic type is accepted.
  if (typeid(source) != typeid(*this)) Raise<EScriptError>(TMsg::ParamCopyMemTypeError);
  // Sizes are taken through DimCount and Dim, so a scalar source gives one explicit size of 1, not
  // an empty list.
  std::vector<int32_t> dims(static_cast<size_t>(source.DimCount()));
  for (size_t k = 0; k < dims.size(); ++k) dims[k] = source.Dim(static_cast<int32_t>(k));
  CheckRoom(int64_t(dims.size()) * 4);
  SetCount(source.Count());
  dims_.swap(dims);
  Settle();
}

void TCustomParam::ChargeTo(TDataBudget* budget) {
  if (budget == charge_.Budget()) return;
  // Text bytes are recounted first, so the footprint charged is current.
  if (budget) CountTexts();
  // nullptr only gives back what was charged.
  charge_.Attach(budget, budget ? Footprint() : 0);
}

void TCustomParam::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferDims(io, dims_);
}

void TCustomParam::LoadFromStream(TStream& stream) {
  TRecordLoader io(stream);
  TransferDims(io, dims_);
}

int64_t TCustomParam::LeastStoredBytes() {
  // Computed on first call and kept: the form of a value with no sizes and no elements.
  static const int64_t least = [] {
    const std::vector<int32_t> dims;
    const std::vector<int32_t> items;
    TRecordSizer io;
    TransferValues(io, dims, items, [](const auto&) { return 1; });
    return io.Bytes();
  }();
  return least;
}

void TCustomParam::ResetDims() {
  if (dims_.empty()) return;
  // Swapping with an empty vector frees the size list's storage, which clear() would keep.
  std::vector<int32_t>().swap(dims_);
  SetCount(1);
  Settle();
}

// Partial: an element matches when it contains s; without case both are lower-cased first.
// Exact with case: byte equality; exact without case: equality ignoring the case of ASCII
// letters. The fold and the search never treat a trail byte as a character of its own.
int32_t TCustomParam::IndexOfStr(std::string_view s, bool case_sensitive, bool partial) const {
  // Linear search that returns the first match or -1. Elements are compared through GetStrAt, so
  // non-string values match by their text. Example: "ABC", not case-sensitive and partial, matches
  // "xabcx".
  const int32_t n = Count();
  const std::string needle = case_sensitive ? std::string(s) : SjisAsciiLowerCase(s);
  for (int32_t i = 0; i < n; ++i) {
    std::string e = GetStrAt(i);
    if (!case_sensitive) e = SjisAsciiLowerCase(e);
    if (partial ? ContainsAtCharStart(e, needle) : e == needle) return i;
  }
  return -1;
}

void TCustomParam::AssignConverted(const TCustomParam& source) {
  // Self-assignment is a no-op.
  if (&source == this) return;
  std::vector<int32_t> sizes(static_cast<size_t>(source.DimCount()));
  for (size_t k = 0; k < sizes.size(); ++k) sizes[k] = source.Dim(static_cast<int32_t>(k));
  // SetDims resizes this value to the source's element count, so n is normally that count.
  SetDims(sizes);
  const int32_t n = std::min(source.Count(), Count());
  switch (TypeCode()) {
    case PT_INT: for (int32_t i = 0; i < n; ++i) SetIntAt(i, source.GetIntAt(i)); break;
    case PT_FLOAT: for (int32_t i = 0; i < n; ++i) SetFloatAt(i, source.GetFloatAt(i)); break;
    case PT_BOOL: for (int32_t i = 0; i < n; ++i) SetFlagAt(i, source.GetFlagAt(i)); break;
    case PT_STR: for (int32_t i = 0; i < n; ++i) SetStrAt(i, source.GetStrAt(i)); break;
    // Any other type code copies only the shape.
    default: break;
  }
}

// ---- TTypedParam ----

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetCount(int32_t n) {
  TCustomParam::SetCount(n);
  // Resize can still raise the budget's error after the count has passed its check.
  Resize(static_cast<size_t>(n));
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::Resize(size_t n) {
  TDataBudget* const budget = charge_.Budget();
  if (!budget) {
    // Without a budget nothing is counted, so the vector grows its own way.
    items_.resize(n);
    return;
  }
  const size_t capacity = items_.capacity();
  if (n > capacity) {
    constexpr auto kSize = int64_t(sizeof(T));
    // Grows to double the size, capped at the element limit, when that fits the budget, and
    // otherwise exactly to n. Example: 10 ints at capacity 10 growing to 11 reserve 20 and check
    // 40 bytes.
    size_t want = std::max(n, std::min(2 * items_.size(), static_cast<size_t>(kMaxParamElements)));
    if (!budget->Fits(int64_t(want - capacity) * kSize)) want = n;
    budget->Check(int64_t(want - capacity) * kSize);
    items_.reserve(want);
  }
  if constexpr (std::is_same_v<T, std::string>) {
    // The text bytes of dropped strings are taken off before the strings are destroyed.
    for (size_t i = n; i < items_.size(); ++i) text_bytes_ -= TextBytes(items_[i]);
  }
  items_.resize(n);
  // Gives storage back once a large array falls below a quarter of its capacity, e.g. capacity 256
  // with n = 50.
  if (items_.capacity() > 64 && n < items_.capacity() / 4) items_.shrink_to_fit();
  Settle();
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::CountTexts() {
  // Rebuilt from scratch; other element types hold no text bytes.
  if constexpr (std::is_same_v<T, std::string>) {
    int64_t bytes = 0;
    for (const std::string& s : items_) bytes += TextBytes(s);
    text_bytes_ = bytes;
  }
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::PutText(T& dst, std::string_view v) {
  if constexpr (std::is_same_v<T, std::string>) {
    // With no budget, or with room in the buffer, nothing new is charged.
    if (!charge_.Budget() || v.size() <= dst.capacity()) {
      dst.assign(v.data(), v.size());
      return;
    }
    const int64_t before = TextBytes(dst);
    // The growth is predicted and checked first; the charge then follows the buffer actually made.
    charge_.Check(GrownTextBytes(dst, v.size()) - before);
    dst.assign(v.data(), v.size());
    text_bytes_ += TextBytes(dst) - before;
    Settle();
  } else {
    // Non-string elements take the text parsed into their type.
    dst = From<T>::Str(v);
  }
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::CopyFrom(const std::vector<T>& items, const std::vector<int32_t>& dims) {
  // The copy is checked in full: it is made before the old elements go.
  int64_t bytes = int64_t(items.size()) * int64_t(sizeof(T)) + int64_t(dims.size()) * 4;
  if constexpr (std::is_same_v<T, std::string>) {
    const size_t inline_capacity = std::string().capacity();
    // A string that fits the default string's inline buffer takes no heap block.
    for (const std::string& s : items) bytes += s.size() > inline_capacity ? HeapBlockBytes(int64_t(s.size()) + 1) : 0;
  }
  CheckRoom(bytes);
  // Copied before the swap: a failed copy leaves this value untouched, and the old elements go
  // when `copy` goes out of scope.
  std::vector<T> copy(items);
  std::vector<int32_t> dims_copy(dims);
  items_.swap(copy);
  dims_.swap(dims_copy);
  if (charge_.Budget()) Recount();
}

// The unindexed getters read element 0.
template <class T, int32_t kCode> bool TTypedParam<T, kCode>::GetFlag() const { return ToFlag(items_[0]); }
template <class T, int32_t kCode> long double TTypedParam<T, kCode>::GetFloat() const { return ToFloat(items_[0]); }
template <class T, int32_t kCode> int32_t TTypedParam<T, kCode>::GetInt() const { return ToInt(items_[0]); }
template <class T, int32_t kCode> std::string TTypedParam<T, kCode>::GetStr() const { return ToStr(items_[0]); }

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetFlag(bool v) { ResetDims(); items_[0] = From<T>::Flag(v); }
template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetFloat(long double v) { ResetDims(); items_[0] = From<T>::Float(v); }
template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetInt(int32_t v) { ResetDims(); items_[0] = From<T>::Int(v); }
template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetStr(std::string_view v) {
  if constexpr (std::is_same_v<T, std::string>) {
    // The text may be one of this value's own elements, which dropping the dimensions frees.
    if (!dims_.empty()) {
      const std::string copy(v);
      ResetDims();
      PutText(items_[0], copy);
      return;
    }
  }
  ResetDims();
  PutText(items_[0], v);
}

// Used only after CheckIndex, so the cast index is in range.
#define KOVA_AT(i) items_[static_cast<size_t>(i)]
template <class T, int32_t kCode>
int32_t TTypedParam<T, kCode>::GetIntAt(int32_t i) const { CheckIndex(i); return ToInt(KOVA_AT(i)); }
template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetIntAt(int32_t i, int32_t v) { CheckIndex(i); KOVA_AT(i) = From<T>::Int(v); }
template <class T, int32_t kCode>
long double TTypedParam<T, kCode>::GetFloatAt(int32_t i) const { CheckIndex(i); return ToFloat(KOVA_AT(i)); }
template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetFloatAt(int32_t i, long double v) { CheckIndex(i); KOVA_AT(i) = From<T>::Float(v); }
template <class T, int32_t kCode>
bool TTypedParam<T, kCode>::GetFlagAt(int32_t i) const { CheckIndex(i); return ToFlag(KOVA_AT(i)); }
template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetFlagAt(int32_t i, bool v) { CheckIndex(i); KOVA_AT(i) = From<T>::Flag(v); }
template <class T, int32_t kCode>
std::string TTypedParam<T, kCode>::GetStrAt(int32_t i) const { CheckIndex(i); return ToStr(KOVA_AT(i)); }
template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SetStrAt(int32_t i, std::string_view v) { CheckIndex(i); PutText(KOVA_AT(i), v); }
#undef KOVA_AT

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::Assign(const TCustomParam& source) {
  if (&source == this) return;
  if (typeid(source) == typeid(*this)) {
    const auto& same = static_cast<const TTypedParam&>(source);
    // Without a budget a plain copy is enough, since nothing is counted.
    if (!charge_.Budget()) {
      items_ = same.items_;  // reuses the storage already held
      dims_ = same.dims_;
    } else if (IsScalar() && same.IsScalar()) {
      if constexpr (std::is_same_v<T, std::string>) {
        // Scalar onto scalar changes only element 0; for strings, PutText charges any growth.
        PutText(items_[0], same.items_[0]);
      } else {
        items_[0] = same.items_[0];
      }
    } else {
      CopyFrom(same.items_, same.dims_);
    }
  } else {
    // A different type converts element by element into this value's type.
    AssignConverted(source);
  }
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::CopyMem(const TCustomParam& source) {
  if (&source == this) return;
  // dynamic_cast also accepts types derived from this one, unlike the base CopyMem's exact typeid
  // test.
  auto* same = dynamic_cast<const TTypedParam*>(&source);
  if (!same) Raise<EScriptError>(TMsg::ParamCopyMemTypeError);
  std::vector<int32_t> dims(static_cast<size_t>(same->DimCount()));
  for (size_t k = 0; k < dims.size(); ++k) dims[k] = same->Dim(static_cast<int32_t>(k));
  CopyFrom(same->items_, dims);
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  // Saving never calls the product, so any value will do.
  TransferValues(io, dims_, items_, [](const auto&) { return 0; });
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::LoadFromStream(TStream& stream) {
  TRecordLoader io(stream);
  std::vector<int32_t> dims;
  std::vector<T> items;
  // Read into locals and checked against the budget beside the current data; the swap below
  // happens only after a full read.
  TransferValues(io, dims, items, [](const std::vector<int32_t>& d) { return CheckedProduct(d); }, charge_.Budget());
  items_.swap(items);
  dims_.swap(dims);
  if (charge_.Budget()) Recount();
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::ResetDims() {
  // A scalar is left as it is, so element 0 keeps its storage.
  if (!dims_.empty()) DropDims();
}

template <class T, int32_t kCode>
void TTypedParam<T, kCode>::DropDims() {
  std::vector<int32_t>().swap(dims_);
  // Resize(1) keeps element 0 and settles the charge for what was dropped.
  Resize(1);
}

// The member templates are defined only in this file, so the four element types are instantiated
// here.
template class TTypedParam<int32_t, PT_INT>;
template class TTypedParam<long double, PT_FLOAT>;
template class TTypedParam<uint8_t, PT_BOOL>;
template class TTypedParam<std::string, PT_STR>;

// Fixed-size elements overwrite in place, so the charge does not change.
void TParamInt::FillInt(int32_t v) { std::fill(items_.begin(), items_.end(), v); }
void TParamFloat::FillFloat(long double v) { std::fill(items_.begin(), items_.end(), v); }
void TParamFlag::FillFlag(bool v) { std::fill(items_.begin(), items_.end(), uint8_t(v ? 1 : 0)); }
void TParamStr::FillStr(std::string_view v) {
  if (charge_.Budget()) {
    int64_t growth = 0;
    // The growth of every element is summed and checked before any element changes.
    for (const std::string& s : items_) growth += GrownTextBytes(s, v.size()) - TextBytes(s);
    charge_.Check(growth);
  }
  for (std::string& s : items_) s.assign(v);
  if (charge_.Budget()) Recount();
}

void TParamStr::ReserveFirst(size_t n) {
  std::string& d = items_[0];
  // Without a budget, or with room already, nothing is reserved or charged.
  if (!charge_.Budget() || n <= d.capacity()) return;
  const int64_t before = TextBytes(d);
  charge_.Check(GrownTextBytes(d, n) - before);
  // At least doubles the capacity, matching GrownTextBytes' prediction.
  d.reserve(std::max(n, 2 * d.capacity()));
  text_bytes_ += TextBytes(d) - before;
  Settle();
}

void TParamStr::AppendFirst(std::string_view v) {
  std::string& d = items_[0];
  const size_t n = d.size() + v.size();
  // Only a growing append moves the buffer, so a copy is needed only when the text lies inside d
  // and d must grow.
  if (n > d.capacity() && v.data() >= d.data() && v.data() <= d.data() + d.size()) {
    // The text is this element's own, which growing moves: appended from a copy.
    const std::string copy(v);
    ReserveFirst(n);
    d.append(copy);
    return;
  }
  ReserveFirst(n);
  d.append(v.data(), v.size());
}

int64_t FlatIndex(std::span<const int32_t> sizes, std::span<const int32_t> indices) {
  // Sizes past the ones held count as 1, matching Dim.
  return FlatIndexBy(indices, [sizes](size_t k) { return k < sizes.size() ? sizes[k] : 1; });
}

}  // namespace kova
