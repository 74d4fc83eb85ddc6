/*
 * Builds script pages with PageWriter that make the engine do far more work than the page's size
 * suggests. Each loop is written the same way: a While whose second argument is the index to jump
 * to when its condition fails, an indented body, and a WhileLoop that jumps back to the While's
 * index. Every jump number must therefore match the count of commands written before it.
 */
#include "support/script_cost_fixtures.h"

#include <string>

#include "core/vocabulary.h"

namespace kova::test {
namespace {

// Function codes passed to ExprBuilder::Call. Each call names "____0" as the variable that takes
// its result, and these pages do not read it.
constexpr uint8_t kSetArray = 21, kCreateTable = 87, kAddField = 89, kInsert = 91, kInsertTable = 118;

// `var := var + 1` for a loop counter and `i < n` as its condition.
ExprBuilder Below(const char* var, int32_t n) { return Compare(ExprBuilder::Small, V(var), I(n)); }

}  // namespace

PageWriter SelfCallPage(const char* page) {
  PageWriter p;
  p.Comment("again");
  p.Call(page);
  return p;
}

PageWriter BigArraysPage(uint8_t type, int32_t count, int32_t elements) {
  PageWriter p;
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = "a" + std::to_string(i);
    // Strings (type 4) start as an empty string, and every other type starts as the integer 0.
    // With count 8 and elements 1,000,000, the page asks for 8,000,000 elements.
    p.VarNew(name, type, type == 4 ? Value(S("")) : Value(I(0)));
    p.Calc(ExprBuilder().Call(kSetArray, "____0", {V(name), I(elements)}));
  }
  p.Wait(NoResult(), Value(I(16)));
  p.Terminate();
  return p;
}

PageWriter ReloadBigGamePage(int32_t elements) {
  PageWriter p;
  p.VarNew("k", 1, Value(I(0)), 3);                                               // 0
  p.VarNew("a1", 1, Value(I(0)));                                                 // 1
  p.Calc(ExprBuilder().Call(kSetArray, "____0", {V("a1"), I(elements)}));         // 2
  p.GameSave(Value(I(1)), "", 0, Value(S("big")));                                // 3
  p.Calc(Step("k", ExprBuilder::Plus, I(1)));                                     // 4
  p.GameSave(Value(I(2)), "", 0, Value(S("again")));                              // 5
  // The If guards only the indented load at 7, so command 8 runs either way. How often the load
  // runs depends on what loading slot 1 restores of "k", and slot 3's caption records the "k" the
  // page ends with.
  p.If(Below("k", 2));                                                            // 6
  p.Indent(1).GameLoad(Value(I(1)));                                              // 7
  p.Indent(0).VarNew("caption", 4, Value(S("")));                                 // 8
  p.Calc(ExprBuilder().Op(ExprBuilder::ComboStr, "caption", {S("end k="), V("k")}));  // 9
  p.GameSave(Value(I(3)), "", 0, Value(V("caption")));                            // 10
  p.Terminate();                                                                  // 11
  return p;
}

PageWriter SelfInsertPage(int32_t times) {
  PageWriter p;
  p.Calc(ExprBuilder().Call(kCreateTable, "____0", {S("t"), B(false)}));  // 0
  p.Calc(ExprBuilder().Call(kAddField, "____0", {S("n"), I(1)}));          // 1
  p.Calc(ExprBuilder().Call(kInsert, "____0", {I(1)}));                    // 2
  p.VarNew("i", 1, Value(I(0)));                                           // 3
  // Exit index 8 is the Wait, and the WhileLoop at 7 jumps back to 4. Each pass inserts the table
  // into itself, so times 20 leaves 2^20 = 1,048,576 records.
  p.While(Below("i", times), 8);                                           // 4
  p.Indent(1).Calc(ExprBuilder().Call(kInsertTable, "____0", {S("t")}));  // 5
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));                             // 6
  p.Indent(0).WhileLoop(NoResult(), 4);                                    // 7
  p.Wait(NoResult(), Value(I(16)));                                        // 8
  p.Terminate();
  return p;
}

PageWriter WideRecordsPage(bool status, int32_t columns, int32_t length, int32_t records, int32_t saves) {
  PageWriter p;
  p.Calc(ExprBuilder().Call(kCreateTable, "____0", {S("w"), B(status)}));
  for (int32_t c = 0; c < columns; ++c) {
    p.Calc(ExprBuilder().Call(kAddField, "____0", {S("c" + std::to_string(c)), I(4), I(length)}));
  }
  p.VarNew("i", 1, Value(I(0)));
  // head is the While's index. The body takes head + 1 and head + 2, the WhileLoop head + 3, and
  // the exit head + 4 is the first save, or Terminate when saves is 0.
  const int32_t head = p.Next();
  p.While(Below("i", records), head + 4);
  p.Indent(1).Calc(ExprBuilder().Call(kInsert, "____0", {}));
  p.Calc(Step("i", ExprBuilder::Plus, I(1)));
  p.Indent(0).WhileLoop(NoResult(), head);
  for (int32_t s = 0; s < saves; ++s) p.GameSave(Value(I(1)), "", 0, Value(S("wide")));
  p.Terminate();
  return p;
}

PageWriter BoxFlipsPage(int32_t width, int32_t height) {
  constexpr uint8_t kBoxNew = 8;
  PageWriter p;
  // With 640 x 480, the box sits at (160, 120) and is 320 x 240, so it is centred and half the
  // screen each way.
  p.Component(kBoxNew, {{PR_NAME, Value(S("box"))},
                        {PR_LEFT, Value(I(width / 4))},
                        {PR_TOP, Value(I(height / 4))},
                        {PR_WIDTH, Value(I(width / 2))},
                        {PR_HEIGHT, Value(I(height / 2))},
                        {PR_COLOR, Value(I(0x3060C0))}});                      // 0
  p.VarNew("on", 3, Value(B(true)));                                         // 1
  // "on" is never changed, so the loop does not exit. Index 5 lies past the last command, and no
  // Terminate is written.
  p.While(Value(V("on")), 5);                                               // 2
  p.Indent(1).Flip(Value(I(WP_FADE)), Value(I(160)));                       // 3
  p.Indent(0).WhileLoop(NoResult(), 2);                                     // 4
  return p;
}

}  // namespace kova::test
