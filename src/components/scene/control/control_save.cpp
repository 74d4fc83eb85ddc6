// TKovaControl's save form: its fields, then its children by kind.
#include "components/scene/kova_control.h"

#include <cstdint>
#include <vector>

#include "components/scene/kova_base_list.h"
#include "core/errors.h"
#include "core/streams/record_io.h"
#include "core/vocabulary.h"

namespace kova {

// One template writes, reads and measures the record, so the field order is the format for all
// three. Fields added in later versions are read only when io.Since admits them (clip and pause
// 104, mouse-in 102, keys 118).
template <class IO, class R>
void TKovaControl::Transfer(IO& io, R& r) {
  for (auto* v : {&r.left_, &r.top_, &r.width_, &r.height_, &r.offset_x_, &r.offset_y_}) io.Int(*v);
  io.Bool(r.pos_zoomed_);
  if (io.Since(104)) {
    for (auto* v : {&r.clip_left_, &r.clip_top_, &r.clip_width_, &r.clip_height_}) io.Int(*v);
    io.Bool(r.ani_paused_);
  }
  io.Bool(r.visible_);
  io.Int(r.color_);
  for (auto* v : {&r.aux_rect_.Left, &r.aux_rect_.Top, &r.aux_rect_.Right, &r.aux_rect_.Bottom}) io.Int(*v);
  io.Byte(r.ignore_mouse_);
  // Loading throws away any old names and fills a fresh set; saving and sizing read the names
  // already held.
  auto& n = [&r]() -> auto& {
    if constexpr (IO::kLoading) {
      r.names_.reset();
      return r.MakeNames();
    } else {
      return r.Names();
    }
  }();
  io.Str(n.cursor);
  io.Str(n.on_mouse_move);
  if (io.Since(102)) io.Str(n.on_mouse_in);
  for (auto* s : {&n.on_mouse_out, &n.on_lbtn_down, &n.on_lbtn_up, &n.on_rbtn_down, &n.on_rbtn_up, &n.on_wheel_down,
                  &n.on_wheel_up}) {
    io.Str(*s);
  }
  if (io.Since(118)) {
    io.Bool(r.handle_key_);
    for (auto* s : {&n.on_key_down, &n.on_key_up, &n.on_key_repeat, &n.on_focus_in, &n.on_focus_out}) io.Str(*s);
  }
  if constexpr (IO::kLoading) {
    // A control loaded without any keeps no names.
    if (n.Empty()) r.names_.reset();
  }
  // Children follow every field of their parent.
  r.TransferChildren(io);
}

void TKovaControl::SaveToStream(TStream& stream) const {
  TKovaComponent::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaControl::LoadFromStream(TStream& stream, int32_t version) {
  TKovaComponent::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The key flag and the children have just been replaced, so the root's key-taker count and tree
  // generation are brought up to date.
  CountKeyTaker();
  TreeChanged();
}

// The children: a count, then the code and record of each.
int64_t TKovaControl::LeastChildBytes(int32_t version) const {
  // The least bytes of one child: its code byte, then a record of this control's fields with a
  // child count of zero (the sizer's TransferChildren), plus LeastObjectBytes.
  TRecordSizer io(version);
  const uint8_t code = 0;
  io.Byte(code);
  Transfer(io, *this);
  return LeastObjectBytes(version) + io.Bytes();
}

void TKovaControl::TransferChildren(TRecordSizer& io) const { io.Count(0, 0); }

void TKovaControl::TransferChildren(TRecordSaver& io) const {
  std::vector<const TKovaControl*> saved;
  for (const TKovaControl* c : Controls()) {
    // Controls pending their own deletion, of kind KT_NONE or with an internal name are left out
    // of the save.
    if (!c->IsPendingDeleteSelf() && c->GetCompoType() != KT_NONE && !IsInternalName(c->GetName())) saved.push_back(c);
  }
  // The count is written before the records, with the least size of one child.
  io.Count(int32_t(saved.size()), LeastChildBytes(io.Version()));
  for (const TKovaControl* c : saved) {
    io.Byte(c->GetCompoType());
    io.Versioned(*c);
  }
}

void TKovaControl::TransferChildren(TRecordLoader& io) {
  TKovaBaseList* root = Root();
  int32_t depth = 0;
  // Depth is counted only for a nonzero count: a control at kMaxTreeDepth or one with no root may
  // hold no children.
  for (const TKovaControl* p = parent_; p; p = p->parent_) ++depth;
  int32_t count = 0;
  io.Count(count, LeastChildBytes(io.Version()));
  if (count == 0) return;
  if (depth >= kMaxTreeDepth || !root) Raise<EReadError>(TMsg::StreamReadError);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t code = 0;
    io.Byte(code);
    TKovaObject* made = root->CreateComponent(code);
    TKovaControl* child = made ? made->AsControl() : nullptr;
    // An unknown code, or one that makes no control, deletes whatever was made and stops the load.
    if (!child) {
      if (made) root->DeleteComponent(made);
      Raise<EReadError>(TMsg::StreamReadError);
    }
    child->SetParent(this);
    io.Versioned(*child);
  }
  // Only marks the order pending once every child is in.
  SortControls();
}

}  // namespace kova
