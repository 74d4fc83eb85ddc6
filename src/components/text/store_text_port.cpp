/*
 * Supplies rich text with values from the parameter collection: the text delay and variable text
 * are read from the store. Expressions are wrapped in a private class that holds a compiled
 * parser, so ExpressionText can recognise its own expressions by dynamic type and run them against
 * the same store.
 */
#include "components/text/store_text_port.h"

#include "core/errors.h"
#include "script/expressions/parser.h"
#include "script/variables/param_collection.h"

namespace kova {
namespace {

// A compiled expression as a document keeps it.
class TScriptTextExpression : public TTextExpression {
 public:
  std::unique_ptr<TTextExpression> Clone() const override {
    auto copy = std::make_unique<TScriptTextExpression>();
    copy->parser.Assign(parser);
    return copy;
  }
  void SaveToStream(TStream& stream) const override { parser.SaveToStream(stream); }
  void LoadFromStream(TStream& stream) override { parser.LoadFromStream(stream); }

  TKovaParser parser;
};

}  // namespace

int32_t TStoreTextPort::TextDelay() const { return store_.Globals.TextDelay; }

std::optional<std::string> TStoreTextPort::VariableText(std::string_view name) {
  const TParamCollectionItem* item = store_.FindParam(name);
  if (!item) return std::nullopt;
  return item->GetStr();
}

std::unique_ptr<TTextExpression> TStoreTextPort::NewExpression() { return std::make_unique<TScriptTextExpression>(); }

std::optional<std::string> TStoreTextPort::ExpressionText(TTextExpression& expression) {
  // Only expressions made by this kind of port carry a parser, so any other type gets no value.
  auto* script = dynamic_cast<TScriptTextExpression*>(&expression);
  if (!script) return std::nullopt;
  try {
    script->parser.Execute(store_);
  } catch (const EKovaError&) {
    return std::nullopt;
  }
  const TCustomParam* result = script->parser.Result();
  if (!result) return std::nullopt;
  return result->GetStr();
}

}  // namespace kova
