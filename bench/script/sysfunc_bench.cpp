// System function speed against plain library loops.
//
// BM_StringReplace* replace every "ab" in 1 MiB of mixed Shift-JIS text (single-byte words, kana,
// kanji, and double-byte characters whose trail byte is "a", which the function must skip):
// through the StringReplace function (case-sensitive and without case), and with a plain
// std::string::find loop that ignores character boundaries. BM_SortStr* sort 10^5 strings:
// through SortStr (case-folded keys, stable) and with std::sort over strcmp. BM_AddArray* append
// 10^6 integers to an array through AddArray and with memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/vocabulary.h"
#include "script/sysfuncs/sysfunc.h"
#include "script/variables/param_collection.h"

namespace kova {
namespace {

// Builds the text from pieces picked by an mt19937 with a fixed seed, so every run and every
// benchmark gets the same bytes. The loop stops at the first size reached, so the result
// overshoots `size` by at most one piece (under 16 bytes), which the reserve covers.
std::string MixedText(size_t size) {
  static const char* const kPieces[] = {
      "ab",           "hello ",   "\x82\xA0\x82\xA2",  // あい
      "\x8A\xBF\x8E\x9A",                              // 漢字
      "\x83\x61" "b",                                  // ヂ + "b": "ab" across a boundary
      "\x95\x5C",     "text\r\n", "\x93\xFA\x96\x7B",  // 表, 日本
      "x",            "\x81\x40",
  };
  std::mt19937 gen(7);
  std::string s;
  s.reserve(size + 16);
  while (s.size() < size) s += kPieces[gen() % std::size(kPieces)];
  return s;
}

// Returns the string as the base parameter type that the system function's argument list holds.
std::unique_ptr<TCustomParam> StrParam(std::string_view v) {
  auto p = std::make_unique<TParamStr>();
  p->SetStr(v);
  return p;
}

std::unique_ptr<TCustomParam> FlagParam(bool v) {
  auto p = std::make_unique<TParamFlag>();
  p->SetFlag(v);
  return p;
}

// The store, the destination and the five arguments are built once, outside the timed loop. The
// arguments are the source text, the pattern, the replacement, a true flag and the nocase flag.
// Each iteration rewrites `d` from the same unchanged source.
void RunStringReplace(benchmark::State& state, bool nocase) {
  const std::string text = MixedText(1 << 20);
  TParamCollection store;
  TParamCollectionItem* dest = store.Declare("d", PT_STR, TVarScope::Global);
  std::vector<std::unique_ptr<TCustomParam>> args;
  args.push_back(StrParam(text));
  args.push_back(StrParam("ab"));
  args.push_back(StrParam("XYZ"));
  args.push_back(FlagParam(true));
  args.push_back(FlagParam(nocase));
  for (auto _ : state) {
    TSysFuncMan::Execute(store, *dest, Ord(TSysFunc::StringReplace), args);
    benchmark::DoNotOptimize(dest->Value().StrRef()->size());
  }
  // Throughput counts input bytes only (1 MiB per iteration), not the size of the output.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_StringReplace(benchmark::State& state) { RunStringReplace(state, false); }
BENCHMARK(BM_StringReplace)->Unit(benchmark::kMillisecond);

void BM_StringReplaceNoCase(benchmark::State& state) { RunStringReplace(state, true); }
BENCHMARK(BM_StringReplaceNoCase)->Unit(benchmark::kMillisecond);

// Matches "ab" byte by byte, so it also replaces the pairs that straddle a character boundary. Its
// output can therefore differ from StringReplace's.
void BM_StringReplaceFindLoop(benchmark::State& state) {
  const std::string text = MixedText(1 << 20);
  const std::string from = "ab", to = "XYZ";
  for (auto _ : state) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    // Each search resumes just past the last match, so matches never overlap. For "xab": p = 1,
    // "x" and then "XYZ" are appended, copied becomes 3, and the next find returns npos.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, copied)) {
      out.append(text, copied, p - copied);
      out += to;
      copied = p + from.size();
    }
    // Appends the tail after the last match, or the whole text when nothing matched.
    out.append(text, copied, std::string::npos);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StringReplaceFindLoop)->Unit(benchmark::kMillisecond);

// Strings are 4 to 15 letters long, each letter randomly upper or lower case. Case-folded keys and
// plain strcmp therefore order them differently.
std::vector<std::string> SortInput(size_t n) {
  std::mt19937 gen(11);
  std::vector<std::string> v;
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string s;
    const size_t len = 4 + gen() % 12;
    for (size_t k = 0; k < len; ++k) s += static_cast<char>('a' + gen() % 26 - (gen() % 2 ? 32 : 0));
    v.push_back(std::move(s));
  }
  return v;
}

constexpr size_t kSortCount = 100000;

void BM_SortStr(benchmark::State& state) {
  const std::vector<std::string> input = SortInput(kSortCount);
  TParamCollection store;
  TParamCollectionItem* v = store.Declare("v", PT_STR, TVarScope::Global);
  // Makes `v` a one-dimensional string array with one slot per input string.
  const int32_t size[] = {static_cast<int32_t>(input.size())};
  v->SetDims(size);
  TParamCollectionItem* dest = store.Declare("d", PT_INT, TVarScope::Global);
  std::vector<std::unique_ptr<TCustomParam>> args;
  // SortStr takes its array through a variable reference bound to `v`, so it sorts `v`'s items in
  // place.
  auto ref = std::make_unique<TParamVar>();
  ref->VarName = v->Name();
  ref->Bind(v);
  args.push_back(std::move(ref));
  auto& items = static_cast<TParamStr&>(v->Value()).Items();
  for (auto _ : state) {
    // Refilling from the unsorted input with the clock paused makes every timed sort start from
    // the same disorder.
    state.PauseTiming();
    items = input;
    state.ResumeTiming();
    TSysFuncMan::Execute(store, *dest, Ord(TSysFunc::SortStr), args);
  }
  benchmark::DoNotOptimize(items.front());
}
BENCHMARK(BM_SortStr)->Unit(benchmark::kMillisecond);

void BM_SortStrcmp(benchmark::State& state) {
  const std::vector<std::string> input = SortInput(kSortCount);
  std::vector<const char*> pointers;
  for (auto _ : state) {
    state.PauseTiming();
    pointers.clear();
    // The pointers stay valid because `input` is never changed after it is built.
    for (const std::string& s : input) pointers.push_back(s.c_str());
    state.ResumeTiming();
    std::sort(pointers.begin(), pointers.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    benchmark::DoNotOptimize(pointers.front());
  }
}
BENCHMARK(BM_SortStrcmp)->Unit(benchmark::kMillisecond);

constexpr int32_t kAddCount = 1000000;

void BM_AddArray(benchmark::State& state) {
  TParamCollection store;
  TParamCollectionItem* dest = store.Declare("a", PT_INT, TVarScope::Global);
  TParamCollectionItem* src = store.Declare("b", PT_INT, TVarScope::Global);
  const int32_t size[] = {kAddCount};
  src->SetDims(size);
  src->FillInt(5);
  TParamCollectionItem* result = store.Declare("d", PT_INT, TVarScope::Global);
  std::vector<std::unique_ptr<TCustomParam>> args;
  for (TParamCollectionItem* item : {dest, src}) {
    auto ref = std::make_unique<TParamVar>();
    ref->VarName = item->Name();
    ref->Bind(item);
    args.push_back(std::move(ref));
  }
  // Before each timed call, `a` is reset to a single element, so every AddArray call appends the
  // 10^6 fives of `b` to the same starting array.
  const int32_t one[] = {1};
  for (auto _ : state) {
    state.PauseTiming();
    dest->SetDims(one);
    state.ResumeTiming();
    TSysFuncMan::Execute(store, *result, Ord(TSysFunc::AddArray), args);
  }
  // Each iteration counts 10^6 values of 4 bytes, 4,000,000 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * kAddCount * 4);
}
BENCHMARK(BM_AddArray)->Unit(benchmark::kMicrosecond);

void BM_AddArrayMemcpy(benchmark::State& state) {
  std::vector<int32_t> src(kAddCount, 5);
  std::vector<int32_t> dest;
  for (auto _ : state) {
    state.PauseTiming();
    // Resetting to one element and asking to release the capacity makes each timed resize allocate
    // anew, as the store's array would. The resize to 1 + 10^6 mirrors appending after the one
    // existing element.
    dest.assign(1, 0);
    dest.shrink_to_fit();
    state.ResumeTiming();
    dest.resize(1 + src.size());
    std::memcpy(dest.data() + 1, src.data(), src.size() * sizeof(int32_t));
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kAddCount * 4);
}
BENCHMARK(BM_AddArrayMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova
