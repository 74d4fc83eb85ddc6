// libFuzzer target for what a web server answers: each input is sent, byte for byte, as the
// answer of a loopback server to the HTTP client's GET (through the server as its proxy, so that
// no relocation target is ever looked up or reached elsewhere), and whatever body arrives is turned
// into the HTTP component's text. Status lines, header lines, lengths, relocations (each answered
// with the same bytes) and bodies of any shape may fail the request, never crash or hang it.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/http_response:
//   build-fuzz/bin/kova_http_response_fuzz corpus -max_len=8192
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/stream.h"
#include "net/http_client.h"
#include "net/kova_http.h"
#include "support/loopback_http_server.h"

namespace {

// The server answers every connection with the input of the run.
class TAnswers {
 public:
  TAnswers()
      : server_([this](kova::test::LoopbackHttpServer::Connection& c) {
          std::string answer;
          {
            std::lock_guard lock(mutex_);
            answer = answer_;
          }
          c.Send(answer);
        }) {}
  void Set(std::string_view answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::string(answer);
  }
  uint16_t Port() const { return server_.Port(); }

 private:
  std::mutex mutex_;
  std::string answer_;
  kova::test::LoopbackHttpServer server_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  static TAnswers answers;
  answers.Set(std::string_view(reinterpret_cast<const char*>(data), size));
  THttpLimits limits;
  limits.connect_ms = 2000;
  limits.stall_ms = 2000;
  limits.max_body_bytes = 64 * 1024;
  THttpCli client(limits);
  TMemoryStream body;
  client.SetReceiveStream(&body);
  client.SetURL("http://fuzz.invalid/page.txt");
  client.SetProxy("127.0.0.1");
  client.SetProxyPort(std::to_string(answers.Port()));
  try {
    client.Get();
  } catch (const std::exception&) {
    // A failed request keeps what arrived.
  }
  const auto* bytes = reinterpret_cast<const char*>(body.DirectMemory());
  HttpBodyText(std::string_view(bytes ? bytes : "", size_t(body.GetSize())));
  return 0;
}
