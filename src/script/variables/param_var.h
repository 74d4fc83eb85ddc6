// References to script variables and the making of values by type code. A reference (TParamVar)
// is bound to an item of the variable store (script/variables/param_collection.h) and forwards to its value;
// CreateParamByType makes the typed values of script/values/params.h and, for type 0, an unbound
// reference.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "script/values/params.h"

namespace kova {

class TParamCollection;
class TParamCollectionItem;

// A reference to a variable of the store, or to one element of it. Scalar operations act on
// element ElementIndex of the bound variable; element and whole-variable operations (count,
// dimensions, fills, Assign, CopyMem) act on the bound variable itself. Unbound, it reads as the
// zero values, ignores writes and reports type 0. The binding is checked: when the bound item is
// destroyed, the reference becomes unbound instead of dangling.
class TParamVar final : public TCustomParam {
 public:
  TParamVar() = default;
  ~TParamVar() override { Unbind(); }

  std::string VarName;
  uint8_t RefFlag = 0;
  int32_t ElementIndex = 0;
  TParamCollectionItem* BoundItem() const { return bound_; }
  void Bind(TParamCollectionItem* item);
  void Unbind() noexcept;
  // The bound name read by the last LoadFromStream; Rebind looks it up in a store.
  const std::string& LoadedBoundName() const { return loaded_bound_name_; }
  void Rebind(const TParamCollection& store);

  int32_t Count() const override;
  void SetCount(int32_t n) override;
  int32_t TypeCode() const override;
  bool GetFlag() const override;
  long double GetFloat() const override;
  int32_t GetInt() const override;
  std::string GetStr() const override;
  void SetFlag(bool v) override;
  void SetFloat(long double v) override;
  void SetInt(int32_t v) override;
  void SetStr(std::string_view v) override;
  int32_t GetIntAt(int32_t i) const override;
  void SetIntAt(int32_t i, int32_t v) override;
  long double GetFloatAt(int32_t i) const override;
  void SetFloatAt(int32_t i, long double v) override;
  bool GetFlagAt(int32_t i) const override;
  void SetFlagAt(int32_t i, bool v) override;
  std::string GetStrAt(int32_t i) const override;
  void SetStrAt(int32_t i, std::string_view v) override;
  int32_t DimCount() const override;
  int32_t Dim(int32_t i) const override;
  void Assign(const TCustomParam& source) override;
  void SetDims(std::span<const int32_t> sizes) override;
  void FillInt(int32_t v) override;
  void FillFloat(long double v) override;
  void FillFlag(bool v) override;
  void FillStr(std::string_view v) override;
  void CopyMem(const TCustomParam& source) override;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;
  void ResetDims() override;
  int32_t IndexOfStr(std::string_view s, bool case_sensitive, bool partial) const override;
  void Recount() override;
  TDataBudget* Budget() const override;
  TParamVar* AsVar() override { return this; }
  const TParamVar* AsVar() const override { return this; }
  const std::string* StrRef() const override;
  const std::string* StrRefAt(int32_t i) const override;

 private:
  friend class TParamCollectionItem;
  TCustomParam* Target() const;

  TParamCollectionItem* bound_ = nullptr;
  TParamVar* prev_ref_ = nullptr;  // the other references bound to the same item
  TParamVar* next_ref_ = nullptr;
  std::string loaded_bound_name_;
};

// Counts nested forwarding through references and system variables; a chain deeper than a fixed
// limit (a reference loop in loaded data) raises instead of recursing without end. Main thread.
class TForwardGuard {
 public:
  TForwardGuard();
  ~TForwardGuard() { --depth_; }
  TForwardGuard(const TForwardGuard&) = delete;
  TForwardGuard& operator=(const TForwardGuard&) = delete;

 private:
  // The nesting of forwarded calls on this thread (one call chain at a time).
  static thread_local inline int depth_ = 0;
};

// A new value of type code & 127: 0 an unbound TParamVar, 1..4 a typed value with one default
// element; nullptr for any other code.
std::unique_ptr<TCustomParam> CreateParamByType(int32_t code);

// A new typed value (1..4) of the same type as `source` holding a copy of its dimension list and
// elements, converted; nullptr when the source's type code is not 1..4.
std::unique_ptr<TCustomParam> CloneParamValue(const TCustomParam& source);

}  // namespace kova
