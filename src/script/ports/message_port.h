// The scene's message windows as the script engine's text commands see them (TextIns, TextClear,
// History): the component system implements this port. Every operation has a default that stands
// for "no scene": no window exists and nothing changes. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/object_handle.h"

namespace kova {

class TMessagePort {
 public:
  virtual ~TMessagePort() = default;
  // The text-insert command: when `window` names a message window, it shows text command
  // `command_index` of page file `page_file` (its pages noted for the history and the read marks
  // when `record`) from its first page, and its handle is returned; the null handle otherwise.
  virtual TObjectHandle InsertMessageText(std::string_view /*window*/, std::string_view /*page_file*/,
                                          int32_t /*command_index*/, bool /*record*/) {
    return {};
  }
  // The handle of the message window of that name; the null handle when there is none.
  virtual TObjectHandle FindMessageWindow(std::string_view /*name*/) const { return {}; }
  // The number of pages `window` shows; 0 once it was freed.
  virtual int32_t MessagePageCount(TObjectHandle /*window*/) const { return 0; }
  // Empties the named message window (its history mark cleared); false when there is none.
  virtual bool ClearMessage(std::string_view /*window*/) { return false; }
  // Shows the history range [first, first + count) in the named message window with the recall
  // flag; false when the name names no message window.
  virtual bool RecallHistory(std::string_view /*window*/, int32_t /*first*/, int32_t /*count*/, bool /*flag*/) {
    return false;
  }
};

}  // namespace kova
