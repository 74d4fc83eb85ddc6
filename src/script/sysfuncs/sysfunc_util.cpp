/*
 * Implements the helpers shared by the system functions. It provides a length check that raises
 * the named function's error and byte scans that use the Shift-JIS lead-byte test to step over
 * double-byte characters. Two splitters build std::string pieces through AddPiece, so an optional
 * TPieceMeter counts each piece and its bytes as it is made. StoreStrings writes such a list into
 * a script value, first resolving references with Underlying. When the value behind them is a
 * TParamStr, the strings are moved in wholesale after a budget check; any other value gets them
 * one at a time through SetStrAt.
 */
#include "script/sysfuncs/sysfunc_util.h"

#include <algorithm>

#include "core/vocabulary.h"
#include "script/values/script_errors.h"
#include "script/variables/param_collection.h"
#include "script/variables/param_var.h"

namespace kova::sysfunc {

void CheckBuiltSize(int32_t id, uint64_t size) {
  if (size > kMaxBuiltString) {
    // The function's name is looked up by id and copied into a std::string so that c_str hands the
    // message a terminated string.
    Raise<EScriptError>(TMsg::SysFuncStringTooLong, std::string(SysFuncNames().Name(id)).c_str());
  }
}

bool IsCharStart(std::string_view s, size_t p) {
  // A byte that passes the lead-byte test can also be a trail byte, so the bytes before p are
  // counted as a run rather than looked at one by one.
  size_t q = p;
  while (q > 0 && IsSjisLeadByte(s[q - 1])) --q;
  // An even run pairs off into whole double-byte characters, so p starts a character. For example,
  // a single lead-passing byte right before p makes p its trail byte, while two make p a start.
  return ((p - q) & 1) == 0;
}

size_t LastSingleByteOf(std::string_view s, std::string_view chars) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lead byte takes its trail byte with it, so a trail byte that equals one of `chars` is
    // never matched; only single-byte characters can be found.
    if (IsSjisLeadByte(s[i])) {
      ++i;
    } else if (chars.find(s[i]) != std::string_view::npos) {
      // Later matches overwrite earlier ones, which leaves the last match.
      found = i;
    }
  }
  return found;
}

void TPieceMeter::Add(const std::string& piece) {
  // The count is checked first, so the element limit applies even to empty pieces; each piece is
  // charged a string object plus its text.
  if (++count_ > kMaxParamElements) Raise<EScriptError>(TMsg::ParamSizeError);
  bytes_ += int64_t(sizeof(std::string)) + TextBytes(piece);
  if (budget_) budget_->Check(bytes_);
}

namespace {

void AddPiece(std::vector<std::string>& pieces, std::string_view piece, TPieceMeter* meter) {
  pieces.emplace_back(piece);
  // The piece is metered only after it has been stored, so the meter measures the string the
  // vector actually holds.
  if (meter) meter->Add(pieces.back());
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text, TPieceMeter* meter) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    // For "a\r\nb\n": the first break is at 1, giving "a", and the LF after the CR is skipped, so
    // pos becomes 3. Then "b" ends at 4, pos reaches the end, and no empty last line follows.
    // "\n\n" gives two empty lines.
    const size_t brk = text.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) {
      AddPiece(lines, text.substr(pos), meter);
      break;
    }
    AddPiece(lines, text.substr(pos, brk - pos), meter);
    pos = brk + 1;
    // Only CR followed by LF is merged; "\r\r" is two breaks.
    if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::vector<std::string> SplitAtChars(std::string_view text, std::string_view delims, TPieceMeter* meter) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  if (delims.empty()) {
    AddPiece(pieces, text, meter);
    return pieces;
  }
  // The delimiter characters: single bytes in a table, double-byte ones as codes.
  bool single[256] = {};
  std::vector<uint16_t> doubles;
  for (size_t i = 0; i < delims.size(); ++i) {
    const auto c = static_cast<uint8_t>(delims[i]);
    // A lead byte that is the last byte of `delims` has no trail byte, so it is taken as a
    // single-byte delimiter.
    if (IsSjisLeadByte(c) && i + 1 < delims.size()) {
      doubles.push_back(static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(delims[++i])));
    } else {
      single[c] = true;
    }
  }
  size_t begin = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    size_t width = 1;
    bool cut;
    // A lead byte at the very end of the text is likewise tested as a single byte.
    if (IsSjisLeadByte(c) && i + 1 < text.size()) {
      width = 2;
      const auto code = static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(text[i + 1]));
      cut = std::find(doubles.begin(), doubles.end(), code) != doubles.end();
    } else {
      cut = single[c];
    }
    if (cut) {
      AddPiece(pieces, text.substr(begin, i - begin), meter);
      begin = i + width;
    }
    i += width;
  }
  // A delimiter at the end leaves begin equal to the size, so no empty last piece is added.
  if (begin < text.size()) AddPiece(pieces, text.substr(begin), meter);
  return pieces;
}

void StoreStrings(TCustomParam& v, std::vector<std::string>&& items) {
  // The one-dimension size is clamped to INT32_MAX so that the count fits the int32 dimension.
  const int32_t size[] = {static_cast<int32_t>(std::min<size_t>(items.size(), INT32_MAX))};
  if (auto* typed = dynamic_cast<TParamStr*>(Underlying(v))) {
    // The texts move in with their buffers: checked before anything changes.
    if (typed->Budget()) {
      // Each item is charged a string object plus its text. The check runs before SetDims, so a
      // raise leaves v as it was.
      int64_t bytes = int64_t(items.size()) * int64_t(sizeof(std::string));
      for (const std::string& s : items) bytes += TextBytes(s);
      typed->CheckRoom(bytes);
    }
    typed->SetDims(size);
    // The items are moved into the elements SetDims has just laid out, and the array then recounts
    // what it holds.
    std::move(items.begin(), items.end(), typed->Items().begin());
    typed->Recount();
    return;
  }
  v.SetDims(size);
  // For other value types, each string goes through SetStrAt, which stores it in v's own type.
  for (size_t i = 0; i < items.size(); ++i) v.SetStrAt(static_cast<int32_t>(i), items[i]);
}

TCustomParam* Underlying(TCustomParam& value) {
  TCustomParam* v = &value;
  // A chain of references that is deeper than 64 steps, or loops, ends in nullptr just like an
  // unbound reference.
  for (int depth = 0; depth < 64; ++depth) {
    TParamVar* ref = v->AsVar();
    if (!ref) return v;
    if (!ref->BoundItem()) return nullptr;
    v = &ref->BoundItem()->Value();
  }
  return nullptr;
}

// The const overload reuses the mutable walk, which only reads.
const TCustomParam* Underlying(const TCustomParam& value) { return Underlying(const_cast<TCustomParam&>(value)); }

}  // namespace kova::sysfunc
