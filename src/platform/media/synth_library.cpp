#include "platform/media/synth_library.h"

namespace kova::plat {

std::string TSynthLibrary::DefaultFile() { return KOVA_FLUIDSYNTH_FILE; }

TSynthLibrary::TSynthLibrary(TLibraryReport report, std::string file) : library_(std::move(file), std::move(report)) {}

const TSynthApi* TSynthLibrary::Load() {
  const bool loaded = library_.Open([this](TSharedLibrary& library) {
#define KOVA_SYNTH_BIND(name) library.Bind(api_.name, #name);
    KOVA_FLUIDSYNTH_FUNCTIONS(KOVA_SYNTH_BIND)
#undef KOVA_SYNTH_BIND
    // The library writes its diagnostics to standard error by default; this player keeps it quiet
    // (process-wide state of the library, set once before any synthesizer is made).
    if (api_.fluid_set_log_function) {
      for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) api_.fluid_set_log_function(level, nullptr, nullptr);
    }
  });
  return loaded ? &api_ : nullptr;
}

}  // namespace kova::plat
