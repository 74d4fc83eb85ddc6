// Commands by value for the tests of the workers' command queues, as a media worker would take
// them: which of the worker's voices (a channel, a track) and what to do with it. Times are
// milliseconds; volumes run 0 (silent) .. 10000 (full).
#pragma once

#include <cstdint>
#include <variant>

namespace kova::test {

struct TPlayCommand {
  int32_t voice = 0;
  int32_t loops = 1;  // 0: loops until stopped
};
struct TStopCommand {
  int32_t voice = 0;
};
struct TVolumeCommand {
  int32_t voice = 0;
  int32_t volume = 10000;
};
struct TFadeCommand {
  int32_t voice = 0;
  int32_t volume = 0;  // the volume the fade ends at
  int32_t duration_ms = 0;
};
struct TSeekCommand {
  int32_t voice = 0;
  int64_t position_ms = 0;
};
using TTransportCommand = std::variant<TPlayCommand, TStopCommand, TVolumeCommand, TFadeCommand, TSeekCommand>;

}  // namespace kova::test
