// The arguments of a running page or a call frame: a list of texts. An integer argument is kept
// as its value until its text is first read (the text it then gets is the one the value's GetStr
// gives), so a call whose page never reads an argument does not write it out.
//
// A list may be charged to the script data budget (ChargeTo): texts added are checked first, and
// the charge goes with the texts when lists are moved or swapped; a copy is charged to the copied
// list's budget when its own list has none. Internal to the script engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/streams/array_string.h"
#include "core/streams/stream.h"
#include "script/values/data_budget.h"

namespace kova {

class TArgList {
 public:
  TArgList() = default;
  ~TArgList() = default;
  TArgList(const TArgList& other) {
    charge_.Attach(other.Budget(), 0);
    CopyItems(other);
  }
  TArgList(TArgList&& other) noexcept
      : items_(std::move(other.items_)), texts_(other.texts_), charge_(std::move(other.charge_)) {
    other.items_.clear();
    other.texts_ = 0;
  }
  TArgList& operator=(const TArgList& other) {
    if (this != &other) {
      if (!Budget()) ChargeTo(other.Budget());
      CopyItems(other);
    }
    return *this;
  }
  // Takes the other list's texts with their charge; the other list gets this one's.
  TArgList& operator=(TArgList&& other) noexcept {
    Swap(other);
    return *this;
  }

  // Charges the list's texts to `budget` from now on (raises the budget's error, leaving the list
  // uncharged, when they do not fit).
  void ChargeTo(TDataBudget* budget);
  // The budget the list is charged to, nullptr for none.
  TDataBudget* Budget() const { return charge_.Budget(); }
  // The bytes charged to Budget() (0 without one).
  int64_t Charged() const { return charge_.Charged(); }

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  void Clear() {
    items_.clear();
    if (texts_ == 0) return;
    texts_ = 0;
    Settle();
  }
  // Raises the budget's error (adding nothing) when the text does not fit.
  void Add(std::string s) {
    const int64_t text = TextBytes(s);
    const bool grows = items_.size() == items_.capacity();
    if (grows || text) Grow(text);
    items_.push_back(TItem{std::move(s), 0, false});
    texts_ += text;
    if (grows || text) Settle();
  }
  // An integer argument, its text written when first read (within the string object).
  void AddInt(int32_t v) {
    const bool grows = items_.size() == items_.capacity();
    if (grows) Grow(0);
    items_.push_back(TItem{std::string(), v, true});
    if (grows) Settle();
  }
  // Exchanges the two lists' texts with their charges.
  void Swap(TArgList& other) noexcept {
    items_.swap(other.items_);
    std::swap(texts_, other.texts_);
    charge_.Swap(other.charge_);
  }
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
  // What the list holds: the item array and the texts' buffers.
  int64_t Footprint() const { return int64_t(items_.capacity()) * int64_t(sizeof(TItem)) + texts_; }
  // Checks the room for one more item holding `text` heap bytes.
  void Grow(int64_t text) {
    if (!Budget()) return;
    const int64_t array =
        items_.size() < items_.capacity() ? 0 : int64_t(std::max<size_t>(items_.capacity(), 1) * sizeof(TItem));
    if (text + array > 0) charge_.Check(text + array);
  }
  void Settle() { charge_.Settle(Footprint()); }
  void CopyItems(const TArgList& other);

  std::vector<TItem> items_;
  int64_t texts_ = 0;  // the texts' heap bytes
  TDataCharge charge_;
};

}  // namespace kova
