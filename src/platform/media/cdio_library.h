// libcdio, opened when a game first asks for a CD drive (the library the build's headers name,
// found when the build was configured); the functions the drives call are bound once, by name,
// into one table, and the library's own log is made quiet once it is open. A missing library or
// function is said once through the report; there are then no drives.
//
// Threads: Load runs on the main thread (the drives are listed there); the discs opened after it
// use the table on their voices' threads.
#pragma once

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <string>

#include "platform/shared_library.h"

namespace kova::plat {

#define KOVA_CDIO_FUNCTIONS(X)                                                                          \
  X(cdio_log_set_handler) X(cdio_get_devices) X(cdio_free_device_list) X(cdio_open) X(cdio_open_cue)    \
  X(cdio_destroy) X(cdio_read_audio_sectors) X(cdio_get_first_track_num) X(cdio_get_num_tracks)        \
  X(cdio_get_track_lsn) X(cdio_get_track_last_lsn) X(cdio_get_track_format)

struct TCdioApi {
  // "libcdio.so.19": the library the build was made against.
  static std::string DefaultFile();
  // Binds the functions, then makes the library's log quiet.
  void Bind(TSharedLibrary& library);

  KOVA_CDIO_FUNCTIONS(KOVA_LIBRARY_SLOT)
};

using TCdioLibrary = TLibraryTable<TCdioApi>;

}  // namespace kova::plat
