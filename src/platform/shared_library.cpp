#include "platform/shared_library.h"

#include <dlfcn.h>

namespace kova::plat {

TSharedLibrary::~TSharedLibrary() {
  if (handle_) dlclose(handle_);
}

bool TSharedLibrary::Open(const std::function<void(TSharedLibrary&)>& bind) {
  if (state_ != TState::NotTried) return state_ == TState::Loaded;
  state_ = TState::Failed;
  dlerror();
  // Never unmapped once opened: some of these libraries (and the ones they pull in) keep threads
  // or exit handlers of their own that must not outlive their code.
  handle_ = dlopen(file_name_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle_) {
    const char* why = dlerror();
    failure_ = {file_name_, {}, why ? why : ""};
  } else {
    bind(*this);
  }
  if (!failure_.library.empty()) {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    if (report_) report_(failure_);
    return false;
  }
  state_ = TState::Loaded;
  return true;
}

void* TSharedLibrary::Symbol(const char* name) {
  if (!handle_ || !failure_.library.empty()) return nullptr;
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol) {
    const char* why = dlerror();
    failure_ = {file_name_, name, why ? why : ""};
  }
  return symbol;
}

}  // namespace kova::plat
