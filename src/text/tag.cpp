/*
 * Splits script markup into text, tag and block tokens, and then parses a tag token into its name
 * and attributes. NormalizeText walks the bytes once. It tracks tag nesting, quotes,
 * comment/SCRIPT/STYLE blocks and PRE/TEXTAREA sections, and it collapses whitespace outside those
 * sections. TTag takes one resulting token: a Tag token is split into name/value items whose first
 * name sets the tag code, a Block token gets TG_UNKNOWN, and anything else is kept as text. The
 * parse helpers read attribute values as 32-bit integers or #RRGGBB colours.
 */
#include "text/tag.h"

#include <array>
#include <cctype>
#include <limits>

#include "core/sjis/sjis.h"

namespace kova {
namespace {

// Upper-cases ASCII letters only, so every marker compared against it must be written in upper
// case.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// True when `t` at `i` begins with `marker` (ASCII, without regard to case).
bool StartsAt(std::string_view t, size_t i, std::string_view marker) {
  if (t.size() - i < marker.size()) return false;
  for (size_t k = 0; k < marker.size(); ++k) {
    if (Upper(t[i + k]) != marker[k]) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) { return StartsAt(s, 0, prefix); }

// MarkerAt reports only a length, so any close marker ends any open block; "<!--" can be closed by
// "</STYLE>".
constexpr std::array<std::string_view, 3> kBlockOpen = {"<!--", "<SCRIPT", "<STYLE"};
constexpr std::array<std::string_view, 3> kBlockClose = {"-->", "</SCRIPT>", "</STYLE>"};

size_t MarkerAt(std::string_view t, size_t i, const std::array<std::string_view, 3>& markers) {
  for (std::string_view m : markers) {
    if (StartsAt(t, i, m)) return m.size();
  }
  return 0;
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<TTextToken> NormalizeText(std::string_view t) {
  std::vector<TTextToken> out;
  std::string token;
  int tag_depth = 0, block_depth = 0;
  bool in_quote = false, in_pre = false, in_textarea = false;
  const auto emit = [&](TTokenKind kind) {
    if (token.empty()) return;
    out.push_back(TTextToken{std::move(token), kind});
    token.clear();
  };
  const size_t n = t.size();
  size_t i = 0;
  while (i < n) {
    const char c = t[i];
    // A double-byte character is one unit wherever it stands.
    const size_t unit = (IsSjisLeadByte(c) && i + 1 < n) ? 2 : 1;
    // Quote mode is checked first, so inside quotes no marker, bracket or backslash is special;
    // CR, LF and tab are dropped there.
    if (in_quote) {
      if (c == '"') in_quote = false;
      if (c != '\r' && c != '\n' && c != '\t') token.append(t.substr(i, unit));
      i += unit;
      continue;
    }
    if (size_t m = MarkerAt(t, i, kBlockOpen)) {
      if (block_depth == 0) emit(TTokenKind::Text);
      token.append(t.substr(i, m));
      ++block_depth;
      i += m;
      continue;
    }
    if (size_t m = MarkerAt(t, i, kBlockClose)) {
      if (block_depth > 0) --block_depth;
      token.append(t.substr(i, m));
      // A close marker with no open block is appended to the pending text, and the buffer goes out
      // as Text because it does not start with an opener.
      if (block_depth == 0) {
        const bool block = MarkerAt(token, 0, kBlockOpen) != 0;
        emit(block ? TTokenKind::Block : TTokenKind::Text);
      }
      i += m;
      continue;
    }
    if (block_depth > 0) {
      token.append(t.substr(i, unit));
      // Inside a block, bytes are kept verbatim, except that each CR gets an LF appended after it.
      if (c == '\r') token += '\n';
      i += unit;
      continue;
    }
    const bool pre = in_pre || in_textarea;
    switch (c) {
      case '<':
        if (tag_depth == 0) emit(TTokenKind::Text);
        token += '<';
        ++tag_depth;
        break;
      case '>':
        if (tag_depth < 1) {
          token += '>';
          break;
        }
        // Only the '>' that brings the depth back to zero is kept, so "<a<b>c>" becomes the single
        // tag "<a<bc>".
        if (--tag_depth > 0 || token.empty()) break;
        token += '>';
        {
          // Copied because emit moves the buffer away.
          const std::string tag = token;
          emit(TTokenKind::Tag);
          if (!in_textarea && StartsWithNoCase(tag, "<PRE")) {
            in_pre = true;
            // Stepping onto the CR lets the loop's final ++i skip it, so the section does not
            // begin with a line break.
            if (i + 1 < n && t[i + 1] == '\r') ++i;
          } else if (!in_textarea && StartsWithNoCase(tag, "</PRE")) {
            in_pre = false;
            // Drops a <BR> token that sits immediately before the closing tag.
            if (out.size() >= 2 && out[out.size() - 2].Text == "<BR>") out.erase(out.end() - 2);
          } else if (!in_pre && StartsWithNoCase(tag, "<TEXTAREA")) {
            in_textarea = true;
            if (i + 1 < n && t[i + 1] == '\r') ++i;
          } else if (!in_pre && StartsWithNoCase(tag, "</TEXTAREA")) {
            in_textarea = false;
            if (out.size() >= 2 && out[out.size() - 2].Text == "<BR>") out.erase(out.end() - 2);
          }
        }
        break;
      case '\\':
        // An escaped '<' or '>' becomes a literal byte without changing the tag depth: "a\<b"
        // stays the text "a<b".
        if (i + 1 < n) {
          const char next = t[i + 1];
          if (next == '\\' || next == '{' || next == '}' || next == '%' || next == '<' || next == '>') {
            token += next;
            ++i;
          }
          // Any other backslash is dropped; the character after it stays.
        } else {
          token += c;
        }
        break;
      case '\r':
        // In PRE or TEXTAREA, a CR ends the text token, and in PRE it also adds a <BR> tag.
        // Elsewhere it becomes one space unless nothing is pending or a space precedes it.
        if (tag_depth == 0 && pre) {
          emit(TTokenKind::Text);
          if (in_pre) out.push_back(TTextToken{"<BR>", TTokenKind::Tag});
        } else if (!token.empty() && i != 0 && t[i - 1] != ' ') {
          token += ' ';
        }
        break;
      case '\t':
        if (pre) token.append(8, ' ');
        break;
      case ' ':
        // Outside PRE/TEXTAREA, runs of spaces collapse, so "a   b" gives "a b".
        if (pre || token.empty() || token.back() != ' ') token += ' ';
        break;
      case '"':
        // A quote anywhere outside a block, in text or inside a tag, starts quote mode until the
        // next '"'.
        in_quote = true;
        token += c;
        break;
      default:
        // Copies a whole double-byte character so its trail byte is never read as markup; the
        // continue skips the shared ++i.
        token.append(t.substr(i, unit));
        i += unit;
        continue;
    }
    ++i;
  }
  // Whatever is still pending, even an unclosed tag or block, goes out as Text.
  emit(TTokenKind::Text);
  return out;
}

// ---- Tags ----

int TagCode(std::string_view name) {
  // The names of the tag codes TG_A .. TG_IMG, in code order.
  static constexpr std::string_view kNames[] = {
      "A", "/A", "B", "/B", "FONT", "/FONT", "I", "/I", "S", "/S", "U", "/U", "NOBR", "/NOBR",
      "RUBY", "/RUBY", "DIV", "/DIV", "INDENT", "UNDENT", "BR", "CLEAR", "EVENT", "WAIT", "/WAIT",
      "VAR", "IMG"};
  static_assert(std::size(kNames) == TG_IMG - TG_A + 1);
  for (size_t k = 0; k < std::size(kNames); ++k) {
    // Equal length plus a case-insensitive prefix gives an exact match: "br" and "Br" share a
    // code, and "BRX" has none.
    if (name.size() == kNames[k].size() && StartsWithNoCase(name, kNames[k])) return TG_A + int(k);
  }
  return TG_UNKNOWN;
}

// Accepts an optional sign followed only by digits. An empty string, a lone sign, any other byte
// or a value outside int32 returns false and leaves n unchanged.
bool ParseTagInt(std::string_view v, int32_t& n) {
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  if (i == v.size()) return false;
  int64_t x = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    x = x * 10 + (v[i] - '0');
    // One past INT32_MAX is allowed so that "-2147483648" parses; "2147483648" then fails the
    // range check.
    if (x > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) x = -x;
  if (x > std::numeric_limits<int32_t>::max() || x < std::numeric_limits<int32_t>::min()) return false;
  n = int32_t(x);
  return true;
}

bool ParseTagColor(std::string_view v, int32_t& color) {
  if (v.size() != 7 || v[0] != '#') return false;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = Upper(v[i]);
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    rgb = rgb << 4 | uint32_t(d);
  }
  // Swaps the outer bytes: "#102030" reads as 0x102030 and is stored as 0x302010.
  color = int32_t((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
  return true;
}

TTag::TTag(const TTextToken& token) {
  const std::string& s = token.Text;
  if (token.Kind == TTokenKind::Block) {
    code_ = TG_UNKNOWN;  // a complete comment, SCRIPT or STYLE block
    return;
  }
  // Anything that is not a Tag token framed by '<' and '>' with at least one byte inside keeps its
  // bytes as text.
  if (token.Kind != TTokenKind::Tag || s.size() < 3 || s.front() != '<' || s.back() != '>') {
    text_ = s;
    return;
  }
  // For example, "<FONT size=3 color='#FF0000'>" yields the items FONT, size=3 and color=#FF0000.
  std::string_view in(s.data() + 1, s.size() - 2);
  size_t p = 0;
  const auto skip_blanks = [&] {
    while (p < in.size() && IsBlankByte(in[p])) ++p;
  };
  const auto run_to = [&](auto stop) {
    const size_t from = p;
    while (p < in.size() && !stop(in[p])) ++p;
    return std::string(in.substr(from, p - from));
  };
  skip_blanks();
  while (p < in.size()) {
    Item item;
    // A name ends at a space or '=', not at a tab.
    item.Name = run_to([](char c) { return c == ' ' || c == '='; });
    const size_t after_name = p;
    skip_blanks();
    if (p < in.size() && in[p] == '=') {
      ++p;
      skip_blanks();
      item.HasValue = true;
      if (p < in.size() && (in[p] == '"' || in[p] == '\'')) {
        const char q = in[p++];
        // A quoted value runs to its matching quote and may hold spaces; without one, it runs from
        // after the quote to the next space.
        const size_t close = in.find(q, p);
        if (close != std::string_view::npos) {
          item.Value = std::string(in.substr(p, close - p));
          p = close + 1;
        } else {
          item.Value = run_to([](char c) { return c == ' '; });
        }
      } else {
        item.Value = run_to([](char c) { return c == ' '; });
      }
    } else {
      p = after_name;
    }
    if (!item.Name.empty() || item.HasValue) items_.push_back(std::move(item));
    skip_blanks();
  }
  // A tag with no items, such as "< >", gets TG_UNKNOWN and an empty name.
  if (items_.empty()) {
    code_ = TG_UNKNOWN;
    return;
  }
  name_ = items_.front().Name;
  code_ = TagCode(name_);
}

// A tag prints back as its bare name, so "<FONT size=3>" gives "<FONT>".
std::string TTag::Text() const { return code_ == TG_TEXT ? text_ : "<" + name_ + ">"; }

const TTag::Item* TTag::Find(std::string_view attribute) const {
  // Starts at 1 to skip the tag's own name; among duplicates, the first match wins.
  for (size_t k = 1; k < items_.size(); ++k) {
    const Item& it = items_[k];
    if (it.Name.size() == attribute.size() && SjisSameText(it.Name, attribute)) return &it;
  }
  return nullptr;
}

std::string TTag::Value(std::string_view attribute, std::string_view fallback) const {
  const Item* it = Find(attribute);
  return it ? it->Value : std::string(fallback);
}

int32_t TTag::Int(std::string_view attribute, int32_t fallback) const {
  const Item* it = Find(attribute);
  int32_t n;
  // Falls back both when the attribute is missing and when its value is not a valid int32.
  return it && ParseTagInt(it->Value, n) ? n : fallback;
}

}  // namespace kova
