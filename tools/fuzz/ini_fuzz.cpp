// libFuzzer target for INI files ("game.ini" and the other settings files): any input is a file
// that is read as the player reads its settings (the sound settings, the CD drive of the game's
// key, a few more keys), then written as the settings dialog writes it (one key replaced or
// added) and read again: the written key must read back as written, and every other value read
// before must read the same. Inputs may only ever end as a file that reads as empty.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/ini:
//   build-fuzz/bin/kova_ini_fuzz corpus -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_folder.h"
#include "platform/files/ini_file.h"
#include "player/sound_settings.h"

namespace {

using namespace kova;

struct TKey {
  std::string_view section, key;
  int same;  // keys of one number are one key (names compare without regard to ASCII case)
};
// The keys the player reads, and some in odd spellings.
constexpr TKey kKeys[] = {
    {kSoundSection, kDirectSoundKey, 0},
    {kSoundSection, kDelayTimeKey, 1},
    {"Software\\KOVA-FUZZ", "CDDrive", 2},
    {"sound", "delaytime", 1},
    {"Software\\\x83\x65\x83\x58\x83\x67", "CDDrive", 4},  // "テスト": double-byte names compare exactly
    {"", "k", 5},
    {"A", "B", 6},
};

std::vector<std::string> ReadAll(const plat::TIniFile& ini) {
  std::vector<std::string> values;
  for (const TKey& k : kKeys) values.push_back(ini.ReadString(k.section, k.key, "\x01missing"));
  const TSoundSettings sound = ReadSoundSettings(ini);
  values.push_back(std::to_string(sound.UseDirectSound) + " " + std::to_string(sound.DelayTime));
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzFolder& folder = fuzz::FuzzFolder();
  if (folder.Path().empty() || !folder.Write("game.ini", data, size)) return 0;
  const std::string path = folder.File("game.ini");
  // The key written: one the file may hold, chosen by the input's length.
  const TKey& written = kKeys[size % std::size(kKeys)];
  std::vector<std::string> before;
  {
    plat::TIniFile ini(path);
    before = ReadAll(ini);
    (void)ini.ReadInteger("Sound", "DelayTime", -1);
    (void)ini.ReadBool("Sound", "DirectSound", false);
    if (!ini.WriteString(written.section, written.key, "value 1")) return 0;
  }
  plat::TIniFile again(path);
  if (again.ReadString(written.section, written.key, "") != "value 1") std::abort();
  const std::vector<std::string> after = ReadAll(again);
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (kKeys[i].same != written.same && after[i] != before[i]) std::abort();
  }
  return 0;
}
