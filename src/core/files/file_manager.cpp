/*
 * Finds game files by name across the game folder, the open archives and the disc roots. Loaded
 * contents are kept in a size-bounded cache ordered by recent use, and archive entries are
 * extracted to work files when a host path is needed. LoadFile, GetRealFileName and
 * OpenRangeStream search the game folder, then the archives, then the disc roots. roots_ holds the
 * game folder, the folders of non-resource archives, the disc roots and any further roots; each
 * change to these calls UpdateRoots, and loose files are opened only through roots_. Work files
 * are tracked as locks, whose paths are queued on removal and deleted by DeleteTempFiles.
 */
#include "core/files/file_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/archive/archive.h"
#include "core/errors.h"
#include "core/names/host_path.h"
#include "core/sjis/sjis.h"
#include "core/sjis/utils.h"
#include "core/streams/big_stream.h"
#include "platform/files/dirs.h"
#include "platform/files/file.h"
#include "platform/text/text_codec.h"

namespace kova {
namespace {

// Copies a whole memory stream into dest: a memory dest takes the bytes as its contents; any
// other dest receives them at its position. dest ends at position 0.
void CopyOut(TStream& dest, const TMemoryStream& contents) {
  const int64_t n = contents.Size();
  // A memory dest is resized to exactly n and filled; the copy is skipped when n is zero.
  if (auto* mem = dynamic_cast<TMemoryStream*>(&dest)) {
    mem->SetSizeUninitialized(n);
    if (n > 0) std::memcpy(mem->Memory(), contents.Memory(), static_cast<size_t>(n));
  } else {
    dest.WriteBuffer(contents.Memory(), n);
  }
  dest.SetPosition(0);
}

// A write-only stream into a newly created work file.
class TWorkFileStream : public TStream {
 public:
  // Holds a reference, so the file must outlive the stream; WriteWorkFile declares the file first
  // for this reason.
  explicit TWorkFileStream(plat::TNewFile& file) : file_(file) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    // A failed write is recorded and reported as zero bytes written. When EWriteError reaches
    // WriteWorkFile, it checks Failed to name the work file as the cause.
    if (!file_.WriteAll(buffer, count)) {
      failed_ = true;
      return 0;
    }
    position_ += count;
    return count;
  }
  // The file only grows at its end.
  int64_t Seek(int64_t, TSeekOrigin) override { return position_; }
  int64_t GetSize() override { return position_; }
  bool Failed() const { return failed_; }

 private:
  plat::TNewFile& file_;
  int64_t position_ = 0;
  bool failed_ = false;
};

// Copied so that the message gets a zero-terminated argument.
[[noreturn]] void RaiseNotFound(std::string_view name) {
  std::string text(name);
  Raise<EReadError>(TMsg::FileNotFound, text.c_str());
}

}  // namespace

// ---- TVrCacheList ----

std::string TVrCacheList::KeyOf(std::string_view name) { return SjisUpperCase(name); }

TVrCache* TVrCacheList::Find(std::string_view name) {
  auto it = index_.find(KeyOf(name));
  if (it == index_.end()) return nullptr;
  // splice keeps list iterators valid, so index_ stays right. The front is the most recently used
  // entry and the back the least.
  if (it->second != entries_.begin()) entries_.splice(entries_.begin(), entries_, it->second);
  return &*it->second;
}

TVrCache& TVrCacheList::Add(std::string_view name, TMemoryStream contents) {
  std::string key = KeyOf(name);
  // An entry with the same key is dropped first, so total_ counts the name once. Eviction runs
  // before the new size is added, so a single entry larger than kLimit is still kept, and the
  // total may stay above kLimit until the next Add.
  if (auto it = index_.find(key); it != index_.end()) Erase(it->second);
  while (!entries_.empty() && total_ > kLimit) Erase(std::prev(entries_.end()));
  total_ += contents.Size();
  entries_.emplace_front(key, std::move(contents));
  index_[std::move(key)] = entries_.begin();
  return entries_.front();
}

void TVrCacheList::Erase(std::list<TVrCache>::iterator it) {
  total_ -= it->Size();
  // The index entry is erased before the list node, because it reads the node's key.
  index_.erase(it->Key());
  entries_.erase(it);
}

void TVrCacheList::Clear() {
  index_.clear();
  entries_.clear();
  total_ = 0;
}

// ---- Locks ----

std::string TVrLockData::MakeTempName(const std::string& temp_folder, uint32_t id, std::string_view name) {
  char digits[16];
  // At least eight uppercase hex digits: id 26 gives "~kv0000001A" after the temp folder.
  std::snprintf(digits, sizeof digits, "%.8X", id);
  std::string path = temp_folder;
  path += "~kv";
  path += digits;
  std::string_view ext = GameFileExtension(name);
  bool ascii = true;
  for (char c : ext) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  // An all-ASCII extension is kept as it is; any other is taken as code page 932 and converted to
  // UTF-8 for the host path.
  path += ascii ? std::string(ext) : plat::Cp932ToUtf8(ext);
  return path;
}

TVrLockData& TVrLockList::Add(std::string_view name, const std::string& temp_folder) {
  const uint32_t id = next_id_;
  auto held = [this](uint32_t n) {
    for (const auto& l : locks_) if (l->Id() == n) return true;
    for (const auto& l : released_) if (l->Id() == n) return true;
    return false;
  };
  // next_id_ then moves past ids held by live or released locks. With 5 and 6 held and next_id_ at
  // 4, this lock gets 4 and next_id_ ends at 7.
  ++next_id_;
  while (held(next_id_)) ++next_id_;
  locks_.push_back(std::make_unique<TVrLockData>(std::string(name), id,
                                                 TVrLockData::MakeTempName(temp_folder, id, name)));
  return *locks_.back();
}

TVrLockData* TVrLockList::Find(std::string_view name) const {
  for (const auto& l : locks_) {
    if (l->Name() == name) return l.get();
  }
  return nullptr;
}

TVrLockData& TVrLockList::Items(int32_t i) const {
  if (i < 0 || i >= Count()) Raise<EListError>(TMsg::ListIndexError, i);
  return *locks_[static_cast<size_t>(i)];
}

void TVrLockList::Remove(const TVrLockData& lock) {
  for (auto it = locks_.begin(); it != locks_.end(); ++it) {
    if (it->get() == &lock) {
      // The path is queued before erasing, because erasing destroys the lock; the file is deleted
      // only by DeleteTempFiles. A lock not in the list is ignored.
      QueueDeletion(**it);
      locks_.erase(it);
      return;
    }
  }
}

void TVrLockList::QueueDeletion(const TVrLockData& lock) {
  if (!lock.TempName().empty()) deletions_.push_back(lock.TempName());
}

void TVrLockList::Clear() {
  // Paths are queued, not deleted, for released and live locks alike.
  for (const auto& lock : released_) QueueDeletion(*lock);
  for (const auto& lock : locks_) QueueDeletion(*lock);
  released_.clear();
  locks_.clear();
}

void TVrLockList::Tick(int32_t frame_delta) {
  // Walks from the end so that erasing does not skip an entry. Delay counts down by frames: a
  // Delay of 3 with deltas of 2 goes to 1 (kept), then to -1 (queued and dropped).
  for (size_t i = released_.size(); i-- > 0;) {
    released_[i]->Delay -= frame_delta;
    if (released_[i]->Delay < 1) {
      QueueDeletion(*released_[i]);
      released_.erase(released_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void TVrLockList::DeleteTempFiles() {
  if (deletions_.empty()) return;
  for (const std::string& path : deletions_) plat::DeleteFile(path);
  deletions_.clear();
}

// ---- TVrFileManager ----

TVrFileManager::TVrFileManager(TVrFileManagerOptions options)
    : optical_(options.optical ? options.optical : &no_discs_), temp_parent_(std::move(options.temp_parent)) {
  // optical_ falls back to the member no_discs_. The disc roots come from the options when given,
  // otherwise from the optical drives mounted now.
  SetCdRoots(options.cd_roots ? std::move(*options.cd_roots) : optical_->Roots());
}

TVrFileManager::~TVrFileManager() {
  // Archives, cache and locks go first, so every queued work file is deleted before the folder is
  // removed. ForgetAtExit then cancels the RemoveAtExit registration made when the folder was
  // created.
  archives_.clear();
  cache_.Clear();
  locks_.Clear();
  locks_.DeleteTempFiles();
  if (!work_folder_.Path().empty()) {
    plat::ForgetAtExit(work_folder_.Path());
    work_folder_.Remove();
  }
}

void TVrFileManager::SetFolder(const std::string& folder) {
  folder_ = folder;
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  UpdateRoots();
}

void TVrFileManager::SetCdRoots(std::vector<std::string> roots) {
  cd_roots_ = std::move(roots);
  for (std::string& r : cd_roots_) {
    if (!r.empty() && r.back() != '/') r += '/';
  }
  UpdateRoots();
}

void TVrFileManager::AddRoot(const std::string& host_folder) {
  // Empty folders are ignored. Unlike the other roots, this one gets no '/' added.
  if (host_folder.empty()) return;
  further_roots_.push_back(host_folder);
  UpdateRoots();
}

void TVrFileManager::UpdateRoots() {
  std::vector<std::string> folders;
  // The order is game folder, folders of non-resource archives, disc roots, then further roots;
  // roots_ is replaced as a whole.
  if (!folder_.empty()) folders.push_back(folder_);
  for (const auto& a : archives_) {
    if (!a->IsResource() && !a->Folder.empty()) folders.push_back(a->Folder);
  }
  folders.insert(folders.end(), cd_roots_.begin(), cd_roots_.end());
  folders.insert(folders.end(), further_roots_.begin(), further_roots_.end());
  roots_.Set(std::move(folders));
}

int32_t TVrFileManager::AddArchive(const std::string& file_name) {
  return AddArchive(file_name, TVrPlacement::Auto);
}

int32_t TVrFileManager::AddArchive(const std::string& file_name, TVrPlacement placement) {
  for (const auto& a : archives_) {
    // Returns -1 when file_name equals an open archive's Folder by SjisSameText.
    if (SjisSameText(file_name, a->Folder)) return -1;
  }
  auto archive = std::make_unique<TVrFileCollection>();
  archive->UseHostNames(host_names_);
  archive->UseRoots(roots_);
  // If opening raises, the archive is never added and the list is unchanged.
  archive->OpenEx(file_name, false, placement);
  archives_.push_back(std::move(archive));
  UpdateRoots();
  return static_cast<int32_t>(archives_.size()) - 1;
}

int32_t TVrFileManager::AddResourceArchive(const std::string& module_name,
                                           const std::string& resource_name,
                                           const std::string& resource_type) {
  auto archive = std::make_unique<TVrFileCollection>();
  archive->UseHostNames(host_names_);
  archive->UseRoots(roots_);
  archive->Modules = modules_;
  archive->OpenResource(module_name, resource_name, resource_type);
  archives_.push_back(std::move(archive));
  // No UpdateRoots here: resource archives add no folder to the roots.
  return static_cast<int32_t>(archives_.size()) - 1;
}

void TVrFileManager::DeleteArchive(int32_t i) {
  if (i < 0 || i >= ArchiveCount()) Raise<EListError>(TMsg::ListIndexError, i);
  archives_.erase(archives_.begin() + i);
  UpdateRoots();
}

TVrFileCollection& TVrFileManager::Archives(int32_t i) const {
  if (i < 0 || i >= ArchiveCount()) Raise<EListError>(TMsg::ListIndexError, i);
  return *archives_[static_cast<size_t>(i)];
}

std::optional<plat::TContainedFile> TVrFileManager::LooseFile(const std::string& folder, std::string_view name,
                                                              bool open, std::string* found_path) const {
  // An empty folder means none is set. The name is resolved under the folder, and the result must
  // lie inside roots_; found_path is set only when the file is found.
  if (folder.empty()) return std::nullopt;
  std::optional<std::string> path = ResolveHostPath(host_names_, folder, name);
  if (!path) return std::nullopt;
  std::optional<plat::TContainedFile> found = roots_.Find(*path, open);
  if (found && found_path) *found_path = std::move(*path);
  return found;
}

std::optional<plat::TContainedFile> TVrFileManager::FolderFile(std::string_view name, bool open,
                                                               std::string* found_path) const {
  return LooseFile(folder_, name, open, found_path);
}

std::optional<plat::TContainedFile> TVrFileManager::CdFile(std::string_view name, bool open,
                                                           std::string* found_path) const {
  for (const std::string& root : cd_roots_) {
    // The first disc root that holds the name wins.
    if (std::optional<plat::TContainedFile> found = LooseFile(root, name, open, found_path)) return found;
  }
  return std::nullopt;
}

std::unique_ptr<TRangeStream> TVrFileManager::ContainedRange(plat::TContainedFile file,
                                                             const std::string& found_path) const {
  // A big loose file continues in pieces beside it ("NAME.001", ...), each of which must lie inside
  // the roots too.
  const auto next_pieces = [this](const std::string& piece) { return roots_.Open(piece); };
  return std::make_unique<TRangeStream>(std::make_unique<TXrBigFileStream>(found_path, std::move(file.file), next_pieces),
                                        0, 0);
}

bool TVrFileManager::LoadUncached(TMemoryStream& out, std::string_view name) {
  // Search order: the game folder, then the archives with an open stream (the first match is read
  // from its entry), then the disc roots.
  std::optional<plat::TContainedFile> loose = FolderFile(name, true);
  if (!loose) {
    for (const auto& a : archives_) {
      if (!a->HasStream()) continue;
      if (const TVrFile* entry = a->FindItem(name)) {
        a->ReadEntry(out, *entry);
        return true;
      }
    }
    loose = CdFile(name, true);
  }
  if (!loose) return false;
  TFileStream file(std::move(loose->file), loose->real_path);
  out.LoadFromStream(file);
  return true;
}

void TVrFileManager::LoadFile(TStream& dest, std::string_view name) {
  if (auto* mem = dynamic_cast<TMemoryStream*>(&dest)) {
    // Emptied first, so that a not-found raise leaves a memory dest empty.
    mem->SetSizeUninitialized(0);
    mem->SetPosition(0);
  }
  if (name.empty()) RaiseNotFound(name);
  // A zero-size cache entry counts as a miss and is loaded again.
  if (const TVrCache* hit = cache_.Find(name); hit && hit->Size() > 0) {
    CopyOut(dest, hit->Contents());
    return;
  }
  // The file is loaded in full before it enters the cache: a failed load leaves nothing behind.
  TMemoryStream contents;
  if (!LoadUncached(contents, name)) RaiseNotFound(name);
  // The cache takes ownership of the contents, and dest receives a copy of the cached bytes.
  const TVrCache& entry = cache_.Add(name, std::move(contents));
  CopyOut(dest, entry.Contents());
}

bool TVrFileManager::FileExists(std::string_view name) const {
  if (name.empty()) return false;
  for (const auto& a : archives_) {
    if (a->IndexOf(name) >= 0) return true;
  }
  return FolderFile(name, false).has_value() || CdFile(name, false).has_value();
}

std::string TVrFileManager::GetRealFileName(std::string_view name) {
  if (name.empty()) return std::string();
  if (std::optional<plat::TContainedFile> loose = FolderFile(name, false)) return loose->real_path;
  for (const auto& a : archives_) {
    if (a->IndexOf(name) < 0) continue;
    // An archive entry already extracted for a live lock is reused and its UseCount raised;
    // otherwise a new work file is made.
    if (TVrLockData* lock = locks_.Find(name)) {
      ++lock->UseCount;
      return lock->TempName();
    }
    return ExtractToTemp(name);
  }
  if (std::optional<plat::TContainedFile> disc = CdFile(name, false)) return disc->real_path;
  // A name found nowhere comes back unchanged.
  return std::string(name);
}

std::optional<std::string> TVrFileManager::DiskFile(std::string_view name) const {
  // Only names starting with '/' or '\' are taken. The rest of the name is resolved from "/" and
  // must lie inside roots_.
  if (name.empty() || (name[0] != '/' && name[0] != '\\')) return std::nullopt;
  std::optional<std::string> path = ResolveHostPath(host_names_, "/", name.substr(1));
  if (!path) return std::nullopt;
  std::optional<plat::TContainedFile> found = roots_.Find(*path, false);
  if (!found) return std::nullopt;
  return std::move(found->real_path);
}

std::unique_ptr<TRangeStream> TVrFileManager::OpenRealFile(const std::string& host_path) {
  // A path under the work folder opens directly only when a live lock holds exactly that path;
  // every other path must lie inside roots_.
  if (!TempFolder().empty() && host_path.starts_with(TempFolder())) {
    // A work file of this run, in its private folder.
    for (int32_t i = 0; i < locks_.Count(); ++i) {
      if (locks_.Items(i).TempName() == host_path) return std::make_unique<TFileRangeStream>(host_path, 0, 0);
    }
  }
  std::optional<plat::TContainedFile> found = roots_.Find(host_path, true);
  if (!found) {
    const std::string name = plat::Utf8ToCp932(host_path);
    Raise<EReadError>(TMsg::FileNotFound, name.c_str());
  }
  return ContainedRange(std::move(*found), host_path);
}

std::unique_ptr<TRangeStream> TVrFileManager::OpenRangeStream(std::string_view name) {
  if (name.empty()) RaiseNotFound(name);
  std::string path;
  if (std::optional<plat::TContainedFile> loose = FolderFile(name, true, &path)) {
    return ContainedRange(std::move(*loose), path);
  }
  for (const auto& a : archives_) {
    if (std::unique_ptr<TRangeStream> range = a->OpenRange(name)) return range;
  }
  if (std::optional<plat::TContainedFile> disc = CdFile(name, true, &path)) {
    return ContainedRange(std::move(*disc), path);
  }
  RaiseNotFound(name);
}

namespace {
// Shared by EnsureTempFolder and RemoveLeftWorkFolders, so folders left by earlier runs are found
// by the same prefix.
constexpr const char* kWorkFolderPrefix = "kovaplayer-";
}  // namespace

const std::string& TVrFileManager::EnsureTempFolder() {
  // Created once, when first needed, under temp_parent_ or the system temp folder, and registered
  // for removal at exit.
  if (work_folder_.Path().empty()) {
    const std::string parent = temp_parent_.empty() ? plat::SystemTempFolder() : temp_parent_;
    if (!work_folder_.Make(parent, kWorkFolderPrefix)) Raise<EFCreateError>(TMsg::WorkFileError);
    plat::RemoveAtExit(work_folder_.Path());
  }
  return work_folder_.Path();
}

int TVrFileManager::RemoveLeftWorkFolders() const {
  return plat::RemoveLeftRunFolders(temp_parent_.empty() ? plat::SystemTempFolder() : temp_parent_, kWorkFolderPrefix);
}

void TVrFileManager::WriteWorkFile(const std::string& path, std::string_view name) {
  plat::TNewFile file;
  if (!file.Create(path)) {
    // A leftover of the same name (our own directory): replace it, never following a link.
    if (errno != EEXIST || !plat::DeleteFile(path) || !file.Create(path)) {
      Raise<EFCreateError>(TMsg::WorkFileError);
    }
  }
  TWorkFileStream out(file);
  try {
    // Cached contents are written straight out. Otherwise the entry is read from the first archive
    // that has a stream and holds it; failing that, the loose or disc file is loaded.
    if (const TVrCache* hit = cache_.Find(name); hit && hit->Size() > 0) {
      out.WriteBuffer(hit->Contents().Memory(), hit->Size());
    } else {
      const TVrFile* entry = nullptr;
      TVrFileCollection* source = nullptr;
      for (const auto& a : archives_) {
        if (!a->HasStream()) continue;
        if ((entry = a->FindItem(name)) != nullptr) {
          source = a.get();
          break;
        }
      }
      if (source) {
        // Stored entries are copied and compressed ones inflated block by block.
        source->ReadEntry(out, *entry);
      } else {
        TMemoryStream contents;
        if (!LoadUncached(contents, name)) RaiseNotFound(name);
        out.WriteBuffer(contents.Memory(), contents.Size());
      }
    }
  } catch (const EWriteError&) {
    // A write error caused by the work file becomes EFCreateError; any other write error is passed
    // on.
    if (out.Failed()) Raise<EFCreateError>(TMsg::WorkFileError);
    throw;
  }
  if (!file.Close()) Raise<EFCreateError>(TMsg::WorkFileError);
}

std::string TVrFileManager::ExtractToTemp(std::string_view name) {
  const std::string& folder = EnsureTempFolder();
  // The lock is added first because its id names the file. On any failure the partial file is
  // deleted and the lock is removed, which also queues the path.
  TVrLockData& lock = locks_.Add(name, folder);
  const std::string path = lock.TempName();
  try {
    WriteWorkFile(path, name);
  } catch (...) {
    plat::DeleteFile(path);
    locks_.Remove(lock);
    throw;
  }
  return path;
}

std::string TVrFileManager::ExtractFolder(std::string_view name) {
  // Names with a drive letter or a leading double backslash also count ':' as a delimiter.
  const bool rooted = (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') ||
                      (name.size() >= 2 && name[1] == ':');
  size_t end = 0;  // one past the last delimiter
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A trail byte equal to '\' is skipped along with its lead byte, so it never counts as a
    // delimiter.
    if (IsSjisLeadByte(c) && i + 1 < name.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || (rooted && c == ':')) {
      end = i + 1;
    }
  }
  // Returns everything up to and including the last delimiter: "C:foo" gives "C:", dir\a.txt gives
  // dir\, and a name with no delimiter gives an empty string.
  return std::string(name.substr(0, end));
}

}  // namespace kova
