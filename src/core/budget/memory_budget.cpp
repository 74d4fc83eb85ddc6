/*
 * Raises the budget's refusal for a kind, with that kind's message and its bound as the figure.
 */
#include "core/budget/memory_budget.h"

namespace kova {

void TMemoryBudget::Refuse(TMemoryKind kind) const {
  // Listed in TMemoryKind order, since Index(kind) selects the message.
  static constexpr auto kMessages = std::to_array<TMsg>(
      {TMsg::MemoryComponentsFull, TMsg::MemoryTextsFull, TMsg::MemoryGlyphsFull, TMsg::MemoryPicturesFull,
       TMsg::MemoryVideosFull, TMsg::MemoryFilmsFull});
  static_assert(kMessages.size() == kMemoryKinds, "a message for every kind");
  // The bound is clamped to INT32_MAX so a large limit set through SetLimit still fits the int32
  // figure; 128 MiB (134217728) passes unchanged.
  Raise<EMemoryLimit>(kMessages[Index(kind)], static_cast<int32_t>(std::min<int64_t>(Bound(kind), INT32_MAX)));
}

}  // namespace kova
