/*
 * Maps a name's extension to a sound format through a table built from the same rows of
 * sound_formats.def as the enum. A name with no matching row is read as RIFF WAVE.
 */
#include "media/audio/sound_format.h"

#include <iterator>

#include "core/sjis/sjis.h"
#include "core/sjis/utils.h"

namespace kova {
namespace {

struct TFormatName {
  TSoundFormat format;
  std::string_view extension;
};

constexpr TFormatName kFormatNames[] = {
#define KOVA_SOUND_FORMAT(Value, Extension, Decoder) {TSoundFormat::Value, Extension},
#include "media/audio/sound_formats.def"
#undef KOVA_SOUND_FORMAT
};
static_assert(std::size(kFormatNames) == kSoundFormatCount);

}  // namespace

std::optional<TSoundFormat> SoundFormatOfExtension(std::string_view extension) {
  for (const TFormatName& f : kFormatNames) {
    // The first row whose extension matches wins.
    if (SjisSameText(extension, f.extension)) return f.format;
  }
  return std::nullopt;
}

TSoundFormat SoundFormatOf(std::string_view name) {
  return SoundFormatOfExtension(GameFileExtension(name)).value_or(TSoundFormat::Wave);
}

}  // namespace kova
