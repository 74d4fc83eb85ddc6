// Runs a program as a whole process for the whole-process benchmarks: its output thrown away,
// timed on the wall clock from the spawn to its end, with the peak of its resident memory.
#pragma once

#include <string>
#include <vector>

namespace kova::bench {

struct TProcessRun {
  bool ok = false;      // it ran and ended with status 0
  double seconds = 0;   // wall time from the spawn to its end
  double peak_mib = 0;  // its largest resident set, in MiB
};

// `env` is added to (and overrides) this process's environment, each "NAME=value".
TProcessRun RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// The folder of the running benchmark program (the build's bin/).
std::string ProgramFolder();

}  // namespace kova::bench
