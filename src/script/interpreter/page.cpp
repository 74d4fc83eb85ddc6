/*
 * Reads compiled page files into a TPage. LoadFromFile loads the file into memory through the file
 * manager, and LoadFromStream wraps Parse so that any failure leaves no commands. Parse reads the
 * version, the result type, the property-set records and then each command record, built by
 * CreateCommand from its type byte. TComList owns the commands and settles each one as it is
 * added; FindLabel and IndexOf return positions in that list.
 */
#include "script/interpreter/page.h"

#include "core/errors.h"
#include "core/files/file_manager.h"
#include "core/lists.h"
#include "core/streams/stream.h"
#include "core/streams/stream_records.h"
#include "script/interpreter/commands.h"

namespace kova {

namespace {

// The smallest command record: the type byte and the base record.
constexpr int64_t kMinCommandSize = 1 + 4 + 1 + 1 + 4;

}  // namespace

// ---- TComList ----

TComList::~TComList() { Clear(); }

TCommand* TComList::GetItem(int32_t i) const {
  CheckListIndex(i, items_.size());
  return items_[static_cast<size_t>(i)].get();
}

void TComList::Add(std::unique_ptr<TCommand> command) {
  // Settle runs before the push, so every command in the list has been settled.
  command->Settle();
  items_.push_back(std::move(command));
}

void TComList::Clear() { items_.clear(); }

// ---- TPage ----

TPage::TPage() : PropSets(BuiltinPropSets()) {}

TPage::~TPage() { ClearCommands(); }

void TPage::ClearCommands() { Commands.Clear(); }

bool TPage::HasProp(int32_t type, int32_t id) const {
  // An out-of-range type or id answers false instead of indexing past the arrays.
  if (type < 0 || type >= kPropSetCount || id < 0 || id >= kPropSetBits) return false;
  // Id 37 reads word 1 (37 / 32), bit 5 (37 % 32).
  return (PropSets[static_cast<size_t>(type)][static_cast<size_t>(id / 32)] >> (id % 32)) & 1u;
}

int32_t TPage::FindLabel(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Commands[i]->IsLabel(name)) return i;
  }
  return -1;
}

int32_t TPage::IndexOf(const TCommand* command) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Commands[i] == command) return i;
  }
  return -1;
}

void TPage::LoadFromFile(TVrFileManager& files, std::string_view name) {
  ClearCommands();
  Name.assign(name);
  TMemoryStream contents;
  files.LoadFile(contents, name);
  // Recorded before parsing, so the size is kept even when the parse fails.
  FileBytes = contents.Size();
  LoadFromStream(contents);
}

void TPage::LoadFromStream(TStream& stream) {
  ClearCommands();
  try {
    Parse(stream);
  } catch (const EReadError&) {
    // Commands read before the failure are dropped before the corrupt-page error is raised.
    ClearCommands();
    RaisePageCorrupt(*this);
  } catch (...) {
    // Other errors are passed on unchanged, also with no commands left behind.
    ClearCommands();
    throw;
  }
}

void TPage::Parse(TStream& stream) {
  Version = ReadStreamInteger(stream);
  // A newer file returns with no commands and the property sets and result type untouched.
  if (Version > kPageVersion) return;
  // Version stays below the oldest, so TooOld() reports it.
  if (Version < kPageOldestVersion) return;
  ResultType = ReadStreamByte(stream);
  const int32_t set_count = ReadStreamInteger(stream);
  const int32_t set_size = ReadStreamInteger(stream);
  // The product is taken in 64 bits, so 70000 records of 70000 bytes cannot overflow before the
  // comparison.
  if (set_count < 0 || set_size < 0 ||
      static_cast<int64_t>(set_count) * set_size > stream.Remaining()) {
    RaisePageCorrupt(*this);
  }
  // Records overwrite the built-in sets of their own types only, so a page without records keeps
  // them. Records beyond the last type are skipped together (a count of empty records would
  // otherwise cost a loop pass each).
  const int32_t read = std::min(set_count, kPropSetCount);
  for (int32_t i = 0; i < read; ++i) {
    // Zero-filled, so a short record clears the words it lacks: a set_size of 8 fills words 0 and
    // 1 and zeroes words 2 to 4.
    uint8_t record[kPropSetBytes] = {};
    const int32_t take = std::min(set_size, kPropSetBytes);
    stream.ReadBuffer(record, take);
    if (set_size > take) stream.Seek(set_size - take, TSeekOrigin::Current);
    TPropSet& set = PropSets[static_cast<size_t>(i)];
    for (size_t w = 0; w < set.size(); ++w) {
      // Each word is built from four bytes, lowest byte first.
      set[w] = uint32_t(record[w * 4]) | uint32_t(record[w * 4 + 1]) << 8 | uint32_t(record[w * 4 + 2]) << 16 |
               uint32_t(record[w * 4 + 3]) << 24;
    }
  }
  // Skips in one seek any records past the last command type; the offset is 0 when set_count is at
  // most kPropSetCount.
  stream.Seek(static_cast<int64_t>(set_count - read) * set_size, TSeekOrigin::Current);
  const int32_t count = ReadStreamInteger(stream);
  // Each command takes at least kMinCommandSize (11) bytes, so 110 bytes left allow at most 10
  // commands.
  if (count < 0 || count > stream.Remaining() / kMinCommandSize) RaisePageCorrupt(*this);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t code = ReadStreamByte(stream);
    std::unique_ptr<TCommand> command = CreateCommand(*this, code);
    command->LoadFromStream(stream);
    Commands.Add(std::move(command));
  }
}

}  // namespace kova
