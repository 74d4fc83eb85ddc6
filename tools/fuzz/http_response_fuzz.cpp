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
#include <string>
#include <string_view>

#include "core/streams/stream.h"
#include "net/http_client.h"
#include "net/kova_http.h"
#include "platform/net/curl_library.h"
#include "support/loopback_http_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  // A server of its own for every input: it keeps a thread for each connection until it stops.
  test::LoopbackHttpServer server(test::LoopbackHttpServer::Reply(std::string(reinterpret_cast<const char*>(data), size)));
  THttpLimits limits;
  limits.connect_ms = 2000;
  limits.stall_ms = 2000;
  limits.max_body_bytes = 64 * 1024;
  static plat::TCurlLibrary curl{{}};
  THttpCli client(&curl, limits);
  TMemoryStream body;
  client.SetReceiveStream(&body);
  client.SetURL("http://fuzz.invalid/page.txt");
  client.SetProxy("127.0.0.1");
  client.SetProxyPort(std::to_string(server.Port()));
  try {
    client.Get();
  } catch (const std::exception&) {
    // A failed request keeps what arrived.
  }
  const auto* bytes = reinterpret_cast<const char*>(body.DirectMemory());
  HttpBodyText(std::string_view(bytes ? bytes : "", size_t(body.GetSize())));
  return 0;
}
