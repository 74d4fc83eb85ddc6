#include "net/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>

#include "core/format.h"
#include "core/sjis/sjis.h"
#include "net/http_failure.h"
#include "net/http_url.h"
#include "platform/net/curl_library.h"

namespace kova {

namespace {

using TClock = std::chrono::steady_clock;

// The longest one wait for the socket lasts while the connection opens (libcurl's own timers end
// it sooner when they are due).
constexpr int kConnectingWaitMs = 1000;

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A port as text: its number when it is one (1 .. 65535), else 80.
long PortNumber(const std::string& text) {
  if (text.empty() || text.size() > 5) return 80;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 80;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535 ? v : 80;
}

struct TSlistFree {
  const plat::TCurlApi* curl;
  void operator()(curl_slist* list) const { curl->curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistFree>;

void Append(TSlist& list, const std::string& line) {
  // The list's head stays the same once it has one.
  curl_slist* head = list.get_deleter().curl->curl_slist_append(list.get(), line.c_str());
  if (!head) throw EOutOfMemory(MsgText(TMsg::OutOfMemory));
  if (!list) list.reset(head);
}

}  // namespace

// One request and response over libcurl's handles: the options of the request, the callbacks
// that read the status line, the header lines and the body, and the wait for the socket that the
// client's Abort can wake.
class THttpCli::TTransfer {
 public:
  // Why a transfer ended before libcurl finished it.
  enum class TStop {
    None, Aborted, Stalled, TooSlow, TooLong, LineTooLong, HeaderTooLong, BodyTooLarge, Relocate, HttpError,
    WriteFailed
  };

  struct TOutcome {
    CURLcode code = CURLE_OK;
    long os_errno = 0;
    TStop stop = TStop::None;
    // A status line or body bytes came.
    bool responded = false;
    // The header's empty line came (or there was no header).
    bool header_done = false;
    std::exception_ptr write_error;
  };

  // `curl`, loaded, outlives the transfer.
  explicit TTransfer(const plat::TCurlApi& curl) : curl_(curl) {
    easy_ = curl_.curl_easy_init();
    multi_ = curl_.curl_multi_init();
    if (!easy_ || !multi_) {
      Free();
      throw EOutOfMemory(MsgText(TMsg::OutOfMemory));
    }
  }
  ~TTransfer() { Free(); }
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  // Any thread: ends the wait for the socket.
  void Wake() { curl_.curl_multi_wakeup(multi_); }

  // One request and its response, to be over by `deadline`.
  TOutcome Run(THttpCli& client, const THttpUrl& url, TClock::time_point deadline) {
    client_ = &client;
    request_url_ = url.request;
    deadline_ = deadline;
    outcome_ = TOutcome{};
    connected_ = false;
    expect_status_ = true;
    header_bytes_ = 0;
    body_bytes_ = 0;
    prefix_.clear();
    Restart();

    TSlist headers(nullptr, TSlistFree{&curl_});
    if (!client.accept_.empty()) {
      Append(headers, "Accept: " + client.accept_);
    } else {
      Append(headers, "Accept:");  // no Accept line at all
    }
    if (!client.agent_.empty()) Append(headers, "User-Agent: " + client.agent_);
    if (url.has_user) Append(headers, "Authorization: Basic " + Base64(url.user + ":" + url.password));
    Append(headers, "Proxy-Connection:");  // libcurl's own line for proxies is left out

    curl_.curl_easy_reset(easy_);
    curl_.curl_easy_setopt(easy_, CURLOPT_URL, url.request.c_str());
    curl_.curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_.curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_.curl_easy_setopt(easy_, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_.curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers.get());
    curl_.curl_easy_setopt(easy_, CURLOPT_PROXY, client.proxy_.c_str());
    curl_.curl_easy_setopt(easy_, CURLOPT_NOPROXY, "");
    curl_.curl_easy_setopt(easy_, CURLOPT_PROXYPORT, PortNumber(client.proxy_port_));
    curl_.curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_.curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    curl_.curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_.curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(client.limits_.connect_ms, 1)));
    curl_.curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_.curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_.curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
    curl_.curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_.curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &TTransfer::OnConnected);
    curl_.curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);

    if (curl_.curl_multi_add_handle(multi_, easy_) != CURLM_OK) throw EOutOfMemory(MsgText(TMsg::OutOfMemory));
    Wait();
    int left = 0;
    while (CURLMsg* msg = curl_.curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) outcome_.code = msg->data.result;
    }
    curl_.curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &outcome_.os_errno);
    curl_.curl_multi_remove_handle(multi_, easy_);
    // libcurl keeps the header list until the handle is reset; it goes with this call.
    curl_.curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
    if (!prefix_.empty() && !outcome_.header_done && client.status_ == 0) {
      // A response without a header: one that begins "<HTML>" is a web page.
      if (SjisSameText(std::string_view(prefix_).substr(0, 6), "<html>")) client.content_type_ = "text/html";
    }
    client_ = nullptr;
    return outcome_;
  }

 private:
  void Free() {
    if (multi_) curl_.curl_multi_cleanup(multi_);
    if (easy_) curl_.curl_easy_cleanup(easy_);
    multi_ = nullptr;
    easy_ = nullptr;
  }

  // The rate's count starts again (the request is sent, the connection opened).
  void Restart() {
    last_ = due_at_ = TClock::now();
    since_due_ = 0;
  }
  // `bytes` of the response came: a transfer that got its due (min_rate x stall time since the
  // last time it did) has it again from now.
  void Credit(size_t bytes) {
    const THttpLimits& limits = client_->limits_;
    last_ = TClock::now();
    since_due_ += int64_t(bytes);
    const int64_t due = std::max<int64_t>(int64_t(limits.min_rate) * std::max(limits.stall_ms, 1) / 1000, 1);
    if (since_due_ >= due) {
      due_at_ = last_;
      since_due_ = 0;
    }
  }

  // Drives the transfer until libcurl has finished it, the client aborts, the deadline passes, or
  // the open connection stalls or falls below the least rate for the stall time.
  void Wait() {
    const auto stall = std::chrono::milliseconds(std::max(client_->limits_.stall_ms, 1));
    for (;;) {
      int running = 0;
      curl_.curl_multi_perform(multi_, &running);
      if (running == 0) return;
      if (client_->abort_.load()) {
        outcome_.stop = TStop::Aborted;
        return;
      }
      const TClock::time_point now = TClock::now();
      if (now >= deadline_) {
        outcome_.stop = TStop::TooLong;
        return;
      }
      TClock::time_point wake = std::min(deadline_, now + std::chrono::milliseconds(kConnectingWaitMs));
      if (connected_) {
        if (now - last_ >= stall) {
          outcome_.stop = TStop::Stalled;
          return;
        }
        if (now - due_at_ >= stall) {
          outcome_.stop = TStop::TooSlow;
          return;
        }
        wake = std::min({wake, last_ + stall, due_at_ + stall});
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
      curl_.curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, kConnectingWaitMs)),
                            nullptr);
    }
  }

  // Ends the transfer from a callback: libcurl stops when it is given fewer bytes than it offered.
  size_t Stop(TStop why) {
    outcome_.stop = why;
    return 0;
  }

  static int OnConnected(void* self, char*, char*, int, int) {
    auto* t = static_cast<TTransfer*>(self);
    t->connected_ = true;
    t->Restart();
    return CURL_PREREQFUNC_OK;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<TTransfer*>(self)->Header(std::string_view(data, size * count));
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<TTransfer*>(self)->Body(std::string_view(data, size * count));
  }

  size_t Header(std::string_view line) {
    THttpCli& client = *client_;
    // libcurl goes on only when it is given back the whole length it offered.
    const size_t offered = line.size();
    if (client.abort_.load()) return Stop(TStop::Aborted);
    Credit(line.size());
    header_bytes_ += int64_t(line.size());
    if (header_bytes_ > client.limits_.max_header_bytes) return Stop(TStop::HeaderTooLong);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (int64_t(line.size()) >= kMaxLine) return Stop(TStop::LineTooLong);
    if (line.empty()) return HeaderEnd() ? offered : 0;
    if (expect_status_) {
      expect_status_ = false;
      if (line.starts_with("HTTP/")) {
        StatusLine(line);
        return offered;
      }
    }
    client.rcvd_header_.emplace_back(line);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return offered;
    const std::string_view name = TrimSpaces(line.substr(0, colon));
    const std::string_view value = TrimSpaces(line.substr(colon + 1));
    if (SjisSameText(name, "location")) {
      location_ = std::string(value);
    } else if (SjisSameText(name, "content-length")) {
      char* end = nullptr;
      const std::string text(value);
      const long long length = std::strtoll(text.c_str(), &end, 10);
      if (!text.empty() && end && *end == '\0' && length >= 0) client.content_length_ = length;
    } else if (SjisSameText(name, "content-type")) {
      client.content_type_ = std::string(value);
    }
    return offered;
  }

  void StatusLine(std::string_view line) {
    THttpCli& client = *client_;
    outcome_.responded = true;
    // A new response (after an interim one): what the old one said is forgotten.
    client.status_ = 0;
    client.reason_.clear();
    client.content_length_ = -1;
    client.content_type_.clear();
    client.rcvd_header_.clear();
    location_.clear();
    // "HTTP/1.0 200 OK": the status follows the first space, the reason phrase the second.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return;
    std::string_view rest = line.substr(space + 1);
    int32_t status = 0;
    size_t digits = 0;
    while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
      status = status * 10 + (rest[digits] - '0');
      ++digits;
    }
    client.status_ = status;
    rest.remove_prefix(digits);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    client.reason_ = std::string(rest);
  }

  // The header's empty line: false when the transfer ends here (a relocation, a failure status).
  bool HeaderEnd() {
    THttpCli& client = *client_;
    expect_status_ = true;
    // An interim response (1xx): the real one follows.
    if (client.status_ >= 100 && client.status_ < 200) return true;
    outcome_.header_done = true;
    if (client.status_ >= 300 && client.status_ < 400 && !location_.empty()) {
      client.location_ = ResolveUrl(curl_, request_url_, location_);
      if (!client.location_.empty()) return Stop(TStop::Relocate) != 0;
    }
    if (client.status_ >= 400) return Stop(TStop::HttpError) != 0;
    return true;
  }

  size_t Body(std::string_view bytes) {
    THttpCli& client = *client_;
    if (client.abort_.load()) return Stop(TStop::Aborted);
    Credit(bytes.size());
    outcome_.responded = true;
    if (prefix_.size() < 6) prefix_.append(bytes.substr(0, 6 - prefix_.size()));
    const int64_t room = client.limits_.max_body_bytes - body_bytes_;
    const int64_t take = std::min<int64_t>(int64_t(bytes.size()), std::max<int64_t>(room, 0));
    if (client.receive_ && take > 0) {
      try {
        client.receive_->WriteBuffer(bytes.data(), take);
      } catch (...) {
        outcome_.write_error = std::current_exception();
        return Stop(TStop::WriteFailed);
      }
    }
    body_bytes_ += take;
    if (take < int64_t(bytes.size())) return Stop(TStop::BodyTooLarge);
    return bytes.size();
  }

  const plat::TCurlApi& curl_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  THttpCli* client_ = nullptr;
  std::string request_url_;
  TOutcome outcome_;
  bool connected_ = false;
  bool expect_status_ = true;
  int64_t header_bytes_ = 0;
  int64_t body_bytes_ = 0;
  std::string location_;
  // The first bytes of the body (a response without a header is recognised by them).
  std::string prefix_;
  TClock::time_point deadline_;
  TClock::time_point last_;    // when the last bytes came
  TClock::time_point due_at_;  // when the transfer last had its due of the least rate
  int64_t since_due_ = 0;      // bytes since then
};

THttpCli::THttpCli(plat::TCurlLibrary* curl, THttpLimits limits) : limits_(limits) {
  const plat::TCurlApi* api = curl ? curl->Load() : nullptr;
  if (api) transfer_ = std::make_unique<TTransfer>(*api);
}

THttpCli::~THttpCli() = default;

void THttpCli::Abort() {
  abort_.store(true);
  if (transfer_) transfer_->Wake();
}

void THttpCli::Get() {
  if (busy_.exchange(true)) Raise<EHttpException>(TMsg::HttpBusy);
  struct TBusy {
    std::atomic<bool>& flag;
    ~TBusy() { flag.store(false); }
  } busy{busy_};

  status_ = 0;
  reason_.clear();
  content_length_ = -1;
  content_type_.clear();
  location_.clear();
  rcvd_header_.clear();

  std::string target = url_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limits_.deadline_ms, 1));
  for (int32_t relocations = 0;; ++relocations) {
    if (abort_.load()) throw EHttpException(MsgText(TMsg::HttpAborted), status_);
    THttpUrl url;
    if (!SplitHttpUrl(target, url)) Raise<ESocketException>(TMsg::HttpInvalidHost);
    status_ = 0;
    reason_.clear();
    if (!transfer_) {
      // Without libcurl nothing can be fetched: a missing document.
      status_ = 404;
      reason_ = MsgText(TMsg::NetLibraryMissing);
      throw EHttpException(reason_, status_);
    }
    const TTransfer::TOutcome outcome = transfer_->Run(*this, url, deadline);
    using TStop = TTransfer::TStop;
    switch (outcome.stop) {
      case TStop::Relocate:
        if (relocations >= limits_.max_relocations) {
          throw EHttpException(Format(MsgText(TMsg::HttpTooManyRelocations).c_str(), limits_.max_relocations),
                               status_);
        }
        target = location_;
        continue;
      case TStop::HttpError:
        throw EHttpException(reason_, status_);
      case TStop::Aborted:
        throw EHttpException(MsgText(TMsg::HttpAborted), status_);
      case TStop::LineTooLong:
        throw EHttpException(MsgText(TMsg::HttpLineTooLong), status_);
      case TStop::HeaderTooLong:
        throw EHttpException(Format(MsgText(TMsg::HttpHeaderTooLong).c_str(), limits_.max_header_bytes), status_);
      case TStop::BodyTooLarge:
        throw EHttpException(
            Format(MsgText(TMsg::HttpBodyTooLarge).c_str(), int(std::min<int64_t>(limits_.max_body_bytes, INT32_MAX))),
            status_);
      case TStop::WriteFailed:
        std::rethrow_exception(outcome.write_error);
      case TStop::TooSlow:
        FailUnanswered(outcome.responded, Format(MsgText(TMsg::HttpTooSlow).c_str(), limits_.min_rate));
      case TStop::TooLong:
        FailUnanswered(outcome.responded, Format(MsgText(TMsg::HttpTooLong).c_str(), std::max(limits_.deadline_ms, 1)));
      case TStop::Stalled:
      case TStop::None:
        break;
    }
    CURLcode code = outcome.stop == TStop::Stalled ? CURLE_OPERATION_TIMEDOUT : outcome.code;
    if (code == CURLE_OK) return;
    // libcurl's own bound on one header line.
    if (code == CURLE_OUT_OF_MEMORY && !outcome.header_done) {
      throw EHttpException(MsgText(TMsg::HttpLineTooLong), status_);
    }
    FailUnanswered(outcome.responded,
                   Format(MsgText(TMsg::HttpFailure).c_str(), NetFailureText(code, outcome.os_errno).c_str(), int(code)));
  }
}

void THttpCli::FailUnanswered(bool responded, const std::string& reason) {
  if (!responded) {
    // Nothing came: the request fails as a missing document.
    status_ = 404;
    reason_ = reason;
  }
  throw EHttpException(reason, status_);
}

}  // namespace kova
