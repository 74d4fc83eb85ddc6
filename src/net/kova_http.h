// The HTTP component (KT_HTTP): fetches one document with a GET on a worker thread and hands its
// text to the script. Not a control: no picture, no bounds, no input.
//
// Setting the source starts a request (ignored while one runs): the source is the URL, or, for
// "!name", the bytes of the data stream of the component of that name (another HTTP component's
// document; no such component, or one without a data stream, requests an empty URL). The body
// reaches the component on the main thread, through the session's mailbox, in the frame after it
// arrived; then the end handler (OnPlayEnd) is queued. A failed request ends the same way with
// what arrived of the body (often nothing): scripts see an empty or partial text, never a message.
// The text the script reads is the body as EUC-JP turned into Shift-JIS, its lines joined by the
// byte 1. The body is published whole at the end: while a request runs the text is empty.
//
// Freeing the component (or the session stopping) ends its request at once, a stalled one too;
// its end handler is then not queued. The save form is the base component's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/scene/kova_object.h"
#include "core/streams/stream.h"
#include "core/vocabulary.h"
#include "net/http_request.h"

namespace kova {

class TComponentFactory;

class TKovaHttp : public TKovaComponent {
 public:
  TKovaHttp(TKovaObject* owner, THttpRequests& requests);
  ~TKovaHttp() override;

  uint8_t GetCompoType() const override { return KT_HTTP; }

  // The URL of the last request.
  std::string GetSource() const override { return url_; }
  // Starts a request (see above).
  void SetSource(const std::string& v) override;
  std::string GetText() const override;
  std::string GetOnPlayEnd() const override { return on_play_end_; }
  void SetOnPlayEnd(const std::string& v) override { on_play_end_ = v; }
  // The proxy as "host:port"; set, the text before the first ":" is the host and the rest the
  // port (no colon: all of it is the host, the port empty).
  std::string GetProxy() const override { return proxy_ + ":" + proxy_port_; }
  void SetProxy(const std::string& v) override;
  // A request runs (or its result has not reached the component yet).
  bool GetBusy() const override { return request_ != nullptr; }
  // The body of the last request.
  TStream* GetDataStream() override { return &buffer_; }

  // Main thread (the mailbox's delivery): the body of the request `serial`.
  void Complete(uint64_t serial, std::string body);

 private:
  // The URL a source names.
  std::string SourceUrl(const std::string& value) const;

  THttpRequests& requests_;
  std::string url_;
  std::string proxy_;
  std::string proxy_port_;
  std::string on_play_end_;
  TMemoryStream buffer_;
  std::unique_ptr<THttpRequest> request_;
};

// The text of a body: EUC-JP converted to Shift-JIS, split into lines (CR, LF or CR LF) and joined
// with the byte 1; a line break at the end adds no empty line.
std::string HttpBodyText(std::string_view body);

// Registers KT_HTTP: every HTTP component runs its requests in `requests` (which outlives them).
void RegisterHttpKind(TComponentFactory& kinds, THttpRequests& requests);

}  // namespace kova
