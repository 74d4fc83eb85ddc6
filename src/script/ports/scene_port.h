// The scene's components as the script engine sees them: finding, making and freeing them, their
// properties and items. The component system implements this port; the interpreter, the event
// queue and the system functions reach components only through it (the message windows, focus,
// the root container's settings and save, preview menu items and the sound switch have ports of
// their own: message_port.h, input_port.h, scene_root_port.h, motion_port.h, media_port.h).
// Every operation has a default that stands for "no scene": no component exists, nothing is
// created, every lookup fails and nothing changes.
//
// Components are named as the root container's FindComponent finds them (the two screen layers
// included); an operation on a name that no component holds answers false (or the stated value)
// and changes nothing. What the script keeps across frames (event targets, the sender) names a
// component by the handle the scene issued when it made it: a freed component's handles resolve
// to nothing. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/object_handle.h"
#include "core/types.h"

namespace kova {

class TCallMan;
class TComComponent;
class TCustomParam;
class TKovaObject;

class TScenePort {
 public:
  virtual ~TScenePort() = default;

  // ---- finding components ----
  // The component of that name, or nullptr (also for the empty name).
  virtual TKovaObject* FindComponent(std::string_view /*name*/) const { return nullptr; }
  // The handle of the component FindComponent finds by that name; the null handle when none.
  virtual TObjectHandle FindHandle(std::string_view /*name*/) const { return {}; }
  // The component a handle names while it lives (one of the root container's components or
  // layers); nullptr for the null handle and once the component was freed.
  virtual TKovaObject* Resolve(TObjectHandle /*handle*/) const { return nullptr; }
  // The component's name (only asked for objects that Resolve returned).
  virtual std::string ComponentName(const TKovaObject* /*object*/) const { return {}; }
  // The component's KT_ type code; -1 when there is none.
  virtual int32_t CompoType(std::string_view /*name*/) const { return -1; }
  // The names of the components, in list order, whose type code is `type` (0: any) and whose
  // parent is the component `parent` names; without `parent` any parent is accepted; a parent
  // name that no component holds selects the components without a parent.
  virtual std::vector<std::string> ComponentNames(int32_t /*type*/, std::optional<std::string_view> /*parent*/) const {
    return {};
  }
  // True when the named control lies on the active screen layer and is not inside a cabinet.
  virtual bool InPrimary(std::string_view /*name*/) const { return false; }

  // ---- creating and deleting ----
  // A new component of type code `type` named `name` inside the component `parent` names (the
  // active layer when none has that name); nullptr when the scene cannot make one.
  virtual TKovaObject* CreateComponent(int32_t /*type*/, std::string_view /*name*/, std::string_view /*parent*/) {
    return nullptr;
  }
  // Frees the named component and its children; false when there is none.
  virtual bool DeleteComponent(std::string_view /*name*/) { return false; }
  // Runs a creating command: a new component of the command's kind in the active layer (or the
  // control its parent expression names), with the properties the command's expressions give.
  // nullptr when the kind has no class (yet).
  virtual TKovaObject* RunComponentCommand(TComComponent& /*command*/, TCallMan& /*callman*/) { return nullptr; }
  // Sets the named component's play state (a TPlayState, play_state.h); false when there is no
  // such component.
  virtual bool SetPlayState(std::string_view /*name*/, int32_t /*state*/) { return false; }

  // ---- properties by id ----
  // Reads property `id` into `dest` (through dest's typed setters), respectively writes `value`
  // into it, as the property dispatch does.
  virtual bool GetProp(std::string_view /*name*/, int32_t /*id*/, TCustomParam& /*dest*/) { return false; }
  virtual bool SetProp(std::string_view /*name*/, int32_t /*id*/, const TCustomParam& /*value*/) { return false; }
  // The ItemChecked and ItemEnabled accessor pairs of item `index`.
  virtual bool GetItemChecked(std::string_view, int32_t /*index*/, bool& /*checked*/) { return false; }
  virtual bool SetItemChecked(std::string_view, int32_t /*index*/, bool /*checked*/) { return false; }
  virtual bool GetItemEnabled(std::string_view, int32_t /*index*/, bool& /*enabled*/) { return false; }
  virtual bool SetItemEnabled(std::string_view, int32_t /*index*/, bool /*enabled*/) { return false; }
  // Converts a point between screen and the component's client coordinates.
  virtual bool ScreenToClient(std::string_view, TPoint&) const { return false; }
  virtual bool ClientToScreen(std::string_view, TPoint&) const { return false; }
};

}  // namespace kova
