// TKovaParser::Run: an evaluation whose linked form holds for the store as it is runs inline;
// any other goes the way Execute sends it. Internal to the script engine.
#pragma once

#include "script/expressions/expr_fast.h"
#include "script/expressions/parser.h"
#include "script/variables/param_collection.h"

namespace kova {

inline TCustomParam* TKovaParser::Run(TParamCollection& store) {
  const TLink* const link = link_;
  if (link && !running_ && link->stamp == store.Stamp() && link->depth == store.CurrentDepth &&
      link->store == &store && link->fast->Linked()) {
    TCustomParam* const arg = link->fast->Run();
    if (!arg || link->fast->ResultOwned()) {
      result_view_ = arg;
    } else {
      TakeLinkedResult(*arg);
    }
    return result_view_;
  }
  ExecuteGeneral(store);
  return result_view_;
}

}  // namespace kova
