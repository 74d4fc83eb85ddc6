/*
 * Starts pthreads with a set stack size and wraps their handles in movable owners. Start puts the
 * body on the heap and passes it to the new thread, whose entry function owns it and frees it
 * after it returns. TThread's flag makes each handle joined or detached at most once.
 */
#include "platform/threads.h"

#include <malloc.h>

#include <memory>
#include <system_error>
#include <utility>

namespace kova::plat {

namespace {

void* RunBody(void* arg) noexcept {
  // From here the body is owned, so it is freed once it returns.
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

// pthread attributes, destroyed with the scope.
class TAttributes {
 public:
  explicit TAttributes(size_t stack_bytes) {
    if (const int rc = pthread_attr_init(&attr_); rc != 0) throw std::system_error(rc, std::generic_category());
    // On this failure the attributes are destroyed here, because the destructor does not run for a
    // constructor that throws.
    if (const int rc = pthread_attr_setstacksize(&attr_, stack_bytes); rc != 0) {
      pthread_attr_destroy(&attr_);
      throw std::system_error(rc, std::generic_category());
    }
  }
  ~TAttributes() { pthread_attr_destroy(&attr_); }
  TAttributes(const TAttributes&) = delete;
  TAttributes& operator=(const TAttributes&) = delete;
  const pthread_attr_t* Get() const { return &attr_; }

 private:
  pthread_attr_t attr_{};
};

}  // namespace

TThread::TThread(TThread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

TThread& TThread::operator=(TThread&& other) noexcept {
  if (this != &other) {
    Join();
    handle_ = other.handle_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

void TThread::Join() {
  if (!joinable_) return;
  // The flag is cleared before joining, so a second Join, the destructor or a move finds nothing
  // to join.
  joinable_ = false;
  pthread_join(handle_, nullptr);
}

void TThread::Detach() {
  if (!joinable_) return;
  joinable_ = false;
  pthread_detach(handle_);
}

TThread TSystemThreads::Start(std::function<void()> body) {
  const TAttributes attributes(stack_bytes_);
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t handle{};
  if (const int rc = pthread_create(&handle, attributes.Get(), RunBody, owned.get()); rc != 0) {
    throw std::system_error(rc, std::generic_category(), "pthread_create");
  }
  // Ownership is released only after pthread_create succeeded; on failure `owned` still frees the
  // body.
  static_cast<void>(owned.release());  // the thread's own now
  return TThread(handle);
}

IThreadStarter& SystemThreads() {
  static TSystemThreads threads;
  return threads;
}

void LimitAllocatorArenas() { mallopt(M_ARENA_MAX, kAllocatorArenas); }

}  // namespace kova::plat
