// A run's work folder: named with its process id, private, locked while it lives and removed with
// it; a start removes the folders of runs that are gone, and nothing else.
#include "platform/files/run_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/dirs.h"

namespace kova::plat {
namespace {

namespace fs = std::filesystem;

class RunFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { parent_ = *MakePrivateDirectory(SystemTempFolder(), "runfolders"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(parent_, ec);
  }

  // A folder of the given name in the parent, with one work file in it.
  std::string Folder(const std::string& name) const {
    const std::string path = parent_ + "/" + name;
    fs::create_directory(path);
    std::ofstream(path + "/~kv00000000.wmv") << "clip";
    return path;
  }

  // The id of a process that has ended.
  static pid_t GonePid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
  }

  std::string parent_;
};

TEST_F(RunFolderTest, AFolderOfItsOwnNamedWithTheProcessAndRemovedWithIt) {
  std::string path;
  {
    TRunFolder folder;
    ASSERT_TRUE(folder.Make(parent_, "kovaplayer-"));
    path = folder.Path();
    const std::string name = fs::path(path.substr(0, path.size() - 1)).filename();
    const std::string prefix = "kovaplayer-" + std::to_string(::getpid()) + "-";
    ASSERT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_EQ(name.size(), prefix.size() + 6);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Held locked: nobody else can take its lock while it lives.
    const int other = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    std::ofstream(path + "~kv00000000.wmv") << "clip";
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RunFolderTest, AStartRemovesOnlyTheFoldersOfRunsThatAreGone) {
  const std::string gone = std::to_string(GonePid());
  const std::string left = Folder("kovaplayer-" + gone + "-a1B2c3");
  // Kept: a live process's (the test's own parent), one whose lock is held, names of other forms,
  // a link to a folder, and a plain file.
  const std::string live = Folder("kovaplayer-" + std::to_string(::getppid()) + "-a1B2c3");
  const std::string locked = Folder("kovaplayer-" + gone + "-lOcKed");
  const int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const std::vector<std::string> others = {Folder("kovaplayer-" + gone + "-abc"), Folder("kovaplayer-x" + gone + "-abcdef"),
                                           Folder("other-" + gone + "-abcdef"), Folder("kovaplayer-" + gone)};
  const std::string target = Folder("target");
  const std::string link = parent_ + "/kovaplayer-" + gone + "-linked";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string file = parent_ + "/kovaplayer-" + gone + "-afile1";
  std::ofstream(file) << "x";

  EXPECT_EQ(RemoveLeftRunFolders(parent_, "kovaplayer-"), 1);
  EXPECT_FALSE(fs::exists(left));
  for (const std::string& kept : {live, locked, target}) EXPECT_TRUE(fs::exists(kept + "/~kv00000000.wmv")) << kept;
  for (const std::string& kept : others) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(file));
  ::close(lock);
  // Once its lock is free, the folder of the gone process goes too.
  EXPECT_EQ(RemoveLeftRunFolders(parent_, "kovaplayer-"), 1);
  EXPECT_FALSE(fs::exists(locked));
}

}  // namespace
}  // namespace kova::plat
