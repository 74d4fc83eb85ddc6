// libFuzzer target for the text files scripts read: any input is the game file "data.txt" of the
// fuzz game (tools/fuzz/fuzz_session.h), whose start page reads it as the scripts do: its lines
// into an array variable (LoadTextFile) and its tab-separated table into a new table
// (DBLoadTsvFile), then asks for the array's size and the table's record count. Inputs may only
// ever raise the system's own errors, which the script reports and goes on.
//
// Build and run as the other targets (tools/fuzz/archive_fuzz.cpp), with the seed corpus
// tests/fuzz/corpus/text_file:
//   build-fuzz/bin/kova_text_file_fuzz corpus -max_len=8192
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_session.h"
#include "support/page_writer.h"

namespace {

using namespace kova;

// The start page: reads "data.txt" both ways, then waits.
std::vector<uint8_t> ReadingPage() {
  using test::ExprBuilder;
  constexpr uint8_t kGetArraySize = 4, kLoadTextFile = 72, kCreateTable = 87, kRecordCount = 101, kLoadTsvFile = 107;
  test::PageWriter p;
  p.VarNew("v", 4, test::Value(test::S("")));
  p.VarNew("n", 1, test::Value(test::I(0)));
  p.Calc(ExprBuilder().Call(kLoadTextFile, "____0", {test::V("v"), test::S("data.txt")}));
  p.Calc(ExprBuilder().Call(kGetArraySize, "n", {test::V("v")}));
  p.Calc(ExprBuilder().Call(kCreateTable, "____0", {test::S("t"), test::I(0)}));
  p.Calc(ExprBuilder().Call(kLoadTsvFile, "____0", {test::S("data.txt")}));
  p.Calc(ExprBuilder().Call(kRecordCount, "n", {}));
  p.Wait(test::NoResult(), test::Value(test::I(1 << 30)));
  return p.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool written = fuzz::WriteFuzzGame(ReadingPage());
  if (!written || !fuzz::FuzzFolder().Write("data.txt", data, size)) return 0;
  fuzz::TFuzzSession game;
  if (game.Ok()) game.Frames(2);
  return 0;
}
