#include "net/kova_http.h"

#include <utility>

#include "components/host/component_factory.h"
#include "components/scene/kova_base_list.h"
#include "core/sjis/sjis.h"
#include "net/euc_sjis.h"

namespace kova {

TKovaHttp::TKovaHttp(TKovaObject* owner, THttpRequests& requests) : TKovaComponent(owner), requests_(requests) {}

// The request goes first: its thread is joined before anything else of the component is freed.
TKovaHttp::~TKovaHttp() { request_.reset(); }

std::string TKovaHttp::SourceUrl(const std::string& value) const {
  if (value.empty() || value[0] != '!') return value;
  const TKovaBaseList* root = Root();
  TKovaObject* source = root ? root->FindComponent(std::string_view(value).substr(1)) : nullptr;
  TStream* stream = source ? source->GetDataStream() : nullptr;
  if (!stream) return {};
  std::string url(size_t(stream->GetSize()), '\0');
  stream->SetPosition(0);
  url.resize(size_t(stream->Read(url.data(), int64_t(url.size()))));
  return url;
}

void TKovaHttp::SetSource(const std::string& v) {
  // One request at a time: a source set meanwhile is dropped, not queued.
  if (request_) return;
  buffer_.Clear();
  url_ = SourceUrl(v);
  request_ = requests_.Start(Handle(), THttpSettings{url_, proxy_, proxy_port_},
                             [](TKovaObject& target, uint64_t serial, std::string body) {
                               if (auto* http = dynamic_cast<TKovaHttp*>(&target)) {
                                 http->Complete(serial, std::move(body));
                               }
                             });
  // A request without a thread ends as a failed one, with the event; the command is told why.
  if (request_) request_->RaiseStartFailure();
}

void TKovaHttp::Complete(uint64_t serial, std::string body) {
  if (!request_ || request_->Serial() != serial) return;
  // The worker has posted this and is leaving: the join is at once.
  request_.reset();
  buffer_.Clear();
  buffer_.WriteBuffer(body.data(), int64_t(body.size()));
  buffer_.SetPosition(0);
  if (!on_play_end_.empty()) QueueEvent(on_play_end_, PR_ONPLAYEND);
}

std::string TKovaHttp::GetText() const {
  const std::span<const uint8_t> bytes = buffer_.Bytes();
  return HttpBodyText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TKovaHttp::SetProxy(const std::string& v) {
  std::string_view port = v;
  std::string_view host;
  SjisFetchToken(port, ":", host);
  proxy_ = host;
  proxy_port_ = port;
}

std::string HttpBodyText(std::string_view body) {
  if (body.empty()) return {};
  const std::string text = EucToSjis(body);
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  bool first = true;
  auto line = [&](size_t end) {
    if (!first) out += '\x01';
    out.append(text, start, end - start);
    first = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    line(i);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) line(text.size());
  return out;
}

void RegisterHttpKind(TComponentFactory& kinds, THttpRequests& requests) {
  kinds.Register(KT_HTTP, [&requests](TKovaObject* owner) -> TKovaObject* { return new TKovaHttp(owner, requests); });
}

}  // namespace kova
