// The root container's name index: which components hold a name, in creation order, so that a
// lookup by name costs about log n however many components the scene holds; and the hints that let
// the generated names ("object0", ...) and the renames of a taken name ("btn_2", ...) find the first
// free number without trying every number taken before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kova {

class TKovaObject;

// Splits a name into the base and the first counter of its renames: "btn_3" -> ("btn", 3); a name
// without a "_k" tail (k >= 2, fitting an int32) keeps itself as base and counts from 2. The tail
// is looked for at character starts only, so a Shift-JIS trail byte 0x5F is never taken for "_".
void SplitRenameCounter(const std::string& name, std::string& base, int64_t& counter);

// The holders of one name, oldest first: the one holder nearly every name has is kept inline, so
// that a name costs one node of the index.
class TNameHolders {
 public:
  using TEntry = std::pair<uint64_t, TKovaObject*>;  // (creation serial, holder)
  explicit TNameHolders(TEntry first) : one_(first) {}
  const TEntry* begin() const { return more_ ? more_->data() : &one_; }
  const TEntry* end() const { return more_ ? more_->data() + more_->size() : &one_ + 1; }
  void Add(TEntry e);
  // False when it was the last holder (the entry then holds nobody and is dropped).
  bool Remove(TEntry e);

 private:
  TEntry one_;  // the holder while there is one
  // All of them, by serial, while there are two or more.
  std::unique_ptr<std::vector<TEntry>> more_;
};

// The addresses of a set of objects, by open addressing: membership of an address that may no
// longer point to a live object (it is only compared). No node is made per member and growing
// moves the slots only, so filling it costs linear time.
class TObjectSet {
 public:
  // True when `p` was not a member.
  bool Insert(const TKovaObject* p);
  // True when `p` was a member.
  bool Erase(const TKovaObject* p);
  bool Contains(const TKovaObject* p) const;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void Clear();

 private:
  size_t Home(const TKovaObject* p) const;
  void Grow();
  // nullptr: a free slot. A member lies at its home or after it with no free slot between.
  std::vector<const TKovaObject*> slots_;
  size_t size_ = 0;
  int shift_ = 64;
};

class TComponentNames {
 public:
  // `serial` orders the holders of one name: smaller is older.
  void Add(TKovaObject* c, uint64_t serial, const std::string& name);
  void Remove(TKovaObject* c, uint64_t serial, const std::string& name);
  void Clear();

  // The holders of a name, oldest first (nullptr when nobody holds it). Valid until the index
  // next changes.
  const TNameHolders* Holders(std::string_view name) const;

  // The hints kept (tests).
  size_t HintCount() const { return number_hint_.size() + counter_hint_.size(); }

  // The first number k >= 0 such that prefix + k is not held, where `held` tells whether a name is.
  template <typename Held>
  int64_t FirstFreeNumber(std::string_view prefix, Held held) {
    auto it = number_hint_.find(prefix);
    if (it == number_hint_.end()) it = number_hint_.emplace(std::string(prefix), 0).first;
    int64_t k = it->second;
    std::string candidate(prefix);
    const size_t stem = candidate.size();
    for (;; ++k) {
      candidate.resize(stem);
      candidate += std::to_string(k);
      if (!held(candidate)) break;
    }
    // A hint of 0 says nothing: it goes (a hint lasts only while its prefix's name 0 is held).
    if (k == 0) {
      number_hint_.erase(it);
    } else {
      it->second = k;
    }
    return k;
  }
  // The first counter k >= start such that base + "_" + k is not held.
  template <typename Held>
  int64_t FirstFreeCounter(const std::string& base, int64_t start, Held held) {
    auto [it, made] = counter_hint_.try_emplace(base, 2);
    int64_t k = std::max(start, it->second);
    while (held(base + "_" + std::to_string(k))) ++k;
    // Every counter from the hint up to k is held now; k is about to be.
    if (start <= it->second) {
      it->second = k + 1;
    } else if (it->second == 2) {
      counter_hint_.erase(it);  // says nothing
    }
    return k;
  }

 private:
  // A name given up may free a number below a hint: the hint moves back to it. A hint back at its
  // start says nothing and goes, so that hints never outlast the names they speak of (a hint
  // lasts only while the prefix's name 0, or the base's "_2", is held).
  void Released(const std::string& name);

  // Looked up by a view of the name, without making a string of it.
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  // The names held, by open addressing: a slot holds a fragment of the name's hash and the place
  // of its entry, so that a lookup reads one slot and, when the fragment matches, one entry. The
  // entries lie packed (a name given up takes the last one's place), so growing moves the slots
  // only and nothing is made or freed per name beyond its holders.
  struct TEntry {
    std::string name;
    uint64_t hash;
    TNameHolders holders;
  };
  struct TSlot {
    uint32_t fragment = 0;
    uint32_t entry = 0;  // the entry's place + 1; 0: a free slot
  };
  static uint32_t Fragment(uint64_t hash) { return uint32_t(hash); }
  size_t Home(uint64_t hash) const { return size_t((hash * 0x9E3779B97F4A7C15ull) >> shift_); }
  // The slot of the name (a free slot, where it would go, when nobody holds it).
  size_t Find(std::string_view name, uint64_t hash) const;
  // The slot that points to entry `entry`.
  size_t SlotOf(uint32_t entry) const;
  void Grow();
  std::vector<TEntry> entries_;
  std::vector<TSlot> slots_;
  int shift_ = 64;

  // prefix -> h: prefix0 ... prefix(h-1) are all held.
  std::unordered_map<std::string, int64_t, THash, std::equal_to<>> number_hint_;
  // base -> h: base_2 ... base_(h-1) are all held.
  std::unordered_map<std::string, int64_t> counter_hint_;
};

}  // namespace kova
