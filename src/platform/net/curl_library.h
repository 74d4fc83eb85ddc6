// libcurl, opened when a game first fetches a document (the library the build's headers name,
// found when the build was configured); the functions the HTTP client calls are bound once, by
// name, into one table, and the library's global set-up runs once it is open (its clean-up when
// this object goes). A missing library or function is said once through the report; requests
// then fail as documents that could not be fetched.
//
// Threads: Load runs on the main thread (a request's client is made there); the request's
// worker uses the table after it.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/shared_library.h"

namespace kova::plat {

#define KOVA_CURL_FUNCTIONS(X)                                                                          \
  X(curl_global_init) X(curl_global_cleanup) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset) \
  X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_multi_init) X(curl_multi_cleanup)                    \
  X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_poll)        \
  X(curl_multi_wakeup) X(curl_multi_info_read) X(curl_slist_append) X(curl_slist_free_all) X(curl_url) \
  X(curl_url_cleanup) X(curl_url_set) X(curl_url_get) X(curl_free)

struct TCurlApi {
  // "libcurl.so.4": the library the build was made against.
  static std::string DefaultFile();
  void Bind(TSharedLibrary& library);

  KOVA_CURL_FUNCTIONS(KOVA_LIBRARY_SLOT)
};

class TCurlLibrary {
 public:
  explicit TCurlLibrary(TLibraryReport report, std::string file = TCurlApi::DefaultFile())
      : table_(std::move(report), std::move(file)) {}
  ~TCurlLibrary();
  TCurlLibrary(const TCurlLibrary&) = delete;
  TCurlLibrary& operator=(const TCurlLibrary&) = delete;

  // Main thread: the table, the library opened (and set up) at the first call; nullptr when it
  // is missing.
  const TCurlApi* Load();

 private:
  TLibraryTable<TCurlApi> table_;
  const TCurlApi* started_ = nullptr;  // the table once curl_global_init ran
};

}  // namespace kova::plat
