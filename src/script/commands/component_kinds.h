// The creating commands as one table, generated from component_kinds.def: for each, its command
// kind, the type code of the component it makes and its built-in property set. A new page's
// property sets (BuiltinPropSets, page.h) are the table's; the scene's creating path asks it which
// component a command makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/vocabulary.h"
#include "script/interpreter/page.h"

namespace kova {

// The property set that holds exactly `ids`.
constexpr TPropSet PropSetOf(std::initializer_list<TPropId> ids) {
  TPropSet set{};
  for (const TPropId id : ids) set[size_t(id) / 32] |= uint32_t(1) << (uint32_t(id) % 32);
  return set;
}

struct TComponentKind {
  TCommandKind command;
  // KT_NONE: the command makes no component.
  TCompoType type;
  TPropSet props;
};

inline constexpr TComponentKind kComponentKinds[] = {
#define KOVA_COMPONENT_KIND(Kind, Class, Base, Type, ...) {TCommandKind::Kind, Type, PropSetOf({__VA_ARGS__})},
#include "script/commands/component_kinds.def"
#undef KOVA_COMPONENT_KIND
};

// The component type a command of kind `command` makes; KT_NONE for a kind that makes none.
constexpr TCompoType ComponentTypeOf(TCommandKind command) {
  for (const TComponentKind& k : kComponentKinds) {
    if (k.command == command) return k.type;
  }
  return KT_NONE;
}

// One row a kind, in command order; no two rows make one type.
static_assert([] {
  const std::span<const TComponentKind> rows(kComponentKinds);
  for (size_t i = 1; i < rows.size(); ++i) {
    if (int32_t(rows[i - 1].command) >= int32_t(rows[i].command)) return false;
    for (size_t j = 0; j < i; ++j) {
      if (rows[i].type != KT_NONE && rows[i].type == rows[j].type) return false;
    }
  }
  return true;
}());

}  // namespace kova
