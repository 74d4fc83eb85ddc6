#include "components/scene/kova_list.h"

namespace kova {

void TKovaList::AddUnique(TKovaObject* obj) {
  if (!places_.try_emplace(obj, items_.size()).second) return;
  items_.push_back(obj);
}

void TKovaList::Remove(const TKovaObject* obj) {
  if (places_.empty()) return;
  const auto it = places_.find(obj);
  if (it == places_.end()) return;
  items_[it->second] = nullptr;
  places_.erase(it);
  // Closed up once the holes are most of the list: the objects keep their order.
  if (items_.size() < 32 || places_.size() * 2 >= items_.size()) return;
  size_t n = 0;
  for (TKovaObject* o : items_) {
    if (!o) continue;
    places_[o] = n;
    items_[n++] = o;
  }
  items_.resize(n);
}

}  // namespace kova
