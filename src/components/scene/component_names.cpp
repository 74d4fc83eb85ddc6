#include "components/scene/component_names.h"

#include <algorithm>
#include <charconv>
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

void TNameHolders::Add(TEntry e) {
  if (more_.empty()) {
    if (one_.first == e.first) {
      one_ = e;
      return;
    }
    more_.push_back(one_);
  }
  auto at = std::lower_bound(more_.begin(), more_.end(), e,
                             [](const TEntry& a, const TEntry& b) { return a.first < b.first; });
  if (at != more_.end() && at->first == e.first) {
    *at = e;
  } else {
    more_.insert(at, e);
  }
}

bool TNameHolders::Remove(TEntry e) {
  if (more_.empty()) return one_ != e;
  auto at = std::lower_bound(more_.begin(), more_.end(), e,
                             [](const TEntry& a, const TEntry& b) { return a.first < b.first; });
  if (at == more_.end() || *at != e) return true;
  more_.erase(at);
  if (more_.size() == 1) {
    one_ = more_.front();
    std::vector<TEntry>().swap(more_);
  }
  return true;
}

void TComponentNames::Add(TKovaObject* c, uint64_t serial, const std::string& name) {
  auto [it, made] = holders_.try_emplace(name, TNameHolders::TEntry{serial, c});
  if (!made) it->second.Add({serial, c});
}

void TComponentNames::Remove(TKovaObject* c, uint64_t serial, const std::string& name) {
  auto it = holders_.find(std::string_view(name));
  if (it == holders_.end() || it->second.Remove({serial, c})) return;
  holders_.erase(it);
  Released(name);
}

void TComponentNames::Clear() {
  holders_.clear();
  number_hint_.clear();
  counter_hint_.clear();
}

const TNameHolders* TComponentNames::Holders(std::string_view name) const {
  auto it = holders_.find(name);
  return it == holders_.end() ? nullptr : &it->second;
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
    for (auto& [prefix, hint] : number_hint_) {
      const int64_t k = NumberAfter(name, prefix);
      if (k >= 0 && k < hint) hint = k;
    }
  } else if (!number_hint_.empty()) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    for (size_t at = std::max(digits, name.size() > 18 ? name.size() - 18 : 0); at < name.size(); ++at) {
      const std::string_view prefix = std::string_view(name).substr(0, at);
      const int64_t k = NumberAfter(name, prefix);
      if (k < 0) continue;
      auto it = number_hint_.find(std::string(prefix));
      if (it != number_hint_.end() && k < it->second) it->second = k;
    }
  }
  if (counter_hint_.empty()) return;
  std::string base;
  int64_t counter = 0;
  SplitRenameCounter(name, base, counter);
  if (base == name) return;
  auto it = counter_hint_.find(base);
  if (it != counter_hint_.end() && counter < it->second) it->second = counter;
}

}  // namespace kova
