#include "platform/files/contained_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

namespace kova::plat {

namespace {

// Links followed in one path at most (as the system's own lookups allow).
constexpr int kMaxLinks = 40;

// A path handle on a directory: O_DIRECTORY with O_NOFOLLOW fails (ENOTDIR) on a link, so a
// directory handle is only ever had on a real directory.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int OpenAt(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The directory a walk holds: a handle it owns, or the caller's (borrowed), and its real path
// ("" for the root).
class TWalkDir {
 public:
  TWalkDir(int fd, bool owned, std::string real) : fd_(fd), owned_(owned), real_(std::move(real)) {}
  ~TWalkDir() { Release(); }
  TWalkDir(const TWalkDir&) = delete;
  TWalkDir& operator=(const TWalkDir&) = delete;

  int Fd() const { return fd_; }
  const std::string& Real() const { return real_; }
  // Moves to a directory handle of the walk's own.
  void Enter(int fd, std::string real) {
    Release();
    fd_ = fd;
    owned_ = true;
    real_ = std::move(real);
  }

 private:
  void Release() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
  bool owned_;
  std::string real_;
};

// The components of a path still to walk, the next one last.
using TParts = std::vector<std::string>;

// Puts the components of `path` (split at "/", empty and "." ones dropped) before those left.
void PushFront(TParts& parts, std::string_view path) {
  // From the last component to the first, so that the first ends up last, the next to come out.
  size_t end = path.size();
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    end = slash;
  }
}

// Reads the target of the link `name` in `dir`; nothing when it cannot be read whole.
std::optional<std::string> LinkTarget(int dir, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<size_t>(n));
}

bool Inside(const std::string& real_path, std::span<const std::string> roots) {
  for (const std::string& root : roots) {
    if (PathInside(real_path, root)) return true;
  }
  return false;
}

// What a walk ends on: the directory holding the last component, and that component's name and
// kind (no name: the path names the directory itself).
struct TWalkEnd {
  std::string last;
  struct stat st {};
};

// Walks `parts` from `dir`, following every link by reading it. Each directory on the way is
// entered through a handle that refuses links, so the real path kept is the real path held.
std::optional<TWalkEnd> Walk(TWalkDir& dir, TParts& parts) {
  int links = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.back());
    parts.pop_back();
    if (part == "..") {
      if (dir.Real().empty()) continue;  // the root's parent is the root
      const int up = OpenAt(dir.Fd(), "..", kDirFlags);
      if (up < 0) return std::nullopt;
      std::string real = dir.Real();
      real.erase(real.rfind('/'));
      dir.Enter(up, std::move(real));
      continue;
    }
    if (!parts.empty()) {
      // A folder on the way: entered at once unless it is a link (or nothing of the kind).
      const int next = OpenAt(dir.Fd(), part.c_str(), kDirFlags);
      if (next >= 0) {
        dir.Enter(next, dir.Real() + '/' + part);
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return std::nullopt;  // a link is looked at below
    }
    TWalkEnd end;
    if (::fstatat(dir.Fd(), part.c_str(), &end.st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(end.st.st_mode)) {
      if (++links > kMaxLinks) return std::nullopt;
      const std::optional<std::string> target = LinkTarget(dir.Fd(), part);
      if (!target) return std::nullopt;
      if ((*target)[0] == '/') {
        const int root = OpenAt(AT_FDCWD, "/", kDirFlags);
        if (root < 0) return std::nullopt;
        dir.Enter(root, std::string());
      }
      PushFront(parts, *target);
      continue;
    }
    if (!parts.empty()) {
      // A link that became a folder since the first look: entered now, as a folder is.
      const int next = S_ISDIR(end.st.st_mode) ? OpenAt(dir.Fd(), part.c_str(), kDirFlags) : -1;
      if (next < 0) return std::nullopt;  // no directory, yet more follows
      dir.Enter(next, dir.Real() + '/' + part);
      continue;
    }
    end.last = std::move(part);
    return end;
  }
  // The path ends in the directory reached (by "..", or it is the root).
  TWalkEnd end;
  if (::fstat(dir.Fd(), &end.st) != 0) return std::nullopt;
  return end;
}

std::optional<TContainedFile> FindFrom(TWalkDir& dir, std::string_view path, std::span<const std::string> roots,
                                       bool open_for_reading) {
  TParts parts;
  PushFront(parts, path);
  std::optional<TWalkEnd> end = Walk(dir, parts);
  if (!end || end->last.empty() || !S_ISREG(end->st.st_mode)) return std::nullopt;
  TContainedFile found;
  found.real_path = dir.Real() + '/' + end->last;
  if (!Inside(found.real_path, roots)) return std::nullopt;
  struct stat st = end->st;
  if (open_for_reading) {
    // By its name in the directory the walk holds, never through a link; a name that has become
    // anything but a regular file meanwhile is refused before a byte of it is read (and a pipe is
    // never waited on: O_NONBLOCK, which regular files ignore).
    const int fd = OpenAt(dir.Fd(), end->last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    found.file = TFile::Adopt(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  }
  found.device = static_cast<uint64_t>(st.st_dev);
  found.inode = static_cast<uint64_t>(st.st_ino);
  return found;
}

// The walk's first directory for `path`: the root for an absolute path, else the current one.
std::optional<TWalkDir> StartOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (path[0] == '/') {
    const int root = OpenAt(AT_FDCWD, "/", kDirFlags);
    if (root < 0) return std::nullopt;
    return std::optional<TWalkDir>(std::in_place, root, true, std::string());
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr || cwd[0] != '/') return std::nullopt;
  const int here = OpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return std::nullopt;
  return std::optional<TWalkDir>(std::in_place, here, true, std::string(cwd) == "/" ? std::string() : std::string(cwd));
}

}  // namespace

std::optional<TRealFolder> TRealFolder::Open(const std::string& path) {
  std::optional<TWalkDir> dir = StartOf(path);
  if (!dir) return std::nullopt;
  TParts parts;
  PushFront(parts, path);
  std::optional<TWalkEnd> end = Walk(*dir, parts);
  if (!end || !S_ISDIR(end->st.st_mode)) return std::nullopt;
  std::string real = dir->Real();
  if (!end->last.empty()) {
    // The last component is a directory (no link): entered like the others.
    const int fd = OpenAt(dir->Fd(), end->last.c_str(), kDirFlags);
    if (fd < 0) return std::nullopt;
    dir->Enter(fd, real + '/' + end->last);
    real = dir->Real();
  }
  const int fd = OpenAt(dir->Fd(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return TRealFolder(fd, real.empty() ? std::string("/") : real);
}

TRealFolder::TRealFolder(TRealFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

TRealFolder& TRealFolder::operator=(TRealFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

TRealFolder::~TRealFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> RealFolderPath(const std::string& path) {
  std::optional<TRealFolder> folder = TRealFolder::Open(path);
  if (!folder) return std::nullopt;
  return folder->Path();
}

bool PathInside(std::string_view real_path, std::string_view root) {
  if (root == "/") return real_path.starts_with('/');
  if (!real_path.starts_with(root)) return false;
  return real_path.size() == root.size() || real_path[root.size()] == '/';
}

std::optional<TContainedFile> FindContainedFile(const std::string& path, std::span<const std::string> roots,
                                                bool open_for_reading) {
  std::optional<TWalkDir> dir = StartOf(path);
  if (!dir) return std::nullopt;
  return FindFrom(*dir, path, roots, open_for_reading);
}

std::optional<TContainedFile> FindContainedFileFrom(const TRealFolder& from, std::string_view rest,
                                                    std::span<const std::string> roots, bool open_for_reading) {
  TWalkDir dir(from.Handle(), false, from.Path() == "/" ? std::string() : from.Path());
  return FindFrom(dir, rest, roots, open_for_reading);
}

}  // namespace kova::plat
