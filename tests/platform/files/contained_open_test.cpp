// Files that must lie inside given folders: links that lead out (to the folder above, to the root,
// to a file outside, at the end of a chain) reach nothing, links that stay inside (or lead to another
// of the folders) are followed, and a link changed while files are opened never lets a byte of a
// file outside be read.
#include "platform/files/contained_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/dirs.h"

namespace kova::plat {
namespace {

// A private folder of the test's, by its real path, removed with the object.
class Tree {
 public:
  Tree() : root_(*RealFolderPath(*MakePrivateDirectory(SystemTempFolder(), "contained"))) {}
  ~Tree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  void File(const std::string& rel, const std::string& contents) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << contents;
  }
  void Link(const std::string& rel, const std::string& target) const {
    ASSERT_EQ(::symlink(target.c_str(), Path(rel).c_str()), 0) << rel;
  }

 private:
  std::string root_;
};

std::string ReadAll(TFile& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  EXPECT_EQ(file.Read(bytes.data(), static_cast<int64_t>(bytes.size())), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// TREE/secret.txt lies outside; TREE/game and TREE/more are the folders given.
class ContainedOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("secret.txt", "secret");
    tree.File("game/in.txt", "in");
    tree.File("game/sub/deep.txt", "deep");
    tree.File("more/other.txt", "other");
    tree.Link("game/ld", "..");
    tree.Link("game/lf.txt", "../secret.txt");
    tree.Link("game/root", "/");
    tree.Link("game/lin.txt", "sub/deep.txt");
    tree.Link("game/chain1", "chain2");
    tree.Link("game/chain2", "sub/../lin.txt");
    tree.Link("game/chainout", "chainmid");
    tree.Link("game/chainmid", "ld/secret.txt");
    tree.Link("game/abs.txt", tree.Path("game/in.txt"));
    tree.Link("game/absout.txt", tree.Path("secret.txt"));
    tree.Link("game/tomore.txt", "../more/other.txt");
    tree.Link("game/loop", "loop2");
    tree.Link("game/loop2", "loop");
    tree.Link("game/dirlink", "sub");
    ASSERT_EQ(::mkfifo(tree.Path("game/pipe").c_str(), 0600), 0);
    roots = {*RealFolderPath(tree.Path("game")), *RealFolderPath(tree.Path("more"))};
  }

  Tree tree;
  std::vector<std::string> roots;
};

TEST_F(ContainedOpenTest, OnlyFilesWhoseRealPathLiesInsideAreFound) {
  struct Case {
    std::string rel;
    const char* contents;  // nullptr: nothing found
    std::string real;      // the real path found (relative to the tree), when not the name itself
  };
  const Case cases[] = {
      {"game/in.txt", "in", ""},
      {"game/sub/deep.txt", "deep", ""},
      {"game/./sub//deep.txt", "deep", "game/sub/deep.txt"},
      {"game/sub/../in.txt", "in", "game/in.txt"},
      {"game/ld/secret.txt", nullptr, ""},                     // a link to the folder above
      {"game/ld/game/in.txt", "in", "game/in.txt"},           // out and back in: it lies inside
      {"game/lf.txt", nullptr, ""},                            // a link to a file outside
      {"game/root" + tree.Path("secret.txt"), nullptr, ""},    // a link to the machine's root
      {"game/lin.txt", "deep", "game/sub/deep.txt"},           // a link to a file inside
      {"game/chain1", "deep", "game/sub/deep.txt"},            // a chain that stays inside
      {"game/chainout", nullptr, ""},                          // a chain that leads out
      {"game/abs.txt", "in", "game/in.txt"},                   // an absolute link inside
      {"game/absout.txt", nullptr, ""},
      {"game/tomore.txt", "other", "more/other.txt"},          // another of the folders
      {"game/dirlink/deep.txt", "deep", "game/sub/deep.txt"},
      {"game/loop", nullptr, ""},                              // links without end
      {"game/sub", nullptr, ""},                               // a folder is no file
      {"game/pipe", nullptr, ""},                              // nor a pipe (never waited on)
      {"game/missing.txt", nullptr, ""},
      {"game/in.txt/x", nullptr, ""},
      {"secret.txt", nullptr, ""},
  };
  for (const Case& c : cases) {
    for (bool open : {false, true}) {
      SCOPED_TRACE(c.rel + (open ? " (opened)" : " (tested)"));
      std::optional<TContainedFile> found = FindContainedFile(tree.Path(c.rel), roots, open);
      ASSERT_EQ(found.has_value(), c.contents != nullptr);
      if (!found) continue;
      EXPECT_EQ(found->real_path, tree.Path(c.real.empty() ? c.rel : c.real));
      EXPECT_EQ(found->file.IsOpen(), open);
      if (open) {
        EXPECT_EQ(ReadAll(found->file), c.contents);
      }
    }
  }
  // The root itself as the folder: everything that is a file.
  const std::string everywhere[] = {"/"};
  EXPECT_TRUE(FindContainedFile(tree.Path("game/lf.txt"), everywhere, false).has_value());
}

TEST_F(ContainedOpenTest, RealFolderPaths) {
  EXPECT_EQ(RealFolderPath(tree.Path("game/ld/game/dirlink/")), tree.Path("game/sub"));
  EXPECT_EQ(RealFolderPath("/"), "/");
  EXPECT_EQ(RealFolderPath(tree.Path("game/root")), "/");
  EXPECT_EQ(RealFolderPath(tree.Path("game/in.txt")), std::nullopt);
  EXPECT_EQ(RealFolderPath(tree.Path("game/loop")), std::nullopt);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(RealFolderPath("."), std::string(cwd));
  EXPECT_TRUE(PathInside("/a/b", "/a") && PathInside("/a", "/a") && PathInside("/a", "/"));
  EXPECT_FALSE(PathInside("/ab", "/a") || PathInside("/", "/a"));
}

// A link (first the file's, then a folder's on the way) switched between a target inside and one
// outside as fast as a thread can, while the files are opened: whatever the walk finds was inside.
TEST_F(ContainedOpenTest, ALinkChangedWhileFilesAreOpenedNeverLeadsOut) {
  tree.File("game/sub/secret.txt", "inside");
  struct Flip {
    std::string link;
    std::string inside, outside;
    std::string opened;
  };
  const Flip flips[] = {{"game/flip", "in.txt", "../secret.txt", "game/flip"},
                        {"game/flipdir", "sub", "..", "game/flipdir/secret.txt"}};
  for (const Flip& f : flips) {
    SCOPED_TRACE(f.opened);
    std::atomic<bool> stop = false;
    const std::string link = tree.Path(f.link), next = link + ".next";
    tree.Link(f.link, f.inside);
    std::thread flipper([&] {
      for (bool out = true; !stop; out = !out) {
        ::unlink(next.c_str());
        if (::symlink((out ? f.outside : f.inside).c_str(), next.c_str()) == 0) ::rename(next.c_str(), link.c_str());
      }
    });
    int found = 0;
    for (int i = 0; i < 3000; ++i) {
      std::optional<TContainedFile> file = FindContainedFile(tree.Path(f.opened), roots, true);
      if (!file) continue;
      ++found;
      ASSERT_NE(ReadAll(file->file), "secret");
    }
    stop = true;
    flipper.join();
    EXPECT_GT(found, 0);
  }
}

}  // namespace
}  // namespace kova::plat
