/*
 * Reads the compiled texts of text-insert commands out of page files and caches them in two
 * most-recently-used layers. The list keeps up to four loaded pages, and each page keeps up to
 * sixteen compiled texts. A hit is rotated to the front, and entries past the limit are dropped
 * from the back. Lookup finds or loads the page and charges its bytes to the budget, then FindWord
 * finds or loads the text into a new document counted in the same budget. The message data saves
 * and loads its legacy pages and segments through one shared Transfer description.
 */
#include "components/text/kova_mes_data.h"

#include <algorithm>
#include <span>
#include <utility>

#include "core/files/file_manager.h"
#include "core/sjis/sjis.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "script/commands/subsystem_commands.h"
#include "script/interpreter/commands.h"
#include "script/interpreter/page.h"
#include "text/document/xr_word.h"

namespace kova {

bool LoadCommandText(const TPage& page, int32_t command_index, TXrWord& word) {
  if (command_index < 0 || command_index >= page.Count()) return false;
  const TCommand* command = page.Command(command_index);
  // Only a TextIns command carries compiled text. Its Text string holds the compiled document as
  // bytes, which are wrapped in a span and read by the document.
  if (!command || command->ComType() != TCommandKind::TextIns) return false;
  const std::string& text = static_cast<const TComTextIns*>(command)->Text;
  TSpanStream stream(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  word.LoadFromStream(stream);
  return true;
}

int GlyphIndexOfTextPos(const TXrWord& word, int32_t pos) {
  if (pos <= 0) return 0;
  // Finds the glyph of the character just before pos and steps one past it. When that character
  // has no glyph (a negative index), the result is the glyph count. Example: pos 5, whose
  // character 4 is glyph 7, gives 8.
  const int before = word.GlyphIndexAtTextPos(pos - 1);
  return before < 0 ? word.GlyphCount() : before + 1;
}

namespace {

// What the memory budget counts for a cached page: its compiled texts and 256 bytes a command.
int64_t PageBytes(const TPage& page) {
  // Example: a page of 3 commands, one of them a text of 1000 bytes, counts 3*256 + 1000 = 1768.
  int64_t n = 0;
  for (int32_t i = 0; i < page.Count(); ++i) {
    n += 256;
    if (page.Command(i)->ComType() == TCommandKind::TextIns) {
      n += int64_t(static_cast<const TComTextIns*>(page.Command(i))->Text.size());
    }
  }
  return n;
}

}  // namespace

TXrWord* TMesDataCache::FindWord(int32_t command_index, TTextScriptPort* script, TWorkMeter* work) {
  auto it = std::find_if(Words.begin(), Words.end(),
                         [&](const TMesDataCacheWord& w) { return w.CommandIndex == command_index; });
  if (it != Words.end()) {
    // Rotating moves the hit to the front and shifts the entries before it down by one, so the
    // rest keep their recency order.
    std::rotate(Words.begin(), it, it + 1);
    return Words.front().Word.get();
  }
  if (!Page) return nullptr;
  auto word = std::make_unique<TXrWord>();
  word->SetBudget(Memory);
  word->Script = script;
  word->Work = work;
  // A failed load returns before anything is inserted, so no empty document is cached for a bad
  // index or another kind of command.
  if (!LoadCommandText(*Page, command_index, *word)) return nullptr;
  Words.insert(Words.begin(), TMesDataCacheWord{command_index, std::move(word)});
  // Cutting the tail destroys the least recently used documents.
  if (Words.size() > kWordLimit) Words.resize(kWordLimit);
  return Words.front().Word.get();
}

TXrWord* TMesDataCacheList::Lookup(TVrFileManager& files, std::string_view page_file, int32_t command_index,
                                   TTextScriptPort* script, TWorkMeter* work) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const auto& c) { return c->Page && SjisSameText(c->Page->Name, page_file); });
  if (it != items_.end()) {
    std::rotate(items_.begin(), it, it + 1);
  } else {
    auto cache = std::make_unique<TMesDataCache>();
    cache->Page = std::make_unique<TPage>();
    cache->Page->LoadFromFile(files, page_file);
    cache->Memory = Memory;
    cache->PageCharge.SetBudget(Memory);
    // The charge is taken only after loading, once the page's size is known. If Take raises, the
    // cache is still local and is destroyed, so nothing over budget is kept.
    cache->PageCharge.Take(PageBytes(*cache->Page));
    items_.insert(items_.begin(), std::move(cache));
    if (items_.size() > kPageLimit) items_.resize(kPageLimit);
  }
  return items_.front()->FindWord(command_index, script, work);
}

TKovaNewMesData::TKovaNewMesData() = default;
TKovaNewMesData::~TKovaNewMesData() = default;

void TKovaNewMesData::AddLegacy(std::string_view page_file, int32_t command_index, int32_t page_index, TPoint size) {
  Legacy.push_back({std::string(page_file), command_index, page_index, size});
}

template <class IO, class R>
void TKovaNewMesData::Transfer(IO& io, R& r) {
  // The same template saves and loads. Since(113) skips the segment list for data older than
  // version 113.
  ColumnList(io, r.Legacy, {1, 1, 1, 2}, [](auto& io, auto& e) { THistoryOldData::Transfer(io, e); });
  if (io.Since(113)) TKovaHistData::Transfer(io, r.Segments);
}

void TKovaNewMesData::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaNewMesData::LoadFromStream(TStream& stream, int32_t version) {
  // Read whole before it replaces the texts.
  TMesDataTexts loaded;
  TRecordLoader io(stream, version);
  Transfer(io, loaded);
  // Assigning through the base type replaces only Segments and Legacy, so the Cache of loaded
  // pages is kept.
  static_cast<TMesDataTexts&>(*this) = std::move(loaded);
}

}  // namespace kova
