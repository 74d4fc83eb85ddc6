#include "core/names/hash.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/lists.h"
#include "core/sjis/sjis.h"

namespace kova {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Up to 8 bytes of `p` as one little-endian word, zero-padded. A short tail is gathered from a few
// fixed-size loads (overlapping where they meet) rather than copied byte by byte.
inline uint64_t LoadWord(const char* p, size_t n) noexcept {
  if (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  if (n >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return uint64_t(low) | (uint64_t(high) << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  const auto byte = [p](size_t i) { return uint64_t(static_cast<uint8_t>(p[i])); };
  return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

// Lower-cases the ASCII capitals of a word whose bytes are all below 0x80.
inline uint64_t FoldAsciiWord(uint64_t w) noexcept {
  const uint64_t ones = 0x0101010101010101ull;
  uint64_t at_least_a = w + ones * (0x80 - 'A');
  uint64_t above_z = w + ones * (0x80 - 'Z' - 1);
  uint64_t upper = at_least_a & ~above_z & kHighBits;
  return w | (upper >> 2);
}

bool IsAscii(std::string_view s) noexcept {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t acc = 0;
  for (; n >= 8; p += 8, n -= 8) acc |= LoadWord(p, 8);
  if (n) acc |= LoadWord(p, n);
  return (acc & kHighBits) == 0;
}

inline uint64_t MixWord(uint64_t h, uint64_t w) noexcept {
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

inline size_t FinishHash(uint64_t h) noexcept {
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 32));
}

// Hash of the folded bytes of `s`; `fold` folds one word of `s` (identity for folded text). The
// bytes of `s` are ORed into *seen.
template <class Fold>
inline size_t HashWords(std::string_view s, Fold fold, uint64_t* seen) noexcept {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = 0x27D4EB2F165667C5ull ^ n;
  uint64_t all = 0;
  for (; n >= 8; p += 8, n -= 8) {
    const uint64_t w = LoadWord(p, 8);
    all |= w;
    h = MixWord(h, fold(w));
  }
  if (n) {
    const uint64_t w = LoadWord(p, n);
    all |= w;
    h = MixWord(h, fold(w));
  }
  *seen |= all;
  return FinishHash(h);
}

// The bucket of a folded name (see HashName).
int32_t FoldedBucket(std::string_view folded) noexcept {
  const size_t n = folded.size();
  uint32_t h = static_cast<uint32_t>(n) * 16u;
  if (n >= 2) h += static_cast<uint8_t>(folded[n - 2]) + static_cast<uint8_t>(folded[0]);
  return static_cast<int32_t>(h & 255u);
}

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// The bucket of a name of ASCII bytes only (folded here).
int32_t AsciiBucket(std::string_view name) noexcept {
  const size_t n = name.size();
  uint32_t h = static_cast<uint32_t>(n) * 16u;
  if (n >= 2) h += static_cast<uint8_t>(AsciiLower(name[n - 2])) + static_cast<uint8_t>(AsciiLower(name[0]));
  return static_cast<int32_t>(h & 255u);
}

// The name index's code of a name without regard to case (that of its folded bytes).
size_t NameKeyHash(std::string_view name) {
  // One pass: the hash of the name folded as ASCII, kept when every byte is below 0x80.
  uint64_t seen = 0;
  const size_t ascii_hash = HashWords(name, FoldAsciiWord, &seen);
  if ((seen & kHighBits) == 0) return ascii_hash;
  const std::string folded = SjisLowerCase(name);
  return HashWords(folded, [](uint64_t w) { return w; }, &seen);
}

// Whether two names are equal without regard to case; plain ASCII is folded a word at a time.
bool SameFoldedName(std::string_view a, std::string_view b) noexcept {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  for (size_t i = 0; i < n; i += 8) {
    const size_t len = n - i < 8 ? n - i : 8;
    const uint64_t wa = LoadWord(p + i, len);
    const uint64_t wb = LoadWord(q + i, len);
    if ((wa | wb) & kHighBits) return SjisLowerCase(a) == SjisLowerCase(b);
    if (FoldAsciiWord(wa) != FoldAsciiWord(wb)) return false;
  }
  return true;
}

}  // namespace

// ---- TItemDeleter ----

void TItemDeleter::operator()(TCollectionItem* item) const noexcept {
  TItemBlock* block = item->block_;
  if (!block) {
    delete item;
    return;
  }
  item->~TCollectionItem();
  if (--block->live == 0) {
    block->~TItemBlock();
    ::operator delete(static_cast<void*>(block));
  }
}

// ---- TCollectionItem ----

void TCollectionItem::SetIndex(int32_t index) {
  if (collection_ && index_ >= 0 && index != index_) collection_->MoveItem(index_, index);
}

void TCollectionItem::Assign(const TCollectionItem& source) {
  Raise<EListError>(TMsg::AssignError, source.ClassName().c_str(), ClassName().c_str());
}

// ---- TCollection ----

TCollection::~TCollection() { TCollection::Clear(); }

TCollectionItem* TCollection::Items(int32_t index) const {
  if (index < 0 || index >= Count()) Raise<EListError>(TMsg::ListIndexError, index);
  return items_[static_cast<size_t>(index)].get();
}

std::unique_ptr<TCollectionItem> TCollection::CreateItem() { return std::make_unique<TCollectionItem>(); }

TCollectionItem* TCollection::Add() { return Append(CreateItem()); }

TCollectionItem* TCollection::Append(std::unique_ptr<TCollectionItem> item) {
  TCollectionItem* raw = item.get();
  raw->collection_ = this;
  raw->id_ = next_id_;
  raw->index_ = Count();
  items_.push_back(TItemPtr(item.release()));
  ++next_id_;
  try {
    raw->OnAdded();
  } catch (...) {
    raw->index_ = -1;
    items_.pop_back();
    throw;
  }
  return raw;
}

void TCollection::AppendAdopted(TCollectionItem* item, TItemBlock* block) noexcept {
  item->collection_ = this;
  item->block_ = block;
  item->id_ = next_id_++;
  item->index_ = Count();
  items_.push_back(TItemPtr(item));
}

void TCollection::Delete(int32_t index) {
  if (index < 0 || index >= Count()) Raise<EListError>(TMsg::ListIndexError, index);
  auto pos = items_.begin() + index;
  (*pos)->OnRemoving();
  TItemPtr item = std::move(*pos);
  pos = items_.erase(pos);
  for (int32_t i = index; pos != items_.end(); ++pos, ++i) (*pos)->index_ = i;
  item->index_ = -1;
  // The item is destroyed after it has left the list, so the collection is consistent meanwhile.
}

void TCollection::Clear() {
  // Last first: no later item is left to renumber.
  while (!items_.empty()) {
    items_.back()->OnRemoving();
    TItemPtr item = std::move(items_.back());
    items_.pop_back();
    item->index_ = -1;
  }
}

void TCollection::MoveItem(int32_t from, int32_t to) {
  MoveListElement(items_, from, to);
  for (int32_t i = std::min(from, to), last = std::max(from, to); i <= last; ++i) {
    items_[static_cast<size_t>(i)]->index_ = i;
  }
}

// ---- HashName ----

int32_t HashName(std::string_view name) {
  return IsAscii(name) ? AsciiBucket(name) : FoldedBucket(SjisLowerCase(name));
}

// ---- THashCollectionItem ----

THashCollectionItem::~THashCollectionItem() { FreeName(); }

void THashCollectionItem::FreeName() noexcept {
  if (name_owned_) delete[] name_data_;
  name_data_ = nullptr;
  name_size_ = 0;
  name_owned_ = false;
}

THashCollection* THashCollectionItem::LinkedTo() const noexcept {
  return linked_ ? static_cast<THashCollection*>(Collection()) : nullptr;
}

void THashCollectionItem::OnAdded() {
  if (auto* hash = dynamic_cast<THashCollection*>(Collection())) {
    const size_t key_hash = NameKeyHash(Name());
    hash->ReserveSlots(hash->used_ + 1);
    hash->Link(this, key_hash);
    linked_ = true;
  }
}

void THashCollectionItem::OnRemoving() noexcept {
  if (THashCollection* hash = LinkedTo(); hash && !hash->clearing_) hash->Unlink(this);
  linked_ = false;
  previous_ = nullptr;
  next_ = nullptr;
}

void THashCollectionItem::SetName(std::string_view name) {
  if (name == Name()) return;
  // Everything that can throw comes first, so a failure leaves the item as it was.
  if (name.size() > UINT32_MAX) throw std::bad_alloc();
  std::unique_ptr<char[]> bytes;
  if (!name.empty()) {
    bytes = std::make_unique_for_overwrite<char[]>(name.size());
    std::memcpy(bytes.get(), name.data(), name.size());
  }
  auto take = [&] {
    FreeName();
    name_data_ = bytes.release();
    name_size_ = static_cast<uint32_t>(name.size());
    name_owned_ = name_data_ != nullptr;
  };
  THashCollection* hash = LinkedTo();
  if (!hash) {
    take();
    return;
  }
  const size_t key_hash = NameKeyHash(name);
  hash->ReserveSlots(hash->used_ + 1);
  hash->Unlink(this);
  take();
  hash->Link(this, key_hash);
}

void THashCollectionItem::Assign(const TCollectionItem& source) {
  if (auto* item = dynamic_cast<const THashCollectionItem*>(&source)) {
    SetName(item->Name());
  } else {
    TCollectionItem::Assign(source);
  }
}

std::string THashCollectionItem::GetDisplayName() const {
  return name_size_ == 0 ? TCollectionItem::GetDisplayName() : std::string(Name());
}

// ---- THashCollection ----

THashCollection::~THashCollection() { THashCollection::Clear(); }

std::unique_ptr<TCollectionItem> THashCollection::CreateItem() { return CreateHashItem(); }

std::unique_ptr<THashCollectionItem> THashCollection::CreateHashItem() {
  return std::make_unique<THashCollectionItem>();
}

THashCollectionItem* THashCollection::Add(std::string_view name) {
  THashCollectionItem* item = Add();
  try {
    item->SetName(name);
  } catch (...) {
    Delete(item->Index());
    throw;
  }
  return item;
}

THashCollectionItem* THashCollection::AddLoaded(std::string_view name) {
  std::unique_ptr<THashCollectionItem> item = CreateHashItem();
  // Named before it joins: unlinked, SetName only stores the name (and a derived item's checks
  // are not run).
  item->THashCollectionItem::SetName(name);
  return static_cast<THashCollectionItem*>(Append(std::move(item)));
}

size_t THashCollection::AdoptLoaded(THashCollectionItem* item, TItemBlock* block, std::string_view name,
                                    const char* stored) {
  // The step that can throw comes first: the item is not the collection's yet.
  const size_t hash = NameKeyHash(name);
  item->name_data_ = stored;
  item->name_size_ = static_cast<uint32_t>(name.size());
  AppendAdopted(item, block);
  item->linked_ = true;
  return hash;
}

void THashCollection::DropLoaded(int32_t first_index) noexcept {
  while (Count() > first_index) {
    Items(Count() - 1)->linked_ = false;  // never linked
    TCollection::Delete(Count() - 1);
  }
}

void THashCollection::LinkLoaded(std::byte* first, size_t stride, const size_t* hashes, size_t count) {
  ReserveSlots(used_ + count);
  const size_t mask = slots_.size() - 1;
  // In the items' order, the home slot of the name some way ahead fetched early, so that many
  // scattered slots are on their way at once; the codes are read from the compact list, and the
  // items themselves only when a slot holds the same code.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < count && i < kAhead; ++i) __builtin_prefetch(&slots_[hashes[i] & mask]);
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(&slots_[hashes[i + kAhead] & mask]);
    const size_t hash = hashes[i];
    auto* item = reinterpret_cast<THashCollectionItem*>(first + i * stride);
    size_t at = hash & mask;
    while (slots_[at].head && !(slots_[at].hash == hash && SameFoldedName(slots_[at].head->Name(), item->Name())))
      at = (at + 1) & mask;
    TSlot& slot = slots_[at];
    if (slot.head) {
      slot.head->previous_ = item;
      item->next_ = slot.head;
    } else {
      slot.hash = hash;
      ++used_;
    }
    slot.head = item;
  }
}

void THashCollection::ReserveSlots(size_t count) {
  if (count * 2 <= slots_.size()) return;
  size_t size = slots_.empty() ? 16 : slots_.size();
  while (size < count * 2) size *= 2;
  std::vector<TSlot> grown(size);  // the only step that can throw
  const size_t mask = size - 1;
  for (const TSlot& slot : slots_) {
    if (!slot.head) continue;
    size_t i = slot.hash & mask;
    while (grown[i].head) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots_.swap(grown);
}

size_t THashCollection::Probe(std::string_view name, size_t hash) const noexcept {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i].head; i = (i + 1) & mask) {
    if (slots_[i].hash == hash && SameFoldedName(slots_[i].head->Name(), name)) break;
  }
  return i;
}

void THashCollection::Link(THashCollectionItem* item, size_t hash) noexcept {
  TSlot& slot = slots_[Probe(item->Name(), hash)];
  item->previous_ = nullptr;
  item->next_ = slot.head;
  if (slot.head) {
    slot.head->previous_ = item;
  } else {
    slot.hash = hash;
    ++used_;
  }
  slot.head = item;
}

void THashCollection::Unlink(THashCollectionItem* item) noexcept {
  if (item->previous_) {
    item->previous_->next_ = item->next_;
    if (item->next_) item->next_->previous_ = item->previous_;
  } else {
    // The first of its name: its slot points at it, found from the name's code.
    const size_t mask = slots_.size() - 1;
    size_t i = NameKeyHash(item->Name()) & mask;
    while (slots_[i].head != item) i = (i + 1) & mask;
    if (item->next_) {
      item->next_->previous_ = nullptr;
      slots_[i].head = item->next_;
    } else {
      EraseSlot(i);
    }
  }
  item->previous_ = nullptr;
  item->next_ = nullptr;
}

void THashCollection::EraseSlot(size_t index) noexcept {
  // Backward shift: each later slot of the run moves into the hole unless its home lies
  // cyclically after the hole, so no probe ever crosses a free slot to reach its name.
  const size_t mask = slots_.size() - 1;
  size_t hole = index;
  for (size_t j = (hole + 1) & mask; slots_[j].head; j = (j + 1) & mask) {
    const size_t home = slots_[j].hash & mask;
    const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = TSlot{};
  --used_;
}

THashCollectionItem* THashCollection::FindItem(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  return slots_[Probe(name, NameKeyHash(name))].head;
}

int32_t THashCollection::IndexOf(std::string_view name) const {
  const THashCollectionItem* item = FindItem(name);
  return item ? item->Index() : -1;
}

void THashCollection::Clear() {
  // Drop the whole name index at once; the items then leave without unlinking one by one.
  std::vector<TSlot>().swap(slots_);
  used_ = 0;
  clearing_ = true;
  TCollection::Clear();
  clearing_ = false;
}

}  // namespace kova
