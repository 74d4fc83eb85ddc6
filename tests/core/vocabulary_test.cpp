/*
 * Checks the fixed vocabularies: name tables that map enumerator ordinals to names, and label
 * tables that hold code page 932 text with a UTF-8 form beside it. Count constants are tied both
 * to each table's length and to the last enumerator. The ordinals stored in page files and save
 * data are pinned row by row, and names must stay unique even when case is ignored. Look-ups by
 * name fold ASCII case but otherwise need an exact, full-length match, and they answer -1 on a
 * miss. Ids outside a table give an empty name or label. Labels must convert between code page 932
 * and UTF-8 in both directions without loss.
 */
#include "core/vocabulary.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "core/sjis/sjis.h"
#include "platform/text/text_codec.h"

namespace kova {
namespace {

// One row per name table: the table itself, the count constant it must match, and the names
// expected at its first and last positions.
struct TableCase {
  const char* what;
  const TNameTable& table;
  int32_t count;
  const char* first;
  const char* last;
};

// Every name table: its length matches its count constant, the first and last entries stand where
// stored data expects them, and no two names differ only in case (look-ups ignore case).
TEST(Vocabulary, NameTablesHaveTheirCountsEndsAndUniqueNames) {
  const TableCase cases[] = {
      {"component types", CompoTypeNames(), kCompoTypeCount, "KT_NONE", "KT_CABINET"},
      {"transitions", WipeTypeNames(), kWipeTypeCount, "WP_NONE", "WP_CLOCKHAND"},
      {"operators", OpCodeNames(), kOpCodeCount, "ocNone", "ocNEqual"},
      {"value types", ParamTypeNames(), kParamTypeCount, "PT_NONE", "PT_STR"},
      {"interpolation", MotionTypeNames(), kMotionTypeCount, "MT_NORMAL", "MT_DEC"},
      {"orientations", OrientationNames(), kOrientationCount, "OT_HORIZONTAL", "OT_VERTICAL"},
      {"mouse filters", IgnoreMouseNames(), kIgnoreMouseCount, "IM_NONE", "IM_RCLICK"},
      {"particle modes", ParticleModeNames(), kParticleModeCount, "PM_NONE", "PM_TWISTER"},
      {"play modes", MediaPlayModeNames(), kMediaPlayModeCount, "LP_PLAY", "LP_STOPFADE"},
      {"vertical alignment", VAlignNames(), kVAlignCount, "VA_TOP", "VA_BOTTOM"},
      {"horizontal alignment", HAlignNames(), kHAlignCount, "HA_LEFT", "HA_RIGHT"},
      {"flip placement", FlipPlaceNames(), kFlipPlaceCount, "FL_OUT", "FL_STAY"},
      {"font styles", FontStyleNames(), kFontStyleCount, "FS_BOLD", "FS_STRIKEOUT"},
      {"project messages", ProjectMessageNames(), kProjectMessageCount, "CHANGEMEDIA", "EXIT"},
      {"properties", PropNames(), kPropCount, "PR_NAME", "PR_MUTEONLOAD"},
      {"command kinds", CommandKindNames(), kCommandKindCount, "If", "LoadCabinet"},
      {"system functions", SysFuncNames(), kSysFuncCount, "IntToStr", "OpenUrl"},
      {"system variables", SysVarNames(), kSysVarCount, "@Result", "@WheelUp"},
      {"keys", KeyNames(), kKeyCount, "VkmBACK", "VkmWheelUp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A wrong count stops this table's case here, before the end checks index with the constant.
    ASSERT_EQ(c.table.Count(), c.count);
    EXPECT_EQ(c.table.Name(0), c.first);
    // With the count already confirmed, count - 1 is the table's last valid index.
    EXPECT_EQ(c.table.Name(c.count - 1), c.last);
    // Each name is upper-cased with SjisUpperCase before insertion, so a second name equal up to
    // case makes insert report false and fails the row.
    std::set<std::string> folded;
    for (std::string_view name : c.table.Names()) {
      EXPECT_FALSE(name.empty());
      EXPECT_TRUE(folded.insert(SjisUpperCase(name)).second) << "duplicate name " << name;
    }
  }
}

// These checks run at compile time, so an enumerator added without a matching count constant stops
// the build.
TEST(Vocabulary, CountsMatchTheLastEnumerators) {
  static_assert(KT_CABINET + 1 == kCompoTypeCount);
  static_assert(WP_CLOCKHAND + 1 == kWipeTypeCount);
  static_assert(ocNEqual + 1 == kOpCodeCount);
  static_assert(PT_STR + 1 == kParamTypeCount);
  static_assert(MT_DEC + 1 == kMotionTypeCount);
  static_assert(OT_VERTICAL + 1 == kOrientationCount);
  static_assert(IM_RCLICK + 1 == kIgnoreMouseCount);
  static_assert(PM_TWISTER + 1 == kParticleModeCount);
  static_assert(LP_STOPFADE + 1 == kMediaPlayModeCount);
  static_assert(VA_BOTTOM + 1 == kVAlignCount);
  static_assert(HA_RIGHT + 1 == kHAlignCount);
  static_assert(FL_STAY + 1 == kFlipPlaceCount);
  static_assert(FS_STRIKEOUT + 1 == kFontStyleCount);
  static_assert(EXIT + 1 == kProjectMessageCount);
  // The five fixed counts (159 properties, 61 command kinds, 136 system functions, 49 system
  // variables, 70 keys) also pin the sizes that stored data relies on.
  static_assert(PR_MUTEONLOAD + 1 == kPropCount && kPropCount == 159);
  static_assert(Ord(TCommandKind::LoadCabinet) + 1 == kCommandKindCount && kCommandKindCount == 61);
  static_assert(Ord(TSysFunc::OpenUrl) + 1 == kSysFuncCount && kSysFuncCount == 136);
  static_assert(Ord(TSysVar::WheelUp) + 1 == kSysVarCount && kSysVarCount == 49);
  static_assert(VkmWheelUp + 1 == kKeyCount && kKeyCount == 70);
  // SUCCEED only records a passing assertion; everything real in this test is decided at compile
  // time.
  SUCCEED();
}

// The numbers of the component types and the command kinds are stored in page files and save
// data: every entry keeps its number, its name and (for the types) its label.
TEST(Vocabulary, ComponentTypesAndCommandKindsKeepTheirStoredNumbers) {
  // Each row ties a component type's enumerator to its stored number, its name and the UTF-8 form
  // of its label.
  struct TypeRow {
    TCompoType type;
    int32_t number;
    const char* name;
    const char* label;
  };
  const TypeRow types[] = {
      {KT_NONE, 0, "KT_NONE", "なし"},
      {KT_AUDIO, 1, "KT_AUDIO", "オーディオ"},
      {KT_BOX, 2, "KT_BOX", "矩形サーフェス"},
      {KT_BUTTON, 3, "KT_BUTTON", "ボタン"},
      {KT_CINEMA, 4, "KT_CINEMA", "シネマサーフェス"},
      {KT_EDIT, 5, "KT_EDIT", "エディット"},
      {KT_FIRE, 6, "KT_FIRE", "炎サーフェス"},
      {KT_HTTP, 7, "KT_HTTP", "HTTP"},
      {KT_IMAGES, 8, "KT_IMAGES", "画像サーフェス"},
      {KT_LABEL, 9, "KT_LABEL", "キャプション"},
      {KT_MAP, 10, "KT_MAP", "マップ"},
      {KT_MEMO, 11, "KT_MEMO", "メモ"},
      {KT_MENU, 12, "KT_MENU", "メニュー"},
      {KT_MES, 13, "KT_MES", "メッセージボックス"},
      {KT_PARTICLE, 14, "KT_PARTICLE", "パーティクルサーフェス"},
      {KT_TIMER, 15, "KT_TIMER", "タイマー"},
      {KT_VIDEO, 16, "KT_VIDEO", "ムービー"},
      {KT_SOUND, 17, "KT_SOUND", "サウンド"},
      {KT_MAPIMG, 18, "KT_MAPIMG", "選択画像"},
      {KT_WAVE, 19, "KT_WAVE", "ウェーブサーフェス"},
      {KT_TILE, 20, "KT_TILE", "タイルサーフェス"},
      {KT_SLIDER, 21, "KT_SLIDER", "スライダー"},
      {KT_SCROLLBAR, 22, "KT_SCROLLBAR", "スクロールバー"},
      {KT_GAUGE, 23, "KT_GAUGE", "ゲージ"},
      {KT_CGLABEL, 24, "KT_CGLABEL", "画像キャプション"},
      {KT_PREVMENU, 25, "KT_PREVMENU", "プレビューメニュー"},
      {KT_PROPMOTION, 26, "KT_PROPMOTION", "プロパティモーション"},
      {KT_CABINET, 27, "KT_CABINET", "キャビネット"},
  };
  // Requiring exactly one row per type means no type escapes the stored-number check.
  ASSERT_EQ(std::size(types), size_t(kCompoTypeCount));
  for (const TypeRow& t : types) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(int32_t(t.type), t.number);
    EXPECT_EQ(CompoTypeNames().Name(t.number), t.name);
    // Utf8 gives the label's UTF-8 form, which can be compared with the literals here; Label holds
    // the code page 932 bytes.
    EXPECT_EQ(CompoTypeLabels().Utf8(t.number), t.label);
  }
  struct CommandRow {
    TCommandKind kind;
    int32_t number;
    const char* name;
  };
  const CommandRow commands[] = {
      {TCommandKind::If, 0, "If"}, {TCommandKind::Elseif, 1, "Elseif"}, {TCommandKind::Else, 2, "Else"},
      {TCommandKind::Label, 3, "Label"}, {TCommandKind::Jump, 4, "Jump"}, {TCommandKind::Call, 5, "Call"},
      {TCommandKind::Exit, 6, "Exit"}, {TCommandKind::Wait, 7, "Wait"}, {TCommandKind::BoxNew, 8, "BoxNew"},
      {TCommandKind::ImgNew, 9, "ImgNew"}, {TCommandKind::MesNew, 10, "MesNew"}, {TCommandKind::Timer, 11, "Timer"},
      {TCommandKind::Movie, 12, "Movie"}, {TCommandKind::Flip, 13, "Flip"}, {TCommandKind::Calc, 14, "Calc"},
      {TCommandKind::VarNew, 15, "VarNew"}, {TCommandKind::VarDel, 16, "VarDel"},
      {TCommandKind::GetProp, 17, "GetProp"}, {TCommandKind::SetProp, 18, "SetProp"},
      {TCommandKind::ObjDel, 19, "ObjDel"}, {TCommandKind::TextIns, 20, "TextIns"},
      {TCommandKind::MovieStop, 21, "MovieStop"}, {TCommandKind::ClrHist, 22, "ClrHist"},
      {TCommandKind::Cinema, 23, "Cinema"}, {TCommandKind::Caption, 24, "Caption"}, {TCommandKind::Menu, 25, "Menu"},
      {TCommandKind::MenuClose, 26, "MenuClose"}, {TCommandKind::Comment, 27, "Comment"},
      {TCommandKind::TextClr, 28, "TextClr"}, {TCommandKind::CallHist, 29, "CallHist"},
      {TCommandKind::Button, 30, "Button"}, {TCommandKind::While, 31, "While"},
      {TCommandKind::WhileInit, 32, "WhileInit"}, {TCommandKind::WhileLoop, 33, "WhileLoop"},
      {TCommandKind::Break, 34, "Break"}, {TCommandKind::Continue, 35, "Continue"},
      {TCommandKind::ParticleNew, 36, "ParticleNew"}, {TCommandKind::FireNew, 37, "FireNew"},
      {TCommandKind::GameSave, 38, "GameSave"}, {TCommandKind::GameLoad, 39, "GameLoad"},
      {TCommandKind::PCReset, 40, "PCReset"}, {TCommandKind::Reset, 41, "Reset"}, {TCommandKind::Sound, 42, "Sound"},
      {TCommandKind::EditNew, 43, "EditNew"}, {TCommandKind::MemoNew, 44, "MemoNew"},
      {TCommandKind::Terminate, 45, "Terminate"}, {TCommandKind::DoEvent, 46, "DoEvent"},
      {TCommandKind::ClrRead, 47, "ClrRead"}, {TCommandKind::MapImgNew, 48, "MapImgNew"},
      {TCommandKind::WaveNew, 49, "WaveNew"}, {TCommandKind::TileNew, 50, "TileNew"},
      {TCommandKind::SliderNew, 51, "SliderNew"}, {TCommandKind::ScrollbarNew, 52, "ScrollbarNew"},
      {TCommandKind::GaugeNew, 53, "GaugeNew"}, {TCommandKind::CGCaption, 54, "CGCaption"},
      {TCommandKind::MediaPlay, 55, "MediaPlay"}, {TCommandKind::PrevMenuNew, 56, "PrevMenuNew"},
      {TCommandKind::PropMotion, 57, "PropMotion"}, {TCommandKind::FormatHist, 58, "FormatHist"},
      {TCommandKind::SaveCabinet, 59, "SaveCabinet"}, {TCommandKind::LoadCabinet, 60, "LoadCabinet"},
  };
  // As with the types, every command kind needs a row, and each row ties Ord of the kind to its
  // number and its name.
  ASSERT_EQ(std::size(commands), size_t(kCommandKindCount));
  for (const CommandRow& c : commands) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ord(c.kind), c.number);
    EXPECT_EQ(CommandKindNames().Name(c.number), c.name);
  }
}

// Ordinals are positions in the stored order, which is not the order of the names; each case pairs
// an enumerator with the name its table holds at that position.
TEST(Vocabulary, EnumeratorsNameTheirTableEntries) {
  // Each row looks the enumerator's ordinal up in its table. It expects the name spelled like the
  // enumerator or, for system variables, the stored spelling, such as @1Hour for OneHour.
  struct Case {
    const TNameTable& table;
    int32_t id;
    const char* name;
  } cases[] = {
      {PropNames(), PR_ZOOMX, "PR_ZOOMX"},
      {PropNames(), PR_ZOOMY, "PR_ZOOMY"},
      {PropNames(), PR_ONNOTIFY, "PR_ONNOTIFY"},
      {PropNames(), PR_BORDERSOURCETL, "PR_BORDERSOURCETL"},
      {PropNames(), PR_BORDERVALIGNR, "PR_BORDERVALIGNR"},
      {PropNames(), PR_PARAM3, "PR_PARAM3"},
      {PropNames(), PR_COMPOTYPE, "PR_COMPOTYPE"},
      {PropNames(), PR_TAG, "PR_TAG"},
      {OpCodeNames(), ocEqual, "ocEqual"},
      {OpCodeNames(), ocComboStr, "ocComboStr"},
      {OpCodeNames(), ocNEqual, "ocNEqual"},
      {CompoTypeNames(), KT_MES, "KT_MES"},
      {CompoTypeNames(), KT_PARTICLE, "KT_PARTICLE"},
      {WipeTypeNames(), WP_MASKFADE, "WP_MASKFADE"},
      {CommandKindNames(), Ord(TCommandKind::Exit), "Exit"},
      {CommandKindNames(), Ord(TCommandKind::Button), "Button"},
      {CommandKindNames(), Ord(TCommandKind::FormatHist), "FormatHist"},
      {SysFuncNames(), Ord(TSysFunc::GetProp), "GetProp"},
      {SysFuncNames(), Ord(TSysFunc::DBCreateTable), "DBCreateTable"},
      {SysFuncNames(), Ord(TSysFunc::DBClearRecord), "DBClearRecord"},
      {SysFuncNames(), Ord(TSysFunc::SetWallPaper), "SetWallPaper"},
      {SysVarNames(), Ord(TSysVar::TextDelay), "@TextDelay"},
      {SysVarNames(), Ord(TSysVar::OneHour), "@1Hour"},
      {SysVarNames(), Ord(TSysVar::Temp), "@Temp"},
      {KeyNames(), Vkm0, "Vkm0"},
      {KeyNames(), VkmF1, "VkmF1"},
      {KeyNames(), VkmWheelDown, "VkmWheelDown"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table.Name(c.id), c.name) << "id " << c.id;
  // The pinned numbers show the stored order is not adjacent for related names: PR_ZOOMX is 7 but
  // PR_ZOOMY is 132. An enum or table that drifts from the stored order therefore fails to compile
  // here.
  static_assert(PR_ZOOMX == 7 && PR_ZOOMY == 132 && PR_ONNOTIFY == 33 && PR_TAG == 151);
  static_assert(ocEqual == 12 && ocComboStr == 19 && ocNEqual == 20);
  static_assert(Ord(TCommandKind::Exit) == 6 && Ord(TSysFunc::SetWallPaper) == 125);
  static_assert(Ord(TSysVar::OneHour) == 32 && VkmF1 == 56);
}

// A negative id, the count itself and anything larger, up to INT32_MAX, all give the empty name.
TEST(Vocabulary, NameOutsideTheTableIsEmpty) {
  for (int32_t id : {-1, kPropCount, 255, INT32_MAX}) EXPECT_EQ(PropName(id), "") << id;
  EXPECT_EQ(OpCodeName(kOpCodeCount), "");
  EXPECT_EQ(OpCodeName(-1), "");
  EXPECT_EQ(SysVarName(kSysVarCount), "");
}

// Case is folded on both sides, so mixed case such as pr_mutEonload matches PR_MUTEONLOAD. The
// same rule holds for system variables, system functions, command kinds and the key table's
// IndexOf.
TEST(Vocabulary, LookUpByNameIgnoresCase) {
  EXPECT_EQ(FindPropId("PR_NAME"), PR_NAME);
  EXPECT_EQ(FindPropId("pr_mutEonload"), PR_MUTEONLOAD);
  EXPECT_EQ(FindPropId("PR_ZOOMY"), PR_ZOOMY);
  EXPECT_EQ(FindSysVar("@result"), Ord(TSysVar::Result));
  EXPECT_EQ(FindSysVar("@WHEELUP"), Ord(TSysVar::WheelUp));
  EXPECT_EQ(FindSysVar("@1min"), Ord(TSysVar::OneMin));
  EXPECT_EQ(FindSysFunc("jcopy"), Ord(TSysFunc::JCopy));
  EXPECT_EQ(FindSysFunc("OPENURL"), Ord(TSysFunc::OpenUrl));
  EXPECT_EQ(FindCommandKind("loadcabinet"), Ord(TCommandKind::LoadCabinet));
  EXPECT_EQ(KeyNames().IndexOf("vkmf12"), VkmF12);
}

// A miss answers -1 whether the probe is empty, a prefix, a longer string or the name without its
// prefix, so a match needs the whole name.
TEST(Vocabulary, LookUpMissesAnswerMinusOne) {
  EXPECT_EQ(FindPropId(""), -1);
  EXPECT_EQ(FindPropId("PR_NAM"), -1);   // a prefix of a name
  EXPECT_EQ(FindPropId("PR_NAMEX"), -1); // a name plus more
  EXPECT_EQ(FindPropId("NAME"), -1);     // names keep their prefix
  EXPECT_EQ(FindSysVar("Result"), -1);
  // A double-byte character never folds onto ASCII: full-width "PR_NAME" letters are no match.
  EXPECT_EQ(FindCommandKind("\x82\x68\x82\x86"), -1);  // full-width "If"
  // The probe is If followed by an embedded NUL, three bytes long. It must miss, so the comparison
  // uses the full view length and does not stop at the NUL.
  EXPECT_EQ(FindCommandKind(std::string_view("If\0", 3)), -1);
}

// Labels are code page 932 bytes; converting back gives the UTF-8 text the tool shows.
TEST(Vocabulary, LabelsConvertBackToTheirTexts) {
  // Each row converts a code page 932 label to UTF-8 and compares it with the expected text; the
  // empty PT_NONE label converts to the empty string.
  struct Case {
    const TLabelTable& table;
    int32_t id;
    const char* utf8;
  } cases[] = {
      {CompoTypeLabels(), KT_NONE, "なし"},
      {CompoTypeLabels(), KT_HTTP, "HTTP"},
      {CompoTypeLabels(), KT_MES, "メッセージボックス"},
      {CompoTypeLabels(), KT_CABINET, "キャビネット"},
      {WipeTypeLabels(), WP_GRIDH, "格子(横)"},
      {WipeTypeLabels(), WP_SUDAREV, "すだれ縦"},
      {WipeTypeLabels(), WP_CLOCKHAND, "時計の針"},
      {ParamTypeLabels(), PT_NONE, ""},
      {ParamTypeLabels(), PT_BOOL, "フラグ"},
      {MotionTypeLabels(), MT_DEC, "減速"},
      {OrientationLabels(), OT_VERTICAL, "垂直"},
      {IgnoreMouseLabels(), IM_LCLICK, "左クリックを無視"},
      {ParticleModeLabels(), PM_FLUFF, "ゆらゆら上昇"},
      {VAlignLabels(), VA_CENTER, "中央寄せ"},
      {HAlignLabels(), HA_RIGHT, "右寄せ"},
      {FlipPlaceLabels(), FL_STAY, "指定サーフェスを表に"},
      {FontStyleLabels(), FS_STRIKEOUT, "抹消線"},
      {ProjectMessageLabels(), CHANGEMEDIA, "ディスク入替(ディスク番号を%dで記述)"},
      {ProjectMessageLabels(), EXIT, "終了確認"},
      {VarScopeLabels(), 0, "グローバル"},
      {VarScopeLabels(), 1, "自動破棄"},
      {VarScopeLabels(), 3, "ステータス"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::Cp932ToUtf8(c.table.Label(c.id)), c.utf8) << c.utf8;

  // Explicit code-page 932 bytes for two labels, so the check does not rest on the converter alone.
  EXPECT_EQ(CompoTypeLabels().Label(KT_NONE), "\x82\xC8\x82\xB5");      // "なし"
  EXPECT_EQ(ParamTypeLabels().Label(PT_INT), "\x90\xAE\x90\x94");       // "整数"
}

// Every label must survive both directions. UTF-8 to code page 932 gives exactly the stored bytes,
// and code page 932 to UTF-8 gives exactly the stored UTF-8, with zero unmapped characters either
// way.
TEST(Vocabulary, EveryLabelConvertsWithoutLoss) {
  struct Case {
    const char* what;
    const TLabelTable& table;
    int32_t count;
  } cases[] = {
      {"component types", CompoTypeLabels(), kCompoTypeCount},
      {"transitions", WipeTypeLabels(), kWipeTypeCount},
      {"value types", ParamTypeLabels(), kParamTypeCount},
      {"interpolation", MotionTypeLabels(), kMotionTypeCount},
      {"orientations", OrientationLabels(), kOrientationCount},
      {"mouse filters", IgnoreMouseLabels(), kIgnoreMouseCount},
      {"particle modes", ParticleModeLabels(), kParticleModeCount},
      {"vertical alignment", VAlignLabels(), kVAlignCount},
      {"horizontal alignment", HAlignLabels(), kHAlignCount},
      {"flip placement", FlipPlaceLabels(), kFlipPlaceCount},
      {"font styles", FontStyleLabels(), kFontStyleCount},
      {"project messages", ProjectMessageLabels(), kProjectMessageCount},
      {"variable scopes", VarScopeLabels(), kVarScopeCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A count mismatch ends this table's case before the per-id loop indexes with the constant.
    ASSERT_EQ(c.table.Count(), c.count);
    for (int32_t id = 0; id < c.count; ++id) {
      auto to932 = plat::ConvertText(c.table.Utf8(id), plat::TCodePage::Utf8, plat::TCodePage::Cp932);
      EXPECT_EQ(to932.unmapped, 0u) << id;
      EXPECT_EQ(to932.text, c.table.Label(id)) << id;
      auto back = plat::ConvertText(c.table.Label(id), plat::TCodePage::Cp932, plat::TCodePage::Utf8);
      EXPECT_EQ(back.unmapped, 0u) << id;
      EXPECT_EQ(back.text, c.table.Utf8(id)) << id;
      // Only the PT_NONE entry of the value-type labels may be empty; every other label must carry
      // text.
      const bool mayBeEmpty = &c.table == &ParamTypeLabels() && id == PT_NONE;
      if (!mayBeEmpty) {
        EXPECT_FALSE(c.table.Label(id).empty()) << id;
      }
    }
  }
}

// Ids outside a label table give empty text in both forms; the variable-scope checks treat id 4 as
// outside that table.
TEST(Vocabulary, LabelOutsideTheTableIsEmpty) {
  EXPECT_EQ(CompoTypeLabels().Label(kCompoTypeCount), "");
  EXPECT_EQ(CompoTypeLabels().Label(-1), "");
  EXPECT_EQ(VarScopeLabels().Label(4), "");
  EXPECT_EQ(VarScopeLabels().Utf8(4), "");
}

}  // namespace
}  // namespace kova
