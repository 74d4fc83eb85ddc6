/*
 * Maps each number of the vocabulary's enumerations to its name as a string: one string_view array
 * per enumeration, each checked at compile time against its count, and one accessor per array that
 * returns a TNameTable over it. The component types and command kinds are expanded from the rows
 * of kinds.def through macros, so their names come out in the same order as the component labels
 * in labels.cpp; every other array is spelled out here, and an entry's place in it must be its
 * number. The accessors share no state and may be called in any order.
 */
#include "core/vocabulary.h"

#include <initializer_list>
#include <iterator>

namespace kova {
namespace {

// The rows of kinds.def stand in the order of their numbers, from 0 without a gap, so that a row's
// place in a table made from them is its number.
constexpr bool InNumberOrder(std::initializer_list<int32_t> codes) {
  // The first code must be 0 and each code after it exactly one more than the one before: {0, 1,
  // 2} passes, {0, 2} fails at the second code because next is then 1, and {1} fails at once.
  int32_t next = 0;
  for (const int32_t code : codes) {
    // The post-increment compares first and then advances, so a repeated code such as {0, 0} fails
    // too.
    if (code != next++) return false;
  }
  // An empty list passes, since no code is compared.
  return true;
}
// Breaks the build if a component type row is out of order or leaves a gap, because the name and
// label tables built from kinds.def are looked up by position.
static_assert(InNumberOrder({
#define KOVA_COMPONENT_TYPE(Name, Code, Label) Code,
#include "core/vocabulary/kinds.def"
}));
// The same check for the command kinds that fill kCommandKindNames below.
static_assert(InNumberOrder({
#define KOVA_COMMAND_KIND(Name, Code) Code,
#include "core/vocabulary/kinds.def"
}));

// #Name turns the row's first macro argument into a string, so each name is spelled exactly as the
// identifier in kinds.def.
constexpr std::string_view kCompoTypeNames[] = {
#define KOVA_COMPONENT_TYPE(Name, Code, Label) #Name,
#include "core/vocabulary/kinds.def"
};
// Together with the order check above, index n holds the name of code n for each n below
// kCompoTypeCount.
static_assert(std::size(kCompoTypeNames) == kCompoTypeCount);

// Written by hand in the same order as the wipe labels in labels.cpp; each entry's place must be
// its wipe type's number.
constexpr std::string_view kWipeTypeNames[] = {
  "WP_NONE", "WP_FADE", "WP_BLINDH", "WP_BLINDV", "WP_CURTAINH", "WP_CURTAINV", "WP_SCROLLH",
  "WP_SCROLLV", "WP_GRID", "WP_GRIDH", "WP_GRIDV", "WP_DITHER", "WP_WHITE", "WP_BLACK", "WP_FLASH",
  "WP_MOSAIC", "WP_SUDAREH", "WP_SUDAREV", "WP_SPOT", "WP_MASKFADE", "WP_MASKWHITE", "WP_MASKBLACK",
  "WP_SMALL", "WP_BIG", "WP_RIPPLE", "WP_BLURWHITE", "WP_BLURBLACK", "WP_TWISTH", "WP_TWISTV",
  "WP_CRACK", "WP_ZOOMIN", "WP_CLOCKHAND",
};
// Catches a dropped or extra name but not two names swapped, which would still pass.
static_assert(std::size(kWipeTypeNames) == kWipeTypeCount);

// The operator names, looked up by opcode number like the other tables.
constexpr std::string_view kOpCodeNames[] = {
  "ocNone", "ocTo", "ocPlus", "ocMinus", "ocMul", "ocDiv", "ocMod", "ocOr", "ocAnd", "ocXor",
  "ocDimTo", "ocFunc", "ocEqual", "ocBig", "ocSmall", "ocEBig", "ocESmall", "ocShiftL", "ocShiftR",
  "ocComboStr", "ocNEqual",
};
static_assert(std::size(kOpCodeNames) == kOpCodeCount);

constexpr std::string_view kParamTypeNames[] = {
  "PT_NONE", "PT_INT", "PT_FLOAT", "PT_BOOL", "PT_STR",
};
static_assert(std::size(kParamTypeNames) == kParamTypeCount);

constexpr std::string_view kMotionTypeNames[] = {
  "MT_NORMAL", "MT_INC", "MT_DEC",
};
static_assert(std::size(kMotionTypeNames) == kMotionTypeCount);

constexpr std::string_view kOrientationNames[] = {
  "OT_HORIZONTAL", "OT_VERTICAL",
};
static_assert(std::size(kOrientationNames) == kOrientationCount);

constexpr std::string_view kIgnoreMouseNames[] = {
  "IM_NONE", "IM_ALL", "IM_CLICK", "IM_LCLICK", "IM_RCLICK",
};
static_assert(std::size(kIgnoreMouseNames) == kIgnoreMouseCount);

constexpr std::string_view kParticleModeNames[] = {
  "PM_NONE", "PM_SNOW", "PM_STAR", "PM_FLUFF", "PM_TWISTER",
};
static_assert(std::size(kParticleModeNames) == kParticleModeCount);

// Media play modes have names here but no display labels in labels.cpp.
constexpr std::string_view kMediaPlayModeNames[] = {
  "LP_PLAY", "LP_PLAYFADE", "LP_STOP", "LP_STOPFADE",
};
static_assert(std::size(kMediaPlayModeNames) == kMediaPlayModeCount);

constexpr std::string_view kVAlignNames[] = {
  "VA_TOP", "VA_CENTER", "VA_BOTTOM",
};
static_assert(std::size(kVAlignNames) == kVAlignCount);

constexpr std::string_view kHAlignNames[] = {
  "HA_LEFT", "HA_CENTER", "HA_RIGHT",
};
static_assert(std::size(kHAlignNames) == kHAlignCount);

constexpr std::string_view kFlipPlaceNames[] = {
  "FL_OUT", "FL_STAY",
};
static_assert(std::size(kFlipPlaceNames) == kFlipPlaceCount);

constexpr std::string_view kFontStyleNames[] = {
  "FS_BOLD", "FS_ITALIC", "FS_UNDERLINE", "FS_STRIKEOUT",
};
static_assert(std::size(kFontStyleNames) == kFontStyleCount);

constexpr std::string_view kProjectMessageNames[] = {
  "CHANGEMEDIA", "EXIT",
};
static_assert(std::size(kProjectMessageNames) == kProjectMessageCount);

// A property's name stands at its number, so inserting or removing a name in the middle shifts
// every name after it onto the wrong property.
constexpr std::string_view kPropNames[] = {
  "PR_NAME", "PR_PARENT", "PR_SOURCE", "PR_LEFT", "PR_TOP", "PR_WIDTH", "PR_HEIGHT", "PR_ZOOMX",
  "PR_COLOR", "PR_BORDERWIDTH", "PR_BORDERCOLOR", "PR_ALPHA", "PR_PRIORITY", "PR_OFFSETX",
  "PR_OFFSETY", "PR_FONTNAME", "PR_FONTHEIGHT", "PR_FONTSTYLE", "PR_LINESPACE", "PR_FONTCOLOR",
  "PR_FONTLINKCOLOR", "PR_FONTBORDERCOLOR", "PR_FONTHOVERCOLOR", "PR_FONTHOVERSTYLE",
  "PR_HOVERCOLOR", "PR_ANTIALIAS", "PR_DELAY", "PR_PAUSED", "PR_VOLUME", "PR_REPEAT", "PR_BALANCE",
  "PR_ANGLE", "PR_ONPLAYING", "PR_ONNOTIFY", "PR_ONMOUSEMOVE", "PR_ONMOUSEOUT", "PR_ONLBTNDOWN",
  "PR_ONLBTNUP", "PR_ONRBTNDOWN", "PR_ONRBTNUP", "PR_ONWHEELDOWN", "PR_ONWHEELUP", "PR_BRIGHTNESS",
  "PR_ONPLAYEND", "PR_INDEX", "PR_COUNT", "PR_ONLINK", "PR_VISIBLE", "PR_COLCOUNT", "PR_ROWCOUNT",
  "PR_TEXT", "PR_MARGINX", "PR_MARGINY", "PR_HALIGN", "PR_BORDERSOURCETL", "PR_BORDERSOURCETC",
  "PR_BORDERSOURCETR", "PR_BORDERSOURCECL", "PR_BORDERSOURCECC", "PR_BORDERSOURCECR",
  "PR_BORDERSOURCEBL", "PR_BORDERSOURCEBC", "PR_BORDERSOURCEBR", "PR_BORDERHALIGNT",
  "PR_BORDERHALIGNC", "PR_BORDERHALIGNB", "PR_BORDERVALIGNL", "PR_BORDERVALIGNC",
  "PR_BORDERVALIGNR", "PR_SCROLLSOURCE", "PR_CHECKSOURCE", "PR_AUTOSCRAP", "PR_ONSELECT",
  "PR_RCLICKSCRAP", "PR_ONOPENING", "PR_ONOPENED", "PR_ONCLOSING", "PR_ONCLOSED", "PR_CARETX",
  "PR_CARETY", "PR_IGNOREMOUSE", "PR_TEXTPAUSED", "PR_TEXTDELAY", "PR_HOVERSOURCE",
  "PR_PRESSEDSOURCE", "PR_GROUPINDEX", "PR_ALLOWALLUP", "PR_SELECTED", "PR_CAPTUREMASK", "PR_POWER",
  "PR_ORIGWIDTH", "PR_ORIGHEIGHT", "PR_APPEARX", "PR_APPEARY", "PR_PARTMOTION", "PR_PARAM1",
  "PR_PARAM2", "PR_TOPINDEX", "PR_READONLY", "PR_CURSOR", "PR_POSZOOMED", "PR_ONPLAYSTART",
  "PR_PARAM3", "PR_ONMOUSEIN", "PR_ONMAPIN", "PR_ONMAPOUT", "PR_MAPSOURCE", "PR_AMP", "PR_WAVELEN",
  "PR_SCROLLX", "PR_SCROLLY", "PR_FLIPH", "PR_FLIPV", "PR_ONIDLE", "PR_DISTANCEX", "PR_DISTANCEY",
  "PR_CLIPLEFT", "PR_CLIPTOP", "PR_CLIPWIDTH", "PR_CLIPHEIGHT", "PR_DURATION", "PR_THUMBSOURCE",
  "PR_BUTTONSOURCE", "PR_MIN", "PR_MAX", "PR_VALUE", "PR_ORIENTATION", "PR_SMALLCHANGE",
  "PR_LARGECHANGE", "PR_MAPTEXT", "PR_GLYPHWIDTH", "PR_GLYPHHEIGHT", "PR_ZOOMY", "PR_CLICKEDSOURCE",
  "PR_ANIPAUSED", "PR_ONHOLD", "PR_ONRELEASE", "PR_REVERSE", "PR_PLAYING", "PR_REWINDONLOAD",
  "PR_COMPOTYPE", "PR_FONTSHADOWCOLOR", "PR_FONTBORDER", "PR_FONTSHADOW", "PR_ONKEYDOWN",
  "PR_ONKEYUP", "PR_ONKEYREPEAT", "PR_HANDLEKEY", "PR_ONFOCUSIN", "PR_ONFOCUSOUT", "PR_OVERLAY",
  "PR_TAG", "PR_CAPTURELINK", "PR_FONTHOVERBORDER", "PR_FONTHOVERBORDERCOLOR", "PR_FONTHOVERSHADOW",
  "PR_FONTHOVERSHADOWCOLOR", "PR_BARSIZE", "PR_MUTEONLOAD",
};
// Only the length is checked; the order rests on matching the property numbering by hand.
static_assert(std::size(kPropNames) == kPropCount);

// Command kind names, expanded from the same kinds.def rows whose codes were checked for order
// above.
constexpr std::string_view kCommandKindNames[] = {
#define KOVA_COMMAND_KIND(Name, Code) #Name,
#include "core/vocabulary/kinds.def"
};
static_assert(std::size(kCommandKindNames) == kCommandKindCount);

// System function names, one per function number; the count check below holds only while this list
// and kSysFuncCount grow together.
constexpr std::string_view kSysFuncNames[] = {
  "IntToStr", "IntToHex", "GetProp", "SetProp", "GetArraySize", "Length", "JLength", "Copy",
  "JCopy", "Delete", "JDelete", "Insert", "JInsert", "CompareStr", "CompareText", "Pos", "JPos",
  "Trim", "JTrim", "Exists", "Not", "SetArray", "FillMem", "CopyMem", "GetCheck", "SetCheck",
  "Random", "GetSaveCaption", "ArrayToString", "StringToArray", "IndexOfStr", "SortStr",
  "ListCompo", "ToClientX", "ToClientY", "ToScreenX", "ToScreenY", "Int", "Float", "Sin", "Cos",
  "Tan", "ArcSin", "ArcCos", "ArcTan", "ArcTan2", "Hypot", "IndexOfMenu", "Abs", "Fabs",
  "VarExists", "EncodeDate", "EncodeTime", "DecodeDate", "DecodeTime", "GetYear", "GetMonth",
  "GetDay", "GetHour", "GetMin", "GetSec", "GetWeek", "GetWeekStr", "GetWeekJStr", "FixStr",
  "GetDisplayMode", "AddArray", "InsertArray", "DeleteArray", "InPrimary", "CopyArray",
  "FileExists", "LoadTextFile", "LowerCase", "UpperCase", "ExtractFilePath", "ExtractFileName",
  "ExtractFileExt", "IsPathDelimiter", "AddBackSlash", "ChangeFileExt", "IsDelimiter",
  "StringOfChar", "StringReplace", "AssignTemp", "HanToZen", "ZenToHan", "DBCreateTable",
  "DBSetActive", "DBAddField", "DBSetRecNo", "DBInsert", "DBDelete", "DBGetInt", "DBSetInt",
  "DBGetFloat", "DBSetFloat", "DBGetBool", "DBSetBool", "DBGetStr", "DBSetStr", "DBRecordCount",
  "DBFindFirst", "DBFindLast", "DBFindNext", "DBFindPrior", "DBLocate", "DBLoadTsvFile",
  "DBDirectGetInt", "DBDirectSetInt", "DBDirectGetFloat", "DBDirectSetFloat", "DBDirectGetBool",
  "DBDirectSetBool", "DBDirectGetStr", "DBDirectSetStr", "DBCopyTable", "DBDeleteTable",
  "DBInsertTable", "DBCopy", "DBClearTable", "DBSort", "DBGetActive", "DBGetRecNo", "DBClearRecord",
  "SetWallPaper", "Min", "Max", "Fmin", "Fmax", "GetVarType", "GetEnabled", "SetEnabled",
  "AddDelimiter", "ListSaveCaption", "OpenUrl",
};
static_assert(std::size(kSysFuncNames) == kSysFuncCount);

// Each system variable name keeps its leading @ inside the string.
constexpr std::string_view kSysVarNames[] = {
  "@Result", "@LClick", "@RClick", "@LPush", "@RPush", "@MouseX", "@MouseY", "@TextDelay",
  "@HistoryCount", "@ParamCount", "@ParamStr", "@Sender", "@ScrWidth", "@ScrHeight", "@TickCount",
  "@PCTickCount", "@UpdateCount", "@Year", "@Month", "@Day", "@Week", "@Hour", "@Min", "@Sec",
  "@Fonts", "@FixedFonts", "@FullScr", "@Cursor", "@SelStr", "@SelIndex", "@Pi", "@CGDither",
  "@1Hour", "@1Min", "@1Sec", "@KeyPush", "@KeyClick", "@DisplayModeCount", "@DisplayModeIndex",
  "@Title", "@SoundON", "@ActiveCompo", "@KeyRepeat", "@HistoryMaxCount", "@Temp", "@MidiPort",
  "@MidiPorts", "@WheelDown", "@WheelUp",
};
static_assert(std::size(kSysVarNames) == kSysVarCount);

// Key names in key-number order, ending with the two wheel entries.
constexpr std::string_view kKeyNames[] = {
  "VkmBACK", "VkmTAB", "VkmRETURN", "VkmSHIFT", "VkmCONTROL", "VkmALT", "VkmPAUSE", "VkmCAPITAL",
  "VkmESCAPE", "VkmSPACE", "VkmPAGEUP", "VkmPAGEDOWN", "VkmEND", "VkmHOME", "VkmLEFT", "VkmUP",
  "VkmRIGHT", "VkmDOWN", "VkmINSERT", "VkmDELETE", "Vkm0", "Vkm1", "Vkm2", "Vkm3", "Vkm4", "Vkm5",
  "Vkm6", "Vkm7", "Vkm8", "Vkm9", "VkmA", "VkmB", "VkmC", "VkmD", "VkmE", "VkmF", "VkmG", "VkmH",
  "VkmI", "VkmJ", "VkmK", "VkmL", "VkmM", "VkmN", "VkmO", "VkmP", "VkmQ", "VkmR", "VkmS", "VkmT",
  "VkmU", "VkmV", "VkmW", "VkmX", "VkmY", "VkmZ", "VkmF1", "VkmF2", "VkmF3", "VkmF4", "VkmF5",
  "VkmF6", "VkmF7", "VkmF8", "VkmF9", "VkmF10", "VkmF11", "VkmF12", "VkmWheelDown", "VkmWheelUp",
};
static_assert(std::size(kKeyNames) == kKeyCount);

}  // namespace

// A static constexpr local is constant-initialised, so the table exists before any code runs, no
// first-call guard or construction order between translation units comes into play, and the
// reference stays valid for the whole program.
const TNameTable& CompoTypeNames() {
  static constexpr TNameTable table(kCompoTypeNames);
  return table;
}

const TNameTable& WipeTypeNames() {
  static constexpr TNameTable table(kWipeTypeNames);
  return table;
}

const TNameTable& OpCodeNames() {
  static constexpr TNameTable table(kOpCodeNames);
  return table;
}

const TNameTable& ParamTypeNames() {
  static constexpr TNameTable table(kParamTypeNames);
  return table;
}

const TNameTable& MotionTypeNames() {
  static constexpr TNameTable table(kMotionTypeNames);
  return table;
}

const TNameTable& OrientationNames() {
  static constexpr TNameTable table(kOrientationNames);
  return table;
}

const TNameTable& IgnoreMouseNames() {
  static constexpr TNameTable table(kIgnoreMouseNames);
  return table;
}

const TNameTable& ParticleModeNames() {
  static constexpr TNameTable table(kParticleModeNames);
  return table;
}

const TNameTable& MediaPlayModeNames() {
  static constexpr TNameTable table(kMediaPlayModeNames);
  return table;
}

const TNameTable& VAlignNames() {
  static constexpr TNameTable table(kVAlignNames);
  return table;
}

const TNameTable& HAlignNames() {
  static constexpr TNameTable table(kHAlignNames);
  return table;
}

const TNameTable& FlipPlaceNames() {
  static constexpr TNameTable table(kFlipPlaceNames);
  return table;
}

const TNameTable& FontStyleNames() {
  static constexpr TNameTable table(kFontStyleNames);
  return table;
}

const TNameTable& ProjectMessageNames() {
  static constexpr TNameTable table(kProjectMessageNames);
  return table;
}

// Returns the property table, the largest here; the spelling at each index must agree with what is
// looked up by property number.
const TNameTable& PropNames() {
  static constexpr TNameTable table(kPropNames);
  return table;
}

const TNameTable& CommandKindNames() {
  static constexpr TNameTable table(kCommandKindNames);
  return table;
}

const TNameTable& SysFuncNames() {
  static constexpr TNameTable table(kSysFuncNames);
  return table;
}

const TNameTable& SysVarNames() {
  static constexpr TNameTable table(kSysVarNames);
  return table;
}

// Like every accessor above, returns the same table object on each call.
const TNameTable& KeyNames() {
  static constexpr TNameTable table(kKeyNames);
  return table;
}

}  // namespace kova
