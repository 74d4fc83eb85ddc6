// The programs link none of the libraries their back ends open when a game first needs them
// (FFmpeg, FluidSynth, libcdio, libcurl): what the system's loader maps at start (ldd, which
// follows every library the program needs, directly or through another) holds none of them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_tree.h"
#include "support/run_program.h"

namespace kova::test {
namespace {

// What ldd lists for `program`, one library a line.
std::string LoadedAtStart(const GameTree& tree, const std::string& program) {
  const std::string out = tree.Path("ldd.txt");
  EXPECT_EQ(RunProgram("/usr/bin/ldd", {program}, out, ""), 0) << program;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LinkedLibraries, TheProgramsMapNoneOfTheLibrariesOpenedOnFirstUse) {
  std::vector<std::string> programs = {KOVARUN_PATH};
#ifdef KOVAPLAYER_PATH
  programs.push_back(KOVAPLAYER_PATH);
#endif
  GameTree tree;
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::string libraries = LoadedAtStart(tree, program);
    // The libraries that stay linked are there: the list is the program's.
    EXPECT_NE(libraries.find("libvorbisfile.so"), std::string::npos) << libraries;
    EXPECT_NE(libraries.find("libpng16.so"), std::string::npos) << libraries;
    for (const char* lazy : {"libavcodec.so", "libavformat.so", "libavutil.so", "libswresample.so", "libswscale.so",
                             "libfluidsynth.so", "libcdio.so", "libcurl.so"}) {
      EXPECT_EQ(libraries.find(lazy), std::string::npos) << lazy << " is mapped at start";
    }
  }
}

}  // namespace
}  // namespace kova::test
