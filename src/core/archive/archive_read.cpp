// Reading an archive directory: tag and version, names, offsets and the entry arrays, every count
// and offset checked against the bytes that are there before anything is built.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/archive_internal.h"
#include "core/streams/big_stream.h"
#include "core/xr_random.h"

namespace kova {

namespace {

using archive_detail::kKeySeed;

uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t LoadU64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

// The names of a directory as they are stored, each after its 4-byte length, in one run: the
// directory's own bytes when it lies in memory, else a copy read out of the stream. The lengths
// have been checked against the run. Each name is placed (unscrambled when `scrambled`) once, in
// order; the end marker follows them.
struct TNamePool {
  std::string copy;               // the run, when read out of the stream
  const char* run = nullptr;
  size_t count = 0;               // names in the run
  size_t name_bytes = 0;          // their lengths together
  bool scrambled = false;
  size_t next = 0;                // where the length of the next name stands in the run
  archive_detail::TNameKeystream keystream;

  size_t size() const { return count + 1; }
  size_t TotalBytes() const { return name_bytes + kVrEofName.size(); }
  size_t Place(size_t i, char* to) noexcept {
    if (i == count) {
      std::memcpy(to, kVrEofName.data(), kVrEofName.size());
      return kVrEofName.size();
    }
    const size_t n = LoadU32(reinterpret_cast<const uint8_t*>(run + next));
    const char* from = run + next + 4;
    next += 4 + n;
    if (scrambled) {
      keystream.Copy(from, to, n);
    } else if (n != 0) {
      std::memcpy(to, from, n);
    }
    return n;
  }
};

}  // namespace

void TVrFileCollection::LoadDirectory(TStream& stream) {
  try {
    ReadDirectory(stream, stream_ ? stream_->GetSize() : stream.GetSize());
  } catch (...) {
    THashCollection::Clear();
    throw;
  }
}

void TVrFileCollection::ReadDirectory(TStream& dir, int64_t data_size) {
  THashCollection::Clear();
  const int64_t d = dir.GetPosition();
  int64_t left = dir.GetSize() - d;  // directory bytes not yet read
  auto take = [&](void* buffer, int64_t count) {
    if (count > left || dir.Read(buffer, count) != count) RaiseCorrupt();
    left -= count;
  };

  // Tag and version.
  int32_t version = 0;
  uint8_t head[4];
  if (left >= 2 && dir.Read(head, 2) == 2 && head[0] == 'v' && head[1] == 'f') {
    left -= 2;
    take(head, 4);
    version = static_cast<int32_t>(LoadU32(head));
    if (version < 100 || version > kVrArchiveVersion) RaiseCorrupt();
  } else {
    dir.SetPosition(d);
  }
  const bool scrambled = version >= 100;
  const int64_t offset_size = version >= 101 ? 8 : 4;
  const int64_t array_bytes = version >= 102 ? 10 : version >= 101 ? 9 : 0;  // per entry

  take(head, 4);
  const int64_t n = static_cast<int32_t>(LoadU32(head));
  // Every entry needs at least its name length, its offset and its array bytes; the end offset
  // follows. A count that cannot fit is corrupt, and nothing is allocated for it.
  if (n < 0 || n > (left - offset_size) / (4 + offset_size + array_bytes)) RaiseCorrupt();

  // A directory in memory is read in place; any other through reads. Either way the stream ends
  // up just after the bytes taken.
  const uint8_t* const memory = dir.DirectMemory();
  // The next `count` bytes: in place, or read into `buffer`.
  auto next = [&](int64_t count, uint8_t* buffer) -> const uint8_t* {
    if (!memory) {
      take(buffer, count);
      return buffer;
    }
    if (count > left) RaiseCorrupt();
    const uint8_t* at = memory + dir.Seek(count, TSeekOrigin::Current) - count;
    left -= count;
    return at;
  };

  // Names, with their lengths, as they are stored: in place, or read into one pool. They are
  // unscrambled as the entries take them.
  const size_t count = static_cast<size_t>(n);
  TNamePool names;
  names.count = count;
  names.scrambled = scrambled;
  size_t used = 0;
  if (memory) {
    // Walk the lengths in place; the run stays where it is.
    const uint8_t* const run = memory + dir.GetPosition();
    for (size_t i = 0; i < count; ++i) {
      if (left < 4) RaiseCorrupt();
      left -= 4;
      const int64_t length = static_cast<int32_t>(LoadU32(run + used));
      if (length < 0 || length > left) RaiseCorrupt();
      left -= length;
      used += 4 + static_cast<size_t>(length);
    }
    names.run = reinterpret_cast<const char*>(run);
    dir.Seek(static_cast<int64_t>(used), TSeekOrigin::Current);
  } else {
    // Through the block reader; the pool grows by doubling ahead of the names (never past the
    // bytes that are there), not once per name.
    std::string& pool = names.copy;
    auto room = [&](size_t need) {
      if (need > pool.size()) pool.resize(std::max(need, std::min(2 * pool.size() + 4096, used + static_cast<size_t>(left))));
    };
    TXrBuffBigStream reader(dir);
    for (size_t i = 0; i < count; ++i) {
      if (left < 4) RaiseCorrupt();
      room(used + 4);
      if (reader.Read(pool.data() + used, 4) != 4) RaiseCorrupt();
      left -= 4;
      const int64_t length = static_cast<int32_t>(LoadU32(reinterpret_cast<const uint8_t*>(pool.data() + used)));
      if (length < 0 || length > left) RaiseCorrupt();
      room(used + 4 + static_cast<size_t>(length));
      if (reader.Read(pool.data() + used + 4, length) != length) RaiseCorrupt();
      left -= length;
      used += 4 + static_cast<size_t>(length);
    }
    reader.Release();
    pool.resize(used);
    names.run = pool.data();
  }
  names.name_bytes = used - 4 * count;
  // The names may have used up what the count check left for the arrays.
  if ((n + 1) * offset_size + n * array_bytes > left) RaiseCorrupt();

  // Offsets. The 8-byte form read from the stream lands in the offsets themselves and is decoded
  // in place; the 4-byte form, half as wide, through a buffer of its own.
  const auto offsets = std::make_unique_for_overwrite<int64_t[]>(count + 1);
  {
    TXrRandom keys(kKeySeed);
    if (offset_size == 8) {
      const uint8_t* raw = next(static_cast<int64_t>((count + 1) * 8), reinterpret_cast<uint8_t*>(offsets.get()));
      for (size_t i = 0; i <= count; ++i) {
        uint64_t v = LoadU64(raw + i * 8);
        if (scrambled) v ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(keys.Raw())));
        offsets[i] = static_cast<int64_t>(v);
      }
    } else {
      std::unique_ptr<uint8_t[]> buffer;
      if (!memory) buffer = std::make_unique_for_overwrite<uint8_t[]>((count + 1) * 4);
      const uint8_t* raw = next(static_cast<int64_t>((count + 1) * 4), buffer.get());
      for (size_t i = 0; i <= count; ++i) {
        uint32_t v = LoadU32(raw + i * 4);
        if (scrambled) v ^= keys.Raw();
        offsets[i] = static_cast<int64_t>(v);  // 4-byte offsets are unsigned
      }
    }
  }
  // Offsets run forward from 0 and the data end inside the data stream.
  if (offsets[0] < 0) RaiseCorrupt();
  for (size_t i = 1; i <= count; ++i)
    if (offsets[i] < offsets[i - 1]) RaiseCorrupt();
  if (offsets[count] > data_size - d) RaiseCorrupt();

  // The entry arrays.
  const size_t arrays_size = count * static_cast<size_t>(array_bytes);
  std::unique_ptr<uint8_t[]> arrays_buffer;
  if (!memory) arrays_buffer = std::make_unique_for_overwrite<uint8_t[]>(arrays_size);
  const uint8_t* const arrays = next(static_cast<int64_t>(arrays_size), arrays_buffer.get());

  // The directory is valid: build the entries and the end marker after them, which keeps only
  // where the data end.
  AddLoadedAll(names, [&](TVrFile& entry, size_t i) noexcept {
    entry.Offset = offsets[i] + d;
    if (i == count) return;
    entry.Size = offsets[i + 1] - offsets[i];
    if (version >= 101) {
      entry.Stored = arrays[i] != 0;
      entry.FileAge = static_cast<int32_t>(LoadU32(&arrays[count + 4 * i]));
      entry.Crc = LoadU32(&arrays[5 * count + 4 * i]);
      if (version >= 102) entry.CrcOfSource = arrays[9 * count + i] != 0;
    }
  });
  loaded_version_ = version;
}

}  // namespace kova
