/*
 * Wraps a POSIX file descriptor in a move-only object that owns it and closes it on destruction,
 * move-assignment, reopen or Close. The written_ flag records whether a Create open, a write, a
 * positioned write or a truncation touched the file since it was opened, and Close uses it to
 * decide whether to fsync first. Read, Write, ReadAt and WriteAt share one loop that retries
 * interrupted calls until the whole count has moved.
 */
#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kova::plat {

TFile::~TFile() { Close(); }

// The moved-from file is left at -1 with no pending flush, so its destructor returns at once and
// the descriptor is closed only once.
TFile::TFile(TFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), written_(std::exchange(other.written_, false)) {}

TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    // The self-check above keeps a self-move from closing the descriptor it is about to keep.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    written_ = std::exchange(other.written_, false);
  }
  return *this;
}

bool TFile::Open(const std::string& path, TFileMode mode) {
  // Reopening an open file first flushes and closes the old descriptor.
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileMode::Read: flags |= O_RDONLY; break;
    case TFileMode::Write: flags |= O_WRONLY; break;
    case TFileMode::ReadWrite: flags |= O_RDWR; break;
    case TFileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // Only EINTR is retried; any other failure returns false with errno from open.
  do {
    fd_ = ::open(path.c_str(), flags, 0644);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return false;
  struct stat st {};
  // A directory can be opened read-only, so it is refused here with EISDIR; when fstat itself
  // fails the descriptor is kept.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    errno = EISDIR;
    return false;
  }
  // A created or truncated file counts as written, so Close syncs it even when no data was
  // written.
  written_ = mode == TFileMode::Create;
  return true;
}

TFile TFile::Adopt(int fd) {
  TFile file;
  // written_ stays false, so an adopted descriptor is closed without fsync unless something is
  // written through it.
  file.fd_ = fd;
  return file;
}

bool TFile::Close() {
  if (fd_ < 0) return true;
  bool ok = true;
  // EINVAL and EROFS mean the descriptor cannot be synced (a pipe, a read-only file system), which
  // does not count as a failed flush.
  if (written_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  // A close interrupted by a signal still counts as success; fd_ is reset below either way.
  if (::close(fd_) != 0 && errno != EINTR) ok = false;
  fd_ = -1;
  written_ = false;
  return ok;
}

namespace {

// Repeats one system call until `count` bytes have moved: io(done, left) moves up to `left`
// bytes at offset `done` of the caller's buffer. Interrupted calls are retried; a call that moves
// nothing ends the transfer. Returns the bytes moved, or -1 when the first call failed.
template <class Io>
int64_t TransferAll(int64_t count, Io io) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = io(done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    // Zero means end of file: asking for 100 bytes with 30 left returns 30.
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

int64_t TFile::Read(void* buffer, int64_t count) {
  if (fd_ < 0) return -1;
  auto* p = static_cast<char*>(buffer);
  return TransferAll(count, [&](int64_t done, size_t left) { return ::read(fd_, p + done, left); });
}

int64_t TFile::ReadAt(void* buffer, int64_t count, int64_t offset) const {
  if (fd_ < 0) return -1;
  auto* p = static_cast<char*>(buffer);
  // Each retry advances the offset with the buffer: 10 bytes at offset 100 whose first pread gives
  // 4 reads the other 6 at 104.
  return TransferAll(count,
                     [&](int64_t done, size_t left) { return ::pread(fd_, p + done, left, offset + done); });
}

int64_t TFile::Write(const void* buffer, int64_t count) {
  if (fd_ < 0) return -1;
  const auto* p = static_cast<const char*>(buffer);
  const int64_t done =
      TransferAll(count, [&](int64_t at, size_t left) { return ::write(fd_, p + at, left); });
  // A partial write still marks the file written so Close flushes it.
  if (done > 0) written_ = true;
  return done;
}

int64_t TFile::WriteAt(const void* buffer, int64_t count, int64_t offset) {
  if (fd_ < 0) return -1;
  const auto* p = static_cast<const char*>(buffer);
  const int64_t done = TransferAll(
      count, [&](int64_t at, size_t left) { return ::pwrite(fd_, p + at, left, offset + at); });
  if (done > 0) written_ = true;
  return done;
}

int64_t TFile::Seek(int64_t offset, int whence) {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, offset, whence);
}

int64_t TFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool TFile::Truncate(int64_t size) {
  if (fd_ < 0) return false;
  if (::ftruncate(fd_, size) != 0) return false;
  // A truncation changes the file, so it is flushed on close like a write.
  written_ = true;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links; directories and missing paths give false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace kova::plat
