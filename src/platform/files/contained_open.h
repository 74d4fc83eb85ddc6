// Files that must lie inside given folders, whatever links stand on the way to them.
//
// A path is walked one component at a time from the directory last reached, each component looked
// up without letting the system follow a link (O_NOFOLLOW): a link met on the way is read and its
// target walked in its place, so the walk always knows the real path of the directory it holds.
// The file is opened last, by its name in that directory and again without following a link, so
// what was checked is what is opened, however the links change meanwhile. Nothing outside the
// folders is ever opened for reading, and nothing but a regular file is opened at all: the walk
// holds only path handles on directories.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file.h"

namespace kova::plat {

// A directory held by a path handle (it reads nothing), with its real path: absolute, with no
// link, "." or ".." in it and no "/" at its end ("/" for the root).
class TRealFolder {
 public:
  // The directory `path` names (a relative path is taken from the current directory), every link
  // on the way followed; nothing when it names no directory.
  static std::optional<TRealFolder> Open(const std::string& path);

  TRealFolder(TRealFolder&& other) noexcept;
  TRealFolder& operator=(TRealFolder&& other) noexcept;
  TRealFolder(const TRealFolder&) = delete;
  TRealFolder& operator=(const TRealFolder&) = delete;
  ~TRealFolder();

  const std::string& Path() const { return path_; }
  int Handle() const { return fd_; }

 private:
  TRealFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// The real path of a folder (TRealFolder::Open's), or nothing.
std::optional<std::string> RealFolderPath(const std::string& path);

// What a walk found: a regular file inside the folders.
struct TContainedFile {
  std::string real_path;  // the file's real path
  uint64_t device = 0;    // its identity on disk
  uint64_t inode = 0;
  TFile file;             // open for reading when asked for, else closed
};

// The regular file that `path` (absolute, or relative to the current directory) names, every link
// on the way followed (at most 40 a path), when its real path lies inside one of `roots` (real
// paths as TRealFolder gives them, a root itself included as a folder); nothing otherwise, just as
// for a missing file. With `open_for_reading` the file is opened for reading.
std::optional<TContainedFile> FindContainedFile(const std::string& path, std::span<const std::string> roots,
                                                bool open_for_reading);
// The same for `rest`, a path taken from the folder `from`, which the caller holds ("/" at its
// start adds nothing: it is relative all the same).
std::optional<TContainedFile> FindContainedFileFrom(const TRealFolder& from, std::string_view rest,
                                                    std::span<const std::string> roots, bool open_for_reading);

// True when `real_path` (a real path) is `root` or lies below it.
bool PathInside(std::string_view real_path, std::string_view root);

}  // namespace kova::plat
