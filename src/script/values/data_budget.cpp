/*
 * Raises EScriptDataLimit, passing the limit as a 32-bit message argument.
 */
#include "script/values/data_budget.h"

namespace kova {

void TDataBudget::Refuse() const {
  Raise<EScriptDataLimit>(TMsg::ScriptDataTooLarge, static_cast<int32_t>(limit_));
}

}  // namespace kova
