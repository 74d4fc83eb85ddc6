#include "net/http_url.h"

#include "platform/net/curl_library.h"

#include <cstdint>
#include <memory>

namespace kova {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// The length of "scheme://" at the start of `url`, 0 when it does not start with one.
size_t SchemeLength(std::string_view url) {
  const size_t mark = url.find("://");
  if (mark == std::string_view::npos || mark == 0) return 0;
  const char first = url[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return 0;
  for (size_t i = 0; i < mark; ++i) {
    if (!IsSchemeChar(url[i])) return 0;
  }
  return mark + 3;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" counts only with two hex digits after it: "a%2Fb" becomes "a/b", while "%zz" or a "%"
    // near the end stays as typed.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The deleters carry the loaded API so the handle and text go back to the same library on every
// return path.
struct TUrlHandleFree {
  const plat::TCurlApi* curl;
  void operator()(CURLU* u) const { curl->curl_url_cleanup(u); }
};
struct TCurlTextFree {
  const plat::TCurlApi* curl;
  void operator()(char* p) const { curl->curl_free(p); }
};

}  // namespace

bool SplitHttpUrl(std::string_view url, THttpUrl& out) {
  out = THttpUrl{};
  while (!url.empty() && IsBlank(url.front())) url.remove_prefix(1);
  while (!url.empty() && IsBlank(url.back())) url.remove_suffix(1);
  std::string full;
  size_t scheme = SchemeLength(url);
  if (scheme == 0) {
    full = "http://";
    scheme = full.size();
  }
  full.append(url);
  // The authority ends at the first "/", "?" or "#" after the scheme, or at the end of the text.
  const size_t authority_end = full.find_first_of("/?#", scheme);
  const size_t end = authority_end == std::string::npos ? full.size() : authority_end;
  const std::string_view authority = std::string_view(full).substr(scheme, end - scheme);
  // The last "@" splits off the credentials: "a@b:c@host" gives user "a@b", password "c" and host
  // "host".
  const size_t at = authority.rfind('@');
  std::string_view host_port = authority;
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    host_port = authority.substr(at + 1);
    // The first colon splits user from password, so the password keeps later colons; "@host" still
    // sets has_user with an empty user.
    const size_t colon = userinfo.find(':');
    out.user = PercentDecoded(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) out.password = PercentDecoded(userinfo.substr(colon + 1));
    out.has_user = true;
  }
  // A bracketed host keeps its brackets up to "]": "[::1]:8080" gives "[::1]"; any other host ends
  // at its first colon.
  if (!host_port.empty() && host_port.front() == '[') {
    const size_t close = host_port.find(']');
    out.host = std::string(host_port.substr(0, close == std::string_view::npos ? host_port.size() : close + 1));
  } else {
    out.host = std::string(host_port.substr(0, host_port.find(':')));
  }
  if (out.host.empty()) return false;
  out.request = full.substr(0, scheme);
  out.request.append(host_port);
  out.request.append(full, end, std::string::npos);
  return true;
}

std::string ResolveUrl(const plat::TCurlApi& curl, std::string_view base, std::string_view location) {
  std::unique_ptr<CURLU, TUrlHandleFree> url(curl.curl_url(), TUrlHandleFree{&curl});
  if (!url) return {};
  const std::string base_text(base);
  const std::string location_text(location);
  // The base is set first, so the location set next is read relative to it;
  // CURLU_NON_SUPPORT_SCHEME lets schemes libcurl cannot fetch through.
  if (curl.curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  if (curl.curl_url_set(url.get(), CURLUPART_URL, location_text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  char* text = nullptr;
  // Any parser failure, or no text, gives an empty string.
  if (curl.curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return {};
  std::unique_ptr<char, TCurlTextFree> owned(text, TCurlTextFree{&curl});
  return std::string(text);
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits per started three bytes: 5 bytes reserve 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left gives two digits and "==", two give three digits and "=": "ab" becomes "YWI=".
  if (const size_t left = bytes.size() - i; left > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (left == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace kova
