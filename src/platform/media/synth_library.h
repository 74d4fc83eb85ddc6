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
  // "libfluidsynth.so.3": the library the build was made against.
  static std::string DefaultFile();
  // Binds the functions, then makes the library's log quiet.
  void Bind(TSharedLibrary& library);

  KOVA_FLUIDSYNTH_FUNCTIONS(KOVA_LIBRARY_SLOT)
};

using TSynthLibrary = TLibraryTable<TSynthApi>;

}  // namespace kova::plat
