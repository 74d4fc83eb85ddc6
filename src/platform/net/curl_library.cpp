/*
 * Opens libcurl through its table at the first Load and runs curl_global_init once, with the
 * matching curl_global_cleanup when the object goes.
 */
#include "platform/net/curl_library.h"

namespace kova::plat {

std::string TCurlApi::DefaultFile() { return KOVA_CURL_FILE; }

void TCurlApi::Bind(TSharedLibrary& library) {
  KOVA_CURL_FUNCTIONS(KOVA_LIBRARY_BIND)
}

TCurlLibrary::~TCurlLibrary() {
  if (started_) started_->curl_global_cleanup();
}

const TCurlApi* TCurlLibrary::Load() {
  const TCurlApi* api = table_.Load();
  if (api && !started_) {
    api->curl_global_init(CURL_GLOBAL_DEFAULT);
    started_ = api;
  }
  return api;
}

}  // namespace kova::plat
