// Owned item collections, and the name-hashed collection built on them.
//
// TCollection owns its items (created through a virtual factory so that derived collections make
// their own item classes) and keeps every item's index equal to its position. THashCollection gives
// each item a name and finds items by name without regard to case (the code-page 932 fold of
// core/sjis/sjis.h), while the items keep their order and indexes.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kova {

class TCollection;
class THashCollection;
class TCollectionItem;

// Items made together for a bulk load share one allocation, freed with the last of them; every
// other item has its own. A collection destroys its items through this, whichever they are.
struct TItemBlock {
  size_t live = 0;  // items of the block not yet destroyed
};
struct TItemDeleter {
  void operator()(TCollectionItem* item) const noexcept;
};
using TItemPtr = std::unique_ptr<TCollectionItem, TItemDeleter>;

class TCollectionItem {
 public:
  TCollectionItem() = default;
  virtual ~TCollectionItem() = default;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  // The owning collection (also while the item is being destroyed); nullptr before it is added.
  TCollection* Collection() const { return collection_; }
  // A number unique within the collection, given at creation.
  int32_t ID() const { return id_; }
  // The item's position in its collection; -1 once it has been removed.
  int32_t Index() const { return index_; }
  // Moves the item to position `index` (the items between shift by one); raises EListError when
  // `index` is out of range.
  virtual void SetIndex(int32_t index);

  // Copies the state of `source`; this base refuses every source (EListError).
  virtual void Assign(const TCollectionItem& source);
  // A name for display: the class name unless a derived class has something better.
  virtual std::string GetDisplayName() const { return ClassName(); }
  virtual std::string ClassName() const { return "TCollectionItem"; }

 protected:
  // Called once the item sits in its collection at its position (index valid).
  virtual void OnAdded() {}
  // Called when the item is about to leave its collection (Delete, Clear), before the later items
  // are renumbered. Must not throw.
  virtual void OnRemoving() noexcept {}

 private:
  friend class TCollection;
  friend class THashCollection;
  friend struct TItemDeleter;
  TCollection* collection_ = nullptr;
  TItemBlock* block_ = nullptr;  // the shared allocation the item lives in, or nullptr
  int32_t id_ = 0;
  int32_t index_ = -1;
};

class TCollection {
 public:
  TCollection() = default;
  virtual ~TCollection();
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises EListError when `index` is out of range.
  TCollectionItem* Items(int32_t index) const;
  // Appends a new item made by CreateItem.
  TCollectionItem* Add();
  // Destroys the item at `index`; the later items move up and are renumbered. Raises EListError
  // when `index` is out of range.
  void Delete(int32_t index);
  // Destroys every item, last first. Derived collections that extend it call the base last.
  virtual void Clear();

 protected:
  // The factory of the collection's item class.
  virtual std::unique_ptr<TCollectionItem> CreateItem();
  // Raw view of the items for derived collections.
  const std::vector<TItemPtr>& ItemList() const { return items_; }
  // Appends an item made by the collection's factory (as Add does with a new one).
  TCollectionItem* Append(std::unique_ptr<TCollectionItem> item);
  // Makes room for `count` more items.
  void ReserveItems(size_t count) { items_.reserve(items_.size() + count); }
  // Appends an item living in `block` (or in its own allocation for nullptr) without running
  // OnAdded; room must have been made with ReserveItems.
  void AppendAdopted(TCollectionItem* item, TItemBlock* block) noexcept;

 private:
  friend class TCollectionItem;
  void MoveItem(int32_t from, int32_t to);

  std::vector<TItemPtr> items_;
  int32_t next_id_ = 0;
};

// The bucket (0-255) of a name: on the folded name s, (Length(s) * 16 + s[second-to-last byte] +
// s[first byte]) and 255, the two bytes counted only when s has at least two. Kept as the items'
// Bucket() value; the lookup itself uses a finer index.
int32_t HashName(std::string_view name);

class THashCollectionItem : public TCollectionItem {
 public:
  THashCollectionItem() = default;
  ~THashCollectionItem() override;

  // The name in the case in which it was set. Valid until the name is set again or the item is
  // destroyed.
  std::string_view Name() const noexcept { return {name_data_, name_size_}; }
  // When `name` differs from the current name (case-sensitive), stores it and makes the item the
  // first of the items sharing its name without regard to case. Derived items check names here.
  virtual void SetName(std::string_view name);
  // HashName(Name()).
  int32_t Bucket() const { return HashName(Name()); }
  // The next item whose name equals this one's without regard to case (named less recently), or
  // nullptr.
  THashCollectionItem* NextSameName() const { return next_; }
  THashCollectionItem* PreviousSameName() const { return previous_; }

  // From another hash item takes its name through SetName; other sources are refused.
  void Assign(const TCollectionItem& source) override;
  // The name, or the class name when it is empty.
  std::string GetDisplayName() const override;
  std::string ClassName() const override { return "THashCollectionItem"; }

 protected:
  void OnAdded() override;
  void OnRemoving() noexcept override;

 private:
  friend class THashCollection;

  // The collection whose name index holds the item, or nullptr.
  THashCollection* LinkedTo() const noexcept;
  // Frees the name when the item owns it.
  void FreeName() noexcept;

  // The name's bytes: the item's own allocation (name_owned_), or, for an item of a bulk load, a
  // part of the load's shared allocation, which outlives the item. An item is one of many (an
  // archive directory holds hundreds of thousands), so it keeps no copy of the name index's code
  // (worked out again from the name when the item leaves) and no bucket (worked out on demand).
  const char* name_data_ = nullptr;
  THashCollectionItem* previous_ = nullptr;
  THashCollectionItem* next_ = nullptr;
  uint32_t name_size_ = 0;
  bool linked_ = false;      // in the name index of its collection
  bool name_owned_ = false;  // name_data_ is the item's own
  // (last, so that a derived item's small fields can share the padding after them)
};

class THashCollection : public TCollection {
 public:
  THashCollection() = default;
  ~THashCollection() override;

  THashCollectionItem* Items(int32_t index) const {
    return static_cast<THashCollectionItem*>(TCollection::Items(index));
  }
  // Appends a nameless item.
  THashCollectionItem* Add() { return static_cast<THashCollectionItem*>(TCollection::Add()); }
  // Appends a new item and names it; when naming raises, the item is removed again.
  THashCollectionItem* Add(std::string_view name);
  // The index of the item with that name without regard to case (of several, the one named most
  // recently), or -1.
  virtual int32_t IndexOf(std::string_view name) const;
  // The item IndexOf would answer, or nullptr. Its NextSameName() chain holds every item of that
  // name, most recently named first.
  THashCollectionItem* FindItem(std::string_view name) const;
  void Clear() override;

 protected:
  // The factory of the collection's item class.
  virtual std::unique_ptr<THashCollectionItem> CreateHashItem();
  // Appends a new item already bearing `name`, linked into the name index once. SetName is not
  // run, so only collections whose items check no names load through here.
  THashCollectionItem* AddLoaded(std::string_view name);
  // Appends an item of a bulk load, made in `block`, bearing `name`, whose bytes it keeps at
  // `stored` (a copy that lives as long as the block; `name` itself is what is read, so that the
  // copy, just written, need not be read back); returns the name's code in the name index, for
  // LinkLoaded. OnAdded is not run and
  // the item is not yet in the name index. Raises only when there is no memory; the item is then
  // not the collection's. Room in the item list must have been made (ReserveItems).
  size_t AdoptLoaded(THashCollectionItem* item, TItemBlock* block, std::string_view name, const char* stored);
  // Makes room in the name index for the `count` items of a bulk load, item i at first + i *
  // stride with the code hashes[i], and links them into it as AddLoaded would one by one. The
  // room is made last, just before it is filled, so that it is still in the cache. Raises only
  // when there is no room (out of memory), linking none.
  void LinkLoaded(std::byte* first, size_t stride, const size_t* hashes, size_t count);
  // Removes the items of a bulk load from `first_index` on again, before they are linked.
  void DropLoaded(int32_t first_index) noexcept;

 private:
  friend class THashCollectionItem;

  // The name index: open addressing with linear probing over a power-of-two table, at most half
  // full. A slot holds the code of a folded name and the most recently named item bearing it; the
  // item's NextSameName() chain holds the others. Items are compared through their own names, so
  // the index keeps no copy of a name.
  struct TSlot {
    size_t hash = 0;
    THashCollectionItem* head = nullptr;  // nullptr: the slot is free
  };

  std::unique_ptr<TCollectionItem> CreateItem() final;
  // Makes the table big enough for `count` names in all without growing again.
  void ReserveSlots(size_t count);
  // The slot holding `name` (with code `hash`), or the free slot where it would go.
  size_t Probe(std::string_view name, size_t hash) const noexcept;
  // Links an item (name set, `hash` its code) as the first of its name. Room for it must have
  // been made.
  void Link(THashCollectionItem* item, size_t hash) noexcept;
  // Takes an item out of its name's chain, dropping the slot when it was the last of its name.
  void Unlink(THashCollectionItem* item) noexcept;
  void EraseSlot(size_t index) noexcept;

  std::vector<TSlot> slots_;
  size_t used_ = 0;  // slots in use
  bool clearing_ = false;  // Clear runs: the index is gone, the items leave without unlinking
};

// Names a bulk load takes in another form than the one it keeps (scrambled, say): TotalBytes() is
// the sum of their lengths, and Place(i, to) writes name i as kept at `to` and returns its length.
// Place is called once for each name, in order.
template <class TNames>
concept TPlacedNames = requires(TNames& names, size_t i, char* to) {
  { names.size() } -> std::convertible_to<size_t>;
  { names.TotalBytes() } -> std::convertible_to<size_t>;
  { names.Place(i, to) } -> std::convertible_to<size_t>;
};

// A hash collection whose items are of class TItem (default-constructible), with typed access.
template <class TItem>
class THashCollectionOf : public THashCollection {
 public:
  TItem* Items(int32_t index) const { return static_cast<TItem*>(THashCollection::Items(index)); }
  TItem* Add() { return static_cast<TItem*>(THashCollection::Add()); }
  TItem* Add(std::string_view name) { return static_cast<TItem*>(THashCollection::Add(name)); }
  TItem* FindItem(std::string_view name) const { return static_cast<TItem*>(THashCollection::FindItem(name)); }

 protected:
  std::unique_ptr<THashCollectionItem> CreateHashItem() override { return std::make_unique<TItem>(); }
  TItem* AddLoaded(std::string_view name) { return static_cast<TItem*>(THashCollection::AddLoaded(name)); }
  // Appends one new item per name (names[0 .. names.size() - 1], each viewable as a
  // std::string_view, or placed: TPlacedNames), in order, all made in one allocation that holds
  // their names too; returns the index of the first.
  // Same rules as AddLoaded, and the items' class must add nothing to OnAdded. `fill(item, i)`
  // (which must not throw) sets the rest of item i as it is made, while it is still in the cache.
  // On failure (out of memory) the collection is left as it was.
  template <class TNames, class TFill>
  int32_t AddLoadedAll(TNames&& names, TFill fill);
  template <class TNames>
  int32_t AddLoadedAll(TNames&& names) {
    return AddLoadedAll(std::forward<TNames>(names), [](TItem&, size_t) noexcept {});
  }
};

template <class TItem>
template <class TNames, class TFill>
int32_t THashCollectionOf<TItem>::AddLoadedAll(TNames&& names, TFill fill) {
  static_assert(alignof(TItem) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static_assert(std::is_nothrow_default_constructible_v<TItem>);
  static_assert(std::is_nothrow_invocable_v<TFill&, TItem&, size_t>);
  const int32_t first_index = Count();
  const size_t count = names.size();
  if (count == 0) return first_index;
  constexpr bool kPlaced = TPlacedNames<std::remove_reference_t<TNames>>;
  size_t name_bytes = 0;
  if constexpr (kPlaced) {
    name_bytes = names.TotalBytes();
  } else {
    for (size_t i = 0; i < count; ++i) name_bytes += std::string_view(names[i]).size();
  }
  ReserveItems(count);
  const auto hashes = std::make_unique_for_overwrite<size_t[]>(count);  // each written below
  constexpr size_t kHead = (sizeof(TItemBlock) + alignof(TItem) - 1) / alignof(TItem) * alignof(TItem);
  void* memory = ::operator new(kHead + count * sizeof(TItem) + name_bytes);
  auto* block = new (memory) TItemBlock;
  block->live = count;
  std::byte* first = static_cast<std::byte*>(memory) + kHead;
  char* name_at = reinterpret_cast<char*>(first + count * sizeof(TItem));
  // Each item is made, filled, named and adopted in one visit, while it and its name are in the
  // cache; default-initialised, as every member has its own initialiser.
  size_t made = 0;
  try {
    for (; made < count; ++made) {
      TItem* item = new (first + made * sizeof(TItem)) TItem;
      fill(*item, made);
      size_t length;
      if constexpr (kPlaced) {
        length = names.Place(made, name_at);
        hashes[made] = AdoptLoaded(item, block, std::string_view(name_at, length), name_at);
      } else {
        const std::string_view name(names[made]);
        length = name.size();
        if (length != 0) std::memcpy(name_at, name.data(), length);
        hashes[made] = AdoptLoaded(item, block, name, name_at);
      }
      name_at += length;
    }
    LinkLoaded(first, sizeof(TItem), hashes.get(), count);
  } catch (...) {
    // Working out a name's code or making room in the name index failed (out of memory; item
    // `made` is then made but not adopted): the items adopted so far leave again, and the block
    // goes with the last of them.
    const bool unadopted = made < count;
    block->live = made + (unadopted ? 1 : 0);
    DropLoaded(first_index);
    if (unadopted) {
      reinterpret_cast<TItem*>(first + made * sizeof(TItem))->~TItem();
      if (--block->live == 0) {
        block->~TItemBlock();
        ::operator delete(memory);
      }
    }
    throw;
  }
  return first_index;
}

}  // namespace kova
