// EUC-JP to Shift-JIS: the byte cases (ASCII, the bytes copied as they are, kanji and kana pairs,
// half-width katakana, leads cut off at the end, the three-byte supplementary characters) and
// every JIS X 0208 character against the platform's iconv converter.
#include "net/euc_sjis.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text_codec.h"

namespace kova {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

TEST(EucToSjis, ConvertsByteByByte) {
  struct Case {
    const char* what;
    std::string euc;
    std::string sjis;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII", "Hello, world!\r\n<a href=\"x\">", "Hello, world!\r\n<a href=\"x\">"},
      {"0x80 and 0xFF are copied", Bytes({0x80, 'a', 0xFF}), Bytes({0x80, 'a', 0xFF})},
      {"hiragana a (row 0x24, cell 0x22)", Bytes({0xA4, 0xA2}), Bytes({0x82, 0xA0})},
      {"the first kanji (row 0x30, cell 0x21)", Bytes({0xB0, 0xA1}), Bytes({0x88, 0x9F})},
      {"the last kanji (row 0x74, cell 0x26)", Bytes({0xF4, 0xA6}), Bytes({0xEA, 0xA4})},
      {"the ideographic space", Bytes({0xA1, 0xA1}), Bytes({0x81, 0x40})},
      {"odd row, cell from 0x60", Bytes({0xA1, 0xE0}), Bytes({0x81, 0x80})},
      {"half-width katakana", Bytes({0x8E, 0xB1, 'x', 0x8E, 0xDF}), Bytes({0xB1, 'x', 0xDF})},
      {"mixed", Bytes({'A', 0xA4, 0xA2, 'B', 0x8E, 0xB1, 'C'}), Bytes({'A', 0x82, 0xA0, 'B', 0xB1, 'C'})},
      {"a lead at the end takes a 0 byte", Bytes({'a', 0xA4}), Bytes({'a', 0x82, 0x7E})},
      {"a single shift 2 at the end gives one 0 byte", Bytes({'a', 0x8E}), Bytes({'a', 0x00})},
      // A supplementary character (three bytes) becomes the geta mark; the text after it stays
      // in step.
      {"a supplementary character", Bytes({0x8F, 0xB0, 0xA1, 0xA4, 0xA2}), Bytes({0x81, 0xAC, 0x82, 0xA0})},
      {"a supplementary character cut off", Bytes({'a', 0x8F, 0xB0}), Bytes({'a', 0x81, 0xAC})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EucToSjis(c.euc), c.sjis);
  }
  // The destination is cleared first.
  std::string dest = "old";
  EucToSjis(Bytes({0xA4, 0xA2}), dest);
  EXPECT_EQ(dest, Bytes({0x82, 0xA0}));
}

TEST(EucToSjis, JisToSjisIsTheByteArithmetic) {
  struct Case {
    uint8_t row, cell, lead, trail;
  };
  const Case cases[] = {
      {0x21, 0x21, 0x81, 0x40}, {0x21, 0x5F, 0x81, 0x7E}, {0x21, 0x60, 0x81, 0x80}, {0x22, 0x21, 0x81, 0x9F},
      {0x5E, 0x7E, 0x9F, 0xFC}, {0x5F, 0x21, 0xE0, 0x40}, {0x7E, 0x7E, 0xEF, 0xFC},
      // Outside the character set the bytes wrap.
      {0x00, 0x00, 0x70, 0x7E}, {0x7F, 0x7F, 0xF0, 0x9F},
  };
  for (const Case& c : cases) {
    uint8_t pair[2];
    JisToSjis(c.row, c.cell, pair);
    EXPECT_EQ(pair[0], c.lead) << int(c.row) << "," << int(c.cell);
    EXPECT_EQ(pair[1], c.trail) << int(c.row) << "," << int(c.cell);
  }
}

// Every character iconv converts from EUC-JP into code page 932 comes out the same.
TEST(EucToSjis, AgreesWithIconvOnEveryCharacter) {
  int compared = 0;
  std::string text;
  std::string expected;
  for (int row = 0x21; row <= 0x7E; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const std::string euc = Bytes({row | 0x80, cell | 0x80});
      const plat::TConvertResult oracle = plat::ConvertText(euc, plat::TCodePage::EucJp, plat::TCodePage::Cp932);
      if (oracle.unmapped != 0) continue;
      ASSERT_EQ(EucToSjis(euc), oracle.text) << std::hex << row << " " << cell;
      text += euc + "a";
      expected += oracle.text + "a";
      ++compared;
    }
  }
  for (int kana = 0xA1; kana <= 0xDF; ++kana) {
    const std::string euc = Bytes({0x8E, kana});
    const plat::TConvertResult oracle = plat::ConvertText(euc, plat::TCodePage::EucJp, plat::TCodePage::Cp932);
    ASSERT_EQ(oracle.unmapped, 0u);
    ASSERT_EQ(EucToSjis(euc), oracle.text) << std::hex << kana;
    text += euc;
    expected += oracle.text;
    ++compared;
  }
  // JIS X 0208 has 6,879 characters; 63 half-width katakana.
  EXPECT_GE(compared, 6800);
  EXPECT_EQ(EucToSjis(text), expected);
}

}  // namespace
}  // namespace kova
