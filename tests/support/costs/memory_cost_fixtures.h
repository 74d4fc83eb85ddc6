// Small pages that make a scene cost far more memory than their bytes describe: thousands of
// captions of long texts (or of growing font heights, or of long names) and saves of them, memos
// of long texts, a thousand message windows each given a page of thousands of characters, image
// components each showing its own copy of a tiny picture that decodes large, and many movies of
// one large video. Each is a hostile reproducer of the memory budget of what a game makes
// (core/budget/memory_budget.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/page_writer.h"

namespace kova::test {

// The pages make their components in a loop, wait `wait_ms` and end the game (or, without `end`,
// return to the page that called them).
//
// `count` hidden captions "c0", "c1", ... of the text `text`; with `first_height` above 0 caption
// i has the font height first_height + i. Then `saves` game saves, in slots 1, 2, ..., a frame
// apart.
PageWriter CaptionsPage(int32_t count, const std::string& text, int32_t first_height, int32_t saves, int32_t wait_ms,
                        bool end = true);

// `count` message windows "m0", "m1", ... of 640 x 480, each given the compiled text `text` with
// the text-insert command.
PageWriter MessageWindowsPage(int32_t count, const std::string& text, int32_t wait_ms, bool end = true);

// A compiled text (a stored glyph list) of `chars` letters "A" in rows of 40.
std::string LettersText(int32_t chars);

// `count` image components "i0", "i1", ..., component i showing the picture "p<i>.wxa".
PageWriter ImagesPage(int32_t count, int32_t wait_ms, bool end = true);

// A layered picture of about a hundred bytes: one frame of `width` x `height` without layers.
std::vector<uint8_t> BlankLayeredPicture(int32_t width, int32_t height);

// `count` hidden captions of empty text whose names are `name_bytes` letters "n" and the number.
PageWriter NamedCaptionsPage(int32_t count, int32_t name_bytes, int32_t wait_ms, bool end = true);

// `count` hidden memos "e0", "e1", ... each given the text `text`.
PageWriter MemosPage(int32_t count, const std::string& text, int32_t wait_ms, bool end = true);

// `count` repeating movies "v0", "v1", ... of the video `source`.
PageWriter MoviesPage(int32_t count, const std::string& source, int32_t wait_ms, bool end = true);

}  // namespace kova::test
