#include "platform/media/cdio_library.h"

namespace kova::plat {

namespace {

void QuietLog(cdio_log_level_t, const char*) {}

}  // namespace

std::string TCdioApi::DefaultFile() { return KOVA_CDIO_FILE; }

void TCdioApi::Bind(TSharedLibrary& library) {
  KOVA_CDIO_FUNCTIONS(KOVA_LIBRARY_BIND)
  // The library's log goes nowhere (process-wide state of the library, set once).
  if (cdio_log_set_handler) cdio_log_set_handler(QuietLog);
}

}  // namespace kova::plat
