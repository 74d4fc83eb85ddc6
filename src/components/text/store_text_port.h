// The script port of rich text over the variable store: what message windows and the history hand
// their documents. VAR glyphs read their variables from the store, and the expressions of old
// stored lists are the script's compiled expressions, run against it.
#pragma once

#include <memory>

#include "text/text_ports.h"

namespace kova {

class TParamCollection;

class TStoreTextPort : public TTextScriptPort {
 public:
  explicit TStoreTextPort(TParamCollection& store) : store_(store) {}
  int32_t TextDelay() const override;
  std::optional<std::string> VariableText(std::string_view name) override;
  std::unique_ptr<TTextExpression> NewExpression() override;
  // The value of an expression this kind of port made; nothing for another's.
  std::optional<std::string> ExpressionText(TTextExpression& expression) override;

 private:
  TParamCollection& store_;
};

}  // namespace kova
