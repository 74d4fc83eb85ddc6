// The entry of every benchmark program: the benchmark library's own options, and the command line
// the other programs in bin/ share: --help or -h prints the usage on standard output; an unknown
// option or any other argument is refused with its name and the usage on standard error (exit
// status 2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

namespace {

void Usage(FILE* to, std::string_view program) {
  std::fprintf(to,
               "usage: %.*s [--benchmark_filter=REGEX] [--benchmark_OPTION=VALUE ...]\n"
               "  runs this program's benchmarks (all, or those whose names match REGEX) and prints their\n"
               "  timings\n"
               "  -h, --help  show this, with the benchmark options, and end\n",
               int(program.size()), program.data());
  std::fflush(to);
}

std::string_view BaseName(const char* path) {
  const std::string_view p = path ? path : "kova_bench";
  const size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view program = BaseName(argc > 0 ? argv[0] : nullptr);
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      Usage(stdout, program);
      std::fputs("the benchmark options:\n", stdout);
      std::fflush(stdout);
      benchmark::PrintDefaultHelp();
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  // What the library did not take: a lone "--" ends the options (these programs take no names).
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--" && i == argc - 1) break;
    std::fprintf(stderr, "%.*s: %s %s\n", int(program.size()), program.data(),
                 arg.starts_with("-") ? "unknown option" : "unexpected argument", argv[i]);
    Usage(stderr, program);
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
