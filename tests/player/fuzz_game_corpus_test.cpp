// Writes the seed corpora of the fuzz targets that run the fuzz game in a session (scene, history,
// read_marks, mes_data, save_file, text_file and input in tools/fuzz): run with
// KOVA_WRITE_FUZZ_CORPUS=1 after changing a saver, the fuzz game or a target's input layout. The
// sections are written by the engine's own savers from states built in the same session the
// targets run (tools/fuzz/fuzz_session.h); the forms of older data versions, which this player
// never writes, are written byte by byte from their layouts. The test build replays the corpora
// (FuzzReplay.*); this file only makes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/host/component_factory.h"
#include "components/scene/kova_base_list.h"
#include "components/text/kova_history.h"
#include "core/streams/stream.h"
#include "fuzz_session.h"
#include "script/ports/read_marks.h"
#include "script/project.h"
#include "script/values/params.h"
#include "support/game_tree.h"
#include "support/le_writer.h"
#include "support/text_cost_fixtures.h"

namespace kova::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The version byte of the targets: the save's data version less 107.
uint8_t VersionByte(int32_t version) { return uint8_t(version - kGameSaveOldestVersion); }
const uint8_t kNewest = VersionByte(kGameSaveVersion);

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path folder = std::filesystem::path(KOVA_TESTS_DIR) / "fuzz" / "corpus" / target;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Prefixed(std::initializer_list<uint8_t> head, const Bytes& body) {
  Bytes out(head);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Of(const TMemoryStream& s) { return Bytes(s.Bytes().begin(), s.Bytes().end()); }

void SetInt(TScenePort& scene, const std::string& name, int32_t id, int32_t v) {
  TParamInt p;
  p.SetInt(v);
  scene.SetProp(name, id, p);
}
void SetStr(TScenePort& scene, const std::string& name, int32_t id, const std::string& v) {
  TParamStr p;
  p.SetStr(v);
  scene.SetProp(name, id, p);
}

// A component of `code` named `name` with the properties most kinds have, its pictures, film,
// map and sound the fuzz game's; false when the scene makes none of that kind.
bool MakeComponent(TScenePort& scene, uint8_t code, const std::string& name, const std::string& parent = "") {
  if (!scene.CreateComponent(code, name, parent)) return false;
  SetInt(scene, name, PR_LEFT, 4);
  SetInt(scene, name, PR_TOP, 6);
  SetInt(scene, name, PR_WIDTH, 40);
  SetInt(scene, name, PR_HEIGHT, 30);
  const char* source = code == KT_CINEMA ? kFuzzFilm : code == KT_SOUND ? kFuzzSound : kFuzzPicture;
  SetStr(scene, name, PR_SOURCE, source);
  SetStr(scene, name, PR_HOVERSOURCE, kFuzzPicture);
  SetStr(scene, name, PR_MAPSOURCE, kFuzzMap);
  if (code != KT_MES) SetStr(scene, name, PR_TEXT, "t\x82\xA0");
  return true;
}

// The codes the session registered a kind for.
std::vector<uint8_t> Kinds(fuzz::TFuzzSession& game) {
  std::vector<uint8_t> codes;
  for (int code = 2; code < 128; ++code) {
    if (game.Session().Scene().Kinds().Has(uint8_t(code))) codes.push_back(uint8_t(code));
  }
  return codes;
}

// A message history in the new form (wrapped at 200, pages of 50) or the legacy one, with a
// pending page.
void FillHistory(fuzz::TFuzzSession& game, bool new_form) {
  game.Session().Store().Globals.HistFormat = {16, 1, 1, new_form ? 200 : 0, 50, 4};
  TKovaMes& mes = *game.MessageWindow();
  TKovaNewHistory& history = *game.Root().History();
  history.Limit = 9;
  for (int32_t command = 0; command < kFuzzTextCount; ++command) {
    history.Note(mes, kFuzzTextPage, "v=" + std::to_string(command), 0, -1, 0, command);
    history.Commit(kFuzzMessageWindow);
  }
  history.Note(mes, kFuzzTextPage, "v=9", 1, -1, 0, 2);
}

void FillReadMarks(fuzz::TFuzzSession& game) {
  TKovaReadList& marks = *game.Root().ReadMarks();
  for (int32_t command = 0; command < kFuzzTextCount; ++command) {
    marks.Note(kFuzzMessageWindow, command % 2 ? "other.ksb" : kFuzzTextPage, command, command);
    marks.Commit(kFuzzMessageWindow);
  }
  marks.Note(kFuzzMessageWindow, kFuzzTextPage, 5, 1);
}

void WriteScenes() {
  ASSERT_TRUE(fuzz::WriteFuzzGame());
  std::vector<uint8_t> codes;
  {
    fuzz::TFuzzSession game;
    ASSERT_TRUE(game.Ok());
    codes = Kinds(game);
  }
  // One component of each kind, its record alone, after two frames (a kind that ends in them, as
  // a property motion without a target does, in its first state).
  for (uint8_t code : codes) {
    for (int frames : {2, 0}) {
      fuzz::TFuzzSession game;
      TScenePort& scene = game.Session().Ports().scene;
      ASSERT_TRUE(MakeComponent(scene, code, "c")) << int(code);
      if (code == KT_MES) game.Session().Ports().messages.InsertMessageText("c", kFuzzTextPage, 1, true);
      game.Frames(frames);
      if (const TKovaObject* c = scene.FindComponent("c")) {
        TMemoryStream record;
        c->SaveToStream(record);
        Write("scene", "kind_" + std::to_string(code), Prefixed({kNewest, code}, Of(record)));
        break;
      }
    }
  }
  // Every kind in one scene (the controls in a cabinet), a message window showing a text, a
  // queued event and the focus on an edit box.
  fuzz::TFuzzSession game;
  TScenePort& scene = game.Session().Ports().scene;
  ASSERT_TRUE(MakeComponent(scene, KT_CABINET, "shelf"));
  for (uint8_t code : codes) MakeComponent(scene, code, "k" + std::to_string(code), "shelf");
  game.MessageWindow();
  game.Session().Ports().messages.InsertMessageText(kFuzzMessageWindow, kFuzzTextPage, 2, true);
  MakeComponent(scene, KT_EDIT, "ed");
  game.Session().Ports().input.FocusCompo("ed");
  game.Frames(3);
  game.Session().Events().AddEvent(game.Root().ActiveBase()->Handle(), "h.ksb", nullptr, PR_ONLBTNDOWN);
  TMemoryStream section;
  game.Session().Ports().root.SaveScene(section);
  Write("scene", "every_kind", Prefixed({kNewest, 0}, Of(section)));
}

void WriteHistories() {
  for (bool new_form : {true, false}) {
    fuzz::TFuzzSession game;
    FillHistory(game, new_form);
    TMemoryStream section;
    game.Session().Ports().history.SaveHistory(section);
    Write("history", new_form ? "new_form" : "legacy_form", Prefixed({kNewest}, Of(section)));
  }
  // Before 113: a dropped string, the legacy entries as parallel arrays, the pending note.
  LeWriter old;
  old.Str("dropped").I32(2).Str(kFuzzTextPage).Str("").I32(0).I32(1).I32(0).I32(2).I32(200).I32(100).I32(200).I32(100);
  old.Str(kFuzzTextPage).I32(3).I32(0).I32(200).I32(100).Str(kFuzzMessageWindow);
  Write("history", "v112", Prefixed({VersionByte(112)}, old.Bytes()));
}

void WriteReadMarks() {
  fuzz::TFuzzSession game;
  FillReadMarks(game);
  TMemoryStream record;
  game.Session().Ports().history.SaveReadMarks(record);
  Write("read_marks", "v103", Prefixed({4}, Of(record)));
  Write("read_marks", "v100", Prefixed({1}, Of(record)));
  Write("read_marks", "v0_none", {0});
}

void WriteMessageData() {
  {
    fuzz::TFuzzSession game;
    game.Session().Ports().messages.InsertMessageText(kFuzzMessageWindow, kFuzzTextPage, 3, true);
    TMemoryStream record;
    game.MessageWindow()->MesData().SaveToStream(record);
    Write("mes_data", "one_text", Prefixed({kNewest, 0}, Of(record)));
  }
  {
    fuzz::TFuzzSession game;
    FillHistory(game, true);
    game.Session().Ports().messages.RecallHistory(kFuzzMessageWindow, 0, 1000, true);
    TMemoryStream record;
    game.MessageWindow()->MesData().SaveToStream(record);
    Write("mes_data", "recalled", Prefixed({kNewest, 1}, Of(record)));
  }
  {
    fuzz::TFuzzSession game;
    TKovaNewMesData& data = game.MessageWindow()->MesData();
    data.AddLegacy(kFuzzTextPage, 1, 0, {200, 120});
    data.AddLegacy("", 2, 1, {200, 120});
    TMemoryStream record;
    data.SaveToStream(record);
    Write("mes_data", "legacy", Prefixed({kNewest, 1}, Of(record)));
  }
  // Before 113: the legacy arrays only.
  LeWriter old;
  old.I32(2).Str(kFuzzTextPage).Str("").I32(0).I32(3).I32(0).I32(1).I32(200).I32(120).I32(200).I32(120);
  Write("mes_data", "v112_legacy", Prefixed({VersionByte(112), 0}, old.Bytes()));
}

void WriteSaveFiles() {
  fuzz::TFuzzSession game;
  TScenePort& scene = game.Session().Ports().scene;
  for (uint8_t code : Kinds(game)) MakeComponent(scene, code, "k" + std::to_string(code));
  FillHistory(game, true);
  FillReadMarks(game);
  TParamCollection& store = game.Session().Store();
  store.Declare("g", PT_INT, TVarScope::Global)->SetInt(3);
  store.Declare("st", PT_STR, TVarScope::Status)->SetStr("kept");
  TDBManager& tables = game.Session().Tables();
  tables.CreateTable("items", 0);
  tables.ActiveTable()->Fields().AddField("label", 4, 12);
  tables.ActiveTable()->Append();
  tables.ActiveTable()->SetStrAt(0, 0, "sword");
  game.Frames(2);
  TProject& project = *game.Session().Project();
  ASSERT_TRUE(project.DoSave(1, "", "one", 0));
  ASSERT_TRUE(project.DoSave(2, kFuzzTextPage, "two", 1));
  Write("save_file", "two_slots", GameTree::ReadHostFile(fuzz::FuzzFolder().File(std::string(kSaveFileName))));
}

void WriteTextFiles() {
  const std::string files[][2] = {
      {"lines", "first\r\nsecond\nthird\rfourth\r\n\r\n"},
      {"table", "name str 8\tlevel int\tok bool\r\nslime\t3\tTRUE\r\n\x83\x68\x83\x89\t9\tFALSE\r\n"},
      {"quoted", "a\tb\n\"x\ty\"\t\"q\\\"\"\n"},
      {"wide", WideTsv()},
  };
  for (const auto& [name, text] : files) Write("text_file", name, Bytes(text.begin(), text.end()));
}

void WriteInputs() {
  const std::string text =
      "# recorded input\n"
      "1 move 20 20\n"
      "2 ldown 20 20\n"
      "2 lup 20 20\n"
      "3 keydown 13\n"
      "3 keyup 13\n"
      "4 text \xE3\x81\x82\x41 b  # not a comment\n"
      "5 rdown 30 95\r\n"
      "5 rup 30 95\n"
      "6 wheelup\n"
      "7 wheeldown\n"
      "8 keydown 37\n"
      "9 keyup 37\n";
  Write("input", "every_event", Bytes(text.begin(), text.end()));
  const std::string clicks = "1 move 10 75\n2 ldown 10 75\n3 lup 10 75\n4 text abc\n5 keydown 8\n6 keyup 8\n";
  Write("input", "edit_box", Bytes(clicks.begin(), clicks.end()));
}

TEST(FuzzGameCorpus, WriteSeeds) {
  const char* enabled = std::getenv("KOVA_WRITE_FUZZ_CORPUS");
  if (!enabled || std::string(enabled) != "1") GTEST_SKIP() << "set KOVA_WRITE_FUZZ_CORPUS=1 to rewrite the seeds";
  WriteScenes();
  WriteHistories();
  WriteReadMarks();
  WriteMessageData();
  WriteSaveFiles();
  WriteTextFiles();
  WriteInputs();
}

}  // namespace
}  // namespace kova::test
