// A web server for tests on 127.0.0.1 (a port the system picks), over plain POSIX sockets. Each
// connection runs the test's handler on a thread of its own: the handler reads the request head
// and answers with whatever bytes it likes: a whole response, a stall, endless header lines or
// body bytes, nothing at all. Stop (or the destructor) wakes every stalled or endless answer,
// closes the connections and joins the threads, so a test never hangs on its server.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kova::test {

class LoopbackHttpServer {
 public:
  class Connection {
   public:
    // The request's head, up to and with its empty line (what came when the client stopped
    // sending first); read when the connection was accepted.
    const std::string& Request() const { return request_; }
    // The path of the request line ("GET /a?b HTTP/1.0" gives "/a?b"; a proxy's absolute URL as
    // it stands).
    std::string Path() const;
    // Sends all of `bytes`; false when the client has gone or the server stops.
    bool Send(std::string_view bytes);
    // Sends `chunk` again and again until the client goes away or the server stops.
    void SendForever(std::string_view chunk);
    // Sends nothing until the client closes the connection or the server stops.
    void Stall();
    // Sends `chunk` again and again, `every_ms` apart, until the client goes away or the server
    // stops.
    void Trickle(std::string_view chunk, int every_ms);

   private:
    friend class LoopbackHttpServer;
    Connection(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}
    // Waits until the socket is ready for `events` (POLLIN, POLLOUT) or the server stops.
    bool WaitFor(short events);

    int fd_;
    int wake_fd_;
    std::string request_;
  };
  using Handler = std::function<void(Connection&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Wakes every connection, closes them and joins every thread. A second call does nothing.
  void Stop();

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT" and the path.
  std::string Url(std::string_view path = "/") const;
  // The request heads received so far, in arrival order.
  std::vector<std::string> Requests() const;
  int ConnectionCount() const;
  // Until `count` connections were accepted (false after `timeout_ms`).
  bool WaitForConnections(int count, int timeout_ms = 5000) const;

  // ---- Handlers for the usual answers ----
  // Sends the bytes and closes.
  static Handler Reply(std::string response);
  // "HTTP/1.0 STATUS REASON", the header lines (each without its line end), an empty line, the
  // body; then closes.
  static Handler Respond(std::string status_line, std::vector<std::string> headers, std::string body);
  // Accepts, reads the request and sends nothing until the client goes or the server stops.
  static Handler Stalling();

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  // A pipe whose read end becomes readable once the server stops: every wait polls it too.
  int wake_read_ = -1;
  int wake_write_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  int accepted_ = 0;
  std::thread acceptor_;
};

}  // namespace kova::test
