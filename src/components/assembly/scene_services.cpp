/*
 * Answers the script engine's questions about the scene by forwarding each one to the root
 * container. Pointer and button state come from the active layer's flags and keys from the root's
 * tables. Component operations look the name up with the root's FindComponent and then call the
 * component itself. Most named operations return false without touching anything when no component
 * has that name, and true once the call was made; errors the component raises pass through.
 */
#include "components/assembly/scene_services.h"

#include "components/assembly/component_commands.h"
#include "components/host/image_cache.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/prop_dispatch.h"
#include "core/errors.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"

namespace kova {

bool TSceneServices::LClick() const { return root_.ActiveBase()->LeftClick; }
void TSceneServices::SetLClick(bool v) { root_.ActiveBase()->LeftClick = v; }
bool TSceneServices::RClick() const { return root_.ActiveBase()->RightClick; }
void TSceneServices::SetRClick(bool v) { root_.ActiveBase()->RightClick = v; }
bool TSceneServices::LPush() const { return root_.ActiveBase()->LeftHeld; }
bool TSceneServices::RPush() const { return root_.ActiveBase()->RightHeld; }
int32_t TSceneServices::MouseX() const { return root_.ActiveBase()->MousePos().X; }
int32_t TSceneServices::MouseY() const { return root_.ActiveBase()->MousePos().Y; }
// The pointer moves through the host, with the other coordinate taken from the active layer's
// current pointer position, so setting X and then Y issues two moves.
void TSceneServices::SetCursorX(int32_t x) { root_.SceneHost().WarpPointer(TPoint{x, MouseY()}); }
void TSceneServices::SetCursorY(int32_t y) { root_.SceneHost().WarpPointer(TPoint{MouseX(), y}); }
bool TSceneServices::WheelDown() const { return root_.ActiveBase()->WheelDownClick; }
bool TSceneServices::WheelUp() const { return root_.ActiveBase()->WheelUpClick; }
// Only codes 0 to 255 reach the key tables; any other code, such as -1 or 300, answers false
// without a lookup.
bool TSceneServices::KeyDown(int32_t key) const { return key >= 0 && key < 256 && root_.GetKeyDown(key); }
bool TSceneServices::KeyPressed(int32_t key) const { return key >= 0 && key < 256 && root_.GetKeyPressed(key); }
bool TSceneServices::KeyRepeat(int32_t key) const { return key >= 0 && key < 256 && root_.GetKeyRepeat(key); }

// Any nonzero mode reads as true, and writing stores only 1 or 0, so reading a mode other than 0
// or 1 and writing it back turns it into 1.
bool TSceneServices::CGDither() const { return root_.ImageCacheMode() != 0; }
void TSceneServices::SetCGDither(bool v) { root_.SetImageCacheMode(v ? 1 : 0); }

void TSceneServices::SaveScene(TStream& stream) const { root_.SaveToStream(stream); }

void TSceneServices::LoadScene(TStream& stream, int32_t version) { root_.LoadFromStream(stream, version); }

bool TSceneServices::SaveLayerBitmap(const std::string& host_path) {
  TCustomDIBX* picture = root_.ActiveBase()->GetDIB();
  // No file is written for a layer without a picture or with an empty one.
  if (!picture || picture->IsEmpty()) return false;
  try {
    picture->SaveToFile(host_path);
    return true;
  } catch (const EKovaError&) {
    return false;
  }
}

TKovaObject* TSceneServices::FindComponent(std::string_view name) const {
  return name.empty() ? nullptr : root_.FindComponent(name);
}

TObjectHandle TSceneServices::FindHandle(std::string_view name) const {
  const TKovaObject* object = FindComponent(name);
  return object ? object->Handle() : TObjectHandle{};
}

TKovaObject* TSceneServices::Resolve(TObjectHandle handle) const { return root_.Resolve(handle); }

std::string TSceneServices::ComponentName(const TKovaObject* object) const { return root_.ComponentName(object); }

TKovaObject* TSceneServices::CreateComponent(int32_t type, std::string_view name, std::string_view parent) {
  TKovaObject* c = root_.CreateComponent(uint8_t(type));
  if (!c) return nullptr;
  if (!name.empty()) c->SetName(std::string(name));
  // Parenting runs only for a component that is a control; other kinds are created with no parent
  // set.
  if (TKovaControl* control = c->AsControl()) {
    TKovaControl* p = parent.empty() ? nullptr : root_.FindControl(parent);
    control->SetParent(p ? p : root_.ActiveBase());
  }
  return c;
}

bool TSceneServices::DeleteComponent(std::string_view name) {
  if (name.empty()) return false;
  TKovaObject* c = root_.FindComponent(name);
  // The component must both be found and be one the root reports through Contains; otherwise
  // nothing is removed.
  if (!c || !root_.Contains(c)) return false;
  c->RemoveFromOwner();
  return true;
}

TKovaObject* TSceneServices::RunComponentCommand(TComComponent& command, TCallMan& callman) {
  // The qualified name is needed because, inside this member, an unqualified call would find the
  // member itself.
  return kova::RunComponentCommand(root_, command, callman);
}

bool TSceneServices::SetPlayState(std::string_view name, int32_t state) {
  TKovaObject* c = name.empty() ? nullptr : root_.FindComponent(name);
  if (!c) return false;
  c->SetPlayState(state);
  return true;
}

void TSceneServices::ResetScene() { root_.Reset(); }

bool TSceneServices::SavePictureBitmap(std::string_view name, const std::string& host_path) {
  TWexaCollection* cache = root_.ImageCache();
  if (!cache || name.empty()) return false;
  TWexaItem* item = nullptr;
  bool written = false;
  try {
    // Acquire holds the picture for this object. If Acquire throws, item stays nullptr, so the
    // release below runs only for a picture that was actually acquired, including when saving
    // throws.
    item = cache->Acquire(this, name, false, false);
    // A picture with no frames or no width is released without being written and answers false.
    if (item->GetFrameCount() > 0 && item->Width > 0) {
      item->Frame(0).Surface().SaveToFile(host_path);
      written = true;
    }
  } catch (const EKovaError&) {
    written = false;
  }
  if (item) item->Release(this);
  return written;
}

std::string TSceneServices::ActiveCompo() const {
  TKovaControl* focus = root_.FocusControl();
  return focus ? focus->GetName() : std::string();
}

void TSceneServices::FocusCompo(std::string_view name) {
  if (name.empty()) return;
  TKovaControl* c = root_.FindControl(name);
  if (c && !c->GetPaused() && c->GetVisible() && c->GetHandleKey()) root_.SetFocusControl(c);
}

bool TSceneServices::CompoExists(std::string_view name) const {
  return !name.empty() && root_.FindComponent(name) != nullptr;
}

int32_t TSceneServices::CompoType(std::string_view name) const {
  TKovaObject* c = root_.FindComponent(name);
  return c ? c->GetCompoType() : -1;
}

bool TSceneServices::GetProp(std::string_view name, int32_t id, TCustomParam& dest) {
  // These lookups go straight to the root's FindComponent rather than this class's, so an empty
  // name gets whatever answer the root gives for it.
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  // kova:: selects the free property dispatch over this class's member of the same name.
  kova::GetProp(dest, *c, id);
  return true;
}

bool TSceneServices::SetProp(std::string_view name, int32_t id, const TCustomParam& value) {
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  kova::SetProp(*c, id, value);
  return true;
}

bool TSceneServices::GetItemChecked(std::string_view name, int32_t index, bool& checked) {
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  checked = c->GetItemChecked(index);
  return true;
}

bool TSceneServices::SetItemChecked(std::string_view name, int32_t index, bool checked) {
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  c->SetItemChecked(index, checked);
  return true;
}

bool TSceneServices::GetItemEnabled(std::string_view name, int32_t index, bool& enabled) {
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  enabled = c->GetItemEnabled(index);
  return true;
}

bool TSceneServices::SetItemEnabled(std::string_view name, int32_t index, bool enabled) {
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  c->SetItemEnabled(index, enabled);
  return true;
}

bool TSceneServices::ScreenToClient(std::string_view name, TPoint& p) const {
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  p = c->ScreenToClient(p);
  return true;
}

bool TSceneServices::ClientToScreen(std::string_view name, TPoint& p) const {
  TKovaObject* c = root_.FindComponent(name);
  if (!c) return false;
  p = c->ClientToScreen(p);
  return true;
}

std::vector<std::string> TSceneServices::ComponentNames(int32_t type, std::optional<std::string_view> parent) const {
  std::vector<std::string> names;
  const uint8_t code = uint8_t(type);
  // The type is first cut to its low byte; a code at or past kCompoTypeCount is taken as 0,
  // meaning any type.
  const uint8_t wanted = code >= kCompoTypeCount ? 0 : code;
  const TKovaObject* p = &root_;
  if (parent) p = root_.FindComponent(*parent);
  root_.GetComponentNames(names, wanted, p);
  return names;
}

bool TSceneServices::InPrimary(std::string_view name) const {
  if (name.empty()) return false;
  TKovaControl* c = root_.FindControl(name);
  // Both tests are needed because a control can sit on the active layer and still be inside a
  // cabinet.
  return c && c->GetBase() == root_.ActiveBase() && !c->IsInCabinet();
}

}  // namespace kova
