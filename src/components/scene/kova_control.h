// The base of every visual component: bounds in the parent's coordinates, a drawing offset, a clip
// rectangle, visibility, a parent control with the children kept in drawing order (first drawn
// first, last on top), a motion that can move it, the handler names of its mouse, wheel, key and
// focus events, and the hit-test, invalidation, drawing, key and save logic the kinds inherit.
// A control is also a component of the root container, which owns it; the parent/child tree is
// a second structure over that ownership, rooted in one of the two screen layers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/scene/kova_object.h"

namespace kova {

class TChildIndex;
class TKovaMotion;
class TRecordLoader;
class TRecordSaver;
class TRecordSizer;

// The IgnoreMouse masks of the mouse step: bit v set = a control with IgnoreMouse v is hit.
inline constexpr uint32_t kMaskLeftPress = (1u << 0) | (1u << 4);
inline constexpr uint32_t kMaskRightPress = (1u << 0) | (1u << 3);
inline constexpr uint32_t kMaskOther = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4);

// The deepest a control tree may grow: a control has at most this many ancestors (its layer
// counted). Parenting past it raises EListError; a save holding a deeper tree is refused.
inline constexpr int32_t kMaxTreeDepth = 200;

class TKovaControl : public TKovaComponent {
 public:
  explicit TKovaControl(TKovaObject* owner, TGivenName given = {});
  // Takes every child out of the root container and frees it, frees the motion, clears the focus
  // and the layers' hover when they name this control.
  ~TKovaControl() override;

  TKovaControl* AsControl() override { return this; }

  // ---- Tree ----
  bool GetVisible() const override;
  void SetVisible(bool v) override;
  bool VisibleFlag() const { return visible_; }
  TKovaControl* GetParent() const override { return parent_; }
  // Raises EListError (nothing changed) when the tree would grow deeper than kMaxTreeDepth.
  void SetParent(TKovaControl* p) override;
  TKovaControl* GetControl(int32_t i) const override;
  int32_t GetControlCount() const override {
    return children_ ? int32_t(children_->list.size() - children_->holes) : 0;
  }
  // The children in drawing order.
  const std::vector<TKovaControl*>& Controls() const {
    if (!children_) return kNoControls;
    EnsureOrder();
    return children_->list;
  }
  // The levels of descendants below this control (0 without children).
  int32_t SubtreeHeight() const;
  TCustomDIBX* GetTargetDIB() override;
  TKovaBase* GetBase() override;
  void SetName(const std::string& name) override;

  // The motion moving the control: its own, else one it shares with others (not owned).
  virtual TKovaMotion* GetMotion() const { return PlacingMotion(); }
  virtual void AddControl(TKovaControl* c);
  virtual void RemoveControl(TKovaControl* c);
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // Puts the children in drawing order (done before the order is next read).
  virtual void SortControls();
  // A child's name, priority or order changed (see TKovaObject::SortKeyChanged).
  void ChildSortKeyChanged() {
    if (children_) children_->keys_changed = true;
  }
  virtual void ClipChanged();

  // ---- Geometry and look ----
  int32_t GetLeft() const override { return left_; }
  int32_t GetTop() const override { return top_; }
  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  void SetLeft(int32_t v) override;
  void SetTop(int32_t v) override;
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  int32_t GetOffsetX() const override { return offset_x_; }
  int32_t GetOffsetY() const override { return offset_y_; }
  void SetOffsetX(int32_t v) override;
  void SetOffsetY(int32_t v) override;
  int32_t GetMotionX() const override { return motion_x_; }
  int32_t GetMotionY() const override { return motion_y_; }
  void SetMotionX(int32_t v) override;
  void SetMotionY(int32_t v) override;
  bool GetPosZoomed() const override { return pos_zoomed_; }
  void SetPosZoomed(bool v) override;
  int32_t GetClipLeft() const override { return clip_left_; }
  int32_t GetClipTop() const override { return clip_top_; }
  int32_t GetClipWidth() const override { return clip_width_; }
  int32_t GetClipHeight() const override { return clip_height_; }
  void SetClipLeft(int32_t v) override;
  void SetClipTop(int32_t v) override;
  void SetClipWidth(int32_t v) override;
  void SetClipHeight(int32_t v) override;
  int32_t GetColor() const override { return color_; }
  void SetColor(int32_t v) override;
  bool GetFramed() const override { return framed_; }
  void SetFramed(bool v) override;
  TRect GetAuxRect() const override { return aux_rect_; }
  void SetAuxRect(const TRect& r) override { aux_rect_ = r; }
  uint8_t GetIgnoreMouse() const override { return ignore_mouse_; }
  void SetIgnoreMouse(uint8_t v) override;
  std::string GetCursor() const override { return Names().cursor; }
  void SetCursor(const std::string& v) override {
    if (names_ || !v.empty()) MakeNames().cursor = v;
  }
  bool GetAniPaused() const override;
  void SetAniPaused(bool v) override { ani_paused_ = v; }
  bool GetHandleKey() const override { return handle_key_; }
  void SetHandleKey(bool v) override;
  bool GetPlaying() const override;

  int32_t GetScreenLeft() const override;
  int32_t GetScreenTop() const override;
  int32_t GetDrawLeft() const override;
  int32_t GetDrawTop() const override;
  TPoint GetAnchorPos() const override;
  TPoint ClientToScreen(TPoint p) const override;
  TPoint ScreenToClient(TPoint p) const override;

  // ---- Handler names ----
#define KOVA_HANDLER(N, field)                                    \
  std::string Get##N() const override { return Names().field; } \
  void Set##N(const std::string& v) override {                  \
    if (names_ || !v.empty()) MakeNames().field = v;            \
  }
  KOVA_HANDLER(OnMouseMove, on_mouse_move)
  KOVA_HANDLER(OnMouseIn, on_mouse_in)
  KOVA_HANDLER(OnMouseOut, on_mouse_out)
  KOVA_HANDLER(OnLBtnDown, on_lbtn_down)
  KOVA_HANDLER(OnLBtnUp, on_lbtn_up)
  KOVA_HANDLER(OnRBtnDown, on_rbtn_down)
  KOVA_HANDLER(OnRBtnUp, on_rbtn_up)
  KOVA_HANDLER(OnWheelDown, on_wheel_down)
  KOVA_HANDLER(OnWheelUp, on_wheel_up)
  KOVA_HANDLER(OnKeyDown, on_key_down)
  KOVA_HANDLER(OnKeyUp, on_key_up)
  KOVA_HANDLER(OnKeyRepeat, on_key_repeat)
  KOVA_HANDLER(OnFocusIn, on_focus_in)
  KOVA_HANDLER(OnFocusOut, on_focus_out)
#undef KOVA_HANDLER

  // ---- Behaviour ----
  bool IsInCabinet() const override;
  bool ContainsControl(const TKovaControl* c) const override;
  TKovaControl* FindKeyControl() override;
  // Whether FindKeyControl looks into the children (a kind whose search may stop before them says
  // when).
  virtual bool KeySearchEntersChildren() const { return true; }
  // For a control the root listed when its children came to wait for a sort: settles their order
  // when the root's key search over the active layer would have read it (see
  // TKovaBaseList::Process). True when the sort still waits and the control stays listed.
  bool SettleOrderAsKeySearch() const;
  TKovaControl* HitTest(TPoint point, uint32_t mask) override;
  void Invalidate() override;
  void Draw() override;
  bool Update() override;
  void KeyDown(int32_t key) override;
  void KeyUp(int32_t key) override;
  void KeyRepeat(int32_t key) override;
  void PositionChanged() override;
  void LoadMotion(const std::string& name) override;
  void RestartMotion() override;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  // Batched changes: between BeginUpdate and EndUpdate (nested pairs count as one), the control's
  // invalidations are gathered, and EndUpdate invalidates once the area the control covered
  // before the first of them and once the area it covers at the end, in place of each change's
  // own before and after. A new parent takes the gathered area on the old one at once.
  void BeginUpdate() {
    if (batch_depth_++ == 0) batch_kept_ = false;
  }
  void EndUpdate() {
    if (batch_depth_ == 0 || --batch_depth_ > 0 || !batch_pending_) return;
    EndBatch();
  }
  // BeginUpdate for a caller that changes nothing before its first setter and whose setters
  // invalidate before any change of the control's area: when nothing has changed the control since
  // the last batch ended (its ChangeCount, the root's PlacementEpoch), the area it covered before is
  // the one that batch worked out at its end, not worked out again.
  void BeginKeptUpdate();

  // What SetBounds, SetPriority, SetColor and the four clip setters leave, set in one call: the
  // values that differ are stored after one invalidation (so, within a batch, the area before the
  // first change is the one redrawn), the parent re-sorts its children when the priority changed
  // and the children hear of a changed clip. `more`: the caller changes more of the look after
  // this (the invalidation is made even when these values stand). Answers whether it invalidated.
  struct TShape {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t priority = 0, color = 0;
    int32_t clip_left = 0, clip_top = 0, clip_width = 0, clip_height = 0;
  };
  bool SetShape(const TShape& s, bool more = false);
  // BeginKeptUpdate, SetShape and EndUpdate (the caller changes nothing of the control before).
  bool SetShapeKept(const TShape& s, bool more = false);

  // Counts the control's own changes: every invalidation (a setter's, before and after its
  // change), a motion taken or dropped. What is worked out from the control holds while it stays.
  uint64_t ChangeCount() const { return changes_; }

  // Button groups: GroupSetFlag(flag) of every child in `group` (nothing for group 0).
  void GroupSetFlags(int32_t group, bool flag);
  // Leaves at most one member of `group` selected, preferring `control` (nothing for group 0).
  void GroupSelect(TKovaControl* control, int32_t group);

 protected:
  // The area Invalidate redraws, on the layer `base`: the screen rectangle within the parent's and
  // the control's own clip rectangle. False when there is nothing to redraw (hidden, on no layer,
  // or cut away).
  virtual bool InvalidArea(TRect& r, TKovaBase*& base);
  // For a kind that keeps the control's own geometry: it overrides none of the screen position
  // and bounds getters, the size, zoom, flip, picture and clip getters, GetClipRect nor
  // InvalidArea (zoom 256, no flips, no picture), nor InvalidateParent, GetVisible and GetBase.
  // Its invalidation then works its area out directly from the fields.
  void UsePlainGeometry() { plain_geometry_ = true; }
  // For a kind whose GetHandleKey is always true: the root counts it among the controls that may
  // take the focus.
  void TakesKeysAlways() {
    takes_keys_always_ = true;
    CountKeyTaker();
  }
  // Tells the root that what the pointer hits may have changed (see TKovaBaseList::NoteHitChange);
  // every kind's Invalidate calls it, also when it then finds nothing to redraw.
  void NoteHitChange();
  // Draws the children that meet the target's clip (the base of every kind's Draw).
  void DrawChildren();
  // DrawChildren's walk over the children (in drawing order) that meet `area` of the target:
  // DrawChild for each. A kind with many children of one sort may draw those faster.
  virtual void DrawChildrenIn(TCustomDIBX& target, const TRect& area, const std::vector<TKovaControl*>& children);
  // One child as DrawChildren draws it: when visible, cut to `area` and its own clip rectangle.
  static void DrawChild(TCustomDIBX& target, const TRect& area, TKovaControl& child);
  // The zoomed (and flipped) drawing offset: `for_draw` gives Width - value, the screen position
  // Width - 1 - value.
  int32_t ZoomedOffsetX(bool for_draw) const;
  int32_t ZoomedOffsetY(bool for_draw) const;
  int32_t PositionX() const;
  int32_t PositionY() const;
  // Drops the motion (its destructor resets MotionX/Y and Order).
  void FreeMotion();
  // True while the control plays a motion of its own (its Update steps it).
  bool HasOwnMotion() const { return motion_ != nullptr; }
  // A motion of another owner that moves this control while the control has none of its own
  // (nullptr: none). The owner clears it before freeing the motion.
  void SetSharedMotion(TKovaMotion* motion) {
    shared_motion_ = motion;
    NoteHitChange();
  }
  // The motion whose MotionX and MotionY place the control.
  TKovaMotion* PlacingMotion() const { return motion_ ? motion_.get() : shared_motion_; }
 private:
  friend class TChildIndex;
  // The rectangle a control of plain geometry draws and is hit in, in its parent's coordinates
  // (its screen place less the parent's screen origin and scroll); false for any other control,
  // and for one that lies too far out for the index to keep.
  bool IndexRect(TRect& r) const;
  // The children that may draw into or be hit in `area` (screen coordinates) when the index of
  // the children answers, in drawing order; false when the list is to be walked.
  bool IndexedChildren(const TRect& area, std::vector<TKovaControl*>& out);
  // The record's one description, run by SaveToStream and LoadFromStream; the children are saved
  // and loaded by kind (the count, then code and record of each).
  template <class IO, class R>
  static void Transfer(IO& io, R& r);
  void TransferChildren(TRecordSaver& io) const;
  void TransferChildren(TRecordLoader& io);
  void TransferChildren(TRecordSizer& io) const;
  // The least bytes of a child's record: its kind's code, the object's and the control's parts.
  int64_t LeastChildBytes(int32_t version) const;
  // Invalidate without batching, and the gathered area of a batch invalidated now.
  void InvalidateNow();
  void FlushBatch();
  // EndUpdate of the outermost batch with a change pending.
  void EndBatch();
  // The first change of a batch: the area before it, as the last batch left it when `kept`.
  void TakeBatchArea(bool kept);
  // Nothing has changed the control since the last batch ended (see BeginKeptUpdate).
  bool AreaKept() const;
  // A child added, removed or re-sorted: what the pointer hits may change, but no control moves.
  void NoteOrderChange();

  // What the children place themselves by: the parent's screen position and its bounds, kept
  // while the root's PlacementEpoch stands still (epoch 0: not kept). Every change that moves a
  // control with children moves the epoch. (The parent's scroll is read as it stands.)
  struct TParentPlace {
    uint64_t epoch = 0;
    int32_t screen_x = 0, screen_y = 0;
    TRect bounds;
  };
  // The parent's place (the control must have a parent); ParentPlaceAt takes the PlaceEpoch
  // already asked.
  const TParentPlace& ParentPlace() const;
  const TParentPlace& ParentPlaceAt(uint64_t epoch) const;
  const TParentPlace& RefreshParentPlace(uint64_t epoch) const;
  // The root's PlacementEpoch when the control and its parent belong to the same root, else 0.
  uint64_t PlaceEpoch() const;
  // What InvalidArea answered at the end of the last batch, with the ChangeCount and epoch then.
  struct TAreaMemo {
    uint64_t epoch = 0, changes = 0;
    bool shown = false;
    TRect area;
    TKovaBase* base = nullptr;
  };
  TAreaMemo area_memo_;
  // The batch began kept and its first change has not come yet.
  bool batch_kept_ = false;
  bool plain_geometry_ = false;
  // InvalidArea of a kind of plain geometry.
  bool PlainInvalidArea(TRect& r, TKovaBase*& base);
  // This control's place as its children read it (see TParentPlace), kept once for all of them.
  mutable TParentPlace children_place_;
  uint64_t changes_ = 0;

  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int32_t offset_x_ = 0, offset_y_ = 0;
  TKovaControl* parent_ = nullptr;
  // Whether the control shows and whether it sits in a cabinet, as worked out from its ancestors
  // at the root's tree generation given (0: not yet).
  mutable uint64_t shown_at_ = 0, in_cabinet_at_ = 0;
  mutable bool shown_ = false, in_cabinet_ = false;
  bool visible_ = true;
  // The root's tree generation when this control and its parent belong to the same root (0: they
  // do not, and nothing is kept).
  uint64_t TreeGeneration() const;
  // GetVisible of this class.
  bool VisibleInTree() const;
  // A root is given and the parent belongs to it (one owner is one root: the parent's owner is
  // looked at first, the cheaper question).
  bool SameRootAsParent(const TKovaBaseList* root) const {
    return root && parent_ && (parent_->Owner() == Owner() || parent_->Root() == root);
  }
  void TreeChanged() const;
  int32_t color_ = 0;
  // The children. Adding appends and a removal leaves a hole (nullptr), both in constant time; the
  // order is settled when it is next read: the appended tail is sorted and merged into the sorted
  // part (a few newcomers each inserted at their place, found by halving), and the holes are
  // closed.
  void EnsureOrder() const;
  // Inserts the sorted newcomers into the sorted part; false (nothing changed) when they are too
  // many for that to beat a merge.
  bool InsertNewcomers() const;
  // The place of child c in the list, or kNoSlot.
  static constexpr size_t kNoSlot = ~size_t(0);
  size_t SlotOf(const TKovaControl* c) const;
  // The children and the bookkeeping of their order: most controls have none, so it is made with
  // the first child (a control without children costs a pointer, not five words).
  struct TChildren {
    std::vector<TKovaControl*> list;
    size_t holes = 0;
    // The first children of the list are in order (holes counted).
    size_t sorted_count = 0;
    // The children before this place know their place in the list (slot_in_parent_); those from
    // it on may lie further on than they know (a settling moved them), and are told when a
    // removal asks.
    size_t slots_known = 0;
    // The order is to be settled.
    bool sort_pending = false;
    // A child's name, priority or order changed since the children were last sorted: the next
    // sort cannot rely on the sorted part staying sorted.
    bool keys_changed = false;
    // The root lists this control while its children wait for a sort (see
    // SettleOrderAsKeySearch).
    bool listed = false;
    // Where the children stand, once they are many (see TChildIndex).
    std::unique_ptr<TChildIndex> index;
  };
  static const std::vector<TKovaControl*> kNoControls;
  mutable std::unique_ptr<TChildren> children_;
  // The place in the parent's list (see TChildren::slots_known).
  mutable size_t slot_in_parent_ = 0;
  // The entry in the parent's index of its children (TChildIndex::kNone: none).
  uint32_t index_entry_ = ~uint32_t(0);
  TRect aux_rect_{0, 0, 1, 1};
  // The handler names and the cursor file: most controls have none, so they are kept apart and
  // made when the first is set (a control without them costs a pointer, not fifteen strings).
  struct TNames {
    std::string on_mouse_move, on_mouse_in, on_mouse_out, on_lbtn_down, on_lbtn_up, on_rbtn_down, on_rbtn_up,
        on_wheel_down, on_wheel_up;
    std::string cursor;
    std::string on_key_down, on_key_up, on_key_repeat, on_focus_in, on_focus_out;
    bool Empty() const;
  };
  static const TNames kNoNames;
  const TNames& Names() const { return names_ ? *names_ : kNoNames; }
  TNames& MakeNames();
  std::unique_ptr<TNames> names_;
  uint8_t ignore_mouse_ = 0;
  bool pos_zoomed_ = false;
  bool framed_ = false;
  int32_t clip_left_ = 0, clip_top_ = 0, clip_width_ = 0, clip_height_ = 0;
  int32_t motion_x_ = 0, motion_y_ = 0;
  bool ani_paused_ = false;
  bool handle_key_ = false;
  // GetHandleKey is always true (TakesKeysAlways); the root counts this control among those that
  // may take the focus (see TKovaBaseList::CountKeyTaker).
  bool takes_keys_always_ = false;
  bool counted_key_taker_ = false;
  // The root's count follows HandleKey (the control's death counts it out).
  void CountKeyTaker(bool alive = true);
  std::unique_ptr<TKovaMotion> motion_;
  TKovaMotion* shared_motion_ = nullptr;
  // A batch of changes: its depth, whether a change asked for an invalidation, and the area (on
  // its layer) the control covered before the first one (none: batch_base_ is nullptr).
  int32_t batch_depth_ = 0;
  bool batch_pending_ = false;
  TRect batch_area_;
  TKovaBase* batch_base_ = nullptr;
};

// Holds a control's changes in one batch while it lives (BeginUpdate, EndUpdate); nothing for an
// object that is no control.
class TControlBatch {
 public:
  // `kept`: BeginKeptUpdate (its caller's promise holds).
  explicit TControlBatch(TKovaObject* object, bool kept = false)
      : TControlBatch(object ? object->AsControl() : nullptr, kept) {}
  explicit TControlBatch(TKovaControl* control, bool kept = false) : control_(control) {
    if (!control_) return;
    if (kept) {
      control_->BeginKeptUpdate();
    } else {
      control_->BeginUpdate();
    }
  }
  ~TControlBatch() {
    if (control_) control_->EndUpdate();
  }
  TControlBatch(const TControlBatch&) = delete;
  TControlBatch& operator=(const TControlBatch&) = delete;

 private:
  TKovaControl* control_;
};

}  // namespace kova
