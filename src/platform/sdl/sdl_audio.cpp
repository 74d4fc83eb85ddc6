#include "platform/sdl/sdl_audio.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace kova::plat {

namespace {

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The ALSA library writes lines of its own ("ALSA lib ...") to standard error for every device it
// is asked about and does not find; the player says in one line of its own when it has no sound
// device. SDL loads the library by name, so loading it here first reaches the same copy, whose
// error printer is then set to print nothing. It stays loaded (SDL holds it too).
void QuietAlsaErrors() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using TErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using TSetHandler = int (*)(TErrorHandler);
  if (auto set = reinterpret_cast<TSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&SilentAlsaError);
}

// Standard error pointed at /dev/null for as long as it lives. While SDL looks for a sound
// device, the sound libraries it tries write lines of their own there that no handler of theirs
// can stop (PulseAudio's when it cannot make its folder in a home that cannot be written, a sound
// server's that is not running); the player says in one line of its own when it has no device.
// Only the main thread writes to standard error then (the device opens at media start, before
// any worker runs).
class TQuietStandardError {
 public:
  TQuietStandardError() {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && ::dup2(null, 2) < 0) {
      ::close(saved_);
      saved_ = -1;
    }
    ::close(null);
  }
  ~TQuietStandardError() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  TQuietStandardError(const TQuietStandardError&) = delete;
  TQuietStandardError& operator=(const TQuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

bool TSdlAudioDevice::Open(TPull pull, std::string& error) {
  if (device_ != 0) {
    error = "the sound device is open already";
    return false;
  }
  QuietAlsaErrors();
  const TQuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  pull_ = std::move(pull);
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = TAudioFormat::kRate;
  want.format = AUDIO_S16SYS;
  want.channels = TAudioFormat::kChannels;
  want.samples = 1024;  // about 23 ms a pull
  want.callback = &TSdlAudioDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to the device's own format, the pull always sees ours. The
  // device opens paused.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    pull_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

// SDL runs the callback under the device's lock, which Pause and Close take too.
void TSdlAudioDevice::Pause() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void TSdlAudioDevice::Resume() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void TSdlAudioDevice::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // stops and joins SDL's audio thread
  device_ = 0;
  pull_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string TSdlAudioDevice::DriverName() const {
  const char* name = device_ != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

void SDLCALL TSdlAudioDevice::Callback(void* self, Uint8* stream, int length) {
  std::memset(stream, 0, size_t(length));
  auto& device = *static_cast<TSdlAudioDevice*>(self);
  if (!device.pull_) return;
  try {
    device.pull_(std::span<int16_t>(reinterpret_cast<int16_t*>(stream), size_t(length) / sizeof(int16_t)));
  } catch (...) {
    std::memset(stream, 0, size_t(length));  // a pull that throws plays silence
  }
}

}  // namespace kova::plat
