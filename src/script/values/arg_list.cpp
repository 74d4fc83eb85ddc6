/*
 * Keeps a script argument list's items and the budget charge for their texts. Get writes a pending
 * integer's text on first read. List assignment, streaming and copying all go through Add, Clear
 * or CopyItems, so the charge tracks the footprint.
 */
#include "script/values/arg_list.h"

#include "core/lists.h"
#include "script/values/value_text.h"

namespace kova {

const std::string& TArgList::Get(int index) const {
  // Raises EListError before the item is touched, so an index outside 0..Count()-1 never reaches
  // items_.
  CheckListIndex(index, items_.size());
  const TItem& item = items_[static_cast<size_t>(index)];
  // The fields are mutable, so a const read can write the text once; later reads return the stored
  // text.
  if (item.pending) {
    item.text = IntToScriptStr(item.value);
    item.pending = false;
  }
  return item.text;
}

TArgList& TArgList::operator=(const TArrayString& strings) {
  // Each text goes through Add, which checks the budget first; a text that does not fit raises
  // with the earlier ones already added.
  Clear();
  for (const std::string& s : strings) Add(s);
  return *this;
}

void TArgList::ChargeTo(TDataBudget* budget) {
  // Attaching gives back the old budget's charge and charges the whole current footprint to the
  // new one.
  if (budget != Budget()) charge_.Attach(budget, Footprint());
}

void TArgList::CopyItems(const TArgList& other) {
  // Checked before items_ changes: the full copy must fit beside what this list still holds.
  charge_.Check(other.Footprint());
  items_ = other.items_;
  texts_ = 0;
  // The copies' buffers can differ from the originals', so their text bytes are summed again
  // rather than taken from other.texts_.
  for (const TItem& item : items_) texts_ += TextBytes(item.text);
  Settle();
}

TArrayString TArgList::Strings() const {
  TArrayString out;
  // Goes through Get, so pending integers get their text here.
  for (int i = 0; i < Count(); ++i) out.Add(Get(i));
  return out;
}

void TArgList::SaveToStream(TStream& stream) const { Strings().SaveToStream(stream); }

void TArgList::LoadFromStream(TStream& stream) {
  // Clears first so the old texts' charge goes before the loaded ones are added.
  Clear();
  TArrayString strings;
  strings.LoadFromStream(stream);
  *this = strings;
}

}  // namespace kova
