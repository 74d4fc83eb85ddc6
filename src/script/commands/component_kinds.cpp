/*
 * Builds at compile time the property set of each creating kind, and all other kinds' sets stay
 * empty.
 */
#include "script/commands/component_kinds.h"

namespace kova {

const TPropSets& BuiltinPropSets() {
  static constexpr TPropSets sets = [] {
    TPropSets s{};
    for (const TComponentKind& kind : kComponentKinds) s[size_t(kind.command)] = kind.props;
    return s;
  }();
  return sets;
}

}  // namespace kova
