/*
 * Each request sets up its own client to write into its body buffer, then starts a worker that
 * runs the GET, drops its failure and posts the buffer's copy, with the serial, to the target
 * through the mailbox. The list numbers requests and keeps the live ones, so StopAll can stop
 * each.
 */
#include "net/http_request.h"

#include <utility>

namespace kova {

THttpRequest::THttpRequest(THttpRequests& owner, TObjectHandle target, uint64_t serial, const THttpSettings& settings,
                           TDone done)
    : owner_(owner),
      target_(target),
      serial_(serial),
      done_(std::move(done)),
      client_(owner.curl_, owner.limits_) {
  client_.SetURL(settings.url);
  client_.SetProxy(settings.proxy);
  client_.SetProxyPort(settings.proxy_port);
  client_.SetReceiveStream(&body_);
  // The thread starts once the client is set.
  try {
    // The worker is made last so Run never sees a half-set client; the second callable is the
    // worker's stop hook, which aborts a Get blocked on the server.
    worker_.emplace(owner.threads_, [this](TWorker<std::monostate>::TQueue&) { Run(); }, [this] { client_.Abort(); });
  } catch (const EThreadError& e) {
    // The error is kept for RaiseStartFailure, and an empty body is posted at once so the
    // component ends as on a failed request.
    start_failure_ = e;
    Deliver();  // nothing arrived
  }
}

THttpRequest::~THttpRequest() {
  // Joining first means the worker no longer touches the client or body while members are freed.
  Stop();
  owner_.live_.erase(this);
}

void THttpRequest::Stop() {
  if (worker_) worker_->Stop();
}

void THttpRequest::Run() {
  try {
    client_.Get();
  } catch (...) {
    // A failed request ends like any other: the script reads what arrived.
  }
  // An aborted client means Stop ended the request, so nothing is posted.
  if (client_.Aborted()) return;
  Deliver();
}

void THttpRequest::Deliver() {
  // The posted callable holds copies of the body, callback and serial, so it needs nothing of the
  // request when it runs.
  std::string body(reinterpret_cast<const char*>(body_.Memory()), size_t(body_.Size()));
  owner_.mailbox_.PostFor(target_, [done = done_, serial = serial_, body = std::move(body)](
                                        TTimerList&, TKovaObject& target) mutable {
    done(target, serial, std::move(body));
  });
}

std::unique_ptr<THttpRequest> THttpRequests::Start(TObjectHandle target, const THttpSettings& settings,
                                                   THttpRequest::TDone done) {
  if (stopped_) return nullptr;
  std::unique_ptr<THttpRequest> request(
      new THttpRequest(*this, target, next_serial_++, settings, std::move(done)));
  live_.insert(request.get());
  return request;
}

void THttpRequests::StopAll() {
  stopped_ = true;
  for (THttpRequest* request : live_) request->Stop();
}

}  // namespace kova
