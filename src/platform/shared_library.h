// A shared library of the system opened at run time (dlopen) by its file name, for the back ends
// that a game may never need (the media libraries, libcurl): the program does not link them, so
// that its start-up neither maps them nor resolves their symbols. The library is opened at the
// first Open (on the main thread, before any worker uses what it binds) and its functions are
// bound by name into the caller's table; a library or function that is missing fails the open for
// good, and is said once, with the system's own words, through the report given at construction.
// Each library is owned by one object (the platform services the program creates); nothing here
// is global.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kova::plat {

struct TLibraryFailure {
  std::string library;  // the file name asked for ("libcurl.so.4")
  std::string symbol;   // the function that is missing; empty when the library itself is
  std::string detail;   // the system's own words (dlerror)
};

// Receives the one failure of a library; nothing when it is empty.
using TLibraryReport = std::function<void(const TLibraryFailure&)>;

class TSharedLibrary {
 public:
  TSharedLibrary(std::string file_name, TLibraryReport report)
      : file_name_(std::move(file_name)), report_(std::move(report)) {}
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Main thread. Opens the library at the first call and runs `bind` (which binds the functions
  // with Bind); true when the library and every function were found. A failure is reported once
  // and every later call is false without trying again.
  bool Open(const std::function<void(TSharedLibrary&)>& bind);

  // Inside Open's `bind`: `slot` := the function `name`; a missing one fails the open (the first
  // missing name is the one reported).
  template <class F>
  void Bind(F*& slot, const char* name) {
    slot = reinterpret_cast<F*>(Symbol(name));
  }

 private:
  enum class TState : uint8_t { NotTried, Loaded, Failed };

  void* Symbol(const char* name);

  std::string file_name_;
  TLibraryReport report_;
  void* handle_ = nullptr;
  TState state_ = TState::NotTried;
  TLibraryFailure failure_;  // the first missing function while binding
};

// A table's slot for the function `name`: a pointer of the function's own type, under its name
// (X-macro for the lists of functions, as KOVA_CURL_FUNCTIONS(KOVA_LIBRARY_SLOT)); and its binding,
// inside a Bind with the library named `library`.
#define KOVA_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;
#define KOVA_LIBRARY_BIND(name) library.Bind(name, #name);

// One library and the table of the functions a back end calls. `TApi` is the table: its
// Bind(TSharedLibrary&) binds every function (and may then set the library's process-wide
// state, once), and its static DefaultFile() names the library the build was made against.
template <class TApi>
class TLibraryTable {
 public:
  explicit TLibraryTable(TLibraryReport report, std::string file_name = TApi::DefaultFile())
      : library_(std::move(file_name), std::move(report)) {}

  // Main thread: the table, the library opened at the first call; nullptr when it or one of its
  // functions is missing.
  const TApi* Load() {
    return library_.Open([this](TSharedLibrary& library) { api_.Bind(library); }) ? &api_ : nullptr;
  }

 private:
  TSharedLibrary library_;
  TApi api_;
};

}  // namespace kova::plat
