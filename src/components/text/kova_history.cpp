/*
 * Records the pages that message windows show. Note stores a pending page, and Commit adds it
 * either as a legacy entry or, in the new form, by reloading the page's text command, laying it
 * out in Word at the history's layout and packing the laid-out pages into entries by height. Each
 * addition is checked against the memory charge before it is made and settled afterwards.
 * TrimToLimit drops the oldest entries past Limit and returns their bytes, and loading recounts
 * the charge from the loaded entries.
 */
#include "components/text/kova_history.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "components/host/game_files.h"
#include "components/scene/kova_object.h"
#include "components/text/kova_mes_data.h"
#include "core/files/file_manager.h"
#include "core/sjis/sjis.h"
#include "script/commands/subsystem_commands.h"
#include "script/interpreter/commands.h"
#include "script/interpreter/page.h"
#include "script/variables/interpreter_port.h"
#include "script/variables/param_collection.h"
#include "components/text/store_text_port.h"

namespace kova {

TKovaNewHistory::TKovaNewHistory(TParamCollection* store, IGameFiles* files, TMemoryBudget* memory)
    : store_(store), files_(files), script_(store ? std::make_unique<TStoreTextPort>(*store) : nullptr) {
  Word.SetBudget(memory);
  charge_.SetBudget(memory);
  Word.Paging = 1;
  Word.Script = script_.get();
  // A history that was never given a layout keeps its document's font size.
  Layout.FontSize = Word.FontSize;
}

TKovaNewHistory::~TKovaNewHistory() {
  // The scratch pages go before the document they were laid out from.
  Pages.clear();
}

void TKovaNewHistory::Note(const TKovaObject& window, std::string_view page_file, std::string_view var_text,
                           int32_t page_index, int32_t last, int32_t first, int32_t command_index) {
  PageFile.assign(page_file);
  CommandIndex = command_index;
  First = first;
  Last = last;
  MesName = window.GetName();
  VarText.assign(var_text);
  // Without a store, every format value is 0. When the first format value is 0, the window's size
  // and the page index are noted for the legacy form.
  const std::array<int32_t, 6> format = store_ ? store_->Globals.HistFormat : std::array<int32_t, 6>{};
  if (format[0] == 0) {
    Size = {window.GetWidth(), window.GetHeight()};
    PageIndex = page_index;
  }
  // The layout is taken only while the history is empty, so every entry shares one layout and one
  // form.
  if (Entries.Empty()) Layout = {format[0], format[1], format[2], format[3], format[4], format[5]};
}

void TKovaNewHistory::Commit(std::string_view mes_name) {
  // An empty PageFile means nothing is pending. A note made by another window stays pending until
  // that window commits it.
  if (PageFile.empty() || mes_name != MesName) return;
  if (NewForm()) {
    CommitNew();
    return;
  }
  // Check comes before the add and Settle after it, so a budget error leaves the legacy list
  // unchanged.
  const int64_t bytes = charge_.Charged() + SegmentBytes(PageFile, {});
  charge_.Check(bytes);
  LegacyEntries.Add(PageFile, CommandIndex, PageIndex, Size);
  charge_.Settle(bytes);
  TrimToLimit();
  PageFile.clear();
}

int64_t TKovaNewHistory::SegmentBytes(std::string_view page_file, std::string_view var_text) {
  // A fixed 96 per segment plus the lengths of both texts: a 10-byte name with no variable text
  // counts 106.
  return 96 + int64_t(page_file.size()) + int64_t(var_text.size());
}

int64_t TKovaNewHistory::EntryBytes(const TKovaHistData& entry) {
  int64_t n = 0;
  for (int32_t i = 0; i < entry.Count(); ++i) n += SegmentBytes(entry.PageFile[size_t(i)], entry.VarText[size_t(i)]);
  return n;
}

void TKovaNewHistory::RecountEntries() {
  int64_t n = 0;
  for (const TKovaHistData& entry : Entries) n += EntryBytes(entry);
  for (const THistoryOldData& entry : LegacyEntries) n += SegmentBytes(entry.PageFile, {});
  charge_.Settle(n);
}

const TPage* TKovaNewHistory::PendingPage(std::unique_ptr<TPage>& loaded) const {
  // A page the interpreter already holds is used as it is. Otherwise the page is read from the
  // game files and owned by `loaded` for the caller's scope.
  if (const IInterpreterPort* interpreter = store_->Interpreter()) {
    for (int32_t i = 0; i < interpreter->CacheCount(); ++i) {
      const TPage* page = interpreter->CachedPage(i);
      if (SjisSameText(page->Name, PageFile)) return page;
    }
  }
  loaded = std::make_unique<TPage>();
  loaded->LoadFromFile(files_->Manager(), PageFile);
  return loaded.get();
}

void TKovaNewHistory::ForgetCachedText() {
  Word.Clear();
  cached_ = false;
  cached_page_.clear();
  cached_command_ = -1;
  cached_text_.clear();
  cached_vars_ = false;
}

void TKovaNewHistory::CommitNew() {
  TVrFileManager* files = store_ && files_ ? &files_->Manager() : nullptr;
  // Without both store and files, or when the page file is gone, the note is dropped rather than
  // kept pending.
  if (!files || !files->FileExists(PageFile)) {
    PageFile.clear();
    return;
  }
  try {
    // Word is laid out at the history's own layout, not at the window's.
    Word.FontSize = Layout.FontSize;
    Word.BorderWidth = Layout.BorderWidth;
    Word.ShadowWidth = Layout.ShadowWidth;
    Word.WrapWidth = Layout.WrapWidth;
    Word.PageHeight = Layout.PageHeight;
    Word.LineSpace = Layout.LineSpace;
    std::unique_ptr<TPage> loaded;
    const TPage* page = PendingPage(loaded);
    if (CommandIndex < 0 || CommandIndex >= page->Count() ||
        page->Command(CommandIndex)->ComType() != TCommandKind::TextIns) {
      return;  // the note stays pending
    }
    const std::string& text = static_cast<const TComTextIns*>(page->Command(CommandIndex))->Text;
    // The parsed text is reused only when page, command and text bytes all match, so committing
    // page after page of one command parses it once.
    if (!cached_ || cached_command_ != CommandIndex || !SjisSameText(cached_page_, PageFile) || cached_text_ != text) {
      ForgetCachedText();
      LoadCommandText(*page, CommandIndex, Word);
      cached_ = true;
      cached_page_ = PageFile;
      cached_command_ = CommandIndex;
      cached_text_ = text;
      cached_vars_ = false;
      // Records whether any VAR glyph exists, so that expansion and collapse run only for such
      // texts.
      for (int i = 0; i < Word.GlyphCount(); ++i) cached_vars_ = cached_vars_ || Word.Glyphs(i)->Kind() == WK_VAR;
    }
    const int first = GlyphIndexOfTextPos(Word, First);
    const int last = Last < 0 ? -1 : Word.GlyphIndexAtTextPos(Last);
    if (cached_vars_) Word.ExpandVars(first, last);
    Pages.clear();
    Word.Layout(Pages, first, Last);
    // The segments are added only when they all fit the memory budget.
    const int64_t bytes = charge_.Charged() + int64_t(Pages.size()) * SegmentBytes(PageFile, VarText);
    charge_.Check(bytes);
    charge_.Settle(bytes);
    for (const auto& laid : Pages) {
      // A segment's height is its page height plus the line space, clamped into the int32 range: H
      // 300 with line space 4 gives 304.
      const int32_t height = static_cast<int32_t>(
          std::clamp<int64_t>(int64_t(laid->H) + Word.LineSpace, 0, std::numeric_limits<int32_t>::max()));
      TWdGlyph* head = laid->FirstTextGlyph();
      TWdGlyph* tail = laid->LastTextGlyph();
      // A page without text glyphs takes the note's own first and last positions.
      const int32_t seg_first = head ? Word.CharPos(head) : First;
      const int32_t seg_last = tail ? Word.CharPos(tail) : Last;
      // A new entry starts when this segment would push the last entry past the page height. With
      // PageHeight 600, an entry of 400 takes a segment of 150 (550) but not one of 250 (650).
      if (Entries.Empty() || int64_t(Entries.Last().TotalHeight) + height > Word.PageHeight) Entries.Add();
      Entries.Last().AddText(PageFile, CommandIndex, VarText, height, seg_last, seg_first);
    }
    TrimToLimit();
    Pages.clear();
    // Undoes the expansion above before the cached text is kept for the next commit.
    if (cached_vars_) Word.CollapseVars();
  } catch (...) {
    // A page or text that cannot be read is not added, and not tried again.
    Pages.clear();
    // Forgetting both the cache and the note keeps the failed page from being tried on a later
    // commit.
    ForgetCachedText();
    PageFile.clear();
    throw;
  }
  PageFile.clear();
}

void TKovaNewHistory::TrimToLimit() {
  // A limit below 1 keeps every entry.
  if (Limit < 1) return;
  if (NewForm()) {
    while (Entries.Count() > Limit) {
      // Each dropped entry's bytes come off the charge before the entry goes, so the charge keeps
      // matching what RecountEntries would total.
      charge_.Settle(charge_.Charged() - EntryBytes(Entries.Items(0)));
      Entries.DeleteFirst();
    }
  } else {
    while (LegacyEntries.Count() > Limit) {
      charge_.Settle(charge_.Charged() - SegmentBytes(LegacyEntries.Items(0).PageFile, {}));
      LegacyEntries.DeleteFirst();
    }
  }
}

void TKovaNewHistory::Clear() {
  Pages.clear();
  Entries.Clear();
  LegacyEntries.Clear();
  charge_.Release();
  PageFile.clear();
  VarText.clear();
  ForgetCachedText();
}

void TKovaNewHistory::Reset() {
  Clear();
  Limit = 0;
}

int32_t TKovaNewHistory::GetCount() const {
  if (!NewForm()) return LegacyEntries.Count();
  int64_t total = 0;
  for (int32_t i = 0; i < Entries.Count(); ++i) total += Entries.Items(i).TotalHeight;
  // Heights are summed in 64 bits and clamped, so a very tall history reads as the int32 maximum
  // instead of wrapping.
  return static_cast<int32_t>(std::clamp<int64_t>(total, 0, std::numeric_limits<int32_t>::max()));
}

int32_t TKovaNewHistory::EntryCount() const { return NewForm() ? Entries.Count() : LegacyEntries.Count(); }

void TKovaNewHistory::LoadFromStream(TStream& stream, int32_t version) {
  // The base reads the saved fields, and the charge is then recounted from them. The scratch pages
  // and the cached text from before the load are dropped.
  THistoryState::LoadFromStream(stream, version);
  RecountEntries();
  Pages.clear();
  ForgetCachedText();
}

}  // namespace kova
