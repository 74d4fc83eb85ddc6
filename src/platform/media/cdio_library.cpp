#include "platform/media/cdio_library.h"

namespace kova::plat {

namespace {

void QuietLog(cdio_log_level_t, const char*) {}

}  // namespace

std::string TCdioLibrary::DefaultFile() { return KOVA_CDIO_FILE; }

TCdioLibrary::TCdioLibrary(TLibraryReport report, std::string file) : library_(std::move(file), std::move(report)) {}

const TCdioApi* TCdioLibrary::Load() {
  const bool loaded = library_.Open([this](TSharedLibrary& library) {
#define KOVA_CDIO_BIND(name) library.Bind(api_.name, #name);
    KOVA_CDIO_FUNCTIONS(KOVA_CDIO_BIND)
#undef KOVA_CDIO_BIND
    // The library's log goes nowhere (process-wide state of the library, set once).
    if (api_.cdio_log_set_handler) api_.cdio_log_set_handler(QuietLog);
  });
  return loaded ? &api_ : nullptr;
}

}  // namespace kova::plat
