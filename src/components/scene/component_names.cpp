#include "components/scene/component_names.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sjis/sjis.h"

namespace kova {

void SplitRenameCounter(const std::string& name, std::string& base, int64_t& counter) {
  base = name;
  counter = 2;
  std::vector<size_t> underscores;
  for (size_t i = 0; i < name.size();) {
    if (name[i] == '_' && i >= 1) underscores.push_back(i);
    i += (IsSjisLeadByte(name[i]) && i + 1 < name.size()) ? 2 : 1;
  }
  for (auto it = underscores.rbegin(); it != underscores.rend(); ++it) {
    const std::string_view tail = std::string_view(name).substr(*it + 1);
    int32_t k = 0;
    auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), k);
    if (tail.empty() || ec != std::errc() || end != tail.data() + tail.size() || tail[0] == '+' || k < 2) continue;
    base = name.substr(0, *it);
    counter = k;
    return;
  }
}

namespace {

bool SerialBefore(const TNameHolders::TEntry& a, const TNameHolders::TEntry& b) { return a.first < b.first; }

}  // namespace

void TNameHolders::Add(TEntry e) {
  if (!more_) {
    if (one_.first == e.first) {
      one_ = e;
      return;
    }
    more_ = std::make_unique<std::vector<TEntry>>(1, one_);
  }
  auto at = std::lower_bound(more_->begin(), more_->end(), e, SerialBefore);
  if (at != more_->end() && at->first == e.first) {
    *at = e;
  } else {
    more_->insert(at, e);
  }
}

bool TNameHolders::Remove(TEntry e) {
  if (!more_) return one_ != e;
  auto at = std::lower_bound(more_->begin(), more_->end(), e, SerialBefore);
  if (at == more_->end() || *at != e) return true;
  more_->erase(at);
  if (more_->size() == 1) {
    one_ = more_->front();
    more_.reset();
  }
  return true;
}

namespace {

constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ull;
constexpr size_t kFewestSlots = 16;

// The shift that takes the top bits of a 64-bit product to a slot of `slots` (a power of two).
int ShiftFor(size_t slots) {
  int bits = 0;
  while ((size_t(1) << bits) < slots) ++bits;
  return 64 - bits;
}

// True when the member at `at`, whose home is `home`, may move back to the free slot `hole`: the
// hole lies on its way from home.
bool MayMoveBack(size_t home, size_t hole, size_t at, size_t mask) {
  return ((at - home) & mask) >= ((at - hole) & mask);
}

}  // namespace

// ---- TObjectSet ----

size_t TObjectSet::Home(const TKovaObject* p) const {
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(p)) * kSpread) >> shift_);
}

bool TObjectSet::Contains(const TKovaObject* p) const {
  if (slots_.empty() || !p) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(p);; i = (i + 1) & mask) {
    if (slots_[i] == p) return true;
    if (!slots_[i]) return false;
  }
}

bool TObjectSet::Insert(const TKovaObject* p) {
  if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(p);; i = (i + 1) & mask) {
    if (slots_[i] == p) return false;
    if (!slots_[i]) {
      slots_[i] = p;
      ++size_;
      return true;
    }
  }
}

bool TObjectSet::Erase(const TKovaObject* p) {
  if (slots_.empty() || !p) return false;
  const size_t mask = slots_.size() - 1;
  size_t hole = Home(p);
  while (slots_[hole] != p) {
    if (!slots_[hole]) return false;
    hole = (hole + 1) & mask;
  }
  // The members after the hole that may fill it move back, so that no probe meets a gap.
  for (size_t at = (hole + 1) & mask; slots_[at]; at = (at + 1) & mask) {
    if (MayMoveBack(Home(slots_[at]), hole, at, mask)) {
      slots_[hole] = slots_[at];
      hole = at;
    }
  }
  slots_[hole] = nullptr;
  --size_;
  return true;
}

void TObjectSet::Grow() {
  std::vector<const TKovaObject*> old(std::max(kFewestSlots, slots_.size() * 2), nullptr);
  old.swap(slots_);
  shift_ = ShiftFor(slots_.size());
  const size_t mask = slots_.size() - 1;
  for (const TKovaObject* p : old) {
    if (!p) continue;
    size_t i = Home(p);
    while (slots_[i]) i = (i + 1) & mask;
    slots_[i] = p;
  }
}

void TObjectSet::Clear() {
  std::vector<const TKovaObject*>().swap(slots_);
  size_ = 0;
  shift_ = 64;
}

// ---- TComponentNames ----

size_t TComponentNames::Find(std::string_view name, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t fragment = Fragment(hash);
  for (size_t i = Home(hash);; i = (i + 1) & mask) {
    const TSlot& slot = slots_[i];
    if (slot.entry == 0) return i;
    if (slot.fragment == fragment && entries_[slot.entry - 1].name == name) return i;
  }
}

size_t TComponentNames::SlotOf(uint32_t entry) const {
  const size_t mask = slots_.size() - 1;
  size_t i = Home(entries_[entry].hash);
  while (slots_[i].entry != entry + 1) i = (i + 1) & mask;
  return i;
}

void TComponentNames::Grow() {
  slots_.assign(std::max(kFewestSlots, slots_.size() * 2), TSlot{});
  shift_ = ShiftFor(slots_.size());
  const size_t mask = slots_.size() - 1;
  for (size_t e = 0; e < entries_.size(); ++e) {
    size_t i = Home(entries_[e].hash);
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = TSlot{Fragment(entries_[e].hash), uint32_t(e + 1)};
  }
}

void TComponentNames::Add(TKovaObject* c, uint64_t serial, const std::string& name) {
  if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
  const uint64_t hash = THash()(name);
  const size_t i = Find(name, hash);
  if (slots_[i].entry != 0) {
    entries_[slots_[i].entry - 1].holders.Add({serial, c});
    return;
  }
  entries_.push_back(TEntry{name, hash, TNameHolders({serial, c})});
  slots_[i] = TSlot{Fragment(hash), uint32_t(entries_.size())};
}

void TComponentNames::Remove(TKovaObject* c, uint64_t serial, const std::string& name) {
  if (slots_.empty()) return;
  size_t hole = Find(name, THash()(name));
  if (slots_[hole].entry == 0) return;
  const uint32_t entry = slots_[hole].entry - 1;
  if (entries_[entry].holders.Remove({serial, c})) return;
  // The name's slot is freed; the slots after it that may fill it move back.
  const size_t mask = slots_.size() - 1;
  for (size_t at = (hole + 1) & mask; slots_[at].entry != 0; at = (at + 1) & mask) {
    if (MayMoveBack(Home(entries_[slots_[at].entry - 1].hash), hole, at, mask)) {
      slots_[hole] = slots_[at];
      hole = at;
    }
  }
  slots_[hole] = TSlot{};
  // The last entry takes the freed one's place.
  const uint32_t last = uint32_t(entries_.size() - 1);
  if (entry != last) {
    slots_[SlotOf(last)].entry = entry + 1;
    entries_[entry] = std::move(entries_[last]);
  }
  entries_.pop_back();
  Released(name);
}

void TComponentNames::Clear() {
  std::vector<TEntry>().swap(entries_);
  std::vector<TSlot>().swap(slots_);
  shift_ = 64;
  number_hint_.clear();
  counter_hint_.clear();
}

const TNameHolders* TComponentNames::Holders(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const TSlot& slot = slots_[Find(name, THash()(name))];
  return slot.entry == 0 ? nullptr : &entries_[slot.entry - 1].holders;
}

namespace {

// The number of "prefix" + digits (no sign, no leading zero, at most 18 digits), or -1.
int64_t NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view tail = name.substr(prefix.size());
  if (tail.size() > 18 || (tail.size() > 1 && tail[0] == '0')) return -1;
  int64_t k = 0;
  auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), k);
  return (ec == std::errc() && end == tail.data() + tail.size() && tail[0] != '-') ? k : -1;
}

}  // namespace

void TComponentNames::Released(const std::string& name) {
  // Only a prefix that the name continues with its number can hold a hint for it: the prefixes
  // ending inside the name's last run of digits (at most 18 of them), looked up one by one, however
  // many prefixes there are (every particle field has one of its own).
  if (!number_hint_.empty() && number_hint_.size() <= 18) {
    // Few prefixes (the usual "object"): each is tried against the name.
    for (auto it = number_hint_.begin(); it != number_hint_.end();) {
      const int64_t k = NumberAfter(name, it->first);
      if (k >= 0 && k < it->second) it->second = k;
      it = it->second == 0 ? number_hint_.erase(it) : std::next(it);
    }
  } else if (!number_hint_.empty()) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    for (size_t at = std::max(digits, name.size() > 18 ? name.size() - 18 : 0); at < name.size(); ++at) {
      const std::string_view prefix = std::string_view(name).substr(0, at);
      const int64_t k = NumberAfter(name, prefix);
      if (k < 0) continue;
      auto it = number_hint_.find(prefix);
      if (it != number_hint_.end() && k < it->second) it->second = k;
      if (it != number_hint_.end() && it->second == 0) number_hint_.erase(it);
    }
  }
  if (counter_hint_.empty()) return;
  std::string base;
  int64_t counter = 0;
  SplitRenameCounter(name, base, counter);
  if (base == name) return;
  auto it = counter_hint_.find(base);
  if (it != counter_hint_.end() && counter < it->second) it->second = counter;
  if (it != counter_hint_.end() && it->second <= 2) counter_hint_.erase(it);
}

}  // namespace kova
