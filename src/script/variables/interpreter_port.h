// The interpreter as the variable store sees it: the running call that the system variables
// "@Result", "@ParamCount", "@ParamStr" and "@Sender" read, and the pages it holds loaded (the
// message history looks there before it loads a page again). The interpreter (script/interpreter/call_man.h)
// implements it; the store holds it without knowing the interpreter itself.
#pragma once

#include <cstdint>
#include <string>

namespace kova {

class TCustomParam;
class TPage;

class IInterpreterPort {
 public:
  // The running page's argument count, and argument i (empty out of range).
  virtual int32_t ArgCount() const = 0;
  virtual std::string GetArg(int32_t i) const = 0;
  // The sender's name while an event is handled and the sender is still a component; else empty.
  virtual std::string GetSenderName() const = 0;
  // The result value of the top frame (nullptr with an empty stack).
  virtual TCustomParam* ResultValue() const = 0;
  // The number of cached pages, and cached page i, most recently used first.
  virtual int32_t CacheCount() const = 0;
  virtual TPage* CachedPage(int32_t i) const = 0;

 protected:
  ~IInterpreterPort() = default;
};

}  // namespace kova
