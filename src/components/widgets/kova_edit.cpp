/*
 * The edit control's native side: each component creates a text field, either from the root
 * container's scene host or from a field set of its own when it has no root, and registers itself
 * as that field's listener. Setters for visibility, size, parent and position run the control's
 * own setter first and then Sync, which copies the place, visibility and focus into the field.
 * Update repeats Sync whenever the field has fallen out of step. The field's callbacks become
 * PR_ONNOTIFY events and focus changes. A single Transfer template describes the record for both
 * saving and loading, and loading ends with Sync.
 */
#include "components/widgets/kova_edit.h"

#include <cstdlib>

#include "components/scene/kova_base_list.h"
#include "core/streams/array_string.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "platform/fields/text_fields.h"

namespace kova {

TKovaEdit::TKovaEdit(TKovaObject* owner, plat::TTextFieldKind kind) : TKovaControl(owner) {
  TakesKeysAlways();
  TKovaBaseList* root = Root();
  // own_fields_ has to exist before the next line binds a reference to it; it is only created when
  // there is no root.
  if (!root) own_fields_ = std::make_unique<plat::TTextFieldSet>();
  plat::ITextFieldHost& fields = root ? root->SceneHost().TextFields() : *own_fields_;
  field_ = fields.CreateField(kind);
  field_->SetListener(this);
  // Without a root the charge is never given a budget.
  if (root) text_charge_.SetBudget(root->Memory());
}

void TKovaEdit::SetText(const std::string& v) {
  // The text is counted twice, once for the field's copy and once for its painting copy. Check
  // runs before the field changes, so a text that is over budget raises and leaves the old text in
  // place.
  const int64_t bytes = 2 * HeldTextBytes(v.size());
  text_charge_.Check(bytes);
  field_->SetText(v);
  text_charge_.Settle(bytes);
}

// The field goes first; the control's destruction then clears the focus when it was this one, and
// the root container chooses the next.
TKovaEdit::~TKovaEdit() { field_.reset(); }

int32_t TKovaEdit::GetFontHeight() const { return std::abs(field_->FontHeight()); }

void TKovaEdit::SetVisible(bool v) {
  // An unchanged value skips Sync. SetParent and PositionChanged below always sync.
  if (v == VisibleFlag()) return;
  TKovaControl::SetVisible(v);
  Sync();
}

void TKovaEdit::SetWidth(int32_t v) {
  if (v == GetWidth()) return;
  TKovaControl::SetWidth(v);
  Sync();
}

void TKovaEdit::SetHeight(int32_t v) {
  if (v == GetHeight()) return;
  TKovaControl::SetHeight(v);
  Sync();
}

void TKovaEdit::SetParent(TKovaControl* p) {
  TKovaControl::SetParent(p);
  Sync();
}

void TKovaEdit::PositionChanged() {
  TKovaControl::PositionChanged();
  Sync();
}

void TKovaEdit::Sync() {
  if (!IsOnActiveBase()) {
    field_->SetVisible(false);
    return;
  }
  const TRect b = GetBoundsRect();
  field_->SetBounds(plat::TScreenRect{b.Left, b.Top, b.Right, b.Bottom});
  field_->SetVisible(true);
  TKovaBaseList* root = Root();
  // Only the scene's focused control takes the keyboard, and only after its field has been shown.
  if (root && root->FocusControl() == this) field_->Focus();
}

bool TKovaEdit::Update() {
  const bool finished = TKovaControl::Update();
  // A motion or a parent's scroll moves the component without telling it.
  const bool shown = IsOnActiveBase();
  const TRect b = GetBoundsRect();
  const plat::TScreenRect at{b.Left, b.Top, b.Right, b.Bottom};
  // Comparing first means an unchanged field is not synced on every frame.
  if (shown != field_->Visible() || (shown && at != field_->Bounds())) Sync();
  TKovaBaseList* root = Root();
  if (field_->Focused() && (!root || root->FocusControl() != this)) field_->Blur();
  return finished;
}

void TKovaEdit::TextFieldKeyDown(int32_t key) {
  if (on_notify_.empty()) return;
  TArrayString params;
  params.Add(std::to_string(key));
  // The parameters are the key code, then the field's text at the moment of the callback.
  params.Add(field_->Text());
  QueueEvent(on_notify_, PR_ONNOTIFY, &params);
}

void TKovaEdit::TextFieldFocused() {
  if (TKovaBaseList* root = Root()) root->SetFocusControl(this);
}

// ---- Save form ----

template <class IO, class R>
void TKovaEdit::Transfer(IO& io, R& r) {
  io.Bool(r.GetPaused(), [&](auto v) { r.SetPaused(v); });
  io.Str(r.field_->Text(), [&](auto v) { r.SetText(v); });
  io.Str(r.field_->FontName(), [&](auto v) { r.SetFontName(v); });
  // The height as set, sign included, so that a load gives the same font back.
  io.Int(r.field_->FontHeight(), [&](auto v) { r.SetFontHeight(v); });
  uint8_t style = r.field_->FontStyle();
  io.Byte(style);
  // Only the low four style bits survive a load; for example, a stored 0x1F loads as 0x0F.
  if constexpr (IO::kLoading) r.SetFontStyle(TFontStyles{uint8_t(style & 15)});
  io.Int(r.field_->FontColor(), [&](auto v) { r.SetFontColor(v); });
  io.Int(r.field_->Color(), [&](auto v) { r.SetColor(v); });
  io.Bool(r.field_->ReadOnly(), [&](auto v) { r.SetReadOnly(v); });
  // Only a memo's record carries this byte, so save and load must agree on the component kind.
  if (r.GetCompoType() == KT_MEMO) io.Byte(r.GetHAlign(), [&](auto v) { r.SetHAlign(v); });
  io.Str(r.on_notify_);
}

void TKovaEdit::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaEdit::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // Sync places and shows the field using the loaded bounds and visibility.
  Sync();
}

// ---- Memo ----

uint8_t TKovaMemo::GetHAlign() const { return const_cast<TKovaMemo*>(this)->Field().Alignment(); }

void TKovaMemo::SetHAlign(uint8_t v) { Field().SetAlignment(v); }

}  // namespace kova
