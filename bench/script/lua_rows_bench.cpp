// Script work against the same work in Lua 5.4, one row at a time.
//
// Each row is a While loop of kTurns turns (While i < kTurns; the row's body; WhileLoop i := i + 1)
// written with the test suite's page writer and run by the interpreter in one frame step, beside
// the same loop run by the lua5.4 program (global variables, as the store's are; the Lua side
// times its loop with os.clock, start-up left out). Both report the time of one turn, the loop's
// own share included:
//   Loop       the empty loop;
//   Call       Call of a page that returns at once / a call of an empty Lua function;
//   CallArgs   the same with two arguments (i and 2) / f(i, 2);
//   Array      a[i] := a[i] + 1 over an array of kTurns integers / t[i] = t[i] + 1 over a table;
//   Arith      x := x + i * 2 - 1;
//   Abs        x := Abs(i - 500000) / x = math.abs(i - 500000).
// BM_Row_<row>_Kova and BM_Row_<row>_Lua pair up (tools/bench_rows.py runs them in alternation).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "core/vocabulary.h"
#include "script/commands/command_table.h"
#include "script/interpreter/call_man.h"
#include "script/ports/script_ports.h"
#include "script/variables/param_collection.h"
#include "support/expr_builder.h"
#include "support/page_writer.h"

namespace kova {
namespace {

using test::ExprBuilder;
using test::I;
using E = ExprBuilder;

// A variable operand (type 0, the name's length and bytes), written in one piece: GCC 12 takes the
// byte-by-byte growth of test::V, inlined here, for an overflow (-Wstringop-overflow).
test::Operand V(std::string_view name) {
  test::Operand o;
  const auto n = static_cast<uint32_t>(name.size());
  o.payload.resize(4 + name.size());
  for (int k = 0; k < 4; ++k) o.payload[size_t(k)] = uint8_t(n >> (8 * k));
  std::memcpy(o.payload.data() + 4, name.data(), name.size());
  return o;
}

constexpr int32_t kTurns = 1000000;

// A folder of its own for the row's pages and Lua script, removed at the end.
class TRowFolder {
 public:
  TRowFolder() {
    char pattern[] = "/tmp/kova-rows-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TRowFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& Path() const { return path_; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
  }

 private:
  std::string path_;
};

// The loop page: the body's commands between the loop head and the step.
using TBody = void (*)(test::PageWriter&);

std::vector<uint8_t> LoopPage(TBody body, int32_t body_commands) {
  test::PageWriter page;
  page.WhileInit(test::Assign("i", I(0)));
  const int32_t head = page.Next();
  page.While(test::Compare(E::Small, V("i"), I(kTurns)), head + 2 + body_commands);
  body(page);
  page.WhileLoop(test::Step("i", E::Plus, I(1)), head);
  return page.Bytes();
}

// Runs the loop page in the interpreter; each benchmark iteration is one whole loop, reported as
// the time of one turn. `setup` declares the row's variables in the store.
void RunKova(benchmark::State& state, TBody body, int32_t body_commands, void (*setup)(TParamCollection&)) {
  TRowFolder folder;
  folder.Write("loop.ksb", LoopPage(body, body_commands));
  folder.Write("ret.ksb", test::PageWriter().Bytes());  // a page without commands: returns at once
  TNullScriptParts parts;
  parts.files.SetFolder(folder.Path());
  TParamCollection store(parts.ports, nullptr);
  store.Declare("i", PT_INT, TVarScope::Global);
  if (setup) setup(store);
  TCommandTable no_commands;
  TCallMan callman(store, parts.ports, no_commands, nullptr, *parts.platform.clock);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    callman.Start("loop.ksb");
    callman.Step();
    const auto end = std::chrono::steady_clock::now();
    if (store.FindParam("i")->GetInt() != kTurns) {
      state.SkipWithError("the loop did not run to its end");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count() / kTurns);
  }
}

// Runs the same loop in lua5.4: `setup` before the clock starts, `body` in the loop.
void RunLua(benchmark::State& state, const std::string& setup, const std::string& body) {
  TRowFolder folder;
  const std::string n = std::to_string(kTurns);
  folder.Write("row.lua", setup + "\nlocal clock = os.clock\nlocal t0 = clock()\ni = 0\nwhile i < " + n + " do\n" +
                              body + "\n  i = i + 1\nend\nio.write(string.format(\"%.9f\", clock() - t0))\n");
  const std::string command = "lua5.4 " + folder.Path() + "/row.lua 2>/dev/null";
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return state.SkipWithError("lua5.4 not available");
    char buf[64] = {};
    const size_t got = std::fread(buf, 1, sizeof(buf) - 1, pipe);
    if (::pclose(pipe) != 0 || got == 0) return state.SkipWithError("lua5.4 not available");
    state.SetIterationTime(std::atof(buf) / kTurns);
  }
}

#define KOVA_ROW(name) BENCHMARK(name)->UseManualTime()->Iterations(bench::Runs(5))->Unit(benchmark::kNanosecond)

// ---- Loop ----

void BM_Row_Loop_Kova(benchmark::State& state) {
  RunKova(state, [](test::PageWriter&) {}, 0, nullptr);
}
KOVA_ROW(BM_Row_Loop_Kova);

void BM_Row_Loop_Lua(benchmark::State& state) { RunLua(state, "", ""); }
KOVA_ROW(BM_Row_Loop_Lua);

// ---- Call ----

void BM_Row_Call_Kova(benchmark::State& state) {
  RunKova(state, [](test::PageWriter& p) { p.Call("ret.ksb"); }, 1, nullptr);
}
KOVA_ROW(BM_Row_Call_Kova);

void BM_Row_Call_Lua(benchmark::State& state) { RunLua(state, "function f() end", "  f()"); }
KOVA_ROW(BM_Row_Call_Lua);

void BM_Row_CallArgs_Kova(benchmark::State& state) {
  RunKova(state, [](test::PageWriter& p) { p.Call("ret.ksb", 0, "", {test::Value(V("i")), test::Value(I(2))}); },
          1, nullptr);
}
KOVA_ROW(BM_Row_CallArgs_Kova);

void BM_Row_CallArgs_Lua(benchmark::State& state) { RunLua(state, "function f(a, b) end", "  f(i, 2)"); }
KOVA_ROW(BM_Row_CallArgs_Lua);

// ---- Array ----

void BM_Row_Array_Kova(benchmark::State& state) {
  RunKova(
      state,
      [](test::PageWriter& p) {
        // ____0 refers to a[i]; ____1 := ____0 + 1; ____0 := ____1 (into the element)
        ExprBuilder e;
        e.Op(E::DimTo, "____0", {V("a"), V("i")}).Op(E::Plus, "____1", {V("____0"), I(1)}).Op(E::To, "____0",
                                                                                              {V("____1")});
        p.Calc(e);
      },
      1,
      [](TParamCollection& store) {
        const int32_t size[] = {kTurns};
        store.Declare("a", PT_INT, TVarScope::Global)->SetDims(size);
      });
}
KOVA_ROW(BM_Row_Array_Kova);

void BM_Row_Array_Lua(benchmark::State& state) {
  RunLua(state, "t = {} for k = 0, " + std::to_string(kTurns - 1) + " do t[k] = 0 end", "  t[i] = t[i] + 1");
}
KOVA_ROW(BM_Row_Array_Lua);

// ---- Arithmetic and a system function ----

void BM_Row_Arith_Kova(benchmark::State& state) {
  RunKova(
      state,
      [](test::PageWriter& p) {
        ExprBuilder e;
        e.Op(E::Mul, "____0", {V("i"), I(2)}).Op(E::Plus, "____1", {V("x"), V("____0")}).Op(E::Minus, "x",
                                                                                             {V("____1"), I(1)});
        p.Calc(e);
      },
      1, [](TParamCollection& store) { store.Declare("x", PT_INT, TVarScope::Global); });
}
KOVA_ROW(BM_Row_Arith_Kova);

void BM_Row_Arith_Lua(benchmark::State& state) { RunLua(state, "x = 0", "  x = x + i * 2 - 1"); }
KOVA_ROW(BM_Row_Arith_Lua);

void BM_Row_Abs_Kova(benchmark::State& state) {
  RunKova(
      state,
      [](test::PageWriter& p) {
        ExprBuilder e;
        e.Op(E::Minus, "____0", {V("i"), I(500000)}).Call(Ord(TSysFunc::Abs), "x", {V("____0")});
        p.Calc(e);
      },
      1, [](TParamCollection& store) { store.Declare("x", PT_INT, TVarScope::Global); });
}
KOVA_ROW(BM_Row_Abs_Kova);

void BM_Row_Abs_Lua(benchmark::State& state) { RunLua(state, "x = 0", "  x = math.abs(i - 500000)"); }
KOVA_ROW(BM_Row_Abs_Lua);

}  // namespace
}  // namespace kova
