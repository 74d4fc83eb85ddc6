/*
 * Implements system variables as values computed at each access. A fixed table gives every id its
 * own type and whether it accepts writes. Each operation first checks whether the id is "@Result"
 * or "@Temp"; those forward the whole call to the value they stand for, under a TForwardGuard.
 * Other ids take two layers: the public getters and setters convert by the own type and call the
 * private Read and Write helpers, which switch on the id and fetch or change state in the store,
 * its ports or its interpreter. Array-like ids pass an element index down, scalar ones pass -1.
 */
#include "script/variables/param_system.h"

#include <iterator>
#include <numbers>

#include "script/ports/script_ports.h"
#include "script/values/datetime.h"
#include "script/values/script_errors.h"
#include "script/values/value_text.h"
#include "script/variables/interpreter_port.h"
#include "script/variables/param_collection.h"
#include "script/variables/param_var.h"

namespace kova {
namespace {

using V = TSysVar;

// Element count of "@KeyPush", "@KeyClick" and "@KeyRepeat". Indices 0..255 go to the key queries
// and 256 and 257 read the wheel flags (see ReadFlag), so any index of 258 or more reads false.
constexpr int32_t kKeyElements = 258;

// Turns a TSysVar into the int32_t form held in SystemId, so comparisons with SystemId need no
// cast at each site.
constexpr int32_t Id(V v) { return static_cast<int32_t>(v); }

// Row of kInfo: the own type code as a small integer, widened by SysVarOwnType, and whether a
// write of that type reaches the engine.
struct TSysVarInfo {
  int8_t type;
  bool writable;
};

// One entry a system variable, in id order.
constexpr TSysVarInfo kInfo[] = {
    {PT_NONE, true},    // @Result
    {PT_BOOL, true},    // @LClick
    {PT_BOOL, true},    // @RClick
    {PT_BOOL, false},   // @LPush
    {PT_BOOL, false},   // @RPush
    {PT_INT, true},     // @MouseX
    {PT_INT, true},     // @MouseY
    {PT_INT, true},     // @TextDelay
    {PT_INT, false},    // @HistoryCount
    {PT_INT, false},    // @ParamCount
    {PT_STR, false},    // @ParamStr
    {PT_STR, false},    // @Sender
    {PT_INT, false},    // @ScrWidth
    {PT_INT, false},    // @ScrHeight
    {PT_INT, false},    // @TickCount
    {PT_INT, false},    // @PCTickCount
    {PT_INT, false},    // @UpdateCount
    {PT_INT, false},    // @Year
    {PT_INT, false},    // @Month
    {PT_INT, false},    // @Day
    {PT_INT, false},    // @Week
    {PT_INT, false},    // @Hour
    {PT_INT, false},    // @Min
    {PT_INT, false},    // @Sec
    {PT_STR, false},    // @Fonts
    {PT_STR, false},    // @FixedFonts
    {PT_BOOL, true},    // @FullScr
    {PT_STR, true},     // @Cursor
    {PT_STR, true},     // @SelStr
    {PT_INT, true},     // @SelIndex
    {PT_FLOAT, false},  // @Pi
    {PT_BOOL, true},    // @CGDither
    {PT_FLOAT, false},  // @1Hour
    {PT_FLOAT, false},  // @1Min
    {PT_FLOAT, false},  // @1Sec
    {PT_BOOL, false},   // @KeyPush
    {PT_BOOL, false},   // @KeyClick
    {PT_INT, false},    // @DisplayModeCount
    {PT_INT, true},     // @DisplayModeIndex
    {PT_STR, false},    // @Title
    {PT_BOOL, true},    // @SoundON
    {PT_STR, true},     // @ActiveCompo
    {PT_BOOL, false},   // @KeyRepeat
    {PT_INT, true},     // @HistoryMaxCount
    {PT_NONE, true},    // @Temp
    {PT_STR, true},     // @MidiPort
    {PT_STR, false},    // @MidiPorts
    {PT_BOOL, false},   // @WheelDown
    {PT_BOOL, false},   // @WheelUp
};
// Keeps the table in step with the id count: a TSysVar without a row, or a row without an id,
// stops the build.
static_assert(std::size(kInfo) == kSysVarCount);

// One hour, minute and second as date-time differences, rounded to double like every stored
// date-time value.
const long double kOneHour = TimeToValue(1, 0, 0, 0) - TimeToValue(0, 0, 0, 0);
const long double kOneMin = TimeToValue(0, 1, 0, 0) - TimeToValue(0, 0, 0, 0);
const long double kOneSec = TimeToValue(0, 0, 1, 0) - TimeToValue(0, 0, 0, 0);

// Argument count of the running call, or 0 when no interpreter is attached. "@ParamCount" and the
// element count of "@ParamStr" both use it, so the two agree.
int32_t ArgCount(const IInterpreterPort* interpreter) { return interpreter ? interpreter->ArgCount() : 0; }

// [[noreturn]] lets every switch below end its default branch here without a return statement.
// Reaching it means an id was asked for a type it does not have.
[[noreturn]] void RaiseInternal() { Raise<EScriptError>(TMsg::ParamInternalError); }

// Puts CRLF after each name, the last one included: {"A", "B"} becomes "A\r\nB\r\n", and an empty
// list gives an empty string.
std::string JoinLines(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += n;
    out += "\r\n";
  }
  return out;
}

}  // namespace

// Bounds-checked lookup in kInfo. Negative or too-large ids give PT_NONE, which makes the
// conversions below raise instead of indexing past the table.
int32_t SysVarOwnType(int32_t id) {
  return (id >= 0 && id < kSysVarCount) ? int32_t(kInfo[static_cast<size_t>(id)].type) : int32_t(PT_NONE);
}

// Ids out of range count as not writable.
bool SysVarWritable(int32_t id) { return id >= 0 && id < kSysVarCount && kInfo[static_cast<size_t>(id)].writable; }

// ---- targets of "@Result" and "@Temp" ----

TCustomParam* TParamSystem::Target() const {
  // "@Result" stands for the running interpreter's result value. With no interpreter there is no
  // target, and the forwarding operations return their fallbacks: type PT_NONE, count 1, zero
  // reads, ignored writes.
  if (SystemId == Id(V::Result)) {
    const IInterpreterPort* interpreter = store_->Interpreter();
    return interpreter ? interpreter->ResultValue() : nullptr;
  }
  // "@Temp" stands for the store's temp item's value, and likewise has no target when the store
  // has no temp item.
  if (SystemId == Id(V::Temp)) {
    TParamCollectionItem* item = store_->TempItem();
    return item ? &item->Value() : nullptr;
  }
  return nullptr;
}

// Ids whose reads take an element index. For every other id the *At getters replace the index with
// -1, and element writes go to the scalar setters.
bool TParamSystem::IsArray() const {
  switch (static_cast<V>(SystemId)) {
    case V::KeyPush: case V::KeyClick: case V::KeyRepeat: case V::ParamStr: case V::MidiPorts:
      return true;
    default:
      return false;
  }
}

// ---- own-type reads ----

int32_t TParamSystem::ReadInt() const {
  const TScriptPorts& ports = store_->Ports();
  switch (static_cast<V>(SystemId)) {
    case V::MouseX: return ports.input.MouseX();
    case V::MouseY: return ports.input.MouseY();
    case V::TextDelay: return store_->Globals.TextDelay;
    case V::HistoryCount: return ports.history.HistoryCount();
    case V::ParamCount: return ArgCount(store_->Interpreter());
    case V::ScrWidth: return ports.project.ScreenWidth();
    case V::ScrHeight: return ports.project.ScreenHeight();
    case V::TickCount: return ports.clock.GameClock;
    case V::PCTickCount: return static_cast<int32_t>(ports.PCTickCount());
    case V::UpdateCount: return ports.clock.UpdateCount;
    // Each date part decodes ports.clock.Now afresh, so reading "@Year" and then "@Month" decodes
    // twice, each time with the clock value current at that read.
    case V::Year: return DecodeDateTime(ports.clock.Now).Year;
    case V::Month: return DecodeDateTime(ports.clock.Now).Month;
    case V::Day: return DecodeDateTime(ports.clock.Now).Day;
    case V::Week: return DecodeDateTime(ports.clock.Now).Week;
    case V::Hour: return DecodeDateTime(ports.clock.Now).Hour;
    case V::Min: return DecodeDateTime(ports.clock.Now).Min;
    case V::Sec: return DecodeDateTime(ports.clock.Now).Sec;
    case V::SelIndex: return store_->SelIndex;
    // Without a screen manager the mode count is 0 and no screen call is made.
    case V::DisplayModeCount: return ports.screen.HasScreenManager() ? ports.screen.DisplayModeCount() : 0;
    case V::DisplayModeIndex: return ports.screen.DisplayModeIndex();
    case V::HistoryMaxCount: return ports.history.HistoryMaxCount();
    // Reached only for ids whose own type is not integer; GetIntIdx calls ReadInt only for PT_INT
    // ids.
    default: RaiseInternal();
  }
}

long double TParamSystem::ReadFloat() const {
  switch (static_cast<V>(SystemId)) {
    // Pi at long double precision. The three date-time steps are the constants computed once
    // above.
    case V::Pi: return std::numbers::pi_v<long double>;
    case V::OneHour: return kOneHour;
    case V::OneMin: return kOneMin;
    case V::OneSec: return kOneSec;
    default: RaiseInternal();
  }
}

bool TParamSystem::ReadFlag(int32_t i) const {
  const TScriptPorts& ports = store_->Ports();
  switch (static_cast<V>(SystemId)) {
    case V::LClick: return ports.input.LClick();
    case V::RClick: return ports.input.RClick();
    case V::LPush: return ports.input.LPush();
    case V::RPush: return ports.input.RPush();
    // Without a screen manager "@FullScr" reads false, and WriteFlag then drops writes to it.
    case V::FullScr: return ports.screen.HasScreenManager() && ports.screen.FullScreen();
    case V::CGDither: return ports.root.CGDither();
    case V::SoundON: return ports.media.SoundOn();
    case V::WheelDown: return ports.input.WheelDown();
    case V::WheelUp: return ports.input.WheelUp();
    case V::KeyPush: case V::KeyClick: case V::KeyRepeat: {
      // Out-of-range indices read false and never reach the input port. Example: "@KeyPush"[300]
      // is false, and so is the scalar read, which passes -1.
      if (i < 0 || i >= kKeyElements) return false;
      // Indices 256 and 257 read the wheel whichever of the three arrays is asked, so
      // "@KeyClick"[257] equals "@WheelUp".
      if (i == 256) return ports.input.WheelDown();
      if (i == 257) return ports.input.WheelUp();
      // The remaining indices 0..255 pick the key query by id: KeyDown for "@KeyPush", KeyPressed
      // for "@KeyClick", KeyRepeat otherwise.
      if (SystemId == Id(V::KeyPush)) return ports.input.KeyDown(i);
      if (SystemId == Id(V::KeyClick)) return ports.input.KeyPressed(i);
      return ports.input.KeyRepeat(i);
    }
    default: RaiseInternal();
  }
}

std::string TParamSystem::ReadStr(int32_t i) const {
  const TScriptPorts& ports = store_->Ports();
  switch (static_cast<V>(SystemId)) {
    // A negative index (including the scalar -1) or a missing interpreter gives an empty string.
    // Other indices go to GetArg unchanged.
    case V::ParamStr: return i < 0 || !store_->Interpreter() ? std::string() : store_->Interpreter()->GetArg(i);
    case V::Sender: return store_->Interpreter() ? store_->Interpreter()->GetSenderName() : std::string();
    case V::Fonts: return JoinLines(ports.ListFonts(false));
    case V::FixedFonts: return JoinLines(ports.ListFonts(true));
    case V::Cursor: return store_->Globals.Cursor;
    case V::SelStr: return store_->SelStr;
    case V::Title: return ports.project.Title();
    case V::ActiveCompo: return ports.input.ActiveCompo();
    case V::MidiPort: return ports.media.HasMidi() ? ports.media.MidiCurrentDevice() : std::string();
    case V::MidiPorts: {
      if (!ports.media.HasMidi()) return {};
      // A negative index counts as 0, so the scalar read of "@MidiPorts" is the first device name.
      // An index at or past the device count gives an empty string, e.g. index 3 with 3 devices.
      const int32_t k = i < 0 ? 0 : i;
      return k < ports.media.MidiDeviceCount() ? ports.media.MidiDeviceName(k) : std::string();
    }
    default: RaiseInternal();
  }
}

// ---- own-type writes (read-only ids ignore them) ----

void TParamSystem::WriteInt(int32_t v) {
  const TScriptPorts& ports = store_->Ports();
  switch (static_cast<V>(SystemId)) {
    // Writing the mouse position moves the cursor through the input port instead of storing a
    // number.
    case V::MouseX: ports.input.SetCursorX(v); return;
    case V::MouseY: ports.input.SetCursorY(v); return;
    case V::TextDelay: store_->Globals.TextDelay = v; return;
    case V::SelIndex: store_->SelIndex = v; return;
    case V::DisplayModeIndex:
      // Without a screen manager the mode index write is dropped.
      if (ports.screen.HasScreenManager()) ports.screen.ApplyFullScreenMode(v);
      return;
    case V::HistoryMaxCount: ports.history.SetHistoryMaxCount(v); return;
    default:
      // Integer ids not listed above are read-only (e.g. "@HistoryCount"), and their writes are
      // dropped. Any other id has no integer form and raises, which happens only when a caller
      // dispatches by the wrong type.
      if (SysVarOwnType(SystemId) == PT_INT) return;  // read-only
      RaiseInternal();
  }
}

void TParamSystem::WriteFlag(bool v) {
  const TScriptPorts& ports = store_->Ports();
  switch (static_cast<V>(SystemId)) {
    case V::LClick: ports.input.SetLClick(v); return;
    case V::RClick: ports.input.SetRClick(v); return;
    case V::FullScr:
      // Only a change of state calls SetFullScreen, so assigning the current mode does nothing.
      // Without a screen manager the write is dropped.
      if (ports.screen.HasScreenManager() && ports.screen.FullScreen() != v) ports.screen.SetFullScreen(v);
      return;
    case V::CGDither: ports.root.SetCGDither(v); return;
    case V::SoundON: ports.media.SetSoundOn(v); return;
    default:
      if (SysVarOwnType(SystemId) == PT_BOOL) return;  // read-only
      RaiseInternal();
  }
}

void TParamSystem::WriteStr(std::string_view v) {
  const TScriptPorts& ports = store_->Ports();
  switch (static_cast<V>(SystemId)) {
    // Text is stored through the store's StoreText, not by plain assignment into Globals.Cursor or
    // SelStr.
    case V::Cursor: store_->StoreText(store_->Globals.Cursor, v); return;
    case V::SelStr: store_->StoreText(store_->SelStr, v); return;
    case V::ActiveCompo:
      // An empty name leaves the focus where it is.
      if (!v.empty()) ports.input.FocusCompo(v);
      return;
    case V::MidiPort:
      // Without MIDI the device choice is dropped, and ReadStr then reads "@MidiPort" as empty.
      if (ports.media.HasMidi()) ports.media.MidiSelectDevice(v);
      return;
    default:
      if (SysVarOwnType(SystemId) == PT_STR) return;  // read-only
      RaiseInternal();
  }
}

// ---- conversions through the own type ----

int32_t TParamSystem::GetIntIdx(int32_t i) const {
  // Reads by the own type and converts to int. "@Fonts" parses the joined font list as a script
  // integer, and "@LClick" gives 1 or 0. PT_NONE, the type of an unknown id, raises.
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: return ReadInt();
    case PT_FLOAT: return FloatToScriptInt(ReadFloat());
    case PT_BOOL: return ReadFlag(i) ? 1 : 0;
    case PT_STR: return ParseScriptInt(ReadStr(i));
    default: RaiseInternal();
  }
}

long double TParamSystem::GetFloatIdx(int32_t i) const {
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: return ReadInt();
    case PT_FLOAT: return ReadFloat();
    case PT_BOOL: return ReadFlag(i) ? 1.0L : 0.0L;
    case PT_STR: return ParseScriptInt(ReadStr(i));  // a string system variable has no fraction
    default: RaiseInternal();
  }
}

bool TParamSystem::GetFlagIdx(int32_t i) const {
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: return ReadInt() != 0;
    case PT_FLOAT: return ReadFloat() != 0.0L;
    case PT_BOOL: return ReadFlag(i);
    // A string reads true whenever it is non-empty, so "0" is true here even though GetIntIdx of
    // the same text gives 0.
    case PT_STR: return !ReadStr(i).empty();
    default: RaiseInternal();
  }
}

std::string TParamSystem::GetStrIdx(int32_t i) const {
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: return IntToScriptStr(ReadInt());
    case PT_FLOAT: return FloatToScriptStr(ReadFloat());
    case PT_BOOL: return std::string(FlagToScriptStr(ReadFlag(i)));
    case PT_STR: return ReadStr(i);
    default: RaiseInternal();
  }
}

// ---- value operations ----

#define KOVA_FWD(expr, otherwise)       \
  if (IsForwarding()) {                 \
    TForwardGuard guard;                \
    if (TCustomParam* t = Target()) return expr; \
    return otherwise;                   \
  }

// Forwarding ids report their target's type, or PT_NONE without a target. Other ids report their
// table type.
int32_t TParamSystem::TypeCode() const {
  KOVA_FWD(t->TypeCode(), PT_NONE);
  return SysVarOwnType(SystemId);
}

// Array-like ids report their element count: 258 for the key arrays, the argument count for
// "@ParamStr", and the MIDI device count for "@MidiPorts" (0 without MIDI). Scalars, and a
// forwarding id without target, report 1.
int32_t TParamSystem::Count() const {
  KOVA_FWD(t->Count(), 1);
  switch (static_cast<V>(SystemId)) {
    case V::KeyPush: case V::KeyClick: case V::KeyRepeat: return kKeyElements;
    case V::ParamStr: return ArgCount(store_->Interpreter());
    case V::MidiPorts: return store_->Ports().media.HasMidi() ? store_->Ports().media.MidiDeviceCount() : 0;
    default: return 1;
  }
}

// Only forwarding ids pass the new count on. Every other system variable keeps its fixed count.
void TParamSystem::SetCount(int32_t n) { KOVA_FWD(t->SetCount(n), void()); }

int32_t TParamSystem::DimCount() const {
  KOVA_FWD(t->DimCount(), 1);
  return 1;
}

// Dimension 0 is the element count and any other dimension is 1, in line with DimCount returning
// 1.
int32_t TParamSystem::Dim(int32_t i) const {
  KOVA_FWD(t->Dim(i), 1);
  return i == 0 ? Count() : 1;
}

// Scalar reads of non-forwarding ids pass index -1. The array-like reads treat -1 as out of range
// or as the first element (see ReadFlag and ReadStr).
bool TParamSystem::GetFlag() const { KOVA_FWD(t->GetFlag(), false); return GetFlagIdx(-1); }
long double TParamSystem::GetFloat() const { KOVA_FWD(t->GetFloat(), 0.0L); return GetFloatIdx(-1); }
int32_t TParamSystem::GetInt() const { KOVA_FWD(t->GetInt(), 0); return GetIntIdx(-1); }
std::string TParamSystem::GetStr() const { KOVA_FWD(t->GetStr(), std::string()); return GetStrIdx(-1); }

// An element operation of a scalar system variable ignores the index.
int32_t TParamSystem::GetIntAt(int32_t i) const {
  KOVA_FWD(t->GetIntAt(i), 0);
  // Example: "@MidiPorts" at 2 reads the third device name, while "@Pi" at 2 still reads pi.
  return GetIntIdx(IsArray() ? i : -1);
}
long double TParamSystem::GetFloatAt(int32_t i) const {
  KOVA_FWD(t->GetFloatAt(i), 0.0L);
  return GetFloatIdx(IsArray() ? i : -1);
}
bool TParamSystem::GetFlagAt(int32_t i) const {
  KOVA_FWD(t->GetFlagAt(i), false);
  return GetFlagIdx(IsArray() ? i : -1);
}
std::string TParamSystem::GetStrAt(int32_t i) const {
  KOVA_FWD(t->GetStrAt(i), std::string());
  return GetStrIdx(IsArray() ? i : -1);
}

// Converts v to the own type and writes it. In the string case the script text of v goes to
// WriteStr, so assigning 5 to "@Cursor" stores that text.
void TParamSystem::SetInt(int32_t v) {
  KOVA_FWD(t->SetInt(v), void());
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: WriteInt(v); return;
    case PT_FLOAT: return;  // every float system variable is read-only
    case PT_BOOL: WriteFlag(v != 0); return;
    case PT_STR: WriteStr(IntToScriptStr(v)); return;
    default: RaiseInternal();
  }
}

void TParamSystem::SetFloat(long double v) {
  KOVA_FWD(t->SetFloat(v), void());
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: WriteInt(FloatToScriptInt(v)); return;
    case PT_FLOAT: return;
    case PT_BOOL: WriteFlag(v != 0.0L); return;
    case PT_STR: WriteStr(FloatToScriptStr(v)); return;
    default: RaiseInternal();
  }
}

void TParamSystem::SetFlag(bool v) {
  KOVA_FWD(t->SetFlag(v), void());
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: WriteInt(v ? 1 : 0); return;
    case PT_FLOAT: return;
    case PT_BOOL: WriteFlag(v); return;
    case PT_STR: WriteStr(FlagToScriptStr(v)); return;
    default: RaiseInternal();
  }
}

// A string is parsed strictly for integer and float variables (nothing happens when that fails)
// and as an integer for flags (0 on failure, so "TRUE" is false).
void TParamSystem::SetStr(std::string_view v) {
  KOVA_FWD(t->SetStr(v), void());
  switch (SysVarOwnType(SystemId)) {
    case PT_INT: {
      int32_t n = 0;
      if (TryParseScriptInt(v, n)) WriteInt(n);
      return;
    }
    case PT_FLOAT: return;
    case PT_BOOL: WriteFlag(ParseScriptInt(v) != 0); return;
    case PT_STR: WriteStr(v); return;
    default: RaiseInternal();
  }
}

// Writing elements of the array-like variables does nothing; the other variables ignore the index.
void TParamSystem::SetIntAt(int32_t i, int32_t v) {
  KOVA_FWD(t->SetIntAt(i, v), void());
  // For the key arrays, "@ParamStr" and "@MidiPorts" the element write is dropped. Scalars go
  // through SetInt, so the own-type conversion and the read-only rules still apply.
  if (!IsArray()) SetInt(v);
}
void TParamSystem::SetFloatAt(int32_t i, long double v) {
  KOVA_FWD(t->SetFloatAt(i, v), void());
  if (!IsArray()) SetFloat(v);
}
void TParamSystem::SetFlagAt(int32_t i, bool v) {
  KOVA_FWD(t->SetFlagAt(i, v), void());
  if (!IsArray()) SetFlag(v);
}
void TParamSystem::SetStrAt(int32_t i, std::string_view v) {
  KOVA_FWD(t->SetStrAt(i, v), void());
  if (!IsArray()) SetStr(v);
}

// Whole-value operations act only on the target of "@Result" or "@Temp". For every other system
// variable they do nothing.
void TParamSystem::Assign(const TCustomParam& source) { KOVA_FWD(t->Assign(source), void()); }
void TParamSystem::SetDims(std::span<const int32_t> sizes) { KOVA_FWD(t->SetDims(sizes), void()); }
void TParamSystem::FillInt(int32_t v) { KOVA_FWD(t->FillInt(v), void()); }
void TParamSystem::FillFloat(long double v) { KOVA_FWD(t->FillFloat(v), void()); }
void TParamSystem::FillFlag(bool v) { KOVA_FWD(t->FillFlag(v), void()); }
void TParamSystem::FillStr(std::string_view v) { KOVA_FWD(t->FillStr(v), void()); }
void TParamSystem::CopyMem(const TCustomParam& source) { KOVA_FWD(t->CopyMem(source), void()); }
void TParamSystem::ResetDims() { KOVA_FWD(t->ResetDims(), void()); }

#undef KOVA_FWD

}  // namespace kova
