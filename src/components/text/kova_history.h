// The message history: the pages shown in message windows in record mode, kept as references to
// their compiled text so that they can be laid out again and shown in a message window on request.
//
// A window notes the page it makes current (Note) and commits it when it shows other text or
// another page (Commit). In the new form (the history's wrap width is not 0) a committed page is
// laid out again at the history's own layout and its pages are grouped into entries no taller than
// the history's page height; the history's count is then the entries' total height in pixels. In
// the legacy form every committed page is one entry (its page index and the window's size), and
// the count is the number of entries. Both forms keep at most Limit entries (below 1: no limit).
// Showing the history again in a message window (Recall) is defined with the message window. One
// per scene, made with the scene's parts; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/streams/stream.h"
#include "script/ports/history_state.h"
#include "text/document/page.h"
#include "text/document/xr_word.h"

namespace kova {

class IGameFiles;
class TKovaObject;
class TParamCollection;
class TPage;
class TStoreTextPort;

class TKovaNewHistory : public THistoryState {
 public:
  // `store` (not owned; may be nullptr): its history layout settings (set by FormatHist), the
  // current variable values for VAR tags, and the interpreter's page cache. `files` (not owned;
  // may be nullptr): the game's files the pages are read from. Without both nothing is ever
  // committed in the new form.
  // `memory` (not owned; may be nullptr): the budget the history's entries (as texts) and its
  // document's glyphs are counted in; a commit past it raises the budget's error and adds nothing.
  explicit TKovaNewHistory(TParamCollection* store = nullptr, IGameFiles* files = nullptr,
                           TMemoryBudget* memory = nullptr);
  ~TKovaNewHistory();
  TKovaNewHistory(const TKovaNewHistory&) = delete;
  TKovaNewHistory& operator=(const TKovaNewHistory&) = delete;

  TParamCollection* Store() const { return store_; }

  // ---- State ----
  // The saved fields are those of THistoryState. The history's own document lays committed pages
  // out again, at the history's Layout.
  TXrWord Word;
  TPageList Pages;  // scratch pages of one commit

  // True when the history works in the new form (its wrap width is not 0).
  bool NewForm() const { return Layout.WrapWidth != 0; }

  // ---- Operations ----
  // Remembers the page `window` has just made current. The layout of the history follows the
  // layout settings only while the history is empty.
  void Note(const TKovaObject& window, std::string_view page_file, std::string_view var_text, int32_t page_index,
            int32_t last, int32_t first, int32_t command_index);
  // Adds the pending page to the history when it belongs to the window `mes_name` (exact name).
  // A page file that no longer exists, or a command index that names no text, ends silently.
  void Commit(std::string_view mes_name);
  // Empties the history: scratch pages, entries of both forms and the pending note.
  void Clear();
  // The reset command: Clear, and the limit back to 0.
  void Reset();
  // "@HistoryCount": new form, the entries' total height (pixels); legacy form, the entry count.
  int32_t GetCount() const;
  // The number of entries of the form in use.
  int32_t EntryCount() const;
  // Shows history from `first` for `count` (pixels in the new form, entries in the legacy form)
  // in the message window `window` (defined with the message window).
  void Recall(int32_t first, int32_t count, TKovaObject* window);

  // ---- Game save ----
  // Reads the history section of a game save of data version `version` (THistoryState), and
  // forgets the text laid out last. A malformed section raises EReadError and leaves the history
  // as it was.
  void LoadFromStream(TStream& stream, int32_t version);

 private:
  // Lays the pending page out again and adds it to the entries (new form).
  void CommitNew();
  void TrimToLimit();
  // What the memory budget counts for the entries: a segment or legacy entry and its texts.
  static int64_t SegmentBytes(std::string_view page_file, std::string_view var_text);
  static int64_t EntryBytes(const TKovaHistData& entry);
  // Counts every entry anew (after a load).
  void RecountEntries();
  // The page of the pending note: from the interpreter's page cache, else loaded into `loaded`.
  const TPage* PendingPage(std::unique_ptr<TPage>& loaded) const;
  void ForgetCachedText();

  TParamCollection* store_ = nullptr;
  IGameFiles* files_ = nullptr;
  std::unique_ptr<TStoreTextPort> script_;
  // Which compiled text Word holds: the page file (as named), the command index and the text's
  // bytes (so that a page loaded anew, or another page at the same address, is never mistaken for
  // it).
  bool cached_ = false;
  std::string cached_page_;
  int32_t cached_command_ = -1;
  std::string cached_text_;
  bool cached_vars_ = false;  // the kept text holds VAR glyphs
  TMemoryCharge charge_{TMemoryKind::Texts};
};

}  // namespace kova
