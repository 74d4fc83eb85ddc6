// The HTTP client against a loopback server the tests start and stop: the request's bytes, the
// responses (with and without a length, header-less ones), relocations, the proxy, and every way a
// request fails, each bounded: refused connections, failure statuses, long and endless headers,
// huge bodies, cut and stalled connections, relocation loops, a second Get, an abort.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/streams/stream.h"
#include "platform/net/curl_library.h"
#include "support/loopback_http_server.h"

namespace kova {
namespace {

using test::LoopbackHttpServer;
using Connection = LoopbackHttpServer::Connection;
using TClock = std::chrono::steady_clock;

// Copies the stream's bytes from Memory() for Size() bytes into a string, so a test compares the
// whole received body, binary bytes included.
std::string BodyOf(const TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Whole milliseconds since start on the steady clock. duration_cast truncates, so 149.9 ms counts
// as 149, and the timing bounds below allow for that.
int64_t MsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// A client over its own receive stream, with short bounds.
struct Fetch {
  // Limits of 2000 ms for connecting and for a stall keep a test that goes wrong down to seconds,
  // and any field not named keeps its THttpLimits default. The client is handed the addresses of
  // curl and of the receive stream; both are valid here because body and curl are declared before
  // client and so are built first.
  explicit Fetch(THttpLimits limits = {.connect_ms = 2000, .stall_ms = 2000}) : client(&curl, limits) {
    client.SetReceiveStream(&body);
  }
  // Runs Get; the message of what it raised (empty when nothing).
  std::string Get(const std::string& url) {
    // EHttpException is caught first so that its status lands in raised_status. Any other
    // EKovaError comes back prefixed with "socket: ", so a case can tell the two kinds apart by
    // the message alone.
    client.SetURL(url);
    try {
      client.Get();
    } catch (const EHttpException& e) {
      raised_status = e.Status();
      return e.Message();
    } catch (const EKovaError& e) {
      return "socket: " + e.Message();
    }
    return {};
  }
  std::string Body() const { return BodyOf(body); }

  TMemoryStream body;
  plat::TCurlLibrary curl{{}};
  THttpCli client;
  // Stays -1 unless Get raised an EHttpException.
  int32_t raised_status = -1;
};

// ---- The request ----

TEST(HttpClient, SendsAnHttp10GetWithTheDefaultAcceptAndAgent) {
  // One server answers every case with the same reply, so Requests().back() is always the request
  // of the latest Get.
  LoopbackHttpServer server(LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {}, "x"));
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    std::string url;
    std::string request;
  };
  // These are the lines the client sends when Accept and User-Agent are not set, in this order
  // after Host.
  const std::string accept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
  const std::string agent = "User-Agent: Mozilla/3.0 (compatible)\r\n";
  const Case cases[] = {
      {server.Url("/a/b.txt?q=1"), "GET /a/b.txt?q=1 HTTP/1.0\r\nHost: " + host + "\r\n" + accept + agent + "\r\n"},
      // No scheme, no path.
      {host, "GET / HTTP/1.0\r\nHost: " + host + "\r\n" + accept + agent + "\r\n"},
      // A user name and password before the host: basic authorization (Base64 of "user:pa ss").
      {"http://user:pa%20ss@" + host + "/p",
       "GET /p HTTP/1.0\r\nHost: " + host + "\r\n" + accept + agent + "Authorization: Basic dXNlcjpwYSBzcw==\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A new Fetch for each case, so no URL, header or body carries over from the case before.
    Fetch f;
    EXPECT_EQ(f.Get(c.url), "");
    EXPECT_EQ(server.Requests().back(), c.request);
  }
  // Settings left empty send no line.
  Fetch f;
  // Setting both to empty removes their lines entirely, as the expected request with Host alone
  // shows.
  f.client.SetAccept("");
  f.client.SetAgent("");
  EXPECT_EQ(f.Get(server.Url("/")), "");
  EXPECT_EQ(server.Requests().back(), "GET / HTTP/1.0\r\nHost: " + host + "\r\n\r\n");
}

// ---- Responses ----

TEST(HttpClient, ReadsStatusHeaderAndBody) {
  struct Case {
    const char* what;
    std::string response;
    std::string body;
    int32_t status;
    std::string reason;
    int64_t length;
    std::string type;
    std::vector<std::string> headers;
  };
  // A body with no length and far longer than the others, read until the server closes the
  // connection.
  const std::string big(300000, 'z');
  // A length of -1 means no Content-Length, and a status of 0 with an empty reason means no status
  // line came. Header lines are kept as sent, spaces included, without their CR LF. The 100
  // response is passed over, and the bytes after a Content-Length of 0 are never read.
  const Case cases[] = {
      {"a length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello", "hello", 200, "OK",
       5, "text/plain", {"Content-Length: 5", "Content-Type: text/plain"}},
      {"no length: the body ends with the connection", "HTTP/1.1 200 Fine Thanks\r\nX-Any:  v \r\n\r\n" + big, big,
       200, "Fine Thanks", -1, "", {"X-Any:  v "}},
      {"a length of 0 ends the request", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nnot read", "", 200, "OK", 0, "",
       {"Content-Length: 0"}},
      {"no header: all body", "<html><body>hi</body></html>\r\n", "<html><body>hi</body></html>\r\n", 0, "", -1,
       "text/html", {}},
      {"no header, not a page", "just text\r\nmore", "just text\r\nmore", 0, "", -1, "", {}},
      {"an interim response first", "HTTP/1.0 100 Continue\r\n\r\nHTTP/1.0 201 Made\r\n\r\nbody", "body", 201, "Made",
       -1, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, because each case sends its own fixed bytes.
    LoopbackHttpServer server(LoopbackHttpServer::Reply(c.response));
    Fetch f;
    EXPECT_EQ(f.Get(server.Url("/doc")), "");
    EXPECT_EQ(f.Body(), c.body);
    EXPECT_EQ(f.client.StatusCode(), c.status);
    EXPECT_EQ(f.client.ReasonPhrase(), c.reason);
    EXPECT_EQ(f.client.ContentLength(), c.length);
    EXPECT_EQ(f.client.ContentType(), c.type);
    EXPECT_EQ(f.client.RcvdHeader(), c.headers);
  }
}

TEST(HttpClient, FollowsRelocationsOnNewConnections) {
  // The answer depends on the path. The relative "next?x=1" resolves against "/dir/start" to
  // "/dir/next?x=1", while "/end" replaces the whole path. The body of a relocation is not written
  // to the receive stream.
  LoopbackHttpServer server([](Connection& c) {
    const std::string path = c.Path();
    if (path == "/dir/start") {
      c.Send("HTTP/1.0 302 Found\r\nLocation: next?x=1\r\n\r\nmoved, not kept");
    } else if (path == "/dir/next?x=1") {
      c.Send("HTTP/1.0 301 Moved\r\nLocation: /end\r\nContent-Length: 0\r\n\r\n");
    } else {
      c.Send("HTTP/1.0 200 OK\r\n\r\narrived");
    }
  });
  Fetch f;
  EXPECT_EQ(f.Get(server.Url("/dir/start")), "");
  EXPECT_EQ(f.Body(), "arrived");
  EXPECT_EQ(f.client.StatusCode(), 200);
  // Location ends as the absolute URL of the last relocation followed.
  EXPECT_EQ(f.client.Location(), server.Url("/end"));
  // ASSERT rather than EXPECT, so that the indexing of Requests() below stays within three
  // entries; each step opened a connection of its own.
  ASSERT_EQ(server.ConnectionCount(), 3);
  EXPECT_TRUE(server.Requests()[1].starts_with("GET /dir/next?x=1 HTTP/1.0\r\n"));
  EXPECT_TRUE(server.Requests()[2].starts_with("GET /end HTTP/1.0\r\n"));
}

TEST(HttpClient, GoesThroughTheProxyWithoutLookingTheHostUp) {
  LoopbackHttpServer proxy(LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {}, "via proxy"));
  const std::string port = std::to_string(proxy.Port());
  struct Case {
    const char* what;
    std::string proxy;
    std::string proxy_port;
  };
  // In the second case the port written into the proxy host is used, not the proxy port "1".
  const Case cases[] = {
      {"host and port", "127.0.0.1", port},
      {"a port in the host wins", "127.0.0.1:" + port, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fetch f;
    f.client.SetProxy(c.proxy);
    f.client.SetProxyPort(c.proxy_port);
    // The name cannot be looked up: only the proxy may see it.
    EXPECT_EQ(f.Get("http://no-such-host.invalid:81/x?y"), "");
    EXPECT_EQ(f.Body(), "via proxy");
    const std::string request = proxy.Requests().back();
    EXPECT_TRUE(request.starts_with("GET http://no-such-host.invalid:81/x?y HTTP/1.0\r\n"
                                    "Host: no-such-host.invalid:81\r\nAccept: "))
        << request;
    // No Proxy-Connection header is added to proxied requests.
    EXPECT_EQ(request.find("Proxy-Connection"), std::string::npos);
  }
}

// ---- Failures ----

// The refused port: a server stopped and gone.
uint16_t ClosedPort() {
  // The port is read while the server lives. The server is destroyed on return, so nothing listens
  // on that port afterwards.
  LoopbackHttpServer gone(LoopbackHttpServer::Stalling());
  return gone.Port();
}

TEST(HttpClient, FailuresRaiseWithStatusAndReason) {
  // "X-Long: " is 8 bytes, so this line is exactly 8192 bytes before its CR LF and is rejected.
  // "X: " plus 8188 bytes below makes 8191, the longest line accepted.
  const std::string header_line = "X-Long: " + std::string(8192 - 8, 'h');
  const std::string longest_line(8191 - 3, 'h');
  struct Case {
    const char* what;
    LoopbackHttpServer::Handler handler;
    std::string message;
    int32_t status;
    std::string body;  // what stays in the receive stream
  };
  // A request that got no response is reported with status 404, and a relocation loop keeps the
  // last status, 302. A body past the bound keeps exactly max_body_bytes, 1000000 bytes, and a cut
  // body keeps what came.
  const Case cases[] = {
      {"a failure status: its body is not read",
       LoopbackHttpServer::Respond("HTTP/1.0 404 Not Found", {"Content-Length: 9"}, "not found"), "Not Found", 404,
       ""},
      {"a server error", LoopbackHttpServer::Respond("HTTP/1.1 503 Busy Now", {}, "x"), "Busy Now", 503, ""},
      {"nothing received", [](Connection&) {}, "Connection closed without a response (Error #52)", 404, ""},
      {"a header line without a name", LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {"no colon"}, "x"),
       "Malformed response (Error #8)", 200, ""},
      {"a body cut before its length",
       LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {"Content-Length: 100"}, "only this"),
       "Connection closed before the end of the document (Error #18)", 200, "only this"},
      {"a header line of 8192 bytes", LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {header_line}, "x"),
       "HTTP line too long", 200, ""},
      {"a header line that never ends",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\nX-Endless: ");
         c.SendForever(std::string(4096, 'a'));
       },
       "HTTP line too long", 200, ""},
      {"header lines that never end",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\n");
         c.SendForever("X-More: again\r\n");
       },
       "HTTP header too long (at most 65536 bytes)", 200, ""},
      {"a relocation loop",
       [](Connection& c) { c.Send("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n"); },
       "Too many HTTP relocations (at most 10)", 302, ""},
      {"a body past the bound",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\n\r\n");
         c.SendForever(std::string(65536, 'b'));
       },
       "HTTP document too large (at most 1000000 bytes)", 200, std::string(1000000, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server(c.handler);
    // max_body_bytes is set to the 1000000 that the message and the kept body of the bound case
    // expect.
    Fetch f(THttpLimits{.connect_ms = 2000, .stall_ms = 2000, .max_body_bytes = 1000000});
    EXPECT_EQ(f.Get(server.Url("/doc")), c.message);
    EXPECT_EQ(f.raised_status, c.status);
    // The status raised and the one the client keeps must agree, including 404 for failures that
    // had no response.
    EXPECT_EQ(f.client.StatusCode(), c.status);
    EXPECT_EQ(f.Body(), c.body);
  }
  // The longest header line that passes.
  LoopbackHttpServer server(LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {"X: " + longest_line}, "x"));
  Fetch f;
  // Url() with no argument gives the server's address without a path.
  EXPECT_EQ(f.Get(server.Url()), "");
  EXPECT_EQ(f.Body(), "x");
}

// Refused connections and unsupported schemes raise EHttpException with status 404 and the message
// as the reason. A URL without a usable host raises another error, seen here with the "socket: "
// prefix.
TEST(HttpClient, ARequestThatCannotBeMadeFailsAsAMissingDocument) {
  struct Case {
    std::string url;
    std::string message;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", "Connection refused (Error #7)"},
      {"ftp://127.0.0.1/x", "Unsupported protocol (Error #1)"},
      {"file:///etc/passwd", "socket: DNS lookup: invalid host name."},
      {"", "socket: DNS lookup: invalid host name."},
      {"http://", "socket: DNS lookup: invalid host name."},
      {"http://user@:80/x", "socket: DNS lookup: invalid host name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Fetch f;
    EXPECT_EQ(f.Get(c.url), c.message);
    // Only the EHttpException cases are checked for the 404 status and the reason phrase.
    if (!c.message.starts_with("socket:")) {
      EXPECT_EQ(f.client.StatusCode(), 404);
      EXPECT_EQ(f.client.ReasonPhrase(), c.message);
    }
  }
}

TEST(HttpClient, AStalledConnectionEndsAfterTheStallTime) {
  struct Case {
    const char* what;
    LoopbackHttpServer::Handler handler;
    int32_t status;
    std::string body;
  };
  const Case cases[] = {
      {"before the response", LoopbackHttpServer::Stalling(), 404, ""},
      {"in the body",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\n\r\npart");
         c.Stall();
       },
       200, "part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server(c.handler);
    // The least rate is met by the few bytes that do come, so that silence alone ends the request
    // (a busy machine may deliver them well after the connection opened).
    Fetch f(THttpLimits{.connect_ms = 2000, .stall_ms = 150, .min_rate = 1});
    const auto start = TClock::now();
    EXPECT_EQ(f.Get(server.Url()), "Connection timed out (Error #28)");
    // A margin of 10 ms below the 150 ms stall time, since MsSince truncates.
    EXPECT_GE(MsSince(start), 140);
    EXPECT_LT(MsSince(start), 1500);
    // A stall before any response keeps status 404 and an empty body. A stall in the body keeps
    // 200 and the "part" already received.
    EXPECT_EQ(f.client.StatusCode(), c.status);
    EXPECT_EQ(f.Body(), c.body);
  }
}

// The hostile reproducers: a server that sends a byte now and then, forever, and one that sends
// fast enough forever. The first ends once the transfer stayed below the least rate for the stall
// time, the second at the request's deadline; what came stays in the receive stream.
TEST(HttpClient, ATrickleBelowTheLeastRateAndAnEndlessTransferEnd) {
  struct Case {
    const char* what;
    LoopbackHttpServer::Handler handler;
    std::string message;
    int64_t at_least_ms;
    int32_t status;
  };
  // The body's bytes stay; a header that trickles leaves none.
  const Case cases[] = {
      {"a byte now and then in the body",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\n\r\n");
         c.Trickle("t", 20);
       },
       "HTTP transfer too slow (under 100 bytes a second)", 300, 200},
      {"a header line now and then",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\n");
         c.Trickle("X:1\r\n", 60);
       },
       "HTTP transfer too slow (under 100 bytes a second)", 300, 200},
      {"a fast transfer without end",
       [](Connection& c) {
         c.Send("HTTP/1.0 200 OK\r\n\r\n");
         c.Trickle(std::string(100, 'f'), 20);
       },
       "HTTP request took too long (at most 800 ms)", 800, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server(c.handler);
    // A stall time of 300 ms with a least rate of 100 bytes a second ends the slow cases after
    // about 300 ms, and the 800 ms deadline ends the fast one. The window below allows 10 ms early
    // and up to 700 ms late.
    Fetch f(THttpLimits{.connect_ms = 2000, .stall_ms = 300, .min_rate = 100, .deadline_ms = 800});
    const auto start = TClock::now();
    EXPECT_EQ(f.Get(server.Url()), c.message);
    EXPECT_GE(MsSince(start), c.at_least_ms - 10);
    EXPECT_LT(MsSince(start), c.at_least_ms + 700);
    EXPECT_EQ(f.client.StatusCode(), c.status);
    const std::string body = f.Body();
    // The body must be one byte repeated, 't' or 'f'. For an empty body the 'x' only avoids
    // reading body[0], and the empty string compares equal.
    EXPECT_EQ(body, std::string(body.size(), body.empty() ? 'x' : body[0]));
    // Only the header case leaves the body empty, and by then it must have received more than one
    // header line. The body cases send no header lines at all.
    EXPECT_EQ(body.empty(), f.client.RcvdHeader().size() > 1);
  }
}

TEST(HttpClient, OneGetAtATimeAndAbortEndsItAtOnce) {
  LoopbackHttpServer server(LoopbackHttpServer::Stalling());
  // Limits of 60 s, so only Abort can end the stalled request within the second checked below.
  Fetch f(THttpLimits{.connect_ms = 60000, .stall_ms = 60000});
  std::string raised;
  f.client.SetURL(server.Url());
  // Get runs on its own thread, and the stalling server keeps it in progress while this thread
  // tries a second Get and then aborts.
  std::thread running([&] {
    try {
      f.client.Get();
    } catch (const EHttpException& e) {
      raised = e.Message();
    }
  });
  // Waiting for the connection makes sure the first Get is under way before Busy is checked.
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_TRUE(f.client.Busy());
  try {
    // The second Get must raise at once without disturbing the first; reaching the next line means
    // it ran.
    f.client.Get();
    ADD_FAILURE() << "a second Get ran";
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.Message(), "HTTP component is busy");
  }
  const auto start = TClock::now();
  // Abort is called from this thread while Get blocks on the other, and join must then return
  // within the 1000 ms checked.
  f.client.Abort();
  running.join();
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(raised, "HTTP request aborted");
  EXPECT_FALSE(f.client.Busy());
  // An aborted client fetches nothing more.
  EXPECT_EQ(f.Get(server.Url()), "HTTP request aborted");
  EXPECT_EQ(server.ConnectionCount(), 1);
}

}  // namespace
}  // namespace kova
