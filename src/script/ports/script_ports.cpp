/*
 * Implements the bundle's file-existence tests and font listing, the seed for the random
 * generator, and a set of null parts whose bundle refers to the set's own members.
 */
#include "script/ports/script_ports.h"

#include <chrono>

#include "core/files/desktop.h"
#include "core/sjis/string_list.h"

namespace kova {

uint64_t RandomSeed() {
  // Combines the monotonic and wall clock counts with XOR, so the seed depends on both the clock
  // and the moment of the call.
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

bool TScriptPorts::PageExists(std::string_view name) const {
  // The file manager is asked only when there is no project; a project's false answer stands.
  if (std::optional<bool> found = project.FileExists(name)) return *found;
  return files.FileExists(name);
}

bool TScriptPorts::GameFileExists(std::string_view name) const { return !name.empty() && PageExists(name); }

std::vector<std::string> TScriptPorts::ListFonts(bool fixed_pitch_only) const {
  TStringList list;
  kova::ListFonts(*platform.fonts, list, true, false, fixed_pitch_only);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
  return names;
}

// The ports member is declared last, so every part it refers to is built before it.
TNullScriptParts::TNullScriptParts()
    : random(RandomSeed()),
      ports{scene, messages, root, input, screen, media, motion, history, project, platform, clock, log, tables, files,
            random, budget, work} {}

}  // namespace kova
