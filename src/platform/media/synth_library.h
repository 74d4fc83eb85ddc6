// FluidSynth, opened when a game first plays MIDI (the library the build's headers name, found
// when the build was configured); the functions the synthesizer calls are bound once, by name,
// into one table, and the library's own log is made quiet once it is open. A missing library or
// function is said once through the report; MIDI then has no output to open.
//
// Threads: Load runs on the main thread (an output is opened there); the outputs made after it
// use the table on the sequencer's and the sound device's threads.
#pragma once

#include <fluidsynth.h>

#include <string>

#include "platform/shared_library.h"

namespace kova::plat {

#define KOVA_FLUIDSYNTH_FUNCTIONS(X)                                                                    \
  X(fluid_set_log_function) X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum)    \
  X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)              \
  X(fluid_synth_noteon) X(fluid_synth_noteoff) X(fluid_synth_key_pressure) X(fluid_synth_cc)           \
  X(fluid_synth_program_change) X(fluid_synth_channel_pressure) X(fluid_synth_pitch_bend)              \
  X(fluid_synth_set_gain) X(fluid_synth_sysex) X(fluid_synth_all_sounds_off) X(fluid_synth_write_s16)

struct TSynthApi {
#define KOVA_SYNTH_SLOT(name) decltype(&::name) name = nullptr;
  KOVA_FLUIDSYNTH_FUNCTIONS(KOVA_SYNTH_SLOT)
#undef KOVA_SYNTH_SLOT
};

class TSynthLibrary {
 public:
  // The file name of the library the build was made against ("libfluidsynth.so.3").
  static std::string DefaultFile();

  explicit TSynthLibrary(TLibraryReport report, std::string file = DefaultFile());

  // Main thread: the table, the library opened at the first call; nullptr when it is missing.
  const TSynthApi* Load();

 private:
  TSharedLibrary library_;
  TSynthApi api_;
};

}  // namespace kova::plat
