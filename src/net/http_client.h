// The HTTP client: one synchronous GET of a document, directly or through a proxy, over libcurl.
//
// Get sends an HTTP/1.0 request with the client's Accept and User-Agent values (and basic
// authorization when the URL carries a user name), reads the response's status line and header
// lines, follows a relocation (a 3xx status with a Location) as a new request, and writes the body
// into the receive stream until the connection closes (or the given length has arrived). A
// response without a status line is all body. It raises:
// - EHttpException with the reason phrase and the status when the final status is 400 or more
//   (the body is not read) or when no response came at all (no connection, nothing received: the
//   status is then 404 and the reason the failure's text with " (Error #n)", n being libcurl's
//   result code);
// - EHttpException "HTTP line too long" for a header line of 8,192 bytes or more, and for the
//   client's bounds: the header (all its lines), the body, the number of relocations, a
//   connection that stalls (nothing received for the stall time) or takes too long to open, a
//   transfer slower than the least rate for the stall time, and a request (relocations and all)
//   that outlives its deadline;
// - ESocketException "DNS lookup: invalid host name." for a URL without a host;
// - EHttpException "HTTP component is busy" when Get runs already.
// What arrived of the body before a failure stays in the receive stream.
//
// Only http and https URLs are fetched; a URL without a scheme is an http one. Proxy settings of
// the environment are never used, only Proxy and ProxyPort. libcurl is the platform's, opened
// when the first client is made (platform/net/curl_library.h); without it every Get fails as a
// missing document (status 404).
//
// Threads: a client is used by one thread at a time (the thread that runs Get); Abort alone may be
// called from any other thread, while Get runs or before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/streams/stream.h"

namespace kova {

namespace plat {
class TCurlLibrary;
}

// A failed request: the status code (404 when nothing was received) with the reason phrase.
class EHttpException : public EKovaError {
 public:
  EHttpException(std::string message, int32_t status = 0) : EKovaError(std::move(message)), status_(status) {}
  int32_t Status() const { return status_; }

 private:
  int32_t status_;
};

// A connection that cannot even be attempted.
class ESocketException : public EKovaError {
 public:
  using EKovaError::EKovaError;
};

// The client's bounds: no server can hold a request, or fill memory, beyond them.
struct THttpLimits {
  // The longest a connection (name lookup included) may take to open, and the longest the server
  // may then send nothing, in milliseconds.
  int32_t connect_ms = 20000;
  int32_t stall_ms = 30000;
  // The least rate of an open connection, in bytes a second: in every stall time since the last
  // time the transfer had its due, at least min_rate x stall time of the response must come, or
  // the request fails as too slow (a server that sends a byte now and then holds it no longer).
  int32_t min_rate = 256;
  // The longest one Get may take, relocations and all, in milliseconds.
  int32_t deadline_ms = 300000;
  // Relocations followed before the request fails.
  int32_t max_relocations = 10;
  // Bytes of header lines (status line included) and of body.
  int32_t max_header_bytes = 64 * 1024;
  int64_t max_body_bytes = 16 * 1024 * 1024;
};

class THttpCli {
 public:
  static constexpr const char* kDefaultAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  static constexpr const char* kDefaultAgent = "Mozilla/3.0 (compatible)";
  // A header line (without its line end) this long fails the request.
  static constexpr int32_t kMaxLine = 8192;

  // `curl` (nullptr: none) outlives the client; it is loaded here, on the thread that makes the
  // client.
  explicit THttpCli(plat::TCurlLibrary* curl, THttpLimits limits = {});
  ~THttpCli();
  THttpCli(const THttpCli&) = delete;
  THttpCli& operator=(const THttpCli&) = delete;

  // ---- Settings ----
  // The document ("http://" may be left out; "user:password@" before the host sends basic
  // authorization).
  const std::string& URL() const { return url_; }
  void SetURL(std::string url) { url_ = std::move(url); }
  // The proxy's host (a ":port" in it wins over ProxyPort) and port; an empty Proxy connects
  // directly, an empty port is 80.
  const std::string& Proxy() const { return proxy_; }
  void SetProxy(std::string proxy) { proxy_ = std::move(proxy); }
  const std::string& ProxyPort() const { return proxy_port_; }
  void SetProxyPort(std::string port) { proxy_port_ = std::move(port); }
  const std::string& Accept() const { return accept_; }
  void SetAccept(std::string accept) { accept_ = std::move(accept); }
  const std::string& Agent() const { return agent_; }
  void SetAgent(std::string agent) { agent_ = std::move(agent); }
  // Receives the body (not owned; nullptr: the body is dropped).
  void SetReceiveStream(TStream* stream) { receive_ = stream; }

  // ---- The request ----
  // Performs the GET (see above).
  void Get();
  // Any thread: ends a running Get at once (it raises "HTTP request aborted"), and every Get
  // after it before it starts.
  void Abort();
  bool Aborted() const { return abort_.load(); }
  bool Busy() const { return busy_.load(); }

  // ---- Results of the last Get ----
  int32_t StatusCode() const { return status_; }
  const std::string& ReasonPhrase() const { return reason_; }
  // -1 until a header gives it.
  int64_t ContentLength() const { return content_length_; }
  const std::string& ContentType() const { return content_type_; }
  // The last relocation target, resolved against the URL it came from.
  const std::string& Location() const { return location_; }
  // The header lines of the last response (without the status line and line ends).
  const std::vector<std::string>& RcvdHeader() const { return rcvd_header_; }

 private:
  class TTransfer;
  friend class TTransfer;
  // Raises `reason` with the status received; a request that got no response at all fails as a
  // missing document (status 404, the reason as its phrase).
  [[noreturn]] void FailUnanswered(bool responded, const std::string& reason);

  THttpLimits limits_;
  std::string url_;
  std::string proxy_;
  std::string proxy_port_;
  std::string accept_ = kDefaultAccept;
  std::string agent_ = kDefaultAgent;
  TStream* receive_ = nullptr;

  int32_t status_ = 0;
  std::string reason_;
  int64_t content_length_ = -1;
  std::string content_type_;
  std::string location_;
  std::vector<std::string> rcvd_header_;

  std::atomic<bool> abort_{false};
  std::atomic<bool> busy_{false};
  // libcurl's handles, made with the client (so that Abort can always wake them); none without
  // the library.
  std::unique_ptr<TTransfer> transfer_;
};

}  // namespace kova
