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

#include "core/array_string.h"
#include "core/stream.h"
#include "script/data_budget.h"

namespace kova {

class TArgList {
 public:
  TArgList() = default;
  ~TArgList() { Uncharge(); }
  TArgList(const TArgList& other) : budget_(other.budget_) { CopyItems(other); }
  TArgList(TArgList&& other) noexcept
      : items_(std::move(other.items_)), budget_(other.budget_), charged_(other.charged_) {
    other.items_.clear();
    other.charged_ = 0;
  }
  TArgList& operator=(const TArgList& other) {
    if (this != &other) {
      if (!budget_) budget_ = other.budget_;
      CopyItems(other);
    }
    return *this;
  }
  // Takes the other list's texts with their charge; the other list gets this one's.
  TArgList& operator=(TArgList&& other) noexcept {
    items_.swap(other.items_);
    std::swap(budget_, other.budget_);
    std::swap(charged_, other.charged_);
    return *this;
  }

  // Charges the list's texts to `budget` from now on (raises the budget's error, leaving the list
  // uncharged, when they do not fit).
  void ChargeTo(TDataBudget* budget);

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  void Clear() {
    items_.clear();
    Settle();
  }
  // Raises the budget's error (adding nothing) when the text does not fit.
  void Add(std::string s) {
    if (budget_) budget_->Check(TextBytes(s) + GrowthBytes());
    items_.push_back(TItem{std::move(s), 0, false});
    Settle();
  }
  // An integer argument, its text written when first read.
  void AddInt(int32_t v) {
    if (budget_ && items_.size() == items_.capacity()) budget_->Check(GrowthBytes());
    items_.push_back(TItem{std::string(), v, true});
    Settle();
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
  // What the list holds (an integer's text, when written, stays within the string object).
  int64_t Footprint() const;
  // The bytes the item array takes when it grows by one.
  int64_t GrowthBytes() const {
    return items_.size() < items_.capacity() ? 0 : int64_t(std::max<size_t>(items_.capacity(), 1) * sizeof(TItem));
  }
  void Settle() {
    if (!budget_) return;
    const int64_t now = Footprint();
    budget_->Count(now - charged_);
    charged_ = now;
  }
  void Uncharge() {
    if (budget_) budget_->Count(-charged_);
    charged_ = 0;
  }
  void CopyItems(const TArgList& other);

  std::vector<TItem> items_;
  TDataBudget* budget_ = nullptr;
  int64_t charged_ = 0;
};

}  // namespace kova
