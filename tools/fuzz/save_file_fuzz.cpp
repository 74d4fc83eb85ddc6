// libFuzzer target for the whole save file: any input is "save.dat" beside the fuzz game
// (tools/fuzz/fuzz_session.h), which a session opens as the player does (its slots listed, its
// status entry read: status variables, read marks, picture cache mode, status tables), then loads
// the first two listed slots as the GameLoad command does (scene, history, interpreter with the
// resume page, variables, game tables) and runs a few frames after each. When a load succeeded,
// the game is saved into a slot of its own and that slot loaded again, which must succeed too.
// Inputs may only ever raise the system's own errors; a save that cannot be used stops the scripts
// with the system's warning.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/save_file:
//   build-fuzz/bin/kova_save_file_fuzz corpus -max_len=16384
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_session.h"
#include "script/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  static const bool written = fuzz::WriteFuzzGame();
  if (!written) return 0;
  fuzz::TFuzzSession game(std::span<const uint8_t>(data, size));
  if (!game.Ok()) return 0;
  TProject& project = *game.Session().Project();
  std::vector<int32_t> slots;
  for (int i = 0; i < project.SlotList.Count() && slots.size() < 2; ++i) {
    slots.push_back(int32_t(project.SlotList.ObjectInt(i)));
  }
  constexpr int32_t kOwnSlot = 1000;
  for (int32_t slot : slots) {
    project.LoadGame(slot);
    game.Frames(2);
    if (game.Session().Interpreter().Stopped()) return 0;  // the load failed, or the game ended
    try {
      if (!project.DoSave(kOwnSlot, "", "fuzz", 0)) std::abort();
    } catch (const EKovaError&) {
      return 0;  // the file could not be written
    }
    project.LoadGame(kOwnSlot);
    if (game.Session().Interpreter().Stopped()) std::abort();  // what the game saved does not load
    game.Frames(1);
  }
  return 0;
}
