// Files that must lie inside given folders, whatever links stand on the way to them.
//
// A path is walked one component at a time from the directory last reached, each component looked
// up without letting the system follow a link (O_PATH | O_NOFOLLOW): a link met on the way is read
// and its target walked in its place, so the walk always knows the real path of the directory it
// holds. The file is opened last, by its name in that directory and again without following a
// link, so what was checked is what is opened, however the links change meanwhile. Nothing outside
// the folders is ever opened for reading: the walk only holds path handles there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file.h"

namespace kova::plat {

// The real path of a folder: absolute, with no link, "." or ".." in it and no "/" at its end ("/"
// for the root). Nothing when `path` names no directory (a relative path is taken from the current
// directory).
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
// paths as RealFolderPath gives them, a root itself included as a folder); nothing otherwise, just
// as for a missing file. With `open_for_reading` the file is opened for reading (never blocking on
// a pipe or a device: anything but a regular file is refused before it is read).
std::optional<TContainedFile> FindContainedFile(const std::string& path, std::span<const std::string> roots,
                                                bool open_for_reading);

// True when `real_path` (a real path) is `root` or lies below it.
bool PathInside(std::string_view real_path, std::string_view root);

}  // namespace kova::plat
