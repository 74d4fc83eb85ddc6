#include "platform/net/curl_library.h"

namespace kova::plat {

std::string TCurlLibrary::DefaultFile() { return KOVA_CURL_FILE; }

TCurlLibrary::TCurlLibrary(TLibraryReport report, std::string file) : library_(std::move(file), std::move(report)) {}

TCurlLibrary::~TCurlLibrary() {
  if (started_) api_.curl_global_cleanup();
}

const TCurlApi* TCurlLibrary::Load() {
  const bool loaded = library_.Open([this](TSharedLibrary& library) {
#define KOVA_CURL_BIND(name) library.Bind(api_.name, #name);
    KOVA_CURL_FUNCTIONS(KOVA_CURL_BIND)
#undef KOVA_CURL_BIND
  });
  if (!loaded) return nullptr;
  if (!started_) {
    api_.curl_global_init(CURL_GLOBAL_DEFAULT);
    started_ = true;
  }
  return &api_;
}

}  // namespace kova::plat
