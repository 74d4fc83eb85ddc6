// The interpreter of compiled pages. The project steps it once per frame: each step dispatches
// queued component events and runs commands until a command waits, the script's work for the
// frame ends, or the stop flag is set. It keeps a cache of loaded pages, the current page and
// program counter, a call stack of frames, the running page's arguments and sender, and a small
// state machine that interleaves the main flow with event handlers at numbered event levels:
//   0  the main flow runs;
//   1  an event handler started from the main flow runs;
//   2  a handler waits with events allowed, further events may start at the current level;
//   3  a nested handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/object_handle.h"
#include "core/streams/stream.h"
#include "core/threads/main_thread.h"
#include "script/values/arg_list.h"
#include "script/values/params.h"
#include "script/variables/interpreter_port.h"

namespace kova {

class TCommand;
class TCommandTable;
class TDebugLog;
class TKovaObject;
class TPage;
class TParamCollection;
class TScenePort;
class TTimerList;
struct TScriptPorts;

namespace plat {
class IClock;
}

// The most pages the cache keeps (more only while the current page is the oldest).
inline constexpr int32_t kPageCacheLimit = 10;
// The most bytes of page files the cache keeps beside the running page and the one just fetched:
// the pages of a game are a few kilobytes each, and ten pages of a hundred megabytes would
// otherwise stay held after they ran.
inline constexpr int64_t kPageCacheBytes = int64_t(2) << 20;
// The most frames the call stack holds: a Call (or an event handler) past it raises
// "呼び出しが深すぎます" and pushes nothing, and a saved interpreter with more is refused. A
// page that calls itself without end thus fails after this many levels instead of growing the
// stack until memory runs out.
inline constexpr int32_t kMaxCallDepth = 10000;

// A page the interpreter found in its cache, to be found again without comparing names while no
// page has left the cache since (TCallMan::FetchPage with a hint).
struct TPageHint {
  TPage* page = nullptr;
  uint64_t generation = 0;
};

// A call frame: where to return to and what to restore there.
class TStack {
 public:
  std::string PageName;
  int32_t PC = 0;
  uint8_t Entered = 0;
  // The variable that receives the called page's result when the frame is popped; empty for none.
  std::string ResultVar;
  TArgList Args;
  // The component whose event the frame's page handles; the null handle in the main flow.
  TObjectHandle Sender;
  uint8_t Running = 0;
  // What the interrupted command wrote with SaveState, or none.
  std::unique_ptr<TMemoryStream> State;
  // The called page's result value, or none.
  std::unique_ptr<TCustomParam> Result;
  // Where the page to return to was in the page cache (not part of the frame's record).
  TPageHint Hint;

  // Frame record: page name, pc, entered, running, result variable, arguments, sender name (empty
  // when none or no longer a component of `scene`), state length and bytes, result type (0 for
  // none) and the value's stream form.
  void SaveToStream(TStream& stream, const TScenePort* scene) const;
  // Reads a frame record; the sender is found by name through `scene`. Raises EReadError on a
  // truncated or inconsistent record.
  void LoadFromStream(TStream& stream, const TScenePort* scene);

  // Every field back to its default (a frame kept for reuse); the result value is kept aside for
  // NewResult.
  void Reset();
  // Result becomes a new value of the type code (1..4) with its default element, charged to the
  // store's budget; the value a reset put aside serves when it is of that type.
  void NewResult(int32_t type, const TParamCollection& store);
  // Charges the frame's arguments and result value to `budget` (a frame read from a save).
  void ChargeTo(TDataBudget* budget);
  // What the frame has charged: its arguments, its result value and the one kept aside.
  int64_t Charged() const;

 private:
  std::unique_ptr<TCustomParam> old_result_;
};

// The call stack: owned frames plus one spare frame that receives each popped frame. Every push,
// pop and clear sets the variable store's local depth to the new frame count. Frame objects are
// kept when they leave the stack and serve the next pushes, so calls allocate nothing once the
// stack has been that deep.
class TStackList {
 public:
  explicit TStackList(TParamCollection& store) : store_(store), spare_(std::make_unique<TStack>()) {}
  int32_t Count() const { return count_; }
  TStack& Items(int32_t i) const;
  TStack* Top() const { return count_ ? frames_[static_cast<size_t>(count_ - 1)].get() : nullptr; }
  // A new top frame with every field at its default; raises "呼び出しが深すぎます" (and pushes
  // nothing) when the stack already holds kMaxCallDepth frames.
  TStack& Push();
  // Moves the top frame into the spare frame and returns the spare; raises "スタックエラー" when
  // the stack is empty.
  TStack& Pop();
  void Clear();
  TStack& Spare() { return *spare_; }
  const TStack& Spare() const { return *spare_; }
  // What the first `n` frame objects (on the stack or kept for reuse) have charged: the frames
  // that the next `n` pushes after a Clear reuse.
  int64_t ChargedByFirst(int32_t n) const;

 private:
  void SyncDepth();

  TParamCollection& store_;
  // frames_[0 .. count_) are on the stack, the rest are kept for reuse.
  std::vector<std::unique_ptr<TStack>> frames_;
  int32_t count_ = 0;
  std::unique_ptr<TStack> spare_;
};

class TCallMan final : public IInterpreterPort {
 public:
  // The interpreter works on `store` and reaches the player through `ports` (the file manager for
  // its pages and the project's test whether one exists, the frame clock, the debug log, the boxes
  // and the main window; its commands reach the rest). `commands` holds the behaviours that the
  // subsystems registered for their commands; `queue` is the root container's event queue (its
  // Root() is the scene), nullptr for none; `budget_clock` is the real clock the time budget is
  // measured on. All must outlive the interpreter; none is used before the first call.
  TCallMan(TParamCollection& store, const TScriptPorts& ports, const TCommandTable& commands, TTimerList* queue,
           plat::IClock& budget_clock);
  ~TCallMan();
  TCallMan(const TCallMan&) = delete;
  TCallMan& operator=(const TCallMan&) = delete;

  // ---- Services ----
  // The root container's event queue (its Root() is the scene); nullptr when there is none.
  TTimerList* EventQueue() const { return queue_; }
  TScenePort* Scene() const;
  // The project's test whether a game file exists (event pages, Jump and Call); without a project,
  // the file manager's.
  bool FileExists(std::string_view name) const;
  // FileExists for a command that asks for the same page each time it runs: a page it found is
  // taken to be there for the rest of the step (or of the outside call of Run or ExecuteCommand),
  // so a loop that calls a page asks the file system once a step. `memo` is the command's own,
  // zero at first.
  bool PageExistsNow(std::string_view name, uint64_t& memo) {
    if (memo == moment_) return true;
    if (!FileExists(name)) return false;
    memo = moment_;
    return true;
  }
  TParamCollection& Store() const { return store_; }
  // What the interpreter and its commands reach outside the script engine.
  const TScriptPorts& Ports() const { return ports_; }
  // The behaviours the subsystems registered for their commands.
  const TCommandTable& Commands() const { return commands_; }

  // ---- Stopping ----
  // The script stop flag: once set (a too old page, a failed project open or game load, the
  // Terminate command), every step ends at once.
  bool Stopped() const { return stopped_; }
  // Sets the stop flag; `error` (code page 932) tells why when the script did not end by itself.
  void Stop(std::string error = {});
  // Why the script stopped, empty when it ended by itself (Terminate) or still runs.
  const std::string& StopError() const { return stop_error_; }
  // Clears the stop flag (a new start).
  void Resume() {
    stopped_ = false;
    stop_error_.clear();
  }
  // The longest a step runs commands of the real clock (milliseconds; 0: no limit). A script that
  // never waits gives the frame back when the budget is spent and goes on next step where it was.
  // The clock is read whenever the work counted since the last reading has passed kBudgetStride
  // units (core/work/work_meter.h): after that many plain commands, and after any command that
  // did that much work by itself.
  void SetTimeBudget(uint32_t ms) { budget_ms_ = ms; }
  // The units of work after which the budget is looked at again.
  static constexpr uint64_t kBudgetStride = 1024;
  // True when the last step ended because its budget was spent.
  bool OutOfTime() const { return out_of_time_; }

  // ---- Running ----
  // Restarts on the page: pc 0, no arguments, state 0, empty stack, no sender, the handled event
  // levels removed from the queue, level 2. Returns the page.
  TPage* Start(std::string_view name);
  // The cached page of exactly that name, else the page loaded anew. With `front` the page moves
  // to the head of the cache (trimming it to kPageCacheLimit) and pc becomes 0; without, a new
  // page is appended. A page that fails to load raises and leaves the cache and pc unchanged.
  TPage* GetPage(std::string_view name, bool front);
  // GetPage(name, true) without touching pc: the cached page moved to the front, or the page
  // loaded and put at the front.
  TPage* FetchPage(std::string_view name);
  // The same for a caller that asks for one page again and again: `hint` remembers where the page
  // was, and it is found again by that while no page has left the cache since.
  TPage* FetchPage(std::string_view name, TPageHint& hint);
  // A hint for the current page.
  TPageHint CurrentHint() const { return TPageHint{page_, cache_generation_}; }
  // The frame step: always returns true. Main thread only.
  bool Step();
  // Runs the current command once or handles the end of the page: 0 (nothing to report),
  // 1 (returned into the main flow), 2 (the command allows events), -1 (returned into a handler).
  int32_t Run();
  // Starts the handler of the first waiting event at `level`; returns 1 when it did, else 0.
  int32_t DispatchEvent(int32_t level);
  // Runs the command at pc once.
  void ExecuteCommand();
  // True while the entered command at pc keeps queued events waiting.
  bool HoldsEvents() const;

  // ---- The running page ----
  std::string GetPageName() const;
  int32_t ArgCount() const override { return args_.Count(); }
  // Argument i, empty out of range.
  std::string GetArg(int32_t i) const override;
  // The sender's name while an event is handled and the sender is still a component; else empty.
  std::string GetSenderName() const override;
  // The result value of the top frame (nullptr with an empty stack).
  TCustomParam* ResultValue() const override;
  TStack& PushFrame() { return stack_.Push(); }
  TStack& PopFrame() { return stack_.Pop(); }

  // ---- State (for the commands) ----
  TPage* Page() const { return page_; }
  int32_t PC() const { return pc_; }
  void SetPC(int32_t pc) { pc_ = pc; }
  bool Running() const { return running_ != 0; }
  void SetRunning(bool running) { running_ = running ? 1 : 0; }
  bool Entered() const { return entered_ != 0; }
  TArgList& Args() { return args_; }
  // The sender's handle (the null handle when no event is handled); it resolves to nothing once
  // the sender was freed.
  TObjectHandle Sender() const { return sender_; }
  int32_t State() const { return state_; }
  int32_t Level() const { return level_; }
  TStackList& Stack() { return stack_; }
  const TStackList& Stack() const { return stack_; }
  int32_t CacheCount() const override { return static_cast<int32_t>(cache_.size()); }
  // Cached page i, most recently used first.
  TPage* CachedPage(int32_t i) const override { return cache_.at(static_cast<size_t>(i)).get(); }
  // A smaller bound on the bytes kept (tests).
  void SetPageCacheBytes(int64_t bytes) { cache_bytes_limit_ = bytes; }

  // ---- Game save ----
  // The interpreter section: page name, pc, running, entered, state, sender name, arguments, the
  // spare frame, the frame count and the frames from the bottom, the level, then the entered
  // command's state.
  void SaveToStream(TStream& stream) const;
  // Reads the section; the level only from data version 116 (else 2). A truncated or
  // inconsistent section raises.
  void LoadFromStream(TStream& stream, int32_t version);
  // After a load: runs the page `name` first, from command `index` (when above 0), and returns
  // into the loaded state when it ends. The loaded place (with its arguments, sender and the
  // entered command's state) goes into a call frame when there is a current page. A page that
  // cannot be loaded raises and changes nothing.
  void CallResumePage(std::string_view name, int32_t index);

 private:
  void TrimCache();
  // Drops the cached page at `i` (and the trace into it).
  void DropCached(size_t i);
  // A page read anew through the file manager; a page too old for this player stops the
  // script (see TPage::LoadFromStream).
  std::unique_ptr<TPage> LoadPage(std::string_view name);
  void RefuseOldPage(const TPage& page);
  void TraceEvent(const std::string& file) const;
  // True (and OutOfTime) once the running step has spent its budget; otherwise the next look is
  // set kBudgetStride units on.
  [[gnu::noinline, gnu::cold]] bool BudgetSpent();
  void PushCurrentPlace();
  // Runs the main flow's settled commands in a loop of their own (state 0, no events waiting);
  // true when the step is to end, false when the step's general loop takes over.
  bool RunMainFlow();
  // Restores the frame just popped after a page ended; returns Run's result.
  int32_t ReturnFromPage();
  // The bodies of ExecuteCommand and Run, which the step runs in its own loop.
  void Turn();
  // Runs a command entered at page/pc; a command that throws is left behind.
  [[gnu::always_inline]] void Execute(TCommand* command, const TPage* page, int32_t pc);
  int32_t RunTurn();

  TParamCollection& store_;
  const TScriptPorts& ports_;
  const TCommandTable& commands_;
  std::vector<std::unique_ptr<TPage>> cache_;
  TPage* page_ = nullptr;
  int32_t pc_ = 0;
  uint8_t running_ = 0;
  TStackList stack_;
  uint8_t entered_ = 0;
  TArgList args_;
  int32_t state_ = 0;
  TObjectHandle sender_;
  int32_t level_ = 2;
  // Whether the last executed command allows events (Run's result 2).
  bool allow_ = false;

  TTimerList* const queue_;
  plat::IClock& budget_clock_;
  bool stopped_ = false;
  std::string stop_error_;
  // The last command traced into the debug log (a waiting command is traced once); cleared when a
  // page leaves the cache.
  const TCommand* last_traced_ = nullptr;
  // The debug log, taken at each start, step and run from outside (the trace test costs one load
  // a command); the constructor does not read the ports, which may be made after the interpreter.
  const TDebugLog* log_ = nullptr;
  uint32_t budget_ms_ = 0;
  // The running step: the clock when it began, and the work at which its budget is looked at next.
  uint32_t step_ms_ = 0;
  uint64_t next_look_ = UINT64_MAX;
  bool out_of_time_ = false;
  // Counts the steps and outside calls of Run and ExecuteCommand (see PageExistsNow).
  uint64_t moment_ = 1;
  // Counts the pages that left the cache (see TPageHint); 0 is no hint's.
  uint64_t cache_generation_ = 1;
  int64_t cache_bytes_limit_ = kPageCacheBytes;
  TMainThread main_;
};

}  // namespace kova
