// The scene's object model. Every object a script can create, find, read or change is a
// TKovaObject: it has an owner (the root container that holds it), a name unique among the owner's
// children, a tag, a drawing order (priority plus a second order value), one virtual getter and
// setter per script property answering neutrally unless a class overrides it, and the virtual
// behaviour the root container drives (draw, hit test, update, mouse and key handlers, save and
// load). TKovaComponent adds the child-list operations the root container gives meaning to.
//
// Objects are made by their class's constructor with the owner (the factory of the root
// container calls it by type code) and are freed only by the root container.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/budget/memory_budget.h"
#include "core/object_handle.h"
#include "core/streams/stream.h"
#include "core/types.h"

namespace kova {

class TArrayString;
class TComComponent;
class TCustomDIBX;
struct TClipData;
class TKovaBase;
class TKovaBaseList;
class TKovaControl;

// A name an object takes at its creation, in place of the one its owner would generate (empty:
// none given).
struct TGivenName {
  std::string name;
};

class TKovaObject {
 public:
  // Stores the owner; the object takes the name given, else, with an owner that generates names,
  // the root container's UniqueName(owner, "object"); then the owner's AddChild takes it.
  explicit TKovaObject(TKovaObject* owner, TGivenName given = {});
  virtual ~TKovaObject();
  TKovaObject(const TKovaObject&) = delete;
  TKovaObject& operator=(const TKovaObject&) = delete;

  // ---- Fields ----
  TKovaObject* Owner() const { return owner_; }
  const std::string& GetName() const { return name_; }
  const std::string& Tag() const { return tag_ ? *tag_ : kNoTag; }
  // A tag that does not fit the memory budget raises its error and changes nothing.
  void SetTag(std::string tag);
  int32_t Priority() const { return priority_; }
  int32_t Order() const { return order_; }
  // The handle the root container issued for this object (its components and its layers); the
  // null handle for an object it does not hold. It resolves to nothing once the object is freed.
  TObjectHandle Handle() const { return handle_; }

  // The root container that owns this object (the owner, for every component), or nullptr. An
  // object's owner stays, so this is asked of it once.
  TKovaBaseList* Root() const {
#ifndef NDEBUG
    if (root_ != (owner_ ? owner_->AsRoot() : nullptr)) {
      std::fprintf(stderr, "scene: an object's root is not its owner's\n");
      std::abort();
    }
#endif
    return root_;
  }
  // Cheap type tests in place of casts.
  virtual TKovaBaseList* AsRoot() { return nullptr; }
  virtual TKovaControl* AsControl() { return nullptr; }
  virtual TKovaBase* AsBase() { return nullptr; }
  const TKovaControl* AsControl() const { return const_cast<TKovaObject*>(this)->AsControl(); }
  bool IsBase() const { return const_cast<TKovaObject*>(this)->AsBase() != nullptr; }
  // True for a name that marks an internal object (first byte 1): left out of saves and sorting.
  static bool IsInternalName(std::string_view name) { return !name.empty() && name[0] == '\x01'; }

  // ---- Identity and tree ----
  // A name another child of the owner holds is taken from it: that child loses its name and is
  // scheduled for deletion (controls rename the other holder instead). A name that does not fit
  // the memory budget raises its error first and changes nothing.
  virtual void SetName(const std::string& name);
  // Stores the name as it is (loading; the root container's own renames); a name that does not
  // fit the memory budget raises its error and changes nothing.
  void StoreName(std::string name);
  // What the memory budget counts for a name and a tag beside the object itself (the root's
  // kComponentBytes): a name's text is held by the object, by the root's name index and by at
  // most one hint of the index (the prefix of a generated name or the base of a rename, which the
  // name begins with); a tag by the object, in a string of its own. Names and tags of up to 15
  // bytes live inside their strings.
  static int64_t NameBytes(std::string_view name) { return 3 * HeldTextBytes(name.size()); }
  static int64_t TagBytes(std::string_view tag) { return tag.empty() ? 0 : 32 + HeldTextBytes(tag.size()); }
  // Raises the memory budget's error unless this object may take `name` (nothing changes).
  void CheckNameRoom(std::string_view name) const { text_charge_.Check(NameBytes(name) + TagBytes(Tag())); }
  // The surface this object draws into: the parent's answer; nullptr without parent.
  virtual TCustomDIBX* GetTargetDIB();
  // The KT_ type code.
  virtual uint8_t GetCompoType() const { return 0; }
  virtual bool GetVisible() const { return false; }
  virtual void SetVisible(bool) {}
  virtual TKovaControl* GetParent() const { return nullptr; }
  virtual void SetParent(TKovaControl*) {}
  virtual TKovaObject* GetComponent(int32_t) const { return nullptr; }
  virtual int32_t GetComponentCount() const { return 0; }
  virtual TKovaControl* GetControl(int32_t) const { return nullptr; }
  virtual int32_t GetControlCount() const { return 0; }
  // The screen layer the object lies on: the parent's answer; nullptr without parent.
  virtual TKovaBase* GetBase();
  // A stream of fetched data (the HTTP component); nullptr.
  virtual TStream* GetDataStream() { return nullptr; }

  // ---- Property accessors ----
#define KOVA_PAIR(T, N, D)       \
  virtual T Get##N() const { return D; } \
  virtual void Set##N(T) {}
#define KOVA_PAIR_S(N)                                  \
  virtual std::string Get##N() const { return {}; } \
  virtual void Set##N(const std::string&) {}
#define KOVA_GETTER(T, N, D) \
  virtual T Get##N() const { return D; }
#define KOVA_INDEXED(T, N, D)                 \
  virtual T Get##N(int32_t) const { return D; } \
  virtual void Set##N(int32_t, T) {}
#define KOVA_INDEXED_S(N)                                      \
  virtual std::string Get##N(int32_t) const { return {}; } \
  virtual void Set##N(int32_t, const std::string&) {}
#include "components/scene/kova_accessors.def"
#undef KOVA_PAIR
#undef KOVA_PAIR_S
#undef KOVA_GETTER
#undef KOVA_INDEXED
#undef KOVA_INDEXED_S

  virtual int32_t GetOrigWidth() const { return GetWidth(); }
  virtual int32_t GetOrigHeight() const { return GetHeight(); }
  virtual void SetOrigWidth(int32_t) {}
  virtual void SetOrigHeight(int32_t) {}
  virtual int32_t GetScreenLeft() const { return ClampToInt32(int64_t(GetLeft()) - GetOffsetX()); }
  virtual int32_t GetScreenTop() const { return ClampToInt32(int64_t(GetTop()) - GetOffsetY()); }
  virtual int32_t GetDrawLeft() const { return GetLeft() - GetOffsetX(); }
  virtual int32_t GetDrawTop() const { return GetTop() - GetOffsetY(); }
  // At (GetScreenLeft, GetScreenTop), GetWidth x GetHeight.
  virtual TRect GetBoundsRect() const;
  virtual TRect GetAuxRect() const { return TRect{0, 0, 1, 1}; }
  virtual void SetAuxRect(const TRect&) {}
  virtual TPoint GetAnchorPos() const { return {}; }
  virtual TPoint GetCaretPos() const { return {}; }
  virtual std::string GetPlainText() const { return GetText(); }
  virtual void AddText(const std::string& s) { SetText(GetText() + s); }
  // The message window stops recording the pages of a text a script sets; nothing elsewhere.
  virtual void ResetRecordMode() {}

  // ---- Behaviour ----
  virtual void Invalidate() {}
  virtual void Draw() {}
  // The object or child control hit at `point` by an action whose IgnoreMouse mask is `mask` (bit v
  // set: IgnoreMouse value v is hit); nullptr.
  virtual TKovaControl* HitTest(TPoint, uint32_t /*mask*/) { return nullptr; }
  // Per frame; true when the object has finished (the root container frees it).
  virtual bool Update() { return false; }
  // False when the root's update pass may pass the object by: it has no idle handler and its
  // Update would do nothing. A kind that answers false calls UpdateNeedChanged whenever the
  // answer may have turned.
  virtual bool NeedsUpdate() const { return true; }
  virtual void MouseLDown();
  virtual void MouseLUp();
  virtual void MouseRDown();
  virtual void MouseRUp();
  virtual void MouseMove();
  virtual void MouseOut(TKovaControl* next);
  virtual void MouseIn(TKovaControl* previous);
  virtual void MouseCancel() {}
  virtual void GroupSetDown(bool) {}
  virtual void GroupSetFlag(bool) {}
  // Name, Priority, Order, Tag.
  virtual void SaveToStream(TStream& stream) const;
  // `version` is the game-save data version: Order from 104, Tag from 120.
  virtual void LoadFromStream(TStream& stream, int32_t version);
  // The least bytes of this record (the object's own part) in that version.
  int64_t LeastObjectBytes(int32_t version) const;
  virtual TPoint GetDrawOrigin() const { return {}; }
  virtual TPoint ClientToScreen(TPoint p) const { return p; }
  virtual TPoint ScreenToClient(TPoint p) const { return p; }
  virtual bool GeneratesNames() const { return true; }
  virtual void LoadMotion(const std::string&) {}
  virtual void RestartMotion() {}
  virtual void Rewind() {}
  // Adds the rectangles the object draws to `clip.Rects1`, those it covers opaquely also to
  // `clip.Rects2` (the clip manager's question); nothing here.
  virtual void BuildFillRects(TClipData& /*clip*/) {}
  virtual bool ItemHitTest(TPoint) { return false; }
  // The index of the first item named exactly `name` (a preview menu's buttons); -1 when none.
  virtual int32_t ItemIndexOf(std::string_view /*name*/) const { return -1; }
  // Called by a creating command on the component it made, before the properties are applied:
  // kinds that keep some of the command's expressions (delays, appear positions) copy them here.
  virtual void TakeCommandExpressions(TComComponent&) {}
  // Called by a creating command on the component it made, after the properties were applied:
  // kinds that start on creation (a sound, a video, a menu) start here.
  virtual void StartOnCreation() {}
  // r := r ∩ GetBoundsRect; true when something is left.
  virtual bool ClipToBounds(TRect& r) const;
  virtual void FreeDIB() {}
  virtual void RecreateDIB() {}
  virtual TKovaControl* FindKeyControl() { return nullptr; }
  virtual void KeyDown(int32_t) {}
  virtual void KeyUp(int32_t) {}
  virtual void KeyRepeat(int32_t) {}
  virtual bool ContainsControl(const TKovaControl*) const { return false; }
  // Passed up the parent chain; nothing without parent.
  virtual void InvalidateParent(const TRect& r);
  virtual bool IsInCabinet() const { return false; }
  virtual std::string GetCursorAt(TPoint) const { return GetCursor(); }
  virtual void SyncNative() {}
  virtual void MediaPause() {}
  virtual void MediaResume() {}
  // Visible, on the root container's active layer, with every parent up the chain visible.
  virtual bool IsOnActiveBase();
  // Tells every child control that its screen position changed.
  virtual void PositionChanged() {}

  // ---- Child list (the root container's) ----
  virtual int32_t AddChild(TKovaObject*) { return -1; }
  virtual void RemoveChild(TKovaObject*) {}
  virtual bool IsPendingDelete(const TKovaObject*) const { return false; }
  virtual void ChildRemoved(TKovaObject*) {}

  // ---- Non-virtual operations ----
  // Priority := v and Order := 0 when v differs; the parent re-sorts; Invalidate.
  void SetPriority(int32_t v);
  void SetOrder(int32_t v);
  // At (GetLeft, GetTop), GetWidth x GetHeight (parent coordinates).
  TRect GetBounds() const;
  // The clip rectangle in screen coordinates; empty (no clipping) unless both sizes are positive.
  TRect GetClipRect() const;
  // False when r or clip is empty or they do not meet; otherwise r := r ∩ clip.
  static bool ClipRect(TRect& r, const TRect& clip);
  bool IsPendingDeleteSelf() const { return owner_ && owner_->IsPendingDelete(this); }
  // Hands the object to the owner for deletion at the end of the update and clears its name.
  void RemoveFromOwner();
  // Asks the root again whether the update pass visits this object (see NeedsUpdate).
  void UpdateNeedChanged();
  // The script coordinates of the layer's pointer relative to this object ("X", "Y").
  void PointerParams(TArrayString& params);

 protected:
  // Queues an event of this object in the root container's queue (nothing without one).
  void QueueEvent(const std::string& handler, uint8_t code, const TArrayString* params = nullptr);
  // True when an event of this object with that code is queued or being handled.
  bool EventQueued(uint8_t code) const;
  // Tells the parent that what orders this object among its siblings (name, priority, order) may
  // have changed: its next sort compares every child again.
  void SortKeyChanged();
  // For the root container's own parts (layers) that have no owner list entry.
  void SetOwnerDirect(TKovaObject* owner) {
    owner_ = owner;
    root_ = owner ? owner->AsRoot() : nullptr;
  }

 private:
  friend class TKovaBaseList;
  // The record's one description, run by SaveToStream and LoadFromStream.
  template <class IO, class R>
  static void Transfer(IO& io, R& r);

  TKovaObject* owner_;
  // The owner as a root container, or nullptr (see Root).
  TKovaBaseList* root_;
  std::string name_;
  // The root container's bookkeeping: the place in its list and the creation serial (0: not in
  // the list).
  size_t root_slot_ = 0;
  uint64_t root_serial_ = 0;
  // The place in the root's list of objects its update pass visits (kNotUpdated: not there;
  // kJoinedInPass: among those that joined the running pass ahead of its end, see
  // TKovaBaseList::JoinUpdates).
  static constexpr size_t kNotUpdated = ~size_t(0);
  static constexpr size_t kJoinedInPass = ~size_t(0) - 1;
  size_t update_slot_ = kNotUpdated;
  TObjectHandle handle_;
  // Most objects have no tag: it is made when one is set.
  static const std::string kNoTag;
  std::unique_ptr<std::string> tag_;
  // The name's and the tag's bytes as the memory budget counts them (NameBytes, TagBytes).
  TMemoryCharge text_charge_{TMemoryKind::Components};
  int32_t priority_ = 0;
  int32_t order_ = 0;
};

class TKovaComponent : public TKovaObject {
 public:
  explicit TKovaComponent(TKovaObject* owner, TGivenName given = {});
  // Removes the component's waiting events from the queue (its handled events keep a handle that
  // no longer resolves).
  ~TKovaComponent() override;
};

}  // namespace kova
