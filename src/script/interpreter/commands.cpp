/*
 * Implements the base command's behaviour and the helpers that all commands share. A command reads
 * its base record, and the page then calls Settle so that commands with fixed flags are answered
 * from cached turn bits. Save state is framed by a seven-byte tag that ReadStateTag checks. The
 * Eval helpers fall back to a default when an expression gives no result. ReadRecordCount refuses
 * counts that the rest of the stream cannot hold.
 */
#include "script/interpreter/commands.h"

#include <cstring>

#include "core/errors.h"
#include "core/streams/stream_records.h"
#include "script/expressions/parser.h"
#include "script/interpreter/call_man.h"
#include "script/interpreter/page.h"
#include "script/values/params.h"

namespace kova {

void TCommand::LoadFromStream(TStream& stream) {
  Indent = ReadStreamInteger(stream);
  Skip = ReadStreamByte(stream);
  RunNext = ReadStreamByte(stream);
  Line = ReadStreamInteger(stream);
}

void TCommand::Execute(TCallMan& /*callman*/, TPage*& /*page*/, int32_t& pc) { ++pc; }

void TCommand::Settle() {
  const uint8_t traits = Traits();
  // Without kFixedFlags, settled_ stays 0, so the interpreter asks this command's virtual getters
  // on every turn.
  if (!(traits & kFixedFlags)) {
    settled_ = 0;
    return;
  }
  // For example, with Skip set, RunNext clear, no events allowed and only kFixedFlags, the result
  // is 16|1|8 = 25.
  settled_ = kTurnSettled | (GetSkip() ? kTurnSkip : 0) | (GetRunNext() ? kTurnRunNext : 0) |
             (AllowsEvents() ? kTurnAllows : 0) | (traits & kNoPrepare ? 0 : kTurnPrepare);
}

int32_t TCommand::ReadStateTag(TStream& stream) {
  const int64_t start = stream.GetPosition();
  char tag[7];
  if (stream.Read(tag, 7) == 7 && std::memcmp(tag, "kova", 4) == 0) {
    int32_t n = 0;
    bool digits = true;
    for (int i = 4; i < 7; ++i) {
      // A non-digit still goes into n, but clearing digits discards n and rewinds the stream.
      if (tag[i] < '0' || tag[i] > '9') digits = false;
      n = n * 10 + (tag[i] - '0');
    }
    if (digits) return n;
  }
  stream.SetPosition(start);
  return 0;
}

void TCommand::WriteStateTag(TStream& stream) { stream.WriteBuffer("kova100", 7); }

// ---- Helpers ----

void ReadExpr(TStream& stream, TKovaParser& expr) { expr.LoadFromStream(stream); }

std::unique_ptr<TKovaParser> ReadNewExpr(TStream& stream) {
  auto expr = std::make_unique<TKovaParser>();
  expr->LoadFromStream(stream);
  return expr;
}

bool EvalFlag(TKovaParser& expr, TCallMan& callman, bool def) {
  const TCustomParam* r = EvalExpr(expr, callman);
  return r ? r->GetFlag() : def;
}

int32_t EvalInt(TKovaParser& expr, TCallMan& callman, int32_t def) {
  const TCustomParam* r = EvalExpr(expr, callman);
  return r ? r->GetInt() : def;
}

std::string EvalStr(TKovaParser& expr, TCallMan& callman, std::string_view def) {
  const TCustomParam* r = EvalExpr(expr, callman);
  return r ? r->GetStr() : std::string(def);
}

void RaisePageCorrupt(const TPage& page) { Raise<EReadError>(TMsg::PageCorrupt, page.Name.c_str()); }

int32_t ReadRecordCount(TStream& stream, const TPage& page, int64_t min_size) {
  const int32_t count = ReadStreamInteger(stream);
  // Dividing the remaining bytes avoids overflow in count*min_size: with 100 bytes left and
  // min_size 8, a count above 12 raises.
  if (count < 0 || count > stream.Remaining() / min_size) RaisePageCorrupt(page);
  return count;
}

}  // namespace kova
