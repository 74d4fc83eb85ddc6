// The motion layer as the script engine sees it: the items of preview menus by name (GetEnabled
// and SetEnabled name an item of a preview menu by its text). The motion subsystem serves it at
// its registration; the default is a player without preview menus. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace kova {

class TMotionPort {
 public:
  virtual ~TMotionPort() = default;
  // The index of the first item named `item` (with regard to case) of the preview menu `menu`
  // names; -1 when it has none or `menu` names no preview menu.
  virtual int32_t PrevMenuItemIndex(std::string_view /*menu*/, std::string_view /*item*/) const { return -1; }
};

}  // namespace kova
