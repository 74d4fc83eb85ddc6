/*
 * Plays a song's event list on a MIDI output in time. Reading turns a file into TEvent records;
 * PlayFrom seeks and enables the timer, whose OnTick moves position_ forward by the clock and
 * sends the events that are due through Send. Send keeps each control change in controls_ and
 * outputs it scaled by scales_. The timer's hold guards everything the tick touches, so each
 * public call takes it. Stop, or a LoadEvents that calls Stop, must run before a call takes the
 * hold again, because the lock cannot be taken twice.
 */
#include "media/midi/midi_player.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace kova {

namespace {

constexpr uint8_t kMasterVolumeFull[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};
constexpr uint32_t kGsResetPause = 10;  // ms

// Packs a short message as status | data1 << 8 | data2 << 16. For example, Pack(0xB3, 123, 0)
// gives 0x7BB3.
uint32_t Pack(uint32_t status, uint32_t data1, uint32_t data2) { return status | data1 << 8 | data2 << 16; }

}  // namespace

TMidiPlayV::TMidiPlayV(plat::IMidiDevices* devices, std::function<uint32_t()> clock_ms, bool own_thread,
                       std::function<void(uint32_t)> sleep, plat::IThreadStarter& threads)
    : devices_(devices), clock_ms_(std::move(clock_ms)), sleep_(std::move(sleep)) {
  for (auto& channel : scales_) channel.fill(100);
  if (!clock_ms_) {
    clock_ms_ = [] {
      using namespace std::chrono;
      // The count wraps at 32 bits. OnTick subtracts in unsigned arithmetic, so a wrap between two
      // ticks still gives the right elapsed time.
      return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
  }
  if (!sleep_) sleep_ = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  timer_ = std::make_unique<TMMTimer>([this] { OnTick(); }, own_thread, threads);
}

TMidiPlayV::~TMidiPlayV() {
  timer_->StopThread();
  CloseDevice();
}

bool TMidiPlayV::OpenDevice(int32_t index) {
  // The device opens before the hold is taken, so a slow open never blocks a running tick. If the
  // open fails, out_ becomes null and the old output is closed anyway.
  std::unique_ptr<plat::IMidiOut> out = devices_ ? devices_->Open(index) : nullptr;
  auto hold = timer_->Hold();
  out_.swap(out);  // the one it replaces is freed after the hold
  return out_ != nullptr;
}

void TMidiPlayV::CloseDevice() {
  // Declared outside the block so that the output is freed after the hold is released. Only its
  // Reset runs under the hold.
  std::unique_ptr<plat::IMidiOut> closed;
  {
    auto hold = timer_->Hold();
    if (!out_) return;
    timer_->SetEnabled(false);
    out_->Reset();
    closed = std::move(out_);
  }
}

bool TMidiPlayV::IsOpen() {
  auto hold = timer_->Hold();
  return out_ != nullptr;
}

void TMidiPlayV::LoadFromStream(std::span<const uint8_t> bytes) { LoadEvents(Read(bytes)); }

std::vector<TMidiPlayV::TEvent> TMidiPlayV::Read(std::span<const uint8_t> bytes) const {
  return reader_ ? reader_(bytes) : ReadMidiFile(bytes);
}

std::vector<TMidiPlayV::TEvent> TMidiPlayV::ReadMidiFile(std::span<const uint8_t> bytes) {
  TMidiV song;
  song.LoadFromStream(bytes);
  std::vector<TEvent> events;
  events.reserve(song.Events().size());
  for (const TMidiMsgEvent& e : song.Events()) {
    const std::span<const uint8_t> data = song.Data(e);
    events.push_back(TEvent{e.Time, e.Class, e.Kind, {data.begin(), data.end()}});
  }
  return events;
}

void TMidiPlayV::LoadEvents(std::vector<TEvent> events) {
  // Stop takes the hold itself, so it must run before the hold here. `old` is declared before
  // `hold`, so the previous events are freed after the hold is released. Controller 7 is only
  // recorded as 127 here; it goes out when the song's own control change does, or when SetScale
  // sends it.
  Stop();
  std::vector<TEvent> old;
  auto hold = timer_->Hold();
  old.swap(events_);
  events_ = std::move(events);
  current_ = 0;
  position_ = 0;
  for (auto& channel : controls_) channel[7] = 127;
}

void TMidiPlayV::PlayFrom(int32_t ms) {
  timer_->Start();  // the timer's thread, when it has one, before anything is sent
  auto hold = timer_->Hold();
  timer_->SetEnabled(false);
  // The first event at `ms`, else the one before the first later event; 0 when even the first
  // is later, or when none is.
  const auto later = std::find_if(events_.begin(), events_.end(), [&](const TEvent& e) { return e.Time > ms; });
  const auto at = std::find_if(events_.begin(), later, [&](const TEvent& e) { return e.Time == ms; });
  // Example: with event times 0, 0, 500 and 1000, a seek to 500 or 700 gives target 2, and a seek
  // to 2000 gives 0.
  size_t target = 0;
  if (at != later) {
    target = size_t(at - events_.begin());
  } else if (later != events_.begin() && later != events_.end()) {
    target = size_t(later - events_.begin()) - 1;
  }
  AllNotesOffLocked();
  // Settings already sent up to current_ cannot be undone, so a backward seek replays from the
  // first event.
  if (target < current_) {
    current_ = 0;
    position_ = 0;
  }
  // The device gets its pause after the last GS reset on the way only: what an earlier reset is
  // followed by, the next one wipes out again, and a song full of resets must not stall the seek.
  size_t last_reset = target;
  for (size_t i = current_; i < target; ++i) {
    if (events_[i].Class == kMidiGsReset) last_reset = i;
  }
  for (; current_ < target; ++current_) {
    const TEvent& e = events_[current_];
    if (e.Class != kMidiNoteOn && e.Class != kMidiNoteOff) Send(e);
    // After the seek, position_ is the time of the event just before target, not `ms`. The first
    // tick then sends the event at target.
    position_ = e.Time;
    if (current_ == last_reset) sleep_(kGsResetPause);
  }
  previous_ = clock_ms_();
  timer_->SetEnabled(true);
}

void TMidiPlayV::Stop() {
  // A timer that is not running gets no all-notes-off.
  if (!timer_->Enabled()) return;
  auto hold = timer_->Hold();
  timer_->SetEnabled(false);
  AllNotesOffLocked();
}

void TMidiPlayV::SetScale(int32_t channel, int32_t controller, int32_t percent) {
  if (channel < 0 || channel > 15 || controller < 0 || controller > 127) return;
  auto hold = timer_->Hold();
  scales_[size_t(channel)][size_t(controller)] = percent;
  // While stopped, the new scale only takes effect the next time that controller is sent.
  if (timer_->Enabled()) SendControl(channel, controller);
}

void TMidiPlayV::SetScaleAll(int32_t controller, int32_t percent) {
  for (int32_t channel = 0; channel < 16; ++channel) SetScale(channel, controller, percent);
}

void TMidiPlayV::AllNotesOff() {
  auto hold = timer_->Hold();
  AllNotesOffLocked();
}

void TMidiPlayV::AllNotesOffLocked() {
  if (!out_) return;
  for (uint32_t channel = 0; channel < 16; ++channel) out_->ShortMsg(Pack(0xB0 | channel, 123, 0));
}

void TMidiPlayV::MasterVolumeFull() {
  auto hold = timer_->Hold();
  if (out_) out_->LongMsg(kMasterVolumeFull);
}

// An empty song counts as ended. A repeating song never does.
bool TMidiPlayV::EndedLocked() const { return !repeat_ && current_ + 1 >= events_.size(); }

bool TMidiPlayV::IsEnd() {
  auto hold = timer_->Hold();
  return EndedLocked();
}

int32_t TMidiPlayV::Position() {
  auto hold = timer_->Hold();
  return position_;
}

int32_t TMidiPlayV::SongLength() {
  auto hold = timer_->Hold();
  return events_.empty() ? 0 : events_.back().Time;
}

bool TMidiPlayV::Repeat() {
  auto hold = timer_->Hold();
  return repeat_;
}

void TMidiPlayV::SetRepeat(bool repeat) {
  auto hold = timer_->Hold();
  repeat_ = repeat;
}

int32_t TMidiPlayV::BeatsPerMinute() {
  auto hold = timer_->Hold();
  return bpm_;
}

void TMidiPlayV::OnTick() {
  // A song of one event or fewer has nothing to send.
  if (current_ + 1 >= events_.size()) return;
  const uint32_t now = clock_ms_();
  // Example: if 3 s passed since the last tick, the position moves on by only 1000 ms.
  position_ += int32_t(std::min<uint32_t>(1000, now - previous_));
  previous_ = now;
  for (int32_t sent = 0; events_[current_].Time < position_; ++sent) {
    // The events past the tick's share wait for the next tick.
    if (sent == kMaxEventsPerTick) break;
    Send(events_[current_]);
    if (++current_ + 1 < events_.size()) continue;
    // The last event is the song's end, never sent.
    if (!repeat_) break;
    AllNotesOffLocked();
    current_ = 0;
    // Time left over past the end is dropped. A song whose events all lie at time 0 stops sending
    // until the next tick moves the position past 0.
    position_ = events_.front().Time;
  }
}

void TMidiPlayV::SendControl(int32_t channel, int32_t controller) {
  if (!out_) return;
  // Example: a stored value of 127 at scale 50 gives 63. At scale 200 it gives 254, which is
  // clamped to 127.
  const int64_t value = int64_t(controls_[size_t(channel)][size_t(controller)]) *
                        scales_[size_t(channel)][size_t(controller)] / 100;
  out_->ShortMsg(Pack(0xB0 | uint32_t(channel), uint32_t(controller), uint32_t(std::clamp<int64_t>(value, 0, 127))));
}

void TMidiPlayV::Send(const TEvent& event) {
  const std::vector<uint8_t>& b = event.Bytes;
  if (b.empty()) return;
  switch (event.Kind) {
    case TMidiEventKind::Channel: {
      const uint8_t status = b[0];
      if ((status & 0xF0) == 0xB0 && b.size() >= 3) {
        const int32_t channel = status & 0x0F, controller = b[1] & 0x7F;
        // Recorded even when no output is open; SendControl then sends nothing.
        controls_[size_t(channel)][size_t(controller)] = b[2] & 0x7F;
        SendControl(channel, controller);
      } else if (out_) {
        out_->ShortMsg(Pack(status, b.size() > 1 ? b[1] : 0, b.size() > 2 ? b[2] : 0));
      }
      break;
    }
    case TMidiEventKind::SysEx:
      if (out_) out_->LongMsg(b);
      break;
    case TMidiEventKind::Meta:
      // FF 51 then three bytes of microseconds a quarter note.
      if (event.Class == kMidiTempo && b.size() >= 5) {
        const uint32_t tempo = uint32_t(b[2]) << 16 | uint32_t(b[3]) << 8 | b[4];
        // Example: a tempo of 500000 µs per quarter note gives 120. A tempo of zero leaves bpm_
        // unchanged. Meta events never reach the output.
        if (tempo > 0) bpm_ = int32_t(60000000 / tempo);
      }
      break;
  }
}

}  // namespace kova
