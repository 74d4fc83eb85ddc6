/*
 * Keeps the script tables in a privately inherited list, with active_ as the index of the table
 * that most calls work on. Every call here that changes the list resets active_ or derives it
 * again, so it names a table or is -1. Copy and insert move raw record bytes between tables after
 * a budget check. The Direct functions find their cell through FindCell, which takes the first
 * record matching a condition and a column by name. One template, TransferSection, describes the
 * saved section for both the saver and the loader, so writing and reading follow the same steps.
 */
#include "script/tables/db_manager.h"

#include <cstring>

#include "core/errors.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"

namespace kova {

int32_t TDBManager::IndexOfTable(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // The search is linear and the first match wins, with names compared by DBSameName.
    if (DBSameName(Items(i)->Name, name)) return i;
  }
  return -1;
}

TDBCustomTable* TDBManager::FindTable(std::string_view name) const {
  const int32_t i = IndexOfTable(name);
  return i >= 0 ? Items(i) : nullptr;
}

int32_t TDBManager::CreateTable(std::string_view name, uint8_t kind) {
  // An empty or already used name returns -1 before anything is allocated or charged.
  if (name.empty() || IndexOfTable(name) >= 0) return -1;
  auto table = std::make_unique<TDBTable>(std::string(name), kind);
  // The table is charged to the budget before it joins the list; the index Add returns becomes the
  // active one.
  table->ChargeTo(budget_);
  active_ = Add(std::move(table));
  return active_;
}

bool TDBManager::SetActive(std::string_view name) {
  const int32_t i = IndexOfTable(name);
  if (i < 0) return false;
  active_ = i;
  return true;
}

bool TDBManager::DeleteTable(std::string_view name) {
  const TDBCustomTable* active = ActiveTable();
  const std::string active_name = active ? active->Name : std::string();
  const int32_t i = IndexOfTable(name);
  if (i >= 0) Delete(i);
  active_ = active ? IndexOfTable(active_name) : -1;
  return false;
}

void TDBManager::Clear() {
  TObjList<TDBCustomTable>::Clear();
  active_ = -1;
}

void TDBManager::ClearGameTables() {
  // Deleting backwards keeps the indices that are still to be visited valid.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (Items(i)->Kind == kDBGameKind) Delete(i);
  }
  // There is no active table afterwards, even when the active one was a status table that stayed.
  active_ = -1;
}

bool TDBManager::CopyTable(std::string_view name, const std::vector<int32_t>& list) {
  TDBCustomTable* source = ActiveTable();
  TDBCustomTable* target = FindTable(name);
  // Copying a table onto itself would clear the records it is about to copy, so that case is
  // refused.
  if (!source || !target || target == source) return false;
  // The copies are checked before the target gives up what it holds.
  target->CheckRoom(int64_t(list.size()) * (HeapBlockBytes(source->Fields().RecordSize()) + 8));
  target->ClearAll();
  target->Fields().AssignLayout(source->Fields());
  for (int32_t n : list) {
    // Numbers that name no record get no RecordData and are skipped.
    if (const uint8_t* bytes = source->RecordData(n); bytes) target->AppendCopy(bytes);
  }
  return true;
}

bool TDBManager::InsertTable(std::string_view name, const std::vector<int32_t>& list) {
  TDBCustomTable* active = ActiveTable();
  TDBCustomTable* source = FindTable(name);
  // The layouts must agree column by column in name (exact case), type and size, so the raw bytes
  // can be copied as they are.
  if (!active || !source || !active->Fields().SameLayout(source->Fields())) return false;
  // Every listed number is counted, including numbers that name no record and will be skipped.
  active->CheckRecords(int64_t(list.size()));
  for (int32_t n : list) {
    // The source may be the active table: its records keep their numbers while others are
    // appended behind them.
    if (const uint8_t* bytes = source->RecordData(n); bytes) active->AppendCopy(bytes);
  }
  return true;
}

bool TDBManager::FindCell(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                          bool nocase, bool partial, std::string_view column, TDBCustomTable*& found, int32_t& rec,
                          int32_t& col) const {
  found = FindTable(table);
  if (!found) return false;
  std::vector<int32_t> list;
  // Select fills list with the numbers of the matching records; only the first one is used.
  found->Select(list, columns, values, nocase, partial);
  if (list.empty()) return false;
  rec = list.front();
  col = found->Fields().IndexOf(column);
  // An unknown column gives -1, which makes the lookup fail.
  return col >= 0;
}

// value is filled only when the getter succeeds; def is returned when the cell is missing or the
// getter refuses it.
#define KOVA_DB_DIRECT_GET(Getter, Type)                                              \
  TDBCustomTable* t;                                                                  \
  int32_t rec, col;                                                                   \
  Type value;                                                                         \
  if (!FindCell(table, columns, values, nocase, partial, column, t, rec, col)) return def; \
  return t->Getter(rec, col, value) ? value : def

// The setter's own answer is passed through, so a refused store answers false.
#define KOVA_DB_DIRECT_SET(Setter)                                                    \
  TDBCustomTable* t;                                                                  \
  int32_t rec, col;                                                                   \
  if (!FindCell(table, columns, values, nocase, partial, column, t, rec, col)) return false; \
  return t->Setter(rec, col, v)

int32_t TDBManager::DirectGetInt(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                                 bool nocase, bool partial, std::string_view column, int32_t def) const {
  KOVA_DB_DIRECT_GET(GetIntAt, int32_t);
}
long double TDBManager::DirectGetFloat(std::string_view table, const TCustomParam* columns,
                                       const TCustomParam* values, bool nocase, bool partial,
                                       std::string_view column, long double def) const {
  KOVA_DB_DIRECT_GET(GetFloatAt, long double);
}
bool TDBManager::DirectGetBool(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                               bool nocase, bool partial, std::string_view column, bool def) const {
  KOVA_DB_DIRECT_GET(GetBoolAt, bool);
}
std::string TDBManager::DirectGetStr(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                                     bool nocase, bool partial, std::string_view column, std::string def) const {
  KOVA_DB_DIRECT_GET(GetStrAt, std::string);
}
bool TDBManager::DirectSetInt(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                              bool nocase, bool partial, std::string_view column, int32_t v) {
  KOVA_DB_DIRECT_SET(SetIntAt);
}
bool TDBManager::DirectSetFloat(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                                bool nocase, bool partial, std::string_view column, long double v) {
  KOVA_DB_DIRECT_SET(SetFloatAt);
}
bool TDBManager::DirectSetBool(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                               bool nocase, bool partial, std::string_view column, bool v) {
  KOVA_DB_DIRECT_SET(SetBoolAt);
}
bool TDBManager::DirectSetStr(std::string_view table, const TCustomParam* columns, const TCustomParam* values,
                              bool nocase, bool partial, std::string_view column, std::string_view v) {
  KOVA_DB_DIRECT_SET(SetStrAt);
}

#undef KOVA_DB_DIRECT_GET
#undef KOVA_DB_DIRECT_SET

// A section: the stream version (4), the table count (4), per table its type byte and its record
// (of the section's version), and for kind 0 the active table's name. Loading drops the kind's
// tables first and adds each table once it is read whole.
template <class IO, class M>
void TDBManager::TransferSection(IO& io, M& m, uint8_t kind) {
  // On saving, this constant is written. On loading, it is overwritten by the stream's version,
  // which is then passed to every table's loader.
  int32_t version = kDBStreamVersion;
  io.Int(version);
  int32_t count = 0;
  if constexpr (IO::kLoading) {
    // Loading first drops only the tables of this kind, backwards so the indices stay valid;
    // tables of the other kind stay in the list.
    for (int32_t i = m.Count() - 1; i >= 0; --i) {
      if (m.Items(i)->Kind == kind) m.Delete(i);
    }
    m.active_ = -1;
  } else {
    // Saving counts the tables of this kind so that the count can precede them.
    for (const auto& table : m) count += table->Kind == kind ? 1 : 0;
  }
  io.Int(count);
  if constexpr (IO::kLoading) {
    // Records of no bytes cannot be bounded by the stream's remaining length, so their total
    // across the whole section is capped by kDBMaxEmptyRecords.
    int64_t empty_records = 0;  // records of tables without columns take no bytes to bound them
    for (int32_t i = 0; i < count; ++i) {
      uint8_t type = 0;  // the table's class: every table is a TDBTable
      // The type byte is read but not used: every table read is built as a TDBTable.
      io.Byte(type);
      auto table = std::make_unique<TDBTable>();
      // The table is charged before it loads, so the loader's budget check can see the budget.
      table->ChargeTo(m.budget_);
      // A raise here leaves this table out of the list, so the list only ever holds tables that
      // were read whole.
      table->LoadFromStream(io.Stream(), version);
      if (table->Fields().RecordSize() == 0) {
        empty_records += table->RecordCount();
        if (empty_records > kDBMaxEmptyRecords) Raise<EReadError>(TMsg::DBDataCorrupt);
      }
      // Each table read becomes active; for kind 1 the last one read stays active.
      m.active_ = m.Add(std::move(table));
    }
  } else {
    for (const auto& table : m) {
      if (table->Kind != kind) continue;
      io.Byte(table->TypeCode());
      io.Object(*table);
    }
  }
  if (kind == kDBGameKind) {
    std::string name;
    if constexpr (!IO::kLoading) {
      const TDBCustomTable* active = m.ActiveTable();
      if (active) name = active->Name;
    }
    io.Str(name);
    // The saved name is looked up in the whole list, so the first table of that name, of either
    // kind, becomes active. An empty name means no active table.
    if constexpr (IO::kLoading) m.active_ = name.empty() ? -1 : m.IndexOfTable(name);
  }
}

void TDBManager::SaveToStream(TStream& stream, uint8_t kind) const {
  TRecordSaver io(stream);
  TransferSection(io, *this, kind);
}

void TDBManager::LoadFromStream(TStream& stream, uint8_t kind) {
  TRecordLoader io(stream);
  TransferSection(io, *this, kind);
}

void TDBManager::SaveGameTables(TStream& stream) const { SaveToStream(stream, kDBGameKind); }

// Game saves hold tables from kDBFirstGameVersion, status data from kDBFirstStatusVersion.
void TDBManager::LoadGameTables(TStream& stream, int32_t game_version) {
  // This loader only tests the save's version; a version too old to hold tables reads nothing and
  // leaves the tables as they are.
  if (TRecordLoader(stream, game_version).Since(kDBFirstGameVersion)) LoadFromStream(stream, kDBGameKind);
}

void TDBManager::SaveStatusTables(TStream& stream) const { SaveToStream(stream, kDBStatusKind); }

void TDBManager::LoadStatusTables(TStream& stream, int32_t status_version) {
  if (TRecordLoader(stream, status_version).Since(kDBFirstStatusVersion)) LoadFromStream(stream, kDBStatusKind);
}

}  // namespace kova
