// The arguments of a running page or a call frame: a list of texts, as the Parts give them. An
// integer argument is kept as its value until its text is first read (the text it then gets is
// the one the value's GetStr gives), so a call whose page never reads an argument does not
// write it out. Internal to the script engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/array_string.h"
#include "core/streams/stream.h"

namespace kova {

class TArgList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  void Clear() { items_.clear(); }
  void Add(std::string s) { items_.push_back(TItem{std::move(s), 0, false}); }
  // An integer argument, its text written when first read.
  void AddInt(int32_t v) { items_.push_back(TItem{std::string(), v, true}); }

  // Out-of-range indexes raise EListError (as TArrayString::Get).
  const std::string& Get(int index) const;
  const std::string& operator[](int index) const { return Get(index); }

  TArgList& operator=(const TArrayString& strings);
  // The texts.
  TArrayString Strings() const;

  // As TArrayString's (the count, then the texts).
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

 private:
  struct TItem {
    mutable std::string text;
    int32_t value = 0;
    mutable bool pending = false;  // the text is still to be written from `value`
  };
  std::vector<TItem> items_;
};

}  // namespace kova
