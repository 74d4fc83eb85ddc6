// Small pages and files that make the engine pay far more than their bytes describe: a page that
// doubles a string and hands it to a component as its text, a tab-separated text whose short
// header declares wide columns over many empty lines, pages that make many boxes or a deep
// chain of boxes, pages of many particle fields or large fires, a page that feeds a message window
// long pages without end, and a page of many cinemas of a film of many box tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/page_writer.h"

namespace kova::test {

// A page that doubles the one-letter string "s" `doublings` times (2^doublings bytes), creates a
// component "t" with the creation command `command_kind` (for example 10, a message window) and
// sets its text (property 50) to "s", then terminates.
PageWriter LongTextPage(uint8_t command_kind, int32_t doublings);

// About 1.3 KB of tab-separated text: sixteen string columns of the longest declared length, then
// lines holding one tab each (two empty cells).
std::string WideTsv();

// A page that creates the table "items", loads `tsv_file` into it, saves the game in slot 1 and
// terminates.
PageWriter TsvSavePage(const std::string& tsv_file);

// A page that makes `count` boxes "b0", "b1", ... on the active layer (with `chain`, each box is
// the parent of the next), waits one frame and terminates.
PageWriter BoxesPage(int32_t count, bool chain);

// The pages of effects end by counting the scene's components (ListCompo) into "n", running the
// command at line `*bounded_line` only when n is within `least` .. `most`, and terminating.
//
// A page that makes `count` particle fields "p0", "p1", ... of 640 x 480 at (0, 0) showing
// `picture`, each bearing a particle every 2 ms at a random place; without `chain` they are snow
// fields side by side on the active layer, with `chain` each is the parent of the next and they
// are star and tornado fields in turn. It waits `wait_ms` before counting.
PageWriter ParticleFieldsPage(int32_t count, bool chain, const std::string& picture, int32_t wait_ms, int32_t least,
                              int32_t most, int32_t* bounded_line);

// A page that makes `count` fires "f0", "f1", ... of `cells` x `cells` cells and power 255, their
// lowest rows at the foot of the 640 x 480 screen, and waits `wait_ms` before counting.
PageWriter FiresPage(int32_t count, int32_t cells, int32_t wait_ms, int32_t least, int32_t most,
                     int32_t* bounded_line);

// A page that makes the message window "mes" (history on) and then, without end and without
// waiting, shows it a compiled text of `chars` letters in rows of 40 and empties it again
// (TextIns with the history, TextClr).
PageWriter TextPagesPage(int32_t chars);

// A film (640 x 480, no background: its sprites join the scene of its player) of `tracks` box
// tracks, each a small box from tick 0 for `duration` ticks.
std::vector<uint8_t> BoxTracksFilm(int32_t tracks, int32_t duration);

// A page that makes `count` cinemas "c0", "c1", ... of the film `film`, waits `wait_ms` and
// terminates.
PageWriter CinemasPage(int32_t count, const std::string& film, int32_t wait_ms);

}  // namespace kova::test
