// A fixture for the tests that run a small game of one start page in the kovarun program and read
// what it says on standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/test_game.h"
#include "support/game_tree.h"
#include "support/page_writer.h"
#include "support/project_writer.h"
#include "support/run_program.h"

namespace kova::test {

// The bytes of the file at `path` ("" where there is none).
inline std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = GameTree::ReadHostFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// How often `part` stands in `text`, overlapping ones included.
inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PageGameTest : public ::testing::Test {
 protected:
  struct Played {
    int status = -1;
    std::string err;  // standard error
  };

  // Writes the game `folder` with `start` as its start page and runs it for `frames` frames.
  Played Play(const std::string& folder, const PageWriter& start, int frames,
              const ProjectBuilder& project = TestGameProject()) {
    tree.WriteFile(folder + "/kova.kpb", project.Build());
    tree.WriteFile(folder + "/install.dat", TestGameInstallSet());
    tree.WriteFile(folder + "/start.ksb", start.Bytes());
    Played p;
    const std::string err = tree.Path(folder + ".err");
    p.status = RunProgram(KOVARUN_PATH, {"--no-logo", tree.Path(folder), "--frames", std::to_string(frames)}, "", err);
    p.err = ReadText(err);
    return p;
  }

  GameTree tree;
};

}  // namespace kova::test
