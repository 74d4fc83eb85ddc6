#include "platform/files/contained_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>
#include <vector>

namespace kova::plat {

namespace {

// Links followed in one path at most (as the system's own lookups allow).
constexpr int kMaxLinks = 40;

// A descriptor owned for the length of a walk.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

TFd OpenAt(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags);
  } while (fd < 0 && errno == EINTR);
  return TFd(fd);
}

// A path handle on a directory or on a name in it, never following a link at that name.
constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Puts the components of `path` (split at "/", empty ones dropped) in front of `parts`.
void PushFront(std::deque<std::string>& parts, std::string_view path) {
  std::vector<std::string> split;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) split.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  parts.insert(parts.begin(), split.begin(), split.end());
}

// Where a walk ended: the real directory it holds and the last component's name in it (empty when
// the path names that directory itself), with what the last component is.
struct TWalkEnd {
  TFd dir;
  std::string dir_real;  // "" for the root
  std::string last;
  struct stat st {};
};

std::optional<TWalkEnd> Walk(const std::string& path) {
  if (path.empty()) return std::nullopt;
  TWalkEnd end;
  if (path[0] == '/') {
    end.dir = OpenAt(AT_FDCWD, "/", kDirFlags);
  } else {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr || cwd[0] != '/') return std::nullopt;
    end.dir_real = cwd;
    if (end.dir_real == "/") end.dir_real.clear();
    end.dir = OpenAt(AT_FDCWD, ".", kDirFlags);
  }
  if (!end.dir.Valid()) return std::nullopt;

  std::deque<std::string> parts;
  PushFront(parts, path);
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (end.dir_real.empty()) continue;  // the root's parent is the root
      TFd up = OpenAt(end.dir.Get(), "..", kDirFlags);
      if (!up.Valid()) return std::nullopt;
      end.dir = std::move(up);
      end.dir_real.erase(end.dir_real.rfind('/'));
      continue;
    }
    TFd at = OpenAt(end.dir.Get(), part.c_str(), kPathFlags);
    struct stat st {};
    if (!at.Valid() || ::fstat(at.Get(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
      // The link's own target, read through the handle on the link itself; walked in its place.
      if (++links > kMaxLinks) return std::nullopt;
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(at.Get(), "", target, sizeof target);
      if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return std::nullopt;
      const std::string_view text(target, static_cast<size_t>(n));
      if (text[0] == '/') {
        TFd root = OpenAt(AT_FDCWD, "/", kDirFlags);
        if (!root.Valid()) return std::nullopt;
        end.dir = std::move(root);
        end.dir_real.clear();
      }
      PushFront(parts, text);
      continue;
    }
    if (parts.empty()) {
      end.last = part;
      end.st = st;
      return end;
    }
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    end.dir = std::move(at);
    end.dir_real += '/';
    end.dir_real += part;
  }
  // The path ends in a directory reached by "." or ".." (or is the root): that directory.
  if (::fstat(end.dir.Get(), &end.st) != 0) return std::nullopt;
  return end;
}

}  // namespace

bool PathInside(std::string_view real_path, std::string_view root) {
  if (root == "/") return real_path.starts_with('/');
  if (!real_path.starts_with(root)) return false;
  return real_path.size() == root.size() || real_path[root.size()] == '/';
}

std::optional<std::string> RealFolderPath(const std::string& path) {
  std::optional<TWalkEnd> end = Walk(path);
  if (!end || !S_ISDIR(end->st.st_mode)) return std::nullopt;
  std::string real = std::move(end->dir_real);
  if (!end->last.empty()) real += '/' + end->last;
  return real.empty() ? std::string("/") : real;
}

std::optional<TContainedFile> FindContainedFile(const std::string& path, std::span<const std::string> roots,
                                                bool open_for_reading) {
  std::optional<TWalkEnd> end = Walk(path);
  if (!end || end->last.empty() || !S_ISREG(end->st.st_mode)) return std::nullopt;
  TContainedFile found;
  found.real_path = end->dir_real + '/' + end->last;
  bool inside = false;
  for (const std::string& root : roots) inside = inside || PathInside(found.real_path, root);
  if (!inside) return std::nullopt;
  struct stat st = end->st;
  if (open_for_reading) {
    // By its name in the directory the walk holds, never through a link; a name that has become
    // anything but a regular file meanwhile is refused before a byte of it is read (and never
    // waited on: a pipe opens at once without blocking).
    TFd fd = OpenAt(end->dir.Get(), end->last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
    found.file = TFile::Adopt(fd.Release());
  }
  found.device = static_cast<uint64_t>(st.st_dev);
  found.inode = static_cast<uint64_t>(st.st_ino);
  return found;
}

}  // namespace kova::plat
