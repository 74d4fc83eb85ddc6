// Replays a fuzz target's inputs without libFuzzer, for the sanitizer build of the test suite:
//   kova_NAME_replay [--prefixes=N] [--mutations=N] FILE_OR_FOLDER...
// Every file is run whole, then every prefix of it (inputs cut short anywhere; of a long input, N
// prefixes spread over it, 256 by default), then N byte mutations from a fixed generator (the same
// on every run, 200 by default), so the replay reaches past what the seeds hold. Targets whose
// every input runs a whole game session ask for fewer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const std::vector<uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

struct TReplayCounts {
  size_t prefixes = 256;
  int mutations = 200;
};

void Replay(const std::vector<uint8_t>& seed, const TReplayCounts& counts) {
  Run(seed);
  // Prefixes: all of them for small inputs (up to twice the count), else the count spread over
  // the input.
  const size_t step = seed.size() <= 2 * counts.prefixes ? 1 : seed.size() / counts.prefixes;
  for (size_t n = 0; n < seed.size(); n += step) Run(std::vector<uint8_t>(seed.begin(), seed.begin() + ptrdiff_t(n)));
  if (seed.empty()) return;
  // Mutations from a fixed generator: single bytes set to interesting values, and words of 0xFF.
  uint32_t state = 0x2545F491u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  static const uint8_t kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
  for (int i = 0; i < counts.mutations; ++i) {
    std::vector<uint8_t> m = seed;
    const size_t at = next() % m.size();
    if (i % 3 == 2) {
      for (size_t k = at; k < m.size() && k < at + 4; ++k) m[k] = 0xFF;
    } else {
      m[at] = kValues[next() % sizeof kValues];
    }
    Run(m);
  }
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Usage(const char* program, FILE* to) {
  std::fprintf(to,
               "usage: %s [--prefixes=N] [--mutations=N] FILE_OR_FOLDER...\n"
               "  replays each file (every file of a folder): whole, its prefixes and fixed mutations\n"
               "  --prefixes=N   prefixes of a long file (default 256)\n"
               "  --mutations=N  mutations of each file (default 200)\n"
               "  -h, --help     show this and end\n",
               program);
}

// The number after "--name=" in `arg`, or -1 when `arg` is not that option or the number is not
// one from 1 to 100000.
long CountOption(const std::string& arg, const std::string& name) {
  const std::string head = "--" + name + "=";
  if (!arg.starts_with(head)) return -1;
  const std::string digits = arg.substr(head.size());
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long n = std::stol(digits);
  return n >= 1 && n <= 100000 ? n : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "replay";
  TReplayCounts counts;
  std::vector<std::string> inputs;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && (arg == "--help" || arg == "-h")) {
      Usage(program, stdout);
      return 0;
    }
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.starts_with("-")) {
      if (const long n = CountOption(arg, "prefixes"); n > 0) {
        counts.prefixes = size_t(n);
      } else if (const long m = CountOption(arg, "mutations"); m > 0) {
        counts.mutations = int(m);
      } else {
        std::fprintf(stderr, "%s: unknown option %s\n", program, arg.c_str());
        Usage(program, stderr);
        return 2;
      }
    } else {
      inputs.push_back(arg);
    }
  }
  size_t files = 0;
  for (const std::string& input : inputs) {
    std::filesystem::path arg = input;
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    } else {
      paths.push_back(arg);
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      Replay(ReadAll(path), counts);
      ++files;
    }
  }
  std::printf("replayed %zu inputs\n", files);
  return files > 0 ? 0 : 1;
}
