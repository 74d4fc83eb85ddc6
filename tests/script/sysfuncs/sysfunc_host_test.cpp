// System functions that reach the player: components, saves and display modes through a fake
// host; game files through the virtual file system; the wallpaper and web addresses through the
// platform services.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "core/files/file_manager.h"
#include "platform/files/shell_open.h"
#include "platform/window/wallpaper.h"
#include "script/sysfuncs/sysfunc_rig.h"
#include "support/fake_script_host.h"
#include "support/game_tree.h"

namespace kova {
namespace {

using test::Ab;
using test::Ai;
using test::Ar;
using test::As;
using test::FakeScriptHost;
using test::SysFuncRig;
using F = TSysFunc;

// A host with components, saves and display modes.
class SceneHost : public FakeScriptHost {
 public:
  SceneHost() {
    FakeScriptHost& host = *this;
    // A (box) holds B (images) and C (box); D is a box without parent; M a preview menu.
  host.compos = {
      {"A", KT_BOX, "", 10, 20, true, {{PR_LEFT, "10"}}, {true, false}, {false, true}, {}},
      {"B", KT_IMAGES, "A", 0, 0, false, {}, {}, {}, {}},
      {"C", KT_BOX, "A", 0, 0, false, {}, {}, {}, {}},
      {"D", KT_BOX, "", 0, 0, false, {{PR_TEXT, "  Start\r\nload\r\nQuit \r\n"}}, {}, {}, {}},
      {"M", KT_PREVMENU, "", 0, 0, false, {}, {}, {false, false, true}, {"one", "two", "three"}},
  };
  // Each save pairs a slot number with its caption.
  host.saves = {{1, "one"}, {3, "three"}};
  // The mode fields come back, in order, through GetDisplayMode's four variables: width, height,
  // bits and refresh rate.
  host.modes = {{640, 480, 32, 60}, {800, 600, 16, 75}};
  }
};

TEST(SysFuncHost, ComponentAnswers) {
  SceneHost host;
  SysFuncRig rig(&host);
  // A sits at (10, 20), so ToClientX(15) = 15 − 10 = 5 and ToClientY(15) = 15 − 20 = −5, while
  // ToScreen adds the offsets back: 5 + 10 = 15 and 5 + 20 = 25. An unknown component returns the
  // coordinate unchanged. IndexOfMenu compares D's trimmed lines whole and without regard to case,
  // so "quit" finds "Quit " and "lo" finds nothing. An unknown save slot gives "".
  test::RunRows(rig, {
      {F::Exists, {As("A")}, "TRUE"},
      {F::Exists, {As("zz")}, "FALSE"},
      {F::Exists, {As("")}, "FALSE"},
      {F::GetProp, {As("A"), Ai(PR_LEFT)}, "10"},
      {F::GetCheck, {As("A"), Ai(0)}, "TRUE"},
      {F::GetCheck, {As("A"), Ai(1)}, "FALSE"},
      {F::GetEnabled, {As("A"), Ai(1)}, "TRUE"},
      {F::ToClientX, {As("A"), Ai(15)}, "5"},
      {F::ToClientY, {As("A"), Ai(15)}, "-5"},
      {F::ToScreenX, {As("A"), Ai(5)}, "15"},
      {F::ToScreenY, {As("A"), Ai(5)}, "25"},
      {F::ToClientX, {As("zz"), Ai(15)}, "15"},
      {F::ToScreenY, {As("zz"), Ai(-4)}, "-4"},
      {F::IndexOfMenu, {As("D"), As("LOAD")}, "1"},
      {F::IndexOfMenu, {As("D"), As("quit")}, "2"},
      {F::IndexOfMenu, {As("D"), As("lo")}, "-1"},
      {F::IndexOfMenu, {As("zz"), As("load")}, "-1"},
      {F::InPrimary, {As("A")}, "TRUE"},
      {F::InPrimary, {As("B")}, "FALSE"},
      {F::InPrimary, {As("")}, "FALSE"},
      {F::GetSaveCaption, {Ai(3)}, "three"},
      {F::GetSaveCaption, {Ai(2)}, ""},
  });
}

// With no such component the destination keeps its value.
TEST(SysFuncHost, MissingComponentLeavesTheDestination) {
  SceneHost host;
  SysFuncRig rig(&host);
  TParamCollectionItem* dest = rig.Var("d", PT_STR);
  for (TSysFunc f : {F::GetProp, F::GetCheck, F::GetEnabled}) {
    SCOPED_TRACE(SysFuncNames().Name(Ord(f)));
    dest->SetStr("kept");
    // CallInto answers "" and leaves the destination's old text in place.
    EXPECT_EQ(rig.CallInto(*dest, f, {As("zz"), Ai(0)}), "");
    EXPECT_EQ(dest->GetStr(), "kept");
  }
  EXPECT_EQ(rig.CallInto(*dest, F::SetProp, {As("zz"), Ai(PR_LEFT), Ai(3)}), "");
  EXPECT_EQ(rig.CallInto(*dest, F::SetCheck, {As("zz"), Ai(0), Ab(true)}), "");
  // No host call was made for the unknown component, setters included.
  EXPECT_TRUE(host.calls.empty());
}

TEST(SysFuncHost, SettersReachTheComponent) {
  SceneHost host;
  SysFuncRig rig(&host);
  rig.Call(F::SetProp, {As("A"), Ai(PR_LEFT), Ai(33)});
  rig.Call(F::SetCheck, {As("A"), Ai(1), Ab(true)});
  rig.Call(F::SetEnabled, {As("A"), Ai(0), Ab(true)});
  // Each setter reaches the host once, with booleans passed as 1.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"SetProp A 3 33", "SetItemChecked A 1 1", "SetItemEnabled A 0 1"}));
  // The check set just above reads back.
  EXPECT_EQ(rig.Call(F::GetCheck, {As("A"), Ai(1)}), "TRUE");
}

// A string index names an item of a preview menu unless it reads as a number; other components
// read it as a number.
TEST(SysFuncHost, EnabledIndexByItemName) {
  SceneHost host;
  SysFuncRig rig(&host);
  // "three" names M's item 2, and "2" reads as the number itself. "Three" makes the host's lookup
  // answer -1, giving FALSE, so item names are case-sensitive.
  EXPECT_EQ(rig.Call(F::GetEnabled, {As("M"), As("three")}), "TRUE");
  EXPECT_EQ(rig.Call(F::GetEnabled, {As("M"), As("2")}), "TRUE");
  EXPECT_EQ(rig.Call(F::GetEnabled, {As("M"), As("Three")}), "FALSE");
  rig.Call(F::SetEnabled, {As("M"), As("one"), Ab(true)});
  // For the box A, "one" is read as a number, which gives 0.
  rig.Call(F::SetEnabled, {As("A"), As("one"), Ab(true)});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"GetItem M 2", "GetItem M 2", "GetItem M -1",
                                                  "SetItemEnabled M 0 1", "SetItemEnabled A 0 1"}));
}

TEST(SysFuncHost, ListCompo) {
  SceneHost host;
  SysFuncRig rig(&host);
  rig.Var("v", PT_STR);
  struct Case {
    std::vector<test::Arg> args;
    std::string count, names;
  } cases[] = {
      {{Ar("v")}, "5", "A|B|C|D|M"},
      {{Ar("v"), Ai(KT_BOX)}, "3", "A|C|D"},
      {{Ar("v"), Ai(99)}, "5", "A|B|C|D|M"},            // above 27: every type
      {{Ar("v"), Ai(256 + KT_BOX)}, "3", "A|C|D"},      // only the low byte counts
      {{Ar("v"), Ai(0), As("A")}, "2", "B|C"},
      {{Ar("v"), Ai(KT_BOX), As("zz")}, "2", "A|D"},    // an unknown parent: those without one
      {{Ar("v"), Ai(KT_TIMER)}, "0", ""},
  };
  for (const Case& c : cases) {
    // The count and the names are checked per case. Type 0 with parent A lists both children
    // whatever their types, and no timer exists, so that case lists nothing.
    EXPECT_EQ(rig.Call(F::ListCompo, c.args), c.count);
    EXPECT_EQ(rig.Elements("v"), c.names);
  }
  TParamCollectionItem* v = rig.store.FindParam("v");
  // After the empty listing, v is left holding one element.
  EXPECT_EQ(v->Count(), 1);
  FakeScriptHost empty;
  SysFuncRig bare(&empty);
  bare.Var("v", PT_STR);
  // A host with no components lists none, even with every type allowed.
  EXPECT_EQ(bare.Call(F::ListCompo, {Ar("v"), Ai(99)}), "0");
  EXPECT_EQ(bare.Elements("v"), "");
}

TEST(SysFuncHost, SavesAndDisplayModes) {
  SceneHost host;
  SysFuncRig rig(&host);
  rig.Var("c", PT_STR);
  rig.Var("s", PT_INT);
  // Captions go to c and slot numbers to s, in the same order; with no variables the call still
  // answers the count.
  EXPECT_EQ(rig.Call(F::ListSaveCaption, {Ar("c"), Ar("s")}), "2");
  EXPECT_EQ(rig.Elements("c"), "one|three");
  EXPECT_EQ(rig.Elements("s"), "1|3");
  EXPECT_EQ(rig.Call(F::ListSaveCaption, {}), "2");
  host.saves.clear();
  EXPECT_EQ(rig.Call(F::ListSaveCaption, {Ar("c"), Ar("s")}), "0");
  EXPECT_EQ(rig.Elements("c"), "");
  // With no saves, each variable reads as its type's zero.
  EXPECT_EQ(rig.Elements("s"), "0");

  for (const char* name : {"w", "h", "b", "hz"}) rig.Var(name, PT_INT)->SetInt(-7);
  // Index 2 is past the two modes and -1 is before them; both fail and leave every variable at -7.
  EXPECT_EQ(rig.Call(F::GetDisplayMode, {Ai(2), Ar("w"), Ar("h"), Ar("b"), Ar("hz")}), "FALSE");
  EXPECT_EQ(rig.Call(F::GetDisplayMode, {Ai(-1), Ar("w"), Ar("h"), Ar("b"), Ar("hz")}), "FALSE");
  EXPECT_EQ(rig.Elements("w") + rig.Elements("h") + rig.Elements("b") + rig.Elements("hz"), "-7-7-7-7");
  // Index 1 is the second mode.
  EXPECT_EQ(rig.Call(F::GetDisplayMode, {Ai(1), Ar("w"), Ar("h"), Ar("b"), Ar("hz")}), "TRUE");
  EXPECT_EQ(rig.Elements("w") + "," + rig.Elements("h") + "," + rig.Elements("b") + "," + rig.Elements("hz"),
            "800,600,16,75");
  // The null host has no screen manager and no saves.
  SysFuncRig null_rig;
  null_rig.Var("w", PT_INT);
  EXPECT_EQ(null_rig.Call(F::GetDisplayMode, {Ai(0), Ar("w"), Ar("w"), Ar("w"), Ar("w")}), "FALSE");
  EXPECT_EQ(null_rig.Call(F::GetSaveCaption, {Ai(0)}), "");
}

// Game files come from the virtual file system; the global file manager serves a temporary tree.
class SysFuncFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.WriteFile("crlf.txt", "a\r\nb\r\n");
    tree_.WriteFile("lf.txt", "a\nb");
    tree_.WriteFile("cr.txt", "a\rb\r");
    tree_.WriteFile("empty.txt", "");
    tree_.WriteFile("blank.txt", "\r\n");
    tree_.WriteFile("\x95\x5C.txt", "x");
    files_.SetFolder(tree_.Root());
  }

  test::GameTree tree_;
  TVrFileManager files_;
};

TEST_F(SysFuncFiles, FileExistsAndLoadTextFile) {
  FakeScriptHost host(&files_);
  // project_refused makes the host's existence test deny lf.txt.
  host.project_refused = {"lf.txt"};
  SysFuncRig rig(&host);
  TParamCollectionItem* v = rig.Var("v", PT_STR);
  // A file name with non-ASCII bytes is found; an empty name is not.
  test::RunRows(rig, {
      {F::FileExists, {As("crlf.txt")}, "TRUE"},
      {F::FileExists, {As("\x95\x5C.txt")}, "TRUE"},
      {F::FileExists, {As("nope.txt")}, "FALSE"},
      {F::FileExists, {As("")}, "FALSE"},
  });
  struct Case {
    const char* file;
    std::string result, lines;
  } cases[] = {
      {"crlf.txt", "TRUE", "a|b"},
      {"cr.txt", "TRUE", "a|b"},
      {"blank.txt", "TRUE", ""},
      {"empty.txt", "FALSE", "kept"},
      {"nope.txt", "FALSE", "kept"},
      {"lf.txt", "FALSE", "kept"},  // the project's test decides, even when the file is there
  };
  // Lines end at CRLF or CR. An empty file fails like a missing or refused one, leaving v as
  // "kept", while a file holding only a line break succeeds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    v->SetStr("kept");
    EXPECT_EQ(rig.Call(F::LoadTextFile, {Ar("v"), As(c.file)}), c.result);
    EXPECT_EQ(rig.Elements("v"), c.lines);
  }
  // Without a project the existence test is the file manager's.
  SysFuncRig null_rig;
  null_rig.parts.files.SetFolder(tree_.Root());
  null_rig.Var("v", PT_STR);
  // Here lf.txt loads, and a final line without a break still counts.
  EXPECT_EQ(null_rig.Call(F::LoadTextFile, {Ar("v"), As("lf.txt")}), "TRUE");
  EXPECT_EQ(null_rig.Elements("v"), "a|b");
}

// A game folder with links that lead out of it: the text beyond them is no file of the game's.
TEST(SysFuncHostLinks, TextFilesOutsideTheGameFolderAreMissing) {
  test::GameTree tree;
  tree.WriteFile("secret.txt", "secret");
  tree.WriteFile("game/in.txt", "a\nb");
  for (const auto& [name, target] : {std::pair<const char*, const char*>{"game/ld", ".."}, {"game/lf.txt", "../secret.txt"},
                                     {"game/link.txt", "in.txt"}}) {
    // ld points at the parent folder, lf.txt at a file outside the game folder, and link.txt at a
    // file inside it.
    ASSERT_EQ(::symlink(target, tree.Path(name).c_str()), 0) << name;
  }
  SysFuncRig rig;
  rig.parts.files.SetFolder(tree.Path("game"));
  TParamCollectionItem* v = rig.Var("v", PT_STR);
  // Both separator styles are tried through the link to the parent.
  for (const char* name : {"ld\\secret.txt", "ld/secret.txt", "lf.txt"}) {
    SCOPED_TRACE(name);
    v->SetStr("kept");
    EXPECT_EQ(rig.Call(F::FileExists, {As(name)}), "FALSE");
    EXPECT_EQ(rig.Call(F::LoadTextFile, {Ar("v"), As(name)}), "FALSE");
    EXPECT_EQ(rig.Elements("v"), "kept");
  }
  // A link whose target stays inside the folder loads as usual.
  EXPECT_EQ(rig.Call(F::LoadTextFile, {Ar("v"), As("link.txt")}), "TRUE");
  EXPECT_EQ(rig.Elements("v"), "a|b");
}

TEST(SysFuncHostNoFiles, WithoutAFileManagerNothingExists) {
  SysFuncRig rig;
  // A fresh rig has no folder.
  ASSERT_TRUE(rig.store.Ports().files.Folder().empty());
  rig.Var("v", PT_STR);
  EXPECT_EQ(rig.Call(F::FileExists, {As("a.txt")}), "FALSE");
  EXPECT_EQ(rig.Call(F::LoadTextFile, {Ar("v"), As("a.txt")}), "FALSE");
}

// A wallpaper service that accepts every picture and remembers the request.
class AcceptingWallpaper : public plat::IWallpaper {
 public:
  // The style is kept so the tests can check how the script's style number was mapped.
  bool SetWallpaper(const std::string& host_path, plat::TWallpaperStyle style) override {
    path = host_path;
    this->style = style;
    ++count;
    return true;
  }
  std::string path;
  plat::TWallpaperStyle style = plat::TWallpaperStyle::Centred;
  int count = 0;
};

class SysFuncWallpaper : public ::testing::Test {
 protected:
  // XDG_DATA_HOME is pointed at the temporary tree so the picture is written there; TearDown
  // restores the old value, or unsets the variable if there was none.
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("XDG_DATA_HOME", tree_.Root().c_str(), 1);
    tree_.WriteFile("game/pic.png", "png");
    files_.SetFolder(tree_.Path("game"));
  }
  void TearDown() override {
    if (had_) {
      setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  // This is where the wallpaper picture is expected to be written.
  std::string WallFile() const { return tree_.Root() + "/kovaplayer/kovawall.bmp"; }

  test::GameTree tree_;
  TVrFileManager files_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(SysFuncWallpaper, SavesThePictureThenAsksTheDesktop) {
  FakeScriptHost host(&files_);
  SysFuncRig rig(&host);
  // The headless service refuses: False, after the picture was written.
  EXPECT_EQ(rig.Call(F::SetWallPaper, {As(""), Ai(0)}), "FALSE");
  // An empty name saves the current layer to the wall file.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"SaveLayerBitmap " + WallFile()}));

  AcceptingWallpaper desktop;
  host.Services().wallpaper = &desktop;
  host.calls.clear();
  // A named picture is saved to the same file; style 1 becomes Tiled and 2 Stretched.
  EXPECT_EQ(rig.Call(F::SetWallPaper, {As("pic.png"), Ai(1)}), "TRUE");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"SavePictureBitmap pic.png " + WallFile()}));
  EXPECT_EQ(desktop.path, WallFile());
  EXPECT_EQ(desktop.style, plat::TWallpaperStyle::Tiled);
  EXPECT_EQ(rig.Call(F::SetWallPaper, {As(""), Ai(2)}), "TRUE");
  EXPECT_EQ(desktop.style, plat::TWallpaperStyle::Stretched);
  EXPECT_EQ(desktop.count, 2);

  // A missing file, or a picture that was not written, never reaches the desktop.
  host.calls.clear();
  EXPECT_EQ(rig.Call(F::SetWallPaper, {As("nope.png"), Ai(0)}), "FALSE");
  // A missing picture fails before any host call.
  EXPECT_TRUE(host.calls.empty());
  // A failed bitmap save answers FALSE, and the desktop count stays at 2.
  host.picture_bitmap_ok = false;
  EXPECT_EQ(rig.Call(F::SetWallPaper, {As("pic.png"), Ai(0)}), "FALSE");
  host.layer_bitmap_ok = false;
  EXPECT_EQ(rig.Call(F::SetWallPaper, {As(""), Ai(0)}), "FALSE");
  EXPECT_EQ(desktop.count, 2);
}

TEST(SysFuncShell, OpenUrlOnlyForWebAddresses) {
  plat::TRecordingUrlOpener opener;
  FakeScriptHost host;
  host.Services().urls = &opener;
  SysFuncRig rig(&host);
  // Only lower-case http, https or ftp followed by "://" and a host are accepted: upper case, a
  // leading space, an empty host and other schemes are all refused, and none reaches the opener.
  for (const char* url : {"www.example.com", "HTTP://EXAMPLE.COM", "mailto:x", "", " http://x", "http.html", "ftp/../x",
                          "http:x", "https:/x", "http://", "ftp:///etc/passwd", "httpx://x", "file:///x"}) {
    EXPECT_EQ(rig.Call(F::OpenUrl, {As(url)}), "FALSE");
  }
  EXPECT_TRUE(opener.Urls().empty());
  // Accepted addresses keep their spaces and punctuation; non-ASCII bytes are converted before
  // they reach the opener, as the expected list shows.
  rig.Call(F::OpenUrl, {As("http://example.com/?q=\x95\x5C")});
  rig.Call(F::OpenUrl, {As("ftp://host/a b;c")});
  rig.Call(F::OpenUrl, {As("https://h")});
  EXPECT_EQ(opener.Urls(),
            (std::vector<std::string>{"http://example.com/?q=\xE8\xA1\xA8", "ftp://host/a b;c", "https://h"}));
}

}  // namespace
}  // namespace kova
