// Small pages that ask the media layer for far more than their bytes describe: a page that makes
// thousands of sounds of one short WAVE at once, a page that plays one video (whatever its size),
// and a MIDI song whose notes all fall on one instant. Each is a hostile reproducer of the media
// layer's bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/page_writer.h"

namespace kova::test {

// A page that makes `count` sounds "s0", "s1", ... of `source`, each repeating, then waits
// `wait_ms` and terminates.
PageWriter ManySoundsPage(int32_t count, const std::string& source, int32_t wait_ms);

// A page that makes `count` sounds "se0", "se1", ... of `source`, each played once and never
// freed, waits `wait_ms` (they end meanwhile), then plays `source` as "bgm", repeating, waits
// `music_ms` and terminates.
PageWriter EndedSoundsThenMusicPage(int32_t count, const std::string& source, int32_t wait_ms, int32_t music_ms);

// A page that plays the video `source` as "v" (drawn through its surface, overlay off), waits
// `wait_ms` and terminates.
PageWriter VideoPage(const std::string& source, int32_t wait_ms);

// A MIDI song of `notes` note events, all at delta 0: note-ons and note-offs in turn over the 16
// channels and the keys 36 to 99, then the end of its track.
std::vector<uint8_t> BurstSong(int32_t notes);

}  // namespace kova::test
