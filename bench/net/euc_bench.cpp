// EUC-JP to Shift-JIS over 1 MB of text, against a plain copy of the same bytes (memcpy) and
// against iconv converting the same bytes from EUC-JP into code page 932. Two texts: Japanese
// prose (kana and kanji with a little ASCII) and a web page (mostly ASCII markup).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "net/euc_sjis.h"

namespace {

constexpr size_t kSize = 1 << 20;

// Valid EUC-JP only (so that iconv converts every byte): hiragana, katakana and the first level of
// kanji, with an ASCII run every `ascii_every` characters.
std::string MakeText(int ascii_every, int ascii_run) {
  std::string text;
  text.reserve(kSize + 64);
  uint32_t state = 12345;
  int n = 0;
  while (text.size() < kSize) {
    state = state * 1103515245u + 12345u;
    if (++n % ascii_every == 0) {
      for (int i = 0; i < ascii_run; ++i) text += static_cast<char>('a' + (state >> 8) % 26);
      text += "\r\n";
      continue;
    }
    const uint32_t pick = (state >> 16) % 3;
    const int row = pick == 0 ? 0x24 : pick == 1 ? 0x25 : 0x30 + int((state >> 4) % 0x1F);
    const int cell = 0x21 + int((state >> 10) % (pick == 2 ? 0x5E : 0x53));
    text += static_cast<char>(row | 0x80);
    text += static_cast<char>(cell | 0x80);
  }
  text.resize(kSize & ~size_t(1));
  return text;
}

const std::string& Prose() {
  static const std::string text = MakeText(40, 4);
  return text;
}

const std::string& Page() {
  static const std::string text = MakeText(4, 60);
  return text;
}

const std::string& Text(int64_t which) { return which == 0 ? Prose() : Page(); }

void BM_EucToSjis(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  std::string dest;
  for (auto _ : state) {
    kova::EucToSjis(text, dest);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetLabel(state.range(0) == 0 ? "prose" : "web page");
}
BENCHMARK(BM_EucToSjis)->Arg(0)->Arg(1);

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  std::string dest(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(dest.data(), text.data(), text.size());
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetLabel(state.range(0) == 0 ? "prose" : "web page");
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);

void BM_Iconv(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  iconv_t cd = iconv_open("CP932", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("no EUC-JP converter");
    return;
  }
  std::string dest(text.size() + 16, '\0');
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* out = dest.data();
    size_t out_left = dest.size();
    if (iconv(cd, &in, &in_left, &out, &out_left) == size_t(-1)) {
      state.SkipWithError("iconv refused the text");
      break;
    }
    benchmark::DoNotOptimize(dest.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetLabel(state.range(0) == 0 ? "prose" : "web page");
}
BENCHMARK(BM_Iconv)->Arg(0)->Arg(1);

}  // namespace
