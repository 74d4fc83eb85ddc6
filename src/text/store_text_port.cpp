/*
 * Answers the text layer's script queries from the script store: the text delay global, a named
 * parameter's string value, and an expression's string result.
 */
#include "text/store_text_port.h"

#include "core/errors.h"
#include "script/expressions/parser.h"
#include "script/variables/param_collection.h"

namespace kova {

int32_t TStoreTextPort::TextDelay() const { return store_.Globals.TextDelay; }

std::optional<std::string> TStoreTextPort::VariableText(std::string_view name) {
  const TParamCollectionItem* item = store_.FindParam(name);
  if (!item) return std::nullopt;
  return item->GetStr();
}

std::optional<std::string> TStoreTextPort::ExpressionText(TKovaParser& expression) {
  // A script error during execution counts as no result, so callers get nothing instead of an
  // exception.
  try {
    expression.Execute(store_);
  } catch (const EKovaError&) {
    return std::nullopt;
  }
  const TCustomParam* result = expression.Result();
  if (!result) return std::nullopt;
  return result->GetStr();
}

}  // namespace kova
