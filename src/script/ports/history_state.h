// The saved fields of the message history (a section of every game save), held in this one place:
// the scene's history is made of them, and a player without a scene reads and writes them too, so
// nothing a save holds is lost.
//
// History record, in this order:
//   legacy entries: count (4), per entry: page file, command index (4), page index (4), width (4),
//     height (4)
//   pending note: page file, command index (4), page index (4), width (4), height (4), window name
//   limit (4); layout: font size, border width, shadow offset, wrap width, page height, line
//     spacing (4 each)
//   first (4), last (4)
//   entries: count (4), per entry a segment list (hist_data.h)
//   [124] the pending note's variable text
// Saves before 113 hold: one string (dropped), the legacy entries as columns (count (4), the page
// files, the command indices, the page indices, the sizes as pairs), then the pending note; the
// later fields keep their values.
#pragma once

#include <cstdint>
#include <string>

#include "core/streams/stream.h"
#include "core/types.h"
#include "script/ports/hist_data.h"

namespace kova {

// The layout the history lays committed pages out with again.
struct THistoryLayout {
  int32_t FontSize = 0;
  int32_t BorderWidth = 0;
  int32_t ShadowWidth = 0;  // the shadow's offset
  int32_t WrapWidth = 0;    // not 0: the new form
  int32_t PageHeight = 0;   // the height no entry's segments exceed together
  int32_t LineSpace = 0;
};

struct THistoryState {
  THistoryOldDataList LegacyEntries;  // legacy form
  std::string PageFile;               // the pending note's page file; empty: nothing pending
  int32_t CommandIndex = 0;
  int32_t PageIndex = 0;              // page index noted with the pending page (legacy form)
  TPoint Size;                        // window width (X) and height (Y) noted with the pending page
  std::string MesName;                // the window of the pending note
  int32_t Limit = 0;                  // most entries kept ("@HistoryMaxCount"); below 1: no limit
  THistoryLayout Layout;
  int32_t First = 0;                  // text positions of the pending page's first and last glyph
  int32_t Last = 0;
  TKovaHistDataList Entries;          // new form
  std::string VarText;                // the pending page's variable snapshot

  void SaveToStream(TStream& stream) const;
  // Reads the section of a game save of data version `version` over the fields as they are (those
  // the version does not hold keep their values). A truncated or inconsistent section raises
  // EReadError and leaves every field as it was; counts are bounded by the bytes left.
  void LoadFromStream(TStream& stream, int32_t version);
};

}  // namespace kova
