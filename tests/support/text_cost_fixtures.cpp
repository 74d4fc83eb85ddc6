/*
 * Builds the pages and files the cost tests run: a string doubled and given to a component as
 * text, a wide tab-separated table that is loaded and saved, many boxes or deeply nested ones,
 * particle fields and fires that end by counting the scene's components, a message window refilled
 * without pause, and a film of many box tracks played by many cinemas. Each page is written with
 * PageWriter, whose While takes the index to jump to on exit and whose WhileLoop takes the While's
 * index. The jump numbers below must track how many commands come before them.
 */
#include "support/text_cost_fixtures.h"

#include "core/vocabulary.h"
#include "support/film_writer.h"
#include "support/glyph_list_writer.h"

namespace kova::test {

PageWriter LongTextPage(uint8_t command_kind, int32_t doublings) {
  constexpr int32_t kText = 50;
  PageWriter p;
  p.VarNew("s", 4, Value(S("a")));                            // 0
  p.VarNew("i", 1, Value(I(0)));                              // 1
  // Exit 6 is the Component command. Each pass sets s to s + s, so doublings 20 leaves 2^20 =
  // 1,048,576 bytes.
  p.While(Compare(ExprBuilder::Small, V("i"), I(doublings)), 6);  // 2
  p.Indent(1).Calc(Step("s", ExprBuilder::ComboStr, V("s")));  // 3
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));                 // 4
  p.Indent(0).WhileLoop(NoResult(), 2);                       // 5
  p.Component(command_kind, {{0, Value(S("t"))}});
  p.SetProp(Value(S("t")), Value(I(kText)), Value(V("s")));
  p.Terminate();
  return p;
}

std::string WideTsv() {
  std::string text;
  // The header row is 166 bytes of column specs plus 15 tabs and a CRLF, 183 bytes in all. The
  // loop then adds 376 lines of three bytes, reaching exactly 1311.
  for (int c = 0; c < 16; ++c) text += (c ? "\t" : "") + std::string("c") + std::to_string(c) + " s 65535";
  text += "\r\n";
  while (text.size() + 3 <= 1311) text += "\t\r\n";
  return text;
}

PageWriter TsvSavePage(const std::string& tsv_file) {
  constexpr uint8_t kCreateTable = 87, kLoadTsvFile = 107;
  PageWriter p;
  p.Calc(ExprBuilder().Call(kCreateTable, "____0", {S("items"), I(0)}));
  p.Calc(ExprBuilder().Call(kLoadTsvFile, "____0", {S(tsv_file)}));
  // The save follows the load, so slot 1 holds whatever rows the load produced.
  p.GameSave(Value(I(1)), "", 0, Value(S("tsv")));
  p.Wait(NoResult(), Value(I(16)));
  p.Terminate();
  return p;
}

PageWriter BoxesPage(int32_t count, bool chain) {
  constexpr uint8_t kBoxNew = 8;
  PageWriter p;
  p.VarNew("i", 1, Value(I(0)));                                     // 0
  p.VarNew("n", 4, Value(S("")));                                    // 1
  p.VarNew("up", 4, Value(S("")));                                   // 2
  p.While(Compare(ExprBuilder::Small, V("i"), I(count)), 9);         // 3
  p.Indent(1).Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "n", {S("b"), V("i")}));  // 4
  p.Component(kBoxNew, {{0, Value(V("n"))}, {1, Value(V("up"))}});   // 5
  // "up" starts empty, so b0 gets no parent name. With chain, "up" then takes each new box's name,
  // making every box the child of the one before, so count 100 gives a chain 100 deep.
  p.Calc(Assign("up", chain ? V("n") : S("")));                      // 6
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));                        // 7
  p.Indent(0).WhileLoop(NoResult(), 3);                              // 8
  p.Wait(NoResult(), Value(I(16)));                                  // 9
  p.Terminate();
  return p;
}

namespace {

constexpr uint8_t kListCompo = 32, kRandom = 26;

// The random call writes into "____0", and the expression then yields that variable, so each
// appear coordinate gets a fresh value drawn with n.
ExprBuilder RandomBelow(int32_t n) { return ExprBuilder().Call(kRandom, "____0", {I(n)}).Result(V("____0")); }

// The closing of the effect pages: wait, count, mark the bounded result, terminate.
void CountAndEnd(PageWriter& p, int32_t wait_ms, int32_t least, int32_t most, int32_t* bounded_line) {
  p.Indent(0).Wait(NoResult(), Value(I(wait_ms)));
  p.Calc(ExprBuilder().Call(kListCompo, "n", {V("names")}));
  p.If(Compare(ExprBuilder::ESmall, V("n"), I(most)));
  p.Indent(1).If(Compare(ExprBuilder::EBig, V("n"), I(least)));
  *bounded_line = p.Next() + 1;
  p.Indent(2).Calc(Assign("bounded", I(1)));
  p.Indent(0).Terminate();
}

// The variables of the effect pages: the loop's count "i", the components' count "n" and their
// names, the mark of the bounded result, the name of the component being made and "up", its parent.
void EffectVariables(PageWriter& p) {
  // These six variables are always declared first, so head, taken right after them, lands on the
  // same index in every effect page.
  for (const char* v : {"i", "n", "bounded"}) p.VarNew(v, 1, Value(I(0)));
  for (const char* v : {"names", "name", "up"}) p.VarNew(v, 4, Value(S("")));
}

}  // namespace

PageWriter ParticleFieldsPage(int32_t count, bool chain, const std::string& picture, int32_t wait_ms, int32_t least,
                              int32_t most, int32_t* bounded_line) {
  constexpr uint8_t kParticleNew = 36;
  PageWriter p;
  EffectVariables(p);
  const int32_t head = p.Next();
  const int32_t per_pass = chain ? 2 : 1;
  // Each pass: per field its name, the field, (the next parent,) the count; then the loop's end.
  const int32_t exit = head + 1 + per_pass * (chain ? 4 : 3) + 1;
  p.While(Compare(ExprBuilder::Small, V("i"), I(count)), exit);
  p.Indent(1);
  // i rises once per field but is tested once per pass. With chain and count 3, passes run at i =
  // 0 and i = 2 and make four fields.
  for (int32_t k = 0; k < per_pass; ++k) {
    const uint8_t kind = chain ? (k == 0 ? PM_STAR : PM_TWISTER) : PM_SNOW;
    p.Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "name", {S("p"), V("i")}));
    const long double param1 = kind == PM_SNOW ? 0.5L : kind == PM_STAR ? 1 : 2;
    const long double param2 = kind == PM_SNOW ? 1 : kind == PM_STAR ? 1.02L : 100;
    const long double param3 = kind == PM_SNOW ? 4 : 0.2L;
    p.Component(kParticleNew, {{PR_NAME, Value(V("name"))},
                               {PR_PARENT, Value(V("up"))},
                               {PR_SOURCE, Value(S(picture))},
                               {PR_LEFT, Value(I(0))},
                               {PR_TOP, Value(I(0))},
                               {PR_WIDTH, Value(I(640))},
                               {PR_HEIGHT, Value(I(480))},
                               {PR_ALPHA, Value(I(255))},
                               {PR_PARTMOTION, Value(I(kind))},
                               {PR_PARAM1, Value(F(param1))},
                               {PR_PARAM2, Value(F(param2))},
                               {PR_PARAM3, Value(F(param3))},
                               {PR_APPEARX, RandomBelow(640)},
                               {PR_APPEARY, RandomBelow(480)},
                               {PR_DELAY, Value(I(2))}});
    // The next field made takes this one as its parent, while the first field's parent stays the
    // empty string.
    if (chain) p.Calc(Assign("up", V("name")));
    p.Calc(Step("i", ExprBuilder::Plus, I(1)));
  }
  p.Indent(0).WhileLoop(NoResult(), head);
  CountAndEnd(p, wait_ms, least, most, bounded_line);
  return p;
}

PageWriter FiresPage(int32_t count, int32_t cells, int32_t wait_ms, int32_t least, int32_t most,
                     int32_t* bounded_line) {
  constexpr uint8_t kFireNew = 37;
  PageWriter p;
  EffectVariables(p);
  const int32_t head = p.Next();
  // The body is three commands, so head + 5 is the Wait written by CountAndEnd.
  p.While(Compare(ExprBuilder::Small, V("i"), I(count)), head + 5);
  p.Indent(1).Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "name", {S("f"), V("i")}));
  // The top is 480 - cells, so with cells 100 the fire starts at row 380 and its last row ends at
  // 480.
  p.Component(kFireNew, {{PR_NAME, Value(V("name"))},
                         {PR_LEFT, Value(I(0))},
                         {PR_TOP, Value(I(480 - cells))},
                         {PR_ORIGWIDTH, Value(I(cells))},
                         {PR_ORIGHEIGHT, Value(I(cells))},
                         {PR_POWER, Value(I(255))}});
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));
  p.Indent(0).WhileLoop(NoResult(), head);
  CountAndEnd(p, wait_ms, least, most, bounded_line);
  return p;
}

PageWriter TextPagesPage(int32_t chars) {
  constexpr uint8_t kMesNew = 10;
  GlyphListWriter text(102);  // the stored glyph list's current version
  text.Decorate({});
  // Letters cycle from A to Z, and a Return follows every 40th letter, so chars 100 gives rows of
  // 40, 40 and 20.
  for (int32_t i = 0; i < chars; ++i) {
    text.Char(uint16_t('A' + i % 26), 0);
    if (i % 40 == 39) text.Return();
  }
  const std::vector<uint8_t> bytes = text.Bytes();
  PageWriter p;
  p.Component(kMesNew, {{PR_NAME, Value(S("mes"))},
                        {PR_WIDTH, Value(I(600))},
                        {PR_HEIGHT, Value(I(400))},
                        {PR_FONTHEIGHT, Value(I(16))}});  // 0
  const int32_t head = p.Next();
  // Yes() never fails, so the exit head + 4, which is the Terminate, is not reached.
  p.While(Yes(), head + 4);                                                                  // 1
  p.Indent(1).TextIns(std::string(bytes.begin(), bytes.end()), Value(S("mes")), Yes(), NoResult());  // 2
  p.TextClr(Value(S("mes")));                                                                // 3
  p.Indent(0).WhileLoop(NoResult(), head);                                                   // 4
  p.Terminate();
  return p;
}

std::vector<uint8_t> BoxTracksFilm(int32_t tracks, int32_t duration) {
  FilmWriter w;
  for (int32_t i = 0; i < tracks; ++i) {
    FilmBox box;
    box.base.duration = duration;
    // Start and end are equal, so each box stays put. The moduli keep the 8 x 8 box inside 640 x
    // 480; track 100, for example, sits at (68, 356).
    box.rect.pos_start = box.rect.pos_end = {(i * 7) % 632, (i * 13) % 472};
    box.rect.width_start = box.rect.width_end = 8;
    box.rect.height_start = box.rect.height_end = 8;
    box.alpha_start = box.alpha_end = 255;
    box.color_start = box.color_end = 0x3060C0;
    w.Add(box);
  }
  return w.Bytes();
}

PageWriter CinemasPage(int32_t count, const std::string& film, int32_t wait_ms) {
  constexpr uint8_t kCinemaNew = 23;
  PageWriter p;
  p.VarNew("i", 1, Value(I(0)));                                                     // 0
  p.VarNew("name", 4, Value(S("")));                                                 // 1
  // Exit 7 is the Wait, and the WhileLoop at 6 jumps back to the While at 2.
  p.While(Compare(ExprBuilder::Small, V("i"), I(count)), 7);                         // 2
  p.Indent(1).Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "name", {S("c"), V("i")}));  // 3
  p.Component(kCinemaNew, {{PR_NAME, Value(V("name"))}, {PR_SOURCE, Value(S(film))}});  // 4
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));                                        // 5
  p.Indent(0).WhileLoop(NoResult(), 2);                                              // 6
  p.Wait(NoResult(), Value(I(wait_ms)));                                             // 7
  p.Terminate();
  return p;
}

}  // namespace kova::test
