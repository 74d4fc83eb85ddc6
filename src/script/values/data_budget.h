// The one budget of all script data together: the values of variables, temporaries, results and
// call frames (their elements and texts), the running pages' arguments and the database tables.
// Each holder charges the bytes it holds as they change; growth is checked before it happens, so
// no sequence of commands passes the budget, and a save (written from that data) cannot grow past
// what it allows either. Past the budget the growing operation raises "スクリプトのデータが多すぎ
// ます" (EScriptDataLimit) and changes nothing. Main thread only, like the data it counts.
//
// The budget is 32 MiB: far above what story games hold (their variables and tables take a few
// megabytes at most), and small enough that the data at the budget, a save written from it (the
// save's streams and archive hold the data about three times over while it is written) and a
// screen of the largest size allowed (script/project.h, 128 MiB of pictures) stay well inside the
// player's 512 MB.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/work/work_meter.h"
#include "script/values/script_errors.h"

namespace kova {

inline constexpr int64_t kScriptDataBudget = int64_t(32) << 20;

// The budget's error: the expression engine passes it on instead of ending silently, so the
// command that went past the budget fails with the system's error.
class EScriptDataLimit : public EScriptError {
 public:
  using EScriptError::EScriptError;
};

class TDataBudget {
 public:
  explicit TDataBudget(int64_t limit = kScriptDataBudget) : limit_(limit) {}
  TDataBudget(const TDataBudget&) = delete;
  TDataBudget& operator=(const TDataBudget&) = delete;

  int64_t Limit() const { return limit_; }
  int64_t Used() const { return used_; }
  // True when `bytes` more stay within the limit (and what is lent, see TBudgetLoan).
  bool Fits(int64_t bytes) const { return bytes <= limit_ + lent_ - used_; }
  // Raises the budget's error unless `bytes` more fit; takes nothing.
  void Check(int64_t bytes) const {
    if (!Fits(bytes)) [[unlikely]] Refuse();
  }
  // Counts a change of what a holder holds (negative when it gave bytes back). Growth was checked
  // before it was made; this only counts it, and the bytes made count as work.
  void Count(int64_t delta) {
    used_ += delta;
    if (delta > 0 && work_) work_->Add(uint64_t(delta) / kBytesPerWork);
  }
  [[noreturn]] void Refuse() const;
  // The meter the bytes made are counted in as work (nullptr: none); the holders count other work
  // of theirs there too (a sort, a search).
  void CountWorkIn(TWorkMeter* meter) { work_ = meter; }
  TWorkMeter* Work() const { return work_; }

 private:
  friend class TBudgetLoan;
  int64_t limit_;
  int64_t used_ = 0;
  int64_t lent_ = 0;
  TWorkMeter* work_ = nullptr;
};

// While a replacement of held data is read whole before it takes the data's place (a game load):
// the bytes the replaced data holds, which go when the replacement is put in place, are lent to
// it, so the replacement is checked against what will exist once it has taken that place, not
// against both together. Lend only what the replacement frees, and put it in place (or drop it)
// before the loan ends: what stays then fits the limit.
class TBudgetLoan {
 public:
  TBudgetLoan(TDataBudget& budget, int64_t bytes) : budget_(budget), bytes_(bytes) { budget_.lent_ += bytes_; }
  ~TBudgetLoan() { budget_.lent_ -= bytes_; }
  TBudgetLoan(const TBudgetLoan&) = delete;
  TBudgetLoan& operator=(const TBudgetLoan&) = delete;

 private:
  TDataBudget& budget_;
  int64_t bytes_;
};

// What one holder of script data has charged to a budget, brought to the holder's footprint as it
// changes and given back when it goes. A moved charge leaves its budget behind with nothing charged.
class TDataCharge {
 public:
  TDataCharge() = default;
  ~TDataCharge() { Release(); }
  TDataCharge(TDataCharge&& other) noexcept : budget_(other.budget_), charged_(other.charged_) { other.charged_ = 0; }
  TDataCharge(const TDataCharge&) = delete;
  TDataCharge& operator=(const TDataCharge&) = delete;
  TDataCharge& operator=(TDataCharge&&) = delete;

  TDataBudget* Budget() const { return budget_; }
  // The bytes charged to Budget() (0 without one).
  int64_t Charged() const { return budget_ ? charged_ : 0; }
  // Raises the budget's error unless `bytes` more fit (nothing without a budget).
  void Check(int64_t bytes) const {
    if (budget_) budget_->Check(bytes);
  }
  // Charges `bytes` (the holder's footprint) to `budget` instead of what was charged before; raises
  // the budget's error, leaving nothing charged, when they do not fit. nullptr only releases.
  void Attach(TDataBudget* budget, int64_t bytes) {
    Release();
    budget_ = nullptr;
    if (!budget) return;
    budget->Check(bytes);
    budget->Count(bytes);
    budget_ = budget;
    charged_ = bytes;
  }
  // Brings the charge to the holder's footprint `now` (growth was checked before it was made).
  void Settle(int64_t now) {
    if (!budget_ || now == charged_) return;
    budget_->Count(now - charged_);
    charged_ = now;
  }
  void Swap(TDataCharge& other) noexcept {
    std::swap(budget_, other.budget_);
    std::swap(charged_, other.charged_);
  }

 private:
  void Release() {
    if (budget_) budget_->Count(-charged_);
    charged_ = 0;
  }

  TDataBudget* budget_ = nullptr;
  int64_t charged_ = 0;
};

// The bytes the allocator takes for a block of `n` bytes: its header and rounding (16-byte steps,
// 32 bytes at least).
inline int64_t HeapBlockBytes(int64_t n) { return std::max<int64_t>(32, (n + 8 + 15) & ~int64_t(15)); }

// The heap bytes of a text: its buffer (with the terminating zero) when the text is not held
// inside the string object itself.
inline int64_t TextBytes(const std::string& s) {
  const char* data = s.data();
  const char* object = reinterpret_cast<const char*>(&s);
  return (data >= object && data < object + sizeof(s)) ? 0 : HeapBlockBytes(int64_t(s.capacity()) + 1);
}

// The heap bytes of `s` once it has taken `size` bytes: its capacity at least doubles when it
// grows.
inline int64_t GrownTextBytes(const std::string& s, size_t size) {
  return size <= s.capacity() ? TextBytes(s) : HeapBlockBytes(int64_t(std::max(size, 2 * s.capacity())) + 1);
}

}  // namespace kova
