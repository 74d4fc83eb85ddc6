// The HTTP component in a session, against a loopback server: the text a script reads after the
// end event (lines joined by the byte 1, EUC-JP converted), one request at a time, a URL taken from
// another component's document, the proxy setting, failures that still end with the event, and
// freeing the component or closing the session while a request stalls.
#include "net/kova_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/messages.h"
#include "core/vocabulary.h"
#include "support/frame_driver.h"
#include "support/loopback_http_server.h"

namespace kova {
namespace {

using test::LoopbackHttpServer;
using test::PageWriter;
using test::I;
using test::S;
using test::V;
using TClock = std::chrono::steady_clock;

int64_t MsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// A session whose script waits for ever; the end handler "done" counts the events in "got" and
// reads the sender's text into "text".
class HttpComponentTest : public ::testing::Test {
 public:
  HttpComponentTest() {
    PageWriter main;
    main.Wait(test::NoResult(), test::Value(I(0)));
    PageWriter done;
    done.Calc(test::Step("got", test::ExprBuilder::Plus, I(1)))
        .GetProp(test::Value(V("@Sender")), test::Value(I(PR_TEXT)), "text");
    d.SetInt("got", 0);
    d.store.Declare("text", PT_STR, TVarScope::Global);
    d.AddPage("main.ksb", main);
    d.AddPage("done.ksb", done);
    d.callman.Start("main.ksb");
    d.Frame();
  }

  TKovaHttp* Http(const std::string& name) {
    auto* http = dynamic_cast<TKovaHttp*>(d.session.SceneRoot().CreateComponent(KT_HTTP));
    EXPECT_NE(http, nullptr);
    http->SetName(name);
    http->SetOnPlayEnd("done.kss");
    return http;
  }

  // Steps frames (in real time: the request runs on its own thread) until `done` or 5 s.
  bool StepUntil(const std::function<bool()>& done) {
    const auto start = TClock::now();
    while (!done()) {
      if (MsSince(start) > 5000) return false;
      d.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool StepUntilEvents(int count) {
    return StepUntil([&] { return d.Int("got") >= count; });
  }

  test::FrameDriver d{true};
};

TEST_F(HttpComponentTest, TheScriptReadsTheDocumentAfterTheEndEvent) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"two lines ended by CR LF", "A\r\nB\r\n", "A\x01" "B"},
      {"one line without a break", "single", "single"},
      {"an empty body", "", ""},
      {"line breaks of every kind", "a\rb\nc\r\n\r\nd", "a\x01" "b\x01" "c\x01\x01" "d"},
      {"EUC-JP", "\xA4\xA2\r\n\x8E\xB1", "\x82\xA0\x01\xB1"},
  };
  int events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server(LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {}, c.body));
    TKovaHttp* http = Http("h");
    EXPECT_FALSE(http->GetBusy());
    http->SetSource(server.Url("/page.txt"));
    EXPECT_TRUE(http->GetBusy());
    EXPECT_EQ(http->GetSource(), server.Url("/page.txt"));
    ASSERT_TRUE(StepUntilEvents(++events));
    EXPECT_EQ(d.Str("text"), c.text);
    EXPECT_FALSE(http->GetBusy());
    d.session.SceneRoot().DeleteComponent(http);
  }
}

TEST_F(HttpComponentTest, FailedRequestsEndWithTheEventAndWhatArrived) {
  struct Case {
    const char* what;
    LoopbackHttpServer::Handler handler;
    std::string text;
  };
  const Case cases[] = {
      {"not found", LoopbackHttpServer::Respond("HTTP/1.0 404 Not Found", {}, "no such page"), ""},
      {"cut short", LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {"Content-Length: 50"}, "part\r\n"), "part"},
      {"refused", nullptr, ""},
  };
  int events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string url;
    std::unique_ptr<LoopbackHttpServer> server;
    if (c.handler) {
      server = std::make_unique<LoopbackHttpServer>(c.handler);
      url = server->Url("/x");
    } else {
      LoopbackHttpServer gone(LoopbackHttpServer::Stalling());
      url = gone.Url("/x");
    }
    TKovaHttp* http = Http("h");
    http->SetSource(url);
    ASSERT_TRUE(StepUntilEvents(++events));
    EXPECT_EQ(d.Str("text"), c.text);
    d.session.SceneRoot().DeleteComponent(http);
  }
}

TEST_F(HttpComponentTest, OneRequestAtATime) {
  LoopbackHttpServer server([](LoopbackHttpServer::Connection& c) {
    c.Send("HTTP/1.0 200 OK\r\n\r\n" + c.Path());
  });
  TKovaHttp* http = Http("h");
  http->SetSource(server.Url("/first"));
  http->SetSource(server.Url("/second"));  // dropped, not queued
  EXPECT_EQ(http->GetSource(), server.Url("/first"));
  ASSERT_TRUE(StepUntilEvents(1));
  d.Frames(3);
  EXPECT_EQ(d.Int("got"), 1);
  EXPECT_EQ(d.Str("text"), "/first");
  EXPECT_EQ(server.ConnectionCount(), 1);
  // Once it ended, the next one runs.
  http->SetSource(server.Url("/third"));
  ASSERT_TRUE(StepUntilEvents(2));
  EXPECT_EQ(d.Str("text"), "/third");
}

// A request whose thread cannot be made ends as a failed one does: the end event comes with
// nothing read, and the source's setting fails with the system's error. The game goes on: with
// room again, the next request runs.
TEST_F(HttpComponentTest, ARequestWithoutAThreadFailsWithTheSystemsErrorAndStillEnds) {
  LoopbackHttpServer server(LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {}, "body"));
  TKovaHttp* http = Http("h");
  d.services.thread_faults.refuse = true;
  try {
    http->SetSource(server.Url("/a"));
    ADD_FAILURE() << "no error";
  } catch (const EThreadError& e) {
    EXPECT_EQ(e.Message(), MsgText(TMsg::ThreadCreateError));
  }
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(d.Str("text"), "");
  EXPECT_FALSE(http->GetBusy());
  EXPECT_EQ(server.ConnectionCount(), 0);
  d.services.thread_faults.refuse = false;
  http->SetSource(server.Url("/b"));
  ASSERT_TRUE(StepUntilEvents(2));
  EXPECT_EQ(d.Str("text"), "body");
}

TEST_F(HttpComponentTest, ABangSourceTakesTheUrlFromAnotherComponentsDocument) {
  LoopbackHttpServer server([&server](LoopbackHttpServer::Connection& c) {
    if (c.Path() == "/list") {
      c.Send("HTTP/1.0 200 OK\r\n\r\n" + server.Url("/target"));
    } else {
      c.Send("HTTP/1.0 200 OK\r\n\r\nfrom " + c.Path());
    }
  });
  TKovaHttp* list = Http("list");
  list->SetSource(server.Url("/list"));
  ASSERT_TRUE(StepUntilEvents(1));
  TKovaHttp* http = Http("h");
  http->SetSource("!list");
  EXPECT_EQ(http->GetSource(), server.Url("/target"));
  ASSERT_TRUE(StepUntilEvents(2));
  EXPECT_EQ(d.Str("text"), "from /target");
  // A name without a component, or a component without a document, asks for an empty URL (which
  // fails, and ends with the event).
  d.session.SceneRoot().CreateComponent(KT_TIMER)->SetName("timer");
  int events = 2;
  for (const char* source : {"!nobody", "!timer"}) {
    http->SetSource(source);
    EXPECT_EQ(http->GetSource(), "");
    ASSERT_TRUE(StepUntilEvents(++events));
    EXPECT_EQ(d.Str("text"), "");
  }
}

TEST_F(HttpComponentTest, TheProxySettingSplitsAtTheFirstColon) {
  LoopbackHttpServer proxy(LoopbackHttpServer::Respond("HTTP/1.0 200 OK", {}, "proxied"));
  TKovaHttp* http = Http("h");
  struct Case {
    std::string set;
    std::string get;
  };
  const Case cases[] = {
      {"proxy.example:8080", "proxy.example:8080"},
      {"proxy.example", "proxy.example:"},
      {"a:b:c", "a:b:c"},
      // A colon byte inside a double-byte character is not a separator.
      {"\x83\x3A:1", "\x83\x3A:1"},
      {"127.0.0.1:" + std::to_string(proxy.Port()), "127.0.0.1:" + std::to_string(proxy.Port())},
  };
  for (const Case& c : cases) {
    http->SetProxy(c.set);
    EXPECT_EQ(http->GetProxy(), c.get);
  }
  http->SetSource("http://no-such-host.invalid/doc");
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(d.Str("text"), "proxied");
  EXPECT_TRUE(proxy.Requests().back().starts_with("GET http://no-such-host.invalid/doc HTTP/1.0\r\n"));
}

TEST_F(HttpComponentTest, FreeingTheComponentEndsAStalledRequestAtOnce) {
  LoopbackHttpServer server(LoopbackHttpServer::Stalling());
  TKovaHttp* http = Http("h");
  http->SetSource(server.Url("/slow"));
  ASSERT_TRUE(server.WaitForConnections(1));
  d.Frames(2);
  const auto start = TClock::now();
  d.session.SceneRoot().DeleteComponent(http);
  EXPECT_LT(MsSince(start), 1000);
  d.Frames(3);
  EXPECT_EQ(d.Int("got"), 0);
  EXPECT_EQ(d.queue.Count(), 0);
}

// A game load replaces the scene: the running request ends at once, and the component comes back
// by its kind, idle, with the base component's record (name, order, tag).
TEST_F(HttpComponentTest, LoadingASavedSceneEndsTheRequestAndBringsTheComponentBack) {
  LoopbackHttpServer server(LoopbackHttpServer::Stalling());
  TKovaHttp* http = Http("h");
  http->SetTag("kept");
  http->SetSource(server.Url("/slow"));
  ASSERT_TRUE(server.WaitForConnections(1));
  TMemoryStream saved;
  d.session.SceneRoot().SaveToStream(saved);
  saved.SetPosition(0);
  const auto start = TClock::now();
  d.session.SceneRoot().LoadFromStream(saved, 129);
  EXPECT_LT(MsSince(start), 1000);
  auto* loaded = dynamic_cast<TKovaHttp*>(d.session.SceneRoot().FindComponent("h"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Tag(), "kept");
  EXPECT_FALSE(loaded->GetBusy());
  d.Frames(3);
  EXPECT_EQ(d.Int("got"), 0);
}

// The session stops (the program closes) while requests stall: the stop waits for none of them,
// and no event is queued.
TEST(HttpComponentSession, ClosingWhileARequestRunsQueuesNothing) {
  LoopbackHttpServer server(LoopbackHttpServer::Stalling());
  auto driver = std::make_unique<test::FrameDriver>(true);
  for (const char* name : {"a", "b"}) {
    auto* http = static_cast<TKovaHttp*>(driver->session.SceneRoot().CreateComponent(KT_HTTP));
    http->SetName(name);
    http->SetOnPlayEnd("done.kss");
    http->SetSource(server.Url("/slow"));
  }
  ASSERT_TRUE(server.WaitForConnections(2));
  const auto start = TClock::now();
  TTimerList& events = driver->session.Events();
  for (TSubsystem* subsystem : driver->session.Subsystems().Running()) {
    if (subsystem->Name() == "net") subsystem->Stop();
  }
  driver->session.Mailbox().Drain(events);
  EXPECT_EQ(events.Count(), 0);
  driver.reset();
  EXPECT_LT(MsSince(start), 1000);
}

}  // namespace
}  // namespace kova
