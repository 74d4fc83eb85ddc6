// Page parsing and interpreter speed.
//
// BM_ParseCalcPage parses a page of 10,000 Calc commands (about 1 MiB) from memory;
// BM_ScanPageBytes reads the same bytes once (a byte sum), the floor of any parse.
// BM_RunWhileLoop runs a While loop of 10^6 iterations (While, Calc, WhileLoop: three commands
// and three expression evaluations per iteration) in one frame step and reports commands per
// second; BM_ExprOnlyLoop evaluates the same three expressions 10^6 times without the
// interpreter, so the difference is the interpreter's own cost.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/file_manager.h"
#include "core/streams/stream.h"
#include "core/streams/stream_records.h"
#include "script/commands/command_table.h"
#include "script/expressions/parser.h"
#include "script/interpreter/call_man.h"
#include "script/interpreter/page.h"
#include "script/ports/script_ports.h"
#include "script/variables/param_collection.h"

namespace kova {
namespace {

// Operation codes in the expression stream: kTo copies its one operand, kPlus adds two, and kSmall
// compares whether the first is less than the second.
enum : uint8_t { kTo = 1, kPlus = 2, kSmall = 14 };

// Writes an operation's head; exactly `operands` operand records must follow it.
void OpHead(TStream& s, uint8_t code, const std::string& dest, int32_t operands) {
  WriteStreamByte(s, code);
  WriteStreamString(s, dest);
  WriteStreamInteger(s, operands);
}
// The tag byte 0 marks an operand that names a variable.
void VarOperand(TStream& s, const std::string& name) {
  WriteStreamByte(s, 0);
  WriteStreamString(s, name);
}
// The tag byte 1 marks an operand that is an integer literal.
void IntOperand(TStream& s, int32_t v) {
  WriteStreamByte(s, 1);
  WriteStreamInteger(s, v);
}
// name := name + 1
void IncExpr(TStream& s, const std::string& name) {
  // The leading integer counts the operations in the expression: one here, two in LessExpr.
  WriteStreamInteger(s, 1);
  OpHead(s, kPlus, name, 2);
  VarOperand(s, name);
  IntOperand(s, 1);
}
// ____arg := name < limit (through a temporary)
void LessExpr(TStream& s, const std::string& name, int32_t limit) {
  // The comparison goes into the temporary ____0, then a one-operand kTo copies it to ____arg.
  WriteStreamInteger(s, 2);
  OpHead(s, kSmall, "____0", 2);
  VarOperand(s, name);
  IntOperand(s, limit);
  OpHead(s, kTo, "____arg", 1);
  VarOperand(s, "____0");
}
// Only the type byte and the line number vary; the fields between them are the same for every
// command written here.
void CommandHead(TStream& s, uint8_t type, int32_t line) {
  WriteStreamByte(s, type);
  WriteStreamInteger(s, 0);
  WriteStreamByte(s, 0);
  WriteStreamByte(s, 1);
  WriteStreamInteger(s, line);
}
// `commands` must equal the number of commands written after the head: 10,000 in CalcPage and 4 in
// LoopPage.
void PageHead(TStream& s, int32_t commands) {
  WriteStreamInteger(s, 109);
  WriteStreamByte(s, 1);
  WriteStreamInteger(s, 0);
  WriteStreamInteger(s, 20);
  WriteStreamInteger(s, commands);
}

std::vector<uint8_t> CalcPage() {
  TMemoryStream s;
  PageHead(s, 10000);
  for (int32_t i = 0; i < 10000; ++i) {
    CommandHead(s, 14, i + 1);
    // i % 10 cycles through ten long names, so the page's size comes from the names while only ten
    // variables are used.
    IncExpr(s, "counter_variable_with_a_long_name_" + std::to_string(i % 10));
  }
  return {s.Bytes().begin(), s.Bytes().end()};
}

void BM_ParseCalcPage(benchmark::State& state) {
  const std::vector<uint8_t> bytes = CalcPage();
  for (auto _ : state) {
    // A fresh page each iteration, so nothing loaded earlier is carried into the next parse.
    TPage page;
    TSpanStream s(bytes);
    page.LoadFromStream(s);
    benchmark::DoNotOptimize(page.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseCalcPage)->Unit(benchmark::kMillisecond);

void BM_ScanPageBytes(benchmark::State& state) {
  const std::vector<uint8_t> bytes = CalcPage();
  for (auto _ : state) {
    uint32_t sum = 0;
    // Each step depends on the previous sum, and the result goes to DoNotOptimize, so the compiler
    // can't drop the scan.
    for (uint8_t b : bytes) sum = sum * 31 + b;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ScanPageBytes)->Unit(benchmark::kMillisecond);

constexpr int32_t kIterations = 1000000;

// 0 WhileInit(i := 0); 1 While(i < N, exit 4); 2 Calc(n := n + 1); 3 WhileLoop(i := i + 1, head 1)
std::vector<uint8_t> LoopPage() {
  TMemoryStream s;
  PageHead(s, 4);
  CommandHead(s, 32, 1);
  // The WhileInit expression has one operation, i := 0.
  WriteStreamInteger(s, 1);
  OpHead(s, kTo, "i", 1);
  IntOperand(s, 0);
  CommandHead(s, 31, 2);
  LessExpr(s, "i", kIterations);
  // The While's exit target is 4, one past the last command (index 3).
  WriteStreamInteger(s, 4);
  CommandHead(s, 14, 3);
  IncExpr(s, "n");
  CommandHead(s, 33, 4);
  IncExpr(s, "i");
  // WhileLoop's target is 1, the While, which tests the condition again.
  WriteStreamInteger(s, 1);
  return {s.Bytes().begin(), s.Bytes().end()};
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kova-bench-XXXXXX";
    // mkdtemp fills in the Xs of `pattern` in place, so its result is copied into path_ before
    // `pattern` goes out of scope.
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void BM_RunWhileLoop(benchmark::State& state) {
  TempFolder folder;
  const std::vector<uint8_t> bytes = LoopPage();
  // The page goes to disk because the call manager loads it by name from the file manager's
  // folder.
  std::ofstream(folder.Path() + "/loop.ksb", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  TNullScriptParts parts;
  parts.files.SetFolder(folder.Path());
  TParamCollection store(parts.ports, nullptr);
  // i and n must be declared before the run, because the page's expressions read and write them.
  store.Declare("i", PT_INT, TVarScope::Global);
  store.Declare("n", PT_INT, TVarScope::Global);
  TCommandTable no_commands;
  TCallMan callman(store, parts.ports, no_commands, nullptr, *parts.platform.clock);
  for (auto _ : state) {
    // Restarting at command 0 makes WhileInit reset i, so every iteration runs all 10^6 turns.
    callman.Start("loop.ksb");
    callman.Step();
  }
  // Three commands per turn, plus WhileInit and the final While that exits: 3,000,002 per
  // iteration.
  const double commands = 3.0 * kIterations + 2;
  state.counters["commands/s"] =
      benchmark::Counter(commands * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunWhileLoop)->Unit(benchmark::kMillisecond);

void BM_ExprOnlyLoop(benchmark::State& state) {
  TParamCollection store;
  store.Declare("i", PT_INT, TVarScope::Global);
  store.Declare("n", PT_INT, TVarScope::Global);
  auto load = [](void (*write)(TStream&)) {
    TMemoryStream s;
    write(s);
    // The stream is rewound so the parser reads from the first byte.
    s.SetPosition(0);
    auto p = std::make_unique<TKovaParser>();
    p->LoadFromStream(s);
    return p;
  };
  auto cond = load([](TStream& s) { LessExpr(s, "i", kIterations); });
  auto body = load([](TStream& s) { IncExpr(s, "n"); });
  auto step = load([](TStream& s) { IncExpr(s, "i"); });
  for (auto _ : state) {
    // Only i is reset; n keeps counting up across iterations, as it does in BM_RunWhileLoop.
    store.FindParam("i")->SetInt(0);
    for (;;) {
      cond->Execute(store);
      // cond runs 10^6 + 1 times; the last run ends the loop.
      if (!cond->Result()->GetFlag()) break;
      body->Execute(store);
      step->Execute(store);
    }
  }
  // This counts 3 × 10^6 per iteration, without the two extra commands that BM_RunWhileLoop
  // counts.
  state.counters["commands/s"] =
      benchmark::Counter(3.0 * kIterations * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExprOnlyLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova
