// The row "a 10 MB download from a loopback server": one GET of a 10 MB body through the HTTP
// client into a memory stream, beside its plain form: libcurl's easy interface writing the same
// body into memory (a buffer grown by realloc), from the same server (a thread of this process on
// 127.0.0.1). Each iteration is one whole request: connection, header and body.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/streams/stream.h"
#include "net/http_client.h"
#include "platform/net/curl_library.h"
#include "support/loopback_http_server.h"

namespace {

using namespace kova;
using test::LoopbackHttpServer;

constexpr size_t kBodyBytes = 10 << 20;

LoopbackHttpServer& Server() {
  static LoopbackHttpServer server(LoopbackHttpServer::Respond(
      "HTTP/1.0 200 OK", {"Content-Type: application/octet-stream", "Content-Length: " + std::to_string(kBodyBytes)},
      std::string(kBodyBytes, 'k')));
  return server;
}

void BM_Row_HttpGet10MB_Kova(benchmark::State& state) {
  plat::TCurlLibrary curl{{}};
  THttpCli client(&curl);
  client.SetURL(Server().Url("/big.bin"));
  for (auto _ : state) {
    TMemoryStream body;
    client.SetReceiveStream(&body);
    client.Get();
    if (body.Size() != int64_t(kBodyBytes)) std::abort();
    benchmark::DoNotOptimize(body.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}
BENCHMARK(BM_Row_HttpGet10MB_Kova)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory that grows by half again whenever a write needs more, through realloc.
struct TPlainBuffer {
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  ~TPlainBuffer() { std::free(data); }
};

size_t AppendTo(char* data, size_t size, size_t count, void* to) {
  auto& buffer = *static_cast<TPlainBuffer*>(to);
  const size_t n = size * count;
  if (buffer.size + n > buffer.capacity) {
    const size_t grown = std::max(buffer.size + n, buffer.capacity + buffer.capacity / 2);
    char* p = static_cast<char*>(std::realloc(buffer.data, grown));
    if (!p) return 0;
    buffer.data = p;
    buffer.capacity = grown;
  }
  std::memcpy(buffer.data + buffer.size, data, n);
  buffer.size += n;
  return n;
}

// The plain form: curl_easy_perform with a write callback that appends to the buffer.
void BM_Row_HttpGet10MB_Plain(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string url = Server().Url("/big.bin");
  for (auto _ : state) {
    TPlainBuffer body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendTo);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK || body.size != kBodyBytes) std::abort();
    curl_easy_cleanup(easy);
    benchmark::DoNotOptimize(body.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
  curl_global_cleanup();
}
BENCHMARK(BM_Row_HttpGet10MB_Plain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
