/*
 * Keeps a document's shared style records, so that glyphs with equal styles point at one record
 * and count their uses of it. items_ owns the records in position order, and each record stores
 * its own position in index_. by_value_ maps each set of values to the records that hold them,
 * which lets FindOrAdd and Change reuse a record instead of adding one. A record whose count falls
 * below one is removed and the positions after it are renumbered. Because the map is keyed by the
 * values, any change to Values must sit between Unindex and Index.
 */
#include "text/document/decorate.h"

#include <algorithm>
#include <functional>

namespace kova {

// Mixes both strings and all eight numeric fields. Records that compare equal therefore hash
// equal, as the map needs.
size_t TDecorateList::KeyHash::operator()(const TDecorateValues& v) const {
  size_t h = std::hash<std::string>()(v.FontName) ^ (std::hash<std::string>()(v.Ruby) * 31);
  for (int64_t x : {int64_t(v.Color), int64_t(v.BColor), int64_t(v.SColor), int64_t(v.Size), int64_t(v.Style),
                    int64_t(v.NoBreak), int64_t(v.Border), int64_t(v.Shadow)}) {
    // Multiply-then-xor makes the result depend on field order, so two values with their colours
    // swapped usually hash apart.
    h = h * 1000003u ^ std::hash<int64_t>()(x);
  }
  return h;
}

TDecorate* TDecorateList::Find(const TDecorateValues& values, const TDecorate* except) const {
  auto it = by_value_.find(values);
  if (it == by_value_.end()) return nullptr;
  // Returns the first record in the bucket other than `except`, which lets Change look for a
  // different record that already has the wanted values.
  for (TDecorate* d : it->second) {
    if (d != except) return d;
  }
  return nullptr;
}

void TDecorateList::Index(TDecorate* d) { by_value_[d->Values].push_back(d); }

void TDecorateList::Unindex(TDecorate* d) {
  auto it = by_value_.find(d->Values);
  if (it == by_value_.end()) return;
  auto& bucket = it->second;
  bucket.erase(std::remove(bucket.begin(), bucket.end(), d), bucket.end());
  // An emptied bucket is dropped, so the map keeps no keys without records.
  if (bucket.empty()) by_value_.erase(it);
}

TDecorate* TDecorateList::Append(const TDecorateValues& values, int32_t use_count) {
  auto d = std::make_unique<TDecorate>();
  d->UseCount = use_count;
  d->Values = values;
  d->index_ = items_.size();
  TDecorate* raw = d.get();
  items_.push_back(std::move(d));
  Index(raw);
  return raw;
}

TDecorate* TDecorateList::FindOrAdd(const TDecorateValues& values) {
  if (TDecorate* d = Find(values, nullptr)) {
    ++d->UseCount;
    return d;
  }
  return Append(values, 1);
}

// Renumbers the records after the gap: removing position 2 of 5 moves the records at 3 and 4 to
// positions 2 and 3.
void TDecorateList::RemoveAt(size_t index) {
  Unindex(items_[index].get());
  items_.erase(items_.begin() + ptrdiff_t(index));
  for (size_t i = index; i < items_.size(); ++i) items_[i]->index_ = i;
}

void TDecorateList::Release(TDecorate* d) {
  // Null is ignored. While the document drops everything, counts are left alone.
  if (!d || Dropping) return;
  if (--d->UseCount < 1) RemoveAt(d->index_);
}

void TDecorateList::Change(TDecorate*& current, const TDecorateValues& values) {
  if (!current) {
    current = FindOrAdd(values);
    return;
  }
  // With equal values, nothing changes and no use is moved.
  if (current->Values == values) return;
  if (TDecorate* other = Find(values, current)) {
    ++other->UseCount;
    Release(current);
    current = other;
  } else if (current->UseCount > 1) {
    --current->UseCount;
    current = FindOrAdd(values);
  } else {
    // This is the only user, so the record is changed in place. It leaves the map under its old
    // key and returns under the new one.
    Unindex(current);
    current->Values = values;
    Index(current);
  }
}

void TDecorateList::Truncate(int from) {
  if (from < 0) from = 0;
  // Pops from the back, so the remaining positions stay correct without renumbering.
  while (Count() > from) {
    Unindex(items_.back().get());
    items_.pop_back();
  }
}

// Compacts in one pass. For example, with from 0 and counts [1, 0, 2], the third record moves to
// position 1 and the list shrinks to 2.
void TDecorateList::RemoveUnused(int from) {
  size_t out = size_t(std::max(from, 0));
  for (size_t i = out; i < items_.size(); ++i) {
    if (items_[i]->UseCount < 1) {
      Unindex(items_[i].get());
      continue;
    }
    items_[i]->index_ = out;
    if (out != i) items_[out] = std::move(items_[i]);
    ++out;
  }
  items_.resize(out);
}

void TDecorateList::Clear() {
  by_value_.clear();
  items_.clear();
}

}  // namespace kova
