// The requests of the HTTP components: each runs one GET on a worker thread of its own, with a
// client and a body buffer that only that thread touches, and hands the body to its component on
// the main thread through the session's mailbox (docs/threads.md). The component is named by its
// handle: a component freed in the meantime gets nothing.
//
// THttpRequests is the net subsystem's list of the running requests: it starts them and, when the
// session stops, ends them all (no result of theirs is delivered) and starts no more. A request
// is owned by its component; freeing it ends it: its client is aborted (a stalled server holds
// nothing) and its thread joined. The list and the mailbox must outlive every request.
//
// A request whose thread cannot be made ends at once as a failed request does (an empty body is
// delivered in the next frame) and keeps the system's error, for its component to raise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "core/errors.h"
#include "core/object_handle.h"
#include "core/streams/stream.h"
#include "core/threads/worker.h"
#include "net/http_client.h"
#include "platform/threads.h"
#include "script/interpreter/mailbox.h"

namespace kova {

class TKovaObject;
class THttpRequests;

// What a request fetches: the URL, the proxy's host and port (as the client takes them).
struct THttpSettings {
  std::string url;
  std::string proxy;
  std::string proxy_port;
};

class THttpRequest {
 public:
  // Runs on the main thread with the request's component, if it still lives, the request's serial
  // number and the body (what arrived of it when the request failed).
  using TDone = std::function<void(TKovaObject& target, uint64_t serial, std::string body)>;

  // Ends the request (see Stop) and leaves the list.
  ~THttpRequest();
  THttpRequest(const THttpRequest&) = delete;
  THttpRequest& operator=(const THttpRequest&) = delete;

  // Main thread: aborts the client and joins the thread; when the request was still running its
  // result is not delivered. A second call does nothing.
  void Stop();
  // The number the list gave the request (its component tells its own result by it).
  uint64_t Serial() const { return serial_; }
  // Raises the system's error when the request's thread could not be made.
  void RaiseStartFailure() const {
    if (start_failure_) throw *start_failure_;
  }

 private:
  friend class THttpRequests;
  THttpRequest(THttpRequests& owner, TObjectHandle target, uint64_t serial, const THttpSettings& settings,
               TDone done);
  // The worker's body: the GET (its failure is the body's end like any other), then the delivery.
  void Run();
  // Posts what arrived to the component.
  void Deliver();

  THttpRequests& owner_;
  TObjectHandle target_;
  uint64_t serial_;
  TDone done_;
  TMemoryStream body_;
  THttpCli client_;
  std::optional<EThreadError> start_failure_;
  // Last: started when the client is set, stopped first.
  std::optional<TWorker<std::monostate>> worker_;
};

class THttpRequests {
 public:
  // `curl` (nullptr: none, every request fails) and `threads` outlive the list.
  THttpRequests(TMailbox& mailbox, plat::TCurlLibrary* curl, plat::IThreadStarter& threads, THttpLimits limits = {})
      : mailbox_(mailbox), curl_(curl), threads_(threads), limits_(limits) {}
  ~THttpRequests() { StopAll(); }
  THttpRequests(const THttpRequests&) = delete;
  THttpRequests& operator=(const THttpRequests&) = delete;

  // Main thread: a new request for the component `target`, started; nullptr once the list is
  // stopped.
  std::unique_ptr<THttpRequest> Start(TObjectHandle target, const THttpSettings& settings, THttpRequest::TDone done);
  // Main thread: ends every running request (none delivers) and refuses new ones.
  void StopAll();

 private:
  friend class THttpRequest;

  TMailbox& mailbox_;
  plat::TCurlLibrary* curl_;
  plat::IThreadStarter& threads_;
  THttpLimits limits_;
  std::set<THttpRequest*> live_;
  uint64_t next_serial_ = 1;
  bool stopped_ = false;
};

}  // namespace kova
