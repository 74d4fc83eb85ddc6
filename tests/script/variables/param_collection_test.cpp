/*
 * Tests the variable store TParamCollection: its registered system variables, the name rule,
 * lookup by call depth, freeing by depth and game reset, references bound to array elements, value
 * copies, the @Temp target, and the game and status sections it saves and loads. Items are created
 * through Declare or AddParam and found case-insensitively through FindParam, FindScoped and
 * IndexOf, with CurrentDepth deciding which locals are visible. Saving writes records from the
 * last item to the first, so a load reverses the store's order and a second save and load gives
 * the first bytes back. Populate, SaveGame and SectionForVersion build the stores and byte images
 * that the section tests compare.
 */
#include "script/variables/param_collection.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/format.h"
#include "core/streams/stream.h"
#include "script/script_test_util.h"
#include "script/values/data_budget.h"
#include "script/values/params.h"
#include "script/values/script_errors.h"
#include "support/le_writer.h"
#include "support/record_round_trip.h"

namespace kova {
namespace {

using test::ErrorOf;
using test::LeWriter;
using test::StreamBytes;

// A fresh store holds exactly kSysVarCount items, each at the index equal to its system id, so
// system ids can be used directly as indices.
TEST(VariableStore, RegistersTheSystemVariables) {
  TParamCollection store;
  ASSERT_EQ(store.Count(), kSysVarCount);
  for (int32_t id = 0; id < kSysVarCount; ++id) {
    TParamCollectionItem* item = store.Items(id);
    EXPECT_TRUE(item->IsSystem());
    EXPECT_EQ(item->SystemId(), id);
    EXPECT_EQ(item->Name(), SysVarName(id));
  }
  // IndexOf ignores case, so "@RESULT" and "@wheelup" match their registered names, and it returns
  // -1 for an unknown name.
  EXPECT_EQ(store.IndexOf("@RESULT"), 0);
  EXPECT_EQ(store.IndexOf("@wheelup"), 48);
  EXPECT_EQ(store.IndexOf("@nothing"), -1);
}

// Names that start with a digit, hold a half-width space or are empty are refused with
// VarNameError, the message formatted with the refused name.
TEST(VariableStore, NameRule) {
  TParamCollection store;
  for (const char* bad : {"1abc", "a b", "", "9", " x"}) {
    const std::string expected = Format(MsgText(TMsg::VarNameError).c_str(), bad);
    EXPECT_EQ(ErrorOf<EScriptError>([&] { store.Declare(bad, PT_INT, TVarScope::Global); }), expected) << bad;
  }
  EXPECT_EQ(store.Count(), kSysVarCount);  // refused names leave no item behind
  // "@" and "____" names pass; a full-width space (81 40) is no half-width space, and a name of
  // double-byte characters may hold any trail byte.
  for (const char* good : {"@x", "____1", "a\x81\x40" "b", "\x82\xA0", "x1"}) {
    EXPECT_NO_THROW(store.Declare(good, PT_INT, TVarScope::Global)) << good;
  }
  TParamCollectionItem* x = store.FindParam("x1");
  // SetName applies the same rule as Declare and, when it refuses, keeps the old name.
  EXPECT_THROW(x->SetName("0x"), EScriptError);
  EXPECT_EQ(x->Name(), "x1");
}

// Lookup is by name without case; a local is seen only at the depth it was declared at, and there
// it hides a global of the same name.
TEST(VariableStore, ScopesAndLookup) {
  TParamCollection store;
  TParamCollectionItem* global = store.Declare("x", PT_INT, TVarScope::Global);
  global->SetInt(1);
  // Declare takes a local's FrameDepth from CurrentDepth, so the depth must be set before the
  // local is declared; here it becomes 2.
  store.CurrentDepth = 2;
  TParamCollectionItem* local = store.Declare("X", PT_INT, TVarScope::Local);
  local->SetInt(2);
  EXPECT_EQ(local->FrameDepth, 2);
  EXPECT_EQ(local->LocalFlag, 1);
  EXPECT_EQ(store.FindParam("x"), local);
  store.CurrentDepth = 3;
  // At depth 3 the depth-2 local is hidden again, so a deeper frame does not see the locals of the
  // frame that called it.
  EXPECT_EQ(store.FindParam("x"), global);
  store.CurrentDepth = 1;
  EXPECT_EQ(store.FindParam("x"), global);
  // FindScoped with true looks only at locals of the current depth, and with false only at
  // non-locals, so at depth 1 no local "x" is found.
  EXPECT_EQ(store.FindScoped("x", true), nullptr);
  store.CurrentDepth = 2;
  EXPECT_EQ(store.FindScoped("x", true), local);
  EXPECT_EQ(store.FindScoped("x", false), global);

  // Of two non-locals of one name, the one named earliest is found; declarations find the latest.
  TParamCollectionItem* second = store.AddParam(PT_STR);
  // AddParam gives an unnamed item; SetName makes "dup" and "DUP" two items whose names differ
  // only in case.
  second->SetName("dup");
  TParamCollectionItem* third = store.AddParam(PT_STR);
  third->SetName("DUP");
  EXPECT_EQ(store.FindParam("dup"), second);
  EXPECT_EQ(store.FindScoped("dup", false), third);
}

// FreeDepth removes the AutoFree and Local variables of one depth; ClearGame removes every
// non-status variable and resets Globals.
TEST(VariableStore, FreeDepthAndClearGame) {
  TParamCollection store;
  store.Declare("g", PT_INT, TVarScope::Global);
  TParamCollectionItem* status = store.Declare("s", PT_STR, TVarScope::Status);
  status->SetStr("kept");
  store.CurrentDepth = 1;
  store.Declare("a1", PT_INT, TVarScope::AutoFree);
  store.CurrentDepth = 2;
  store.Declare("a2", PT_INT, TVarScope::AutoFree);
  store.Declare("l2", PT_INT, TVarScope::Local);
  // Freeing depth 2 drops a2 and l2 but keeps a1, declared at depth 1.
  store.FreeDepth(2);
  EXPECT_EQ(store.FindParam("a2"), nullptr);
  EXPECT_EQ(store.FindParam("l2"), nullptr);
  EXPECT_NE(store.FindParam("a1"), nullptr);
  store.FreeDepth(-1);  // never frees globals, status or system variables
  // a1 survives FreeDepth(-1) as well, so g, s and a1 remain: kSysVarCount + 3.
  EXPECT_EQ(store.Count(), kSysVarCount + 3);

  store.Globals.TextDelay = 10;
  store.Globals.Cursor = "hand";
  store.Globals.HistFormat = {1, 2, 3, 4, 5, 6};
  // ClearGame drops g and a1, keeps the status variable s with its value, and puts TextDelay back
  // to 50, Cursor to empty and HistFormat to zeros.
  store.ClearGame();
  EXPECT_EQ(store.Count(), kSysVarCount + 1);
  EXPECT_EQ(store.FindParam("s")->GetStr(), "kept");
  EXPECT_EQ(store.Globals.TextDelay, 50);
  EXPECT_EQ(store.Globals.Cursor, "");
  EXPECT_EQ(store.Globals.HistFormat[5], 0);

  // Declaring an existing status variable keeps its value; any other declaration resets.
  EXPECT_EQ(store.Declare("s", PT_STR, TVarScope::Status)->GetStr(), "kept");
  TParamCollectionItem* g = store.Declare("g2", PT_INT, TVarScope::Global);
  g->SetInt(5);
  // Declaring g2 again with another type replaces it, so its type code becomes PT_FLOAT.
  EXPECT_EQ(store.Declare("g2", PT_FLOAT, TVarScope::Global)->TypeCode(), PT_FLOAT);
}

// BindElement points a nameless-style reference at one element of a named array, taking that
// element's type and value.
TEST(VariableStore, BindElement) {
  TParamCollection store;
  TParamCollectionItem* a = store.Declare("a", PT_INT, TVarScope::Global);
  const int32_t d[] = {3, 4};
  // Dimensions {3, 4} give 12 elements; the flat index of {i, j} is i * 4 + j.
  a->SetDims(d);
  a->SetIntAt(5, 55);
  TParamCollectionItem* ref = store.AddParam(PT_NONE);
  ref->SetName("____r");

  const int32_t ok[] = {0, 5};  // one index past its own dimension, flat index 5 still inside
  store.BindElement(*ref, "a", ok);
  EXPECT_EQ(ref->GetInt(), 55);
  EXPECT_EQ(ref->TypeCode(), PT_INT);

  // Each case holds the indices, the message expected and the index list as it is formatted into
  // that message.
  struct Case {
    std::vector<int32_t> indices;
    TMsg msg;
    const char* list;
  } cases[] = {
      {{2, 4}, TMsg::VarSubscriptRange, "2,4"},
      {{-1, 0}, TMsg::VarSubscriptRange, "-1,0"},
      {{0, -1}, TMsg::VarSubscriptRange, "0,-1"},
      {{1}, TMsg::VarBadSubscript, "1"},
      {{1, 1, 1}, TMsg::VarBadSubscript, "1,1,1"},
      {{2147483647, 2147483647}, TMsg::VarSubscriptRange, "2147483647,2147483647"},
  };
  for (const auto& c : cases) {
    const std::string expected = Format(MsgText(c.msg).c_str(), "a", c.list);
    EXPECT_EQ(ErrorOf<EScriptError>([&] { store.BindElement(*ref, "a", c.indices); }), expected) << c.list;
  }
  // An unknown array name gives VarNotFound, formatted with that name.
  EXPECT_EQ(ErrorOf<EScriptError>([&] { store.BindElement(*ref, "zz", ok); }),
            Format(MsgText(TMsg::VarNotFound).c_str(), "zz"));
}

// CopyValue returns an owned copy of a variable's whole value, found without case, so a later
// change to the source leaves the copy as it was.
TEST(VariableStore, CopyValue) {
  TParamCollection store;
  TParamCollectionItem* a = store.Declare("a", PT_STR, TVarScope::Global);
  const int32_t d[] = {2};
  a->SetDims(d);
  a->SetStrAt(1, "z");
  auto copy = store.CopyValue("A");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->TypeCode(), PT_STR);
  EXPECT_EQ(copy->GetStrAt(1), "z");
  a->SetStrAt(1, "y");
  EXPECT_EQ(copy->GetStrAt(1), "z");
  // An unknown name gives nullptr rather than an error, while "@Temp" is refused with
  // ParamBadVariable.
  EXPECT_EQ(store.CopyValue("none"), nullptr);
  EXPECT_EQ(ErrorOf<EScriptError>([&] { store.CopyValue("@Temp"); }),
            Format(MsgText(TMsg::ParamBadVariable).c_str(), "@Temp"));
}

// AssignTemp sets Globals.TempTarget only for an existing variable other than @Temp itself; each
// refusal returns false and leaves the target empty.
TEST(VariableStore, TempTargetNeverRefersToItself) {
  TParamCollection store;
  store.Declare("v", PT_INT, TVarScope::Global)->SetInt(4);
  EXPECT_FALSE(store.AssignTemp("@temp"));
  EXPECT_FALSE(store.AssignTemp("missing"));
  EXPECT_FALSE(store.AssignTemp(""));
  EXPECT_EQ(store.Globals.TempTarget, "");
  EXPECT_TRUE(store.AssignTemp("v"));
  TParamCollectionItem* temp = store.FindParam("@Temp");
  // Once the target is v, @Temp reads v's value, 4.
  EXPECT_EQ(temp->GetInt(), 4);
  // A saved target naming "@Temp" itself reads as no target instead of recursing.
  store.Globals.TempTarget = "@TEMP";
  EXPECT_EQ(temp->TypeCode(), PT_NONE);
  EXPECT_EQ(temp->GetInt(), 0);
  // A write through the self-naming target must return as well, without recursing.
  temp->SetInt(3);
}

// With 9999 globals, sampled names looked up in upper case are still found, each at kSysVarCount +
// i - 1, so flag0001 sits right after the system variables and declaration order is kept.
TEST(VariableStore, ManyVariablesStayFindable) {
  TParamCollection store;
  for (int i = 1; i <= 9999; ++i) store.Declare(Format("flag%04d", i), PT_BOOL, TVarScope::Global);
  for (int i = 1; i <= 9999; i += 97) {
    TParamCollectionItem* item = store.FindParam(Format("FLAG%04d", i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Index(), kSysVarCount + i - 1);
  }
}

// ---- sections ----

// Two globals, an automatically freed and a local variable, and a status variable.
void Populate(TParamCollection& store) {
  // a is 2 by 2, so flat element 3 is its last one, set to 7.
  TParamCollectionItem* a = store.Declare("a", PT_INT, TVarScope::Global);
  const int32_t d[] = {2, 2};
  a->SetDims(d);
  a->SetIntAt(3, 7);
  store.Declare("s", PT_STR, TVarScope::Global)->SetStr("\x82\xA0");
  // f and l are declared at depth 1, which their saved records carry; a and s carry -1.
  store.CurrentDepth = 1;
  store.Declare("f", PT_FLOAT, TVarScope::AutoFree)->SetFloat(0.1L);
  store.Declare("l", PT_BOOL, TVarScope::Local)->SetFlag(true);
  // st is a status variable, so the game section leaves it out and holds four records.
  store.Declare("st", PT_INT, TVarScope::Status)->SetInt(9);
  // These Globals and selection fields make up the trailer that the game section writes after its
  // records.
  store.Globals.TextDelay = 20;
  store.Globals.Cursor = "cur";
  store.SelStr = "sel";
  store.SelIndex = 3;
  store.Globals.HistFormat = {1, 2, 3, 4, 5, 6};
  store.Globals.TempTarget = "a";
}

// Writes the game section to a memory stream and returns its bytes.
std::vector<uint8_t> SaveGame(const TParamCollection& store) {
  TMemoryStream s;
  store.SaveToStream(s);
  return StreamBytes(s);
}

// Records come from the last item to the first: l, f, s, a.
TEST(VariableSections, GameRecordsFromLastToFirst) {
  TParamCollection store;
  Populate(store);
  const std::vector<uint8_t> bytes = SaveGame(store);
  LeWriter w;
  // Each record holds a type byte, the name, the dimension count and dimensions, the element count
  // and elements, two flag bytes, a depth (1 for f and l, -1 for the globals) and a last byte that
  // is 1 only for the local l; for a, two dims of 2 give 4 elements, the last being 7.
  w.I32(4);
  w.U8(PT_BOOL).Str("l").I32(0).I32(1).U8(1).U8(0).U8(0).I32(1).U8(1);
  w.U8(PT_FLOAT).Str("f").I32(0).I32(1).Ext(false, 0x3FFB, 0xCCCCCCCCCCCCCCCDull).U8(0).U8(0).I32(1).U8(0);
  w.U8(PT_STR).Str("s").I32(0).I32(1).Str("\x82\xA0").U8(0).U8(0).I32(-1).U8(0);
  w.U8(PT_INT).Str("a").I32(2).I32(2).I32(2).I32(4).I32(0).I32(0).I32(0).I32(7).U8(0).U8(0).I32(-1).U8(0);
  // The trailer: TextDelay, Cursor, SelStr, SelIndex, the six HistFormat values and TempTarget,
  // all as Populate set them.
  w.I32(20).Str("cur").Str("sel").I32(3).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).Str("a");
  EXPECT_EQ(bytes, w.Bytes());
}

TEST(VariableSections, SaveLoadSaveReversesThenRestores) {
  TParamCollection first;
  Populate(first);
  const std::vector<uint8_t> save1 = SaveGame(first);

  TParamCollection second;
  second.Declare("old", PT_INT, TVarScope::Global);
  second.Declare("st2", PT_INT, TVarScope::Status);
  TSpanStream in1(save1);
  // Loading a game section drops the game variables already held (old) but keeps the status
  // variables (st2), and reads exactly the section's bytes.
  second.LoadFromStream(in1, 129);
  EXPECT_EQ(in1.Remaining(), 0);
  EXPECT_EQ(second.FindParam("old"), nullptr);
  EXPECT_NE(second.FindParam("st2"), nullptr);  // status variables stay
  EXPECT_EQ(second.FindParam("a")->GetIntAt(3), 7);
  // The float comes back exactly, so its extended value is stored in full.
  EXPECT_EQ(second.FindParam("f")->GetFloat(), 0.1L);
  // The local keeps its depth, so it is visible only at depth 1.
  EXPECT_EQ(second.FindParam("l"), nullptr);
  second.CurrentDepth = 1;
  EXPECT_TRUE(second.FindParam("l")->GetFlag());
  EXPECT_EQ(second.Globals.TempTarget, "a");
  EXPECT_EQ(second.SelIndex, 3);
  // The items are now in reverse order, so the next save reverses the records; a second cycle
  // gives the first bytes again.
  EXPECT_EQ(second.Items(kSysVarCount + 1)->Name(), "l");
  const std::vector<uint8_t> save2 = SaveGame(second);
  EXPECT_NE(save2, save1);
  TParamCollection third;
  TSpanStream in2(save2);
  third.LoadFromStream(in2, 129);
  EXPECT_EQ(SaveGame(third), save1);
}

// The status section holds only status variables; loading it adds them without freeing the game
// variables already present.
TEST(VariableSections, StatusSection) {
  TParamCollection store;
  Populate(store);
  store.Declare("st_b", PT_STR, TVarScope::Status)->SetStr("b");
  TMemoryStream out;
  store.SaveStatus(out);
  const std::vector<uint8_t> bytes = StreamBytes(out);
  TParamCollection other;
  other.Declare("g", PT_INT, TVarScope::Global);
  TSpanStream in(bytes);
  other.LoadStatus(in, 129);
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_NE(other.FindParam("g"), nullptr);  // nothing freed
  EXPECT_EQ(other.FindParam("st")->GetInt(), 9);
  // A status variable loaded from the section is marked as status again.
  EXPECT_EQ(other.FindParam("st_b")->StatusFlag, 1);
  EXPECT_EQ(other.FindParam("a"), nullptr);
  TMemoryStream again;
  other.SaveStatus(again);
  TParamCollection third;
  const std::vector<uint8_t> again_bytes = StreamBytes(again);
  TSpanStream in2(again_bytes);
  third.LoadStatus(in2, 129);
  TMemoryStream last;
  third.SaveStatus(last);
  // After two more load and save cycles the bytes match the first status section.
  EXPECT_EQ(StreamBytes(last), bytes);
}

// A section of one integer variable "v" = 5 followed by the trailer fields up to a version.
std::vector<uint8_t> SectionForVersion(int32_t version) {
  // The record is followed by TextDelay 77 and cursor "c"; later fields are written only from the
  // version that reads them.
  LeWriter w;
  w.I32(1).U8(PT_INT).Str("v").I32(0).I32(1).I32(5).U8(0).U8(0).I32(-1).U8(0);
  w.I32(77).Str("c");
  // SelStr and SelIndex from 103, six HistFormat values from 113, TempTarget from 121.
  if (version >= 103) w.Str("sel").I32(8);
  if (version >= 113) w.I32(11).I32(12).I32(13).I32(14).I32(15).I32(16);
  if (version >= 121) w.Str("v");
  return w.Bytes();
}

// For each version, the fields it lacks keep the values set before the load ("old", -1 and 9).
TEST(VariableSections, TrailerFieldsByVersion) {
  for (int32_t version : {102, 103, 113, 121, 129}) {
    TParamCollection store;
    store.SelStr = "old";
    store.SelIndex = -1;
    store.Globals.HistFormat = {9, 9, 9, 9, 9, 9};
    store.Globals.TempTarget = "old";
    const std::vector<uint8_t> bytes = SectionForVersion(version);
    TSpanStream in(bytes);
    store.LoadFromStream(in, version);
    SCOPED_TRACE(version);
    // Reading exactly the bytes built for that version shows the loader reads no field of a later
    // version.
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(store.FindParam("v")->GetInt(), 5);
    EXPECT_EQ(store.Globals.TextDelay, 77);
    EXPECT_EQ(store.Globals.Cursor, "c");
    EXPECT_EQ(store.SelStr, version >= 103 ? "sel" : "old");
    EXPECT_EQ(store.SelIndex, version >= 103 ? 8 : -1);
    EXPECT_EQ(store.Globals.HistFormat[0], version >= 113 ? 11 : 9);
    EXPECT_EQ(store.Globals.TempTarget, version >= 121 ? "v" : "old");
  }
}

TEST(VariableSections, SectionsBothWaysAgainstGoldenBytes) {
  // An integer, a reference bound to it (written after it), and the game trailer.
  LeWriter game;
  game.I32(2);
  game.U8(PT_INT).Str("a").I32(1).I32(2).I32(2).I32(5).I32(6).U8(0).U8(0).I32(-1).U8(0);
  // The reference record carries its target's name and binding fields in place of elements.
  game.U8(PT_NONE).Str("r").I32(0).Str("a").Str("a").U8(1).I32(1).U8(0).U8(0).I32(-1).U8(0);
  game.I32(20).Str("cur").Str("sel").I32(3).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).Str("a");
  LeWriter status;
  status.I32(1).U8(PT_STR).Str("st").I32(0).I32(1).Str("\x82\xA0").U8(1).U8(0).I32(-1).U8(0);
  for (bool is_status : {false, true}) {
    SCOPED_TRACE(is_status);
    // The store is shared by the two lambdas, so the save sees the store that the latest load
    // built.
    std::unique_ptr<TParamCollection> store;
    test::ExpectRecordRoundTrip(
        is_status ? status.Bytes() : game.Bytes(),
        [&](TStream& s) {
          // A new store per load, so each load starts from the system variables alone.
          store = std::make_unique<TParamCollection>();
          if (is_status) {
            store->LoadStatus(s, 129);
          } else {
            store->LoadFromStream(s, 129);
          }
        },
        [&](TStream& s) {
          if (is_status) {
            store->SaveStatus(s);
          } else {
            store->SaveToStream(s);
          }
        });
  }
}

// A section cut short at any of these points throws EReadError and leaves the store as it was:
// keep still 1 and one item beyond the system variables.
TEST(VariableSections, BrokenSectionLeavesTheStoreAlone) {
  TParamCollection source;
  Populate(source);
  const std::vector<uint8_t> bytes = SaveGame(source);
  for (size_t cut : {size_t(2), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
    TParamCollection store;
    store.Declare("keep", PT_INT, TVarScope::Global)->SetInt(1);
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    TSpanStream in(part);
    EXPECT_THROW(store.LoadFromStream(in, 129), EReadError) << cut;
    EXPECT_EQ(store.FindParam("keep")->GetInt(), 1);
    EXPECT_EQ(store.Count(), kSysVarCount + 1);
  }
  // An unknown type byte, a huge count and a bad name are refused the same way.
  LeWriter bad_type;
  // Type byte 9 is no known type code.
  bad_type.I32(1).U8(9).Str("v").I32(0).I32(1).I32(5).U8(0).U8(0).I32(-1).U8(0);
  LeWriter huge;
  // A count of 0x7FFFFFFF records, with no bytes after it.
  huge.I32(0x7FFFFFFF);
  LeWriter bad_name;
  // "1v" breaks the name rule; version 102 reads only TextDelay and Cursor as the trailer.
  bad_name.I32(1).U8(PT_INT).Str("1v").I32(0).I32(1).I32(5).U8(0).U8(0).I32(-1).U8(0).I32(50).Str("");
  for (const LeWriter* w : {&bad_type, &huge, &bad_name}) {
    TParamCollection store;
    TSpanStream in(w->Bytes());
    // Every one of these throws an EKovaError and leaves only the system variables.
    EXPECT_THROW(store.LoadFromStream(in, 102), EKovaError);
    EXPECT_EQ(store.Count(), kSysVarCount);
  }
}

// A game section takes the place of the game variables: it is checked against the budget as the
// store will be once it is loaded (the status variables and the section), not together with the
// game variables it replaces. One that does not fit even so is refused, the store as it was.
TEST(VariableSections, AGameSectionFitsTheBudgetInPlaceOfTheVariablesItReplaces) {
  // elements(p) is p percent of kScriptDataBudget / 4, the int32 element count taking that share
  // of the budget.
  const auto elements = [](int percent) { return static_cast<int32_t>(kScriptDataBudget / 4 * percent / 100); };
  // Declares an int array of count elements and sets the last, so a load can be checked to its
  // final element.
  const auto array = [](TParamCollection& store, const char* name, TVarScope scope, int32_t count, int32_t last) {
    TParamCollectionItem* item = store.Declare(name, PT_INT, scope);
    const int32_t dims[] = {count};
    item->SetDims(dims);
    item->SetIntAt(count - 1, last);
  };
  struct Case {
    int percent;  // of the section's array; the store holds 30% of status and 30% of game data
    bool loads;
  } cases[] = {{65, true}, {75, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    std::vector<uint8_t> section;
    {
      TParamCollection source;
      array(source, "a", TVarScope::Global, elements(c.percent), c.percent);
      section = SaveGame(source);
    }
    TParamCollection store;
    array(store, "s", TVarScope::Status, elements(30), 1);
    array(store, "g", TVarScope::Global, elements(30), 2);
    // Kept to show that a refused load leaves the budget's use unchanged.
    const int64_t used = store.Budget().Used();
    TSpanStream in(section);
    if (c.loads) {
      store.LoadFromStream(in, 129);
      EXPECT_EQ(store.FindParam("a")->GetIntAt(elements(c.percent) - 1), c.percent);
      // The loaded section replaced the game variable g.
      EXPECT_EQ(store.FindParam("g"), nullptr);
      EXPECT_LE(store.Budget().Used(), store.Budget().Limit());
      // More than 90% used shows the section's array was counted, not lost.
      EXPECT_GT(store.Budget().Used(), store.Budget().Limit() * 9 / 10);
    } else {
      // A refused load throws EScriptDataLimit and keeps g and its value, without adding a.
      EXPECT_THROW(store.LoadFromStream(in, 129), EScriptDataLimit);
      EXPECT_EQ(store.FindParam("a"), nullptr);
      EXPECT_EQ(store.FindParam("g")->GetIntAt(elements(30) - 1), 2);
      EXPECT_EQ(store.Budget().Used(), used);
    }
    EXPECT_EQ(store.FindParam("s")->GetIntAt(elements(30) - 1), 1);
    // What was lent for the load is given back: the room left is the limit less what is held.
    EXPECT_TRUE(store.Budget().Fits(store.Budget().Limit() - store.Budget().Used()));
    EXPECT_FALSE(store.Budget().Fits(store.Budget().Limit() - store.Budget().Used() + 1));
  }
}

// A record with an empty name is still read with its two elements, so the record after it starts
// at the right byte; it is then dropped, leaving only n.
TEST(VariableSections, NamelessRecordsAreReadInTheirOwnFormAndDropped) {
  LeWriter w;
  w.I32(2);
  w.U8(PT_STR).Str("").I32(0).I32(2).Str("ab").Str("cde").U8(0).U8(0).I32(-1).U8(0);
  w.U8(PT_INT).Str("n").I32(0).I32(1).I32(3).U8(0).U8(0).I32(-1).U8(0);
  w.I32(50).Str("");
  TParamCollection store;
  TSpanStream in(w.Bytes());
  // Version 102, so the trailer is only TextDelay and Cursor.
  store.LoadFromStream(in, 102);
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(store.Count(), kSysVarCount + 1);
  EXPECT_EQ(store.FindParam("n")->GetInt(), 3);
}

// The smallest records (nameless, their values stored with no element) load as many as their bytes
// hold; a count one beyond them is refused.
TEST(VariableSections, TheSmallestRecordsBoundTheCount) {
  for (int32_t count : {3, 4}) {
    LeWriter w;
    w.I32(count);
    // Each record has an empty name, no dimension and no element.
    for (int i = 0; i < 3; ++i) w.U8(PT_INT).Str("").I32(0).I32(0).U8(1).U8(0).I32(-1).U8(0);
    TParamCollection store;
    TSpanStream in(w.Bytes());
    if (count == 3) {
      // The status section has no trailer: the three records are all of its bytes.
      store.LoadStatus(in, 103);
      EXPECT_EQ(in.Remaining(), 0);
    } else {
      EXPECT_THROW(store.LoadStatus(in, 103), EReadError);
    }
  }
}

TEST(VariableSections, ElementReferencesWaitForTheirVariable) {
  TParamCollection store;
  // "r" comes first in the store, so from last to first it would be written before "a".
  TParamCollectionItem* r = store.AddParam(PT_NONE);
  r->SetName("r");
  TParamCollectionItem* a = store.Declare("a", PT_STR, TVarScope::Global);
  const int32_t d[] = {3};
  a->SetDims(d);
  a->SetStrAt(2, "two");
  const int32_t idx[] = {2};
  // r is bound to a[2], whose value is "two".
  store.BindElement(*r, "a", idx);
  // "q" refers to a status variable, which the game section never writes.
  store.Declare("st", PT_INT, TVarScope::Status)->SetInt(6);
  TParamCollectionItem* q = store.AddParam(PT_NONE);
  q->SetName("q");
  const int32_t zero[] = {0};
  // q is bound to element 0 of the status variable st.
  store.BindElement(*q, "st", zero);

  const std::vector<uint8_t> bytes = SaveGame(store);
  TParamCollection other;
  // The loading store must already hold st, since the game section never carries it and q binds to
  // it on load.
  other.Declare("st", PT_INT, TVarScope::Status)->SetInt(6);
  TSpanStream in(bytes);
  other.LoadFromStream(in, 129);
  EXPECT_EQ(in.Remaining(), 0);
  // "a" was written (and so loaded) before "r".
  EXPECT_LT(other.FindParam("a")->Index(), other.FindParam("r")->Index());
  EXPECT_EQ(other.FindParam("r")->GetStr(), "two");
  EXPECT_EQ(other.FindParam("r")->TypeCode(), PT_STR);
  // q resolves to the st of the loading store.
  EXPECT_EQ(other.FindParam("q")->GetInt(), 6);
  // A second save has the same size, the same records in another order.
  EXPECT_EQ(SaveGame(other).size(), bytes.size());
}

}  // namespace
}  // namespace kova
