/*
 * Runs the loopback test server. The constructor binds a socket on a port the system chooses and
 * starts an accept thread, which starts one thread per connection. Each connection thread reads
 * the request head, records it, hands a Connection to the handler and then closes the socket.
 * Every blocking wait also polls the read end of a pipe. Stop writes one byte into that pipe,
 * which wakes the acceptor and every handler at once and lets Stop join them all.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace kova::test {

namespace {

// The most of a request head kept (a client that never ends its head is read no further).
constexpr size_t kMaxRequest = 64 * 1024;

}  // namespace

bool LoopbackHttpServer::Connection::WaitFor(short events) {
  for (;;) {
    // The timeout is infinite: only socket readiness or the wake pipe ends the wait.
    pollfd fds[2] = {{fd_, events, 0}, {wake_fd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Nothing reads the wake byte, so the pipe stays readable, and every wait after Stop returns
    // false at once.
    if (fds[1].revents != 0) return false;
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return false;
    // A hangup counts as ready, so the caller's recv returns 0 or its send fails, and its loop
    // ends.
    if ((fds[0].revents & (events | POLLHUP)) != 0) return true;
  }
}

std::string LoopbackHttpServer::Connection::Path() const {
  const size_t first = request_.find(' ');
  if (first == std::string::npos) return {};
  const size_t second = request_.find(' ', first + 1);
  const size_t line_end = request_.find("\r\n");
  // For "GET /x\r\n" the next space lies in a later header line, so the line end wins and the path
  // is "/x"; when neither is found, the rest of the head is returned.
  const size_t end = std::min(second, line_end);
  return request_.substr(first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
}

bool LoopbackHttpServer::Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitFor(POLLOUT)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. MSG_DONTWAIT lets a full
    // buffer loop back to WaitFor, so a stop can still interrupt the send.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(sent));
  }
  return true;
}

void LoopbackHttpServer::Connection::SendForever(std::string_view chunk) {
  while (Send(chunk)) {
  }
}

void LoopbackHttpServer::Connection::Trickle(std::string_view chunk, int every_ms) {
  while (Send(chunk)) {
    // A wait that only the client's closing or the server's stop cuts short.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(every_ms);
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
      // The remainder is rounded up, so less than a millisecond left still waits 1 ms instead of
      // spinning on poll with 0.
      const int left = int(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (::poll(fds, 2, left) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
      if ((fds[0].revents & POLLIN) != 0) {
        char scratch[4096];
        // The client's bytes are discarded; the read only serves to see the end of the stream.
        if (::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT) == 0) return;  // the client closed
      }
    }
  }
}

void LoopbackHttpServer::Connection::Stall() {
  char scratch[4096];
  for (;;) {
    if (!WaitFor(POLLIN)) return;
    // The data is discarded; reading it keeps poll from reporting the same bytes forever and
    // reveals the close.
    const ssize_t got = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
    if (got == 0) return;  // the client closed
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
  }
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  int pipe_fds[2];
  // The pipe is made before the acceptor starts, since every poll needs its read end.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  wake_read_ = pipe_fds[0];
  wake_write_ = pipe_fds[1];
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  // Ports whose closed connections still wait out their time may be taken again: a run that makes
  // many servers would otherwise use up the ports it can bind.
  const int reuse = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose the port; getsockname then reads the chosen port back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("bind failed");
  }
  port_ = ntohs(addr.sin_port);
  // The acceptor starts last, after port_ is set.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The pipe is closed only after Stop has joined every thread that polls it.
  Stop();
  ::close(wake_read_);
  ::close(wake_write_);
}

void LoopbackHttpServer::Stop() {
  // The exchange makes the body run once, even when a test calls Stop and the destructor calls it
  // again.
  if (stopping_.exchange(true)) return;
  const char byte = 1;
  (void)!::write(wake_write_, &byte, 1);
  // The acceptor is joined before the swap, so no connection thread can be added afterwards.
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connections_);
  }
  // The threads are joined outside the lock, because Serve takes mutex_ to record its request.
  for (std::thread& t : threads) t.join();
  ::close(listen_fd_);
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LoopbackHttpServer::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

bool LoopbackHttpServer::WaitForConnections(int count, int timeout_ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Counts accepted connections, checking every 2 ms; a connection that has already closed still
  // counts.
  while (ConnectionCount() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void LoopbackHttpServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A stop takes precedence over a pending connection.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is retried on the next poll.
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    ++accepted_;
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void LoopbackHttpServer::Serve(int fd) {
  Connection c(fd, wake_read_);
  char buffer[4096];
  // Reading stops at the blank line that ends the head, at kMaxRequest bytes, at the client's
  // close, or at a stop; whatever has arrived is kept.
  while (c.request_.find("\r\n\r\n") == std::string::npos && c.request_.size() < kMaxRequest) {
    if (!c.WaitFor(POLLIN)) break;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      break;
    }
    c.request_.append(buffer, size_t(got));
  }
  {
    std::lock_guard lock(mutex_);
    // The head is recorded before the handler runs, so Requests shows it even while a stalling
    // handler holds the connection.
    requests_.push_back(c.request_);
  }
  handler_(c);
  // The answer ends with the connection: the client reads until it closes.
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

LoopbackHttpServer::Handler LoopbackHttpServer::Reply(std::string response) {
  // Send's result is dropped, so a client that has left simply receives less.
  return [response = std::move(response)](Connection& c) { c.Send(response); };
}

LoopbackHttpServer::Handler LoopbackHttpServer::Respond(std::string status_line, std::vector<std::string> headers,
                                                        std::string body) {
  std::string response = std::move(status_line) + "\r\n";
  for (const std::string& h : headers) response += h + "\r\n";
  // ("HTTP/1.0 200 OK", {"Content-Length: 2"}, "hi") gives "HTTP/1.0 200 OK\r\nContent-Length:
  // 2\r\n\r\nhi".
  response += "\r\n" + body;
  return Reply(std::move(response));
}

LoopbackHttpServer::Handler LoopbackHttpServer::Stalling() {
  return [](Connection& c) { c.Stall(); };
}

}  // namespace kova::test
