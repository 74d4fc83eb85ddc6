#include "platform/media/synth_library.h"

namespace kova::plat {

std::string TSynthApi::DefaultFile() { return KOVA_FLUIDSYNTH_FILE; }

void TSynthApi::Bind(TSharedLibrary& library) {
  KOVA_FLUIDSYNTH_FUNCTIONS(KOVA_LIBRARY_BIND)
  // The library writes its diagnostics to standard error by default; this player keeps it quiet
  // (process-wide state of the library, set once before any synthesizer is made).
  if (fluid_set_log_function) {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, nullptr, nullptr);
  }
}

}  // namespace kova::plat
