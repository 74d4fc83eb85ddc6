// The small game (a screen of 160 x 120) the session-driven fuzz targets run (tools/fuzz/fuzz_session.h) and their seed
// corpora are written against: a project, an install set, a start page that waits, a page of
// message texts (stored glyph lists of every version, with links, events, variables and an inline
// picture), a picture, a film, a map file and a sound. Saved sections that name these files find
// them, so their loaders go past the names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kova::test {

// The game's files by name.
using FuzzGameFiles = std::map<std::string, std::vector<uint8_t>>;

// The page of message texts and the message window its commands name.
inline constexpr const char* kFuzzTextPage = "text.ksb";
inline constexpr const char* kFuzzMessageWindow = "mes";
// The number of text commands in the text page (commands 0 .. kFuzzTextCount - 1).
inline constexpr int32_t kFuzzTextCount = 4;
// The game's picture, film, map file and sound.
inline constexpr const char* kFuzzPicture = "p.bmp";
inline constexpr const char* kFuzzFilm = "f.kmt";
inline constexpr const char* kFuzzMap = "m.map";
inline constexpr const char* kFuzzSound = "s.wav";

// The files; `start_page` replaces the start page (empty: one that waits for ever).
FuzzGameFiles FuzzGame(const std::vector<uint8_t>& start_page = {});

}  // namespace kova::test
