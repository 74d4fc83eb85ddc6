/*
 * Keeps one constructor per type code in a 128-slot table that registration fills and creation
 * reads.
 */
#include "components/host/component_factory.h"

#include <utility>

#include "core/vocabulary.h"

namespace kova {

void TComponentFactory::Register(uint8_t code, TConstructor constructor) {
  if (code < 2 || code > 127 || code == KT_MAP || code == KT_AUDIO) return;
  table_[code] = std::move(constructor);
}

TKovaObject* TComponentFactory::Create(TKovaObject* owner, uint8_t code) const {
  // Masking with 127 keeps any byte inside the table: code 130 reads slot 2.
  const TConstructor& make = table_[code & 127];
  return make ? make(owner) : nullptr;
}

}  // namespace kova
