// libFuzzer target for the scene section of a saved game, read by the scene's loader into a
// running session of the fuzz game (tools/fuzz/fuzz_session.h). The first byte chooses the save's
// data version (107 to 129), the second what the rest is:
//   0:       the whole section (size, layers with their control trees, the other components, the
//            event queue, the focus), read as a game load reads it;
//   1 .. 255: the record of one component kind, read into a new component (a control on the
//            active layer) as the section reads each one: the kind of that code when the session
//            registered one, else one of the registered kinds (in code order, the byte counted
//            round them), so that a kind registered later is picked up without a change here.
// What loads is run for a few frames (updated and drawn), saved, and the saved form loaded again:
// a scene that loaded always saves in a form that loads. A record that does not load leaves an
// empty scene, as a failed game load does. Inputs may only ever raise the system's own errors.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/scene:
//   build-fuzz/bin/kova_scene_fuzz corpus -max_len=16384
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "components/host/component_factory.h"
#include "components/scene/kova_base_list.h"
#include "core/errors.h"
#include "core/streams/stream.h"
#include "fuzz_session.h"
#include "script/project.h"

namespace {

using namespace kova;

// The codes the session's factory holds a kind for.
std::vector<uint8_t> RegisteredKinds(TComponentFactory& kinds) {
  std::vector<uint8_t> codes;
  for (int code = 2; code < 128; ++code) {
    if (kinds.Has(uint8_t(code))) codes.push_back(uint8_t(code));
  }
  return codes;
}

// Loads one component record as the scene section does; a failure empties the scene.
bool LoadKind(fuzz::TFuzzSession& game, uint8_t code, TStream& stream, int32_t version) {
  TKovaBaseList& root = game.Root();
  try {
    TKovaObject* c = root.CreateComponent(code);
    if (!c) return false;
    if (TKovaControl* control = c->AsControl()) control->SetParent(root.ActiveBase());
    c->LoadFromStream(stream, version);
    return true;
  } catch (const EKovaError&) {
    root.Reset();
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool written = fuzz::WriteFuzzGame();
  if (!written) return 0;
  fuzz::TFuzzSession game;
  if (!game.Ok()) return 0;
  const int32_t version = fuzz::GameSaveVersionOf(data[0]);
  TSpanStream stream(std::span<const uint8_t>(data + 2, size - 2));
  TSceneRootPort& scene = game.Session().Ports().root;
  if (data[1] == 0) {
    try {
      scene.LoadScene(stream, version);
    } catch (const EKovaError&) {
      return 0;
    }
  } else {
    TComponentFactory& factory = game.Session().Scene().Kinds();
    const std::vector<uint8_t> kinds = RegisteredKinds(factory);
    if (kinds.empty()) return 0;
    const uint8_t code = factory.Has(data[1]) && data[1] < 128 ? data[1] : kinds[data[1] % kinds.size()];
    if (!LoadKind(game, code, stream, version)) return 0;
  }
  game.Frames(3);
  TMemoryStream saved;
  scene.SaveScene(saved);
  saved.SetPosition(0);
  try {
    scene.LoadScene(saved, kGameSaveVersion);
  } catch (const EKovaError&) {
    std::abort();  // what the scene saved does not load
  }
  game.Frames(1);
  return 0;
}
