#include "media/audio/sound_format.h"

#include <algorithm>
#include <iterator>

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

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return AsciiLower(a) == b; });
}

}  // namespace

std::optional<TSoundFormat> SoundFormatOfExtension(std::string_view extension) {
  for (const TFormatName& f : kFormatNames) {
    if (EqualNoCase(extension, f.extension)) return f.format;
  }
  return std::nullopt;
}

TSoundFormat SoundFormatOf(std::string_view name) {
  for (const TFormatName& f : kFormatNames) {
    if (name.size() >= f.extension.size() && EqualNoCase(name.substr(name.size() - f.extension.size()), f.extension)) {
      return f.format;
    }
  }
  return TSoundFormat::Wave;
}

}  // namespace kova
