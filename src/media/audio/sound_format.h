// The format of a sound file that an Ogg item plays (its coding, not the PCM layout it decodes to,
// which is plat::TPcmFormat): a value of sound_formats.def. The decoders are chosen by it
// (sound_decoders.h), and a name gives it by its extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kova {

enum class TSoundFormat : uint8_t {
#define KOVA_SOUND_FORMAT(Value, Extension, Decoder) Value,
#include "media/audio/sound_formats.def"
#undef KOVA_SOUND_FORMAT
};

inline constexpr size_t kSoundFormatCount = 0
#define KOVA_SOUND_FORMAT(Value, Extension, Decoder) +1
#include "media/audio/sound_formats.def"
#undef KOVA_SOUND_FORMAT
    ;

// The format whose extension `extension` is (".ogg"), ASCII letters compared without regard to
// case; none for any other.
std::optional<TSoundFormat> SoundFormatOfExtension(std::string_view extension);

// The format a sound named `name` is read in: the one whose extension the name ends with (ignoring
// ASCII case), else RIFF WAVE.
TSoundFormat SoundFormatOf(std::string_view name);

}  // namespace kova
