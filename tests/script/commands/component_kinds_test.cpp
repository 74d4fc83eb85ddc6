// The creating commands' table: each row's command kind, component type, class base and built-in
// property set are the page format's facts, written here as numbers (the five words of each set,
// word 0 first) so that a row written wrong in the table shows as a changed fact.
#include "script/commands/component_kinds.h"

#include <gtest/gtest.h>

#include <memory>

#include "script/commands/subsystem_commands.h"
#include "script/interpreter/commands.h"
#include "script/interpreter/page.h"

namespace kova {
namespace {

enum class TBase { Control, Component, Cabinet };

struct TRow {
  int32_t command;
  TCompoType type;
  TBase base;
  TPropSet props;
};

constexpr TRow kExpected[] = {
    {8, KT_BOX, TBase::Control, {0x28007f7f, 0x00008bfc, 0x00010080, 0x00f20088, 0x00bf0040}},
    {9, KT_IMAGES, TBase::Control, {0xac00789f, 0x00009ffc, 0x01010080, 0x00f38098, 0x00bf0050}},
    {10, KT_MES, TBase::Control, {0x0e7df87b, 0x0000cbff, 0x00070000, 0x00f200a8, 0x01bfe000}},
    {11, KT_TIMER, TBase::Component, {0x0c000001, 0x00000002, 0x00000080, 0x00000000, 0x00800000}},
    {12, KT_VIDEO, TBase::Control, {0xfc00789f, 0x00009bfc, 0x00010080, 0x00f38098, 0x40ff0850}},
    {23, KT_CINEMA, TBase::Control, {0x3800701f, 0x00009bfc, 0x00010080, 0x00f20088, 0x40bf0840}},
    {24, KT_LABEL, TBase::Control, {0xaa0ff89f, 0x00248bfc, 0x00010080, 0x00f20098, 0x00bf0050}},
    {25, KT_MENU, TBase::Control, {0x0fef9f1b, 0xfffe83fc, 0x00013fff, 0x00f0008a, 0x1ebfe1c0}},
    {30, KT_BUTTON, TBase::Control, {0x8800789f, 0x00008c0e, 0x01f90080, 0x00f38098, 0x00bf0070}},
    {36, KT_PARTICLE, TBase::Control, {0x0c00787f, 0x000093fc, 0xf0010000, 0x01f200c9, 0x00bf0040}},
    {37, KT_FIRE, TBase::Control, {0x0800709b, 0x000083fc, 0x0e010000, 0x00f20098, 0x00bf0050}},
    {42, KT_SOUND, TBase::Component, {0x7c000005, 0x00001800, 0x00000080, 0x00000000, 0x40800800}},
    {43, KT_EDIT, TBase::Control, {0x080be17b, 0x00048002, 0x00000000, 0x00000004, 0x00800000}},
    {44, KT_MEMO, TBase::Control, {0x080be17b, 0x00248002, 0x00000000, 0x00000004, 0x00800000}},
    {48, KT_MAPIMG, TBase::Control, {0x0800781f, 0x000087fc, 0x00090380, 0x00f20788, 0x00bf0040}},
    {49, KT_WAVE, TBase::Control, {0x0c00707b, 0x000083fc, 0x00010000, 0x00f21888, 0x00bf0040}},
    {50, KT_TILE, TBase::Control, {0x080018ff, 0x000087fc, 0x00010000, 0x00ffe088, 0x00bf0050}},
    {51, KT_SLIDER, TBase::Control, {0x0800781f, 0x000083fe, 0x01010000, 0xfef20088, 0x20bf0180}},
    {52, KT_SCROLLBAR, TBase::Control, {0x0800781f, 0x000083fe, 0x01010000, 0xfef20088, 0x20bf0181}},
    {53, KT_GAUGE, TBase::Control, {0x0c00781f, 0x000083fc, 0x00010000, 0x79f20088, 0x20bf0200}},
    {54, KT_CGLABEL, TBase::Control, {0x0804781f, 0x002483fc, 0x00010000, 0x00f20088, 0x00bf004e}},
    {56, KT_PREVMENU, TBase::Control, {0x0800701f, 0x00008800, 0x00010380, 0x00f20308, 0x00bf0040}},
    {59, KT_NONE, TBase::Cabinet, {0x00000001, 0, 0, 0, 0}},
    {60, KT_NONE, TBase::Cabinet, {0x00000001, 0, 0, 0, 0}},
};

const TRow* ExpectedRow(int32_t command) {
  for (const TRow& row : kExpected) {
    if (row.command == command) return &row;
  }
  return nullptr;
}

TEST(ComponentKindsTest, EachRowGivesTheKindsTypeAndPropertySet) {
  ASSERT_EQ(std::size(kComponentKinds), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const TComponentKind& row = kComponentKinds[i];
    EXPECT_EQ(int32_t(row.command), kExpected[i].command) << i;
    EXPECT_EQ(row.type, kExpected[i].type) << kExpected[i].command;
    EXPECT_EQ(row.props, kExpected[i].props) << kExpected[i].command;
  }
}

// Every command kind: the page's factory makes the class of its number, over the row's base; a
// new page starts with the row's property set (an empty one for the kinds without a row); the
// scene makes the row's component type (none for the other kinds).
TEST(ComponentKindsTest, FactorySetsAndTypesFollowTheRows) {
  TPage page;
  for (int32_t code = 0; code < kCommandKindCount; ++code) {
    const std::unique_ptr<TCommand> command = CreateCommand(page, uint8_t(code));
    ASSERT_NE(command, nullptr) << code;
    EXPECT_EQ(int32_t(command->ComType()), code);
    const TRow* row = ExpectedRow(code);
    EXPECT_EQ(BuiltinPropSets()[size_t(code)], row ? row->props : TPropSet{}) << code;
    EXPECT_EQ(ComponentTypeOf(TCommandKind(code)), row ? row->type : KT_NONE) << code;
    auto* control = dynamic_cast<TComControl*>(command.get());
    auto* component = dynamic_cast<TComComponent*>(command.get());
    auto* cabinet = dynamic_cast<TComCabinet*>(command.get());
    EXPECT_EQ(control != nullptr, row && row->base == TBase::Control) << code;
    EXPECT_EQ(cabinet != nullptr, row && row->base == TBase::Cabinet) << code;
    EXPECT_EQ(component != nullptr, row != nullptr) << code;
  }
}

}  // namespace
}  // namespace kova
