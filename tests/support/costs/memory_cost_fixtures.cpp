/*
 * Builds the script pages of the memory-cost fixtures. Each page comes from Loop, which emits a
 * counter loop; each public function supplies only the commands one pass adds and what follows the
 * loop (saves, termination). The two byte-returning helpers make payloads those pages use: a
 * compiled text of letters and a one-frame picture.
 */
#include "support/costs/memory_cost_fixtures.h"

#include "core/vocabulary.h"
#include "support/glyph_list_writer.h"
#include "support/wexa_writer.h"

namespace kova::test {

namespace {

// Component kinds handed to PageWriter::Component, one per page function.
constexpr uint8_t kImgNew = 9, kMesNew = 10, kMovie = 12, kCaption = 24, kMemoNew = 44;

// The loop of `count` passes around `body` (which may use "i" and "name", the pass's name
// `prefix` & i), then the wait and the end.
template <class Body>
PageWriter Loop(int32_t count, const std::string& prefix, int32_t body_commands, int32_t wait_ms, Body body) {
  PageWriter p;
  p.VarNew("i", 1, Value(I(0)));                                                        // 0
  p.VarNew("name", 4, Value(S("")));                                                    // 1
  // head is the index the While command takes. Its exit target, head + 4 + body_commands, skips
  // the While, the name Calc, the body, the step and the WhileLoop, landing on the Wait. With head
  // 2 and a one-command body that is 7, so body_commands must match what body emits.
  const int32_t head = p.Next();
  p.While(Compare(ExprBuilder::Small, V("i"), I(count)), head + 4 + body_commands);
  p.Indent(1).Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "name", {S(prefix), V("i")}));
  body(p);
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));
  p.Indent(0).WhileLoop(NoResult(), head);
  p.Wait(NoResult(), Value(I(wait_ms)));
  return p;
}

}  // namespace

PageWriter CaptionsPage(int32_t count, const std::string& text, int32_t first_height, int32_t saves, int32_t wait_ms,
                        bool end) {
  PageWriter p = Loop(count, "c", 1, wait_ms, [&](PageWriter& w) {
    std::map<int32_t, ExprBuilder> props{
        {PR_NAME, Value(V("name"))}, {PR_TEXT, Value(S(text))}, {PR_VISIBLE, Value(I(0))}};
    if (first_height > 0) {
      // Caption i gets font height i + first_height through the temporary "____0": with
      // first_height 12 the captions run 12, 13, 14 and so on.
      props[PR_FONTHEIGHT] = ExprBuilder().Op(ExprBuilder::Plus, "____0", {V("i"), I(first_height)}).Result(V("____0"));
    }
    w.Component(kCaption, props);
  });
  // Saves go to slots 1 through saves, each followed by a 16 ms wait; saves 0 writes none.
  for (int32_t slot = 1; slot <= saves; ++slot) {
    p.GameSave(Value(I(slot)), "", 0, Value(S("captions")));
    p.Wait(NoResult(), Value(I(16)));
  }
  if (end) p.Terminate();
  return p;
}

std::string LettersText(int32_t chars) {
  GlyphListWriter w(102);
  w.Decorate({});
  for (int32_t k = 0; k < chars; ++k) {
    w.Char('A', 0);
    // A row break follows every 40th letter but never the last one, so 80 letters give a single
    // break, after the 40th.
    if (k % 40 == 39 && k + 1 < chars) w.Return();
  }
  const std::vector<uint8_t> b = w.Bytes();
  return std::string(b.begin(), b.end());
}

PageWriter MessageWindowsPage(int32_t count, const std::string& text, int32_t wait_ms, bool end) {
  // body_commands is 2 here: the Component and the TextIns.
  PageWriter p = Loop(count, "m", 2, wait_ms, [&](PageWriter& w) {
    w.Component(kMesNew, {{PR_NAME, Value(V("name"))}, {PR_WIDTH, Value(I(640))}, {PR_HEIGHT, Value(I(480))}});
    w.TextIns(text, Value(V("name")), NoResult(), NoResult());
  });
  if (end) p.Terminate();
  return p;
}

PageWriter ImagesPage(int32_t count, int32_t wait_ms, bool end) {
  PageWriter p = Loop(count, "i", 1, wait_ms, [&](PageWriter& w) {
    // Two string joins build "p" + i + ".wxa", so image 3 shows "p3.wxa".
    const ExprBuilder file = ExprBuilder()
                                 .Op(ExprBuilder::ComboStr, "____0", {S("p"), V("i")})
                                 .Op(ExprBuilder::ComboStr, "____1", {V("____0"), S(".wxa")})
                                 .Result(V("____1"));
    w.Component(kImgNew, {{PR_NAME, Value(V("name"))}, {PR_SOURCE, file}});
  });
  if (end) p.Terminate();
  return p;
}

std::vector<uint8_t> BlankLayeredPicture(int32_t width, int32_t height) {
  WexaFileDesc desc;
  desc.version = 104;
  WexaFrameDesc frame;
  frame.width = width;
  frame.height = height;
  frame.bit_count = 24;
  desc.frames = {frame};
  return BuildWexa(desc);
}

PageWriter NamedCaptionsPage(int32_t count, int32_t name_bytes, int32_t wait_ms, bool end) {
  // The prefix is name_bytes letters "n"; with name_bytes 0 the names are the bare numbers.
  PageWriter p = Loop(count, std::string(size_t(name_bytes), 'n'), 1, wait_ms, [&](PageWriter& w) {
    w.Component(kCaption, {{PR_NAME, Value(V("name"))}, {PR_VISIBLE, Value(I(0))}});
  });
  if (end) p.Terminate();
  return p;
}

PageWriter MemosPage(int32_t count, const std::string& text, int32_t wait_ms, bool end) {
  PageWriter p = Loop(count, "e", 1, wait_ms, [&](PageWriter& w) {
    w.Component(kMemoNew, {{PR_NAME, Value(V("name"))}, {PR_TEXT, Value(S(text))}, {PR_VISIBLE, Value(I(0))}});
  });
  if (end) p.Terminate();
  return p;
}

PageWriter MoviesPage(int32_t count, const std::string& source, int32_t wait_ms, bool end) {
  PageWriter p = Loop(count, "v", 1, wait_ms, [&](PageWriter& w) {
    w.Component(kMovie, {{PR_NAME, Value(V("name"))}, {PR_SOURCE, Value(S(source))}, {PR_REPEAT, Value(I(1))}});
  });
  if (end) p.Terminate();
  return p;
}

}  // namespace kova::test
