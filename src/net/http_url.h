// The URL work of the HTTP client: the parts of a request's URL, relocation targets resolved
// against the URL they came from, and the Base64 of basic authorization.
#pragma once

#include <string>
#include <string_view>

namespace kova {

namespace plat {
struct TCurlApi;
}

struct THttpUrl {
  // The URL to request: without its user name and password, with "http://" put in front when it
  // names no scheme.
  std::string request;
  // The host (an IPv6 address keeps its brackets), the user name and the password (percent
  // escapes decoded; empty when the URL has none).
  std::string host;
  std::string user;
  std::string password;
  bool has_user = false;
};

// Splits `url` (blanks and line breaks around it are dropped: a URL read from a document often
// ends in one). False when it names no host.
bool SplitHttpUrl(std::string_view url, THttpUrl& out);

// `location` (absolute, or relative to `base`) as an absolute URL; empty when the two do not make
// one. Through libcurl's URL parser (`curl`, loaded).
std::string ResolveUrl(const plat::TCurlApi& curl, std::string_view base, std::string_view location);

std::string Base64(std::string_view bytes);

}  // namespace kova
