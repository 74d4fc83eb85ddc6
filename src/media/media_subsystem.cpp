/*
 * Builds the session's sound from TMediaInputs. It opens an audio bus, falling back to a null
 * device, then a backend and wave-out on it, then installs the video, WMP, Ogg, CD and MIDI
 * managers into layer_. caller_pulled_, taken from the bus, picks the clock and whether mixer and
 * timer threads run. Frame then drives the mixer, the MIDI ticks and the CD polling. Stop tears
 * down in the reverse order of Start.
 */
#include "media/media_subsystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "components/host/component_factory.h"
#include "media/audio/media_backend.h"
#include "media/audio/media_items.h"
#include "media/audio/wave_out.h"
#include "media/cd/cd_items.h"
#include "media/kova_sound.h"
#include "media/kova_video.h"
#include "media/midi/midi_items.h"
#include "media/midi/midi_sound.h"
#include "media/video/video_items.h"

namespace kova {

TMediaSubsystem::TMediaSubsystem(TMediaInputs inputs) : inputs_(std::move(inputs)) {
  if (!inputs_.warn) {
    inputs_.warn = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
  }
  // Missing codec and MIDI sources are replaced by empty ones owned here, so Start can dereference
  // them.
  if (!inputs_.codecs) inputs_.codecs = &no_codecs_;
  if (!inputs_.video_codecs) inputs_.video_codecs = &no_video_codecs_;
  if (!inputs_.midi) {
    inputs_.midi = &no_midi_;
    warn_no_midi_ = false;  // a session that plays no MIDI at all
  }
}

TMediaSubsystem::~TMediaSubsystem() { Stop(); }

void TMediaSubsystem::Register(TSubsystemRegistry& registry) {
  if (registry.kinds) {
    RegisterSoundKind(*registry.kinds, layer_);
    RegisterVideoKind(*registry.kinds, layer_);
  }
}

void TMediaSubsystem::Start(const TGameStart& game) {
  // started_ is set first, so a second Start returns at once.
  if (started_) return;
  started_ = true;
  const TMediaSettings& settings = inputs_.settings;
  std::string error;
  if (inputs_.device) {
    bus_ = std::make_unique<TAudioBus>(*inputs_.device);
    // A device that fails to open is dropped, and error keeps its reason for the warning.
    if (!bus_->Open(error)) bus_.reset();
  } else {
    error = "the player was given none";
  }
  if (!bus_) {
    // Without a device the game plays on, silently, its sounds timed by the session's clock.
    inputs_.warn("no sound device (" + error + "): the game plays without sound");
    // The fallback's own Open result is not checked.
    bus_ = std::make_unique<TAudioBus>(fallback_device_);
    bus_->Open(error);
  }
  // On a caller-pulled bus the game clock times everything, and neither the mixer thread nor the
  // MIDI timer thread is started.
  caller_pulled_ = bus_->PulledByCaller();
  backend_ = std::make_unique<TMediaBackend>(*bus_, BusVoiceDecoders(*inputs_.codecs), inputs_.notice, *inputs_.threads);
  wave_out_ = std::make_unique<TBusWaveOut>(*bus_);
  TSoundManagerParts parts;
  parts.files = inputs_.files;
  parts.backend = backend_.get();
  parts.codecs = inputs_.codecs;
  parts.wave_out = wave_out_.get();
  parts.clock_ms = caller_pulled_ ? inputs_.game_ms : inputs_.platform_ms;
  parts.delay_time = settings.delay_time;
  parts.mixer_thread = !caller_pulled_;
  parts.use_direct_sound = settings.use_direct_sound;
  parts.notice = inputs_.notice;
  parts.threads = inputs_.threads;
  TVideoManagerParts video;
  video.files = inputs_.files;
  video.codecs = inputs_.video_codecs;
  video.backend = backend_.get();
  video.clock_ms = parts.clock_ms;
  video.wait_for_pictures = caller_pulled_;
  // A video's pictures may be a few times the screen's.
  video.max_pixels =
      std::max<int64_t>(int64_t(1920) * 1080, int64_t(4) * game.screen_width * game.screen_height);
  video.notice = inputs_.notice;
  video.threads = inputs_.threads;
  video.memory = inputs_.memory;
  layer_.Install(TMediaKind::Video, std::make_unique<TVideoManager>(std::move(video)));
  layer_.Install(TMediaKind::Wmp, std::make_unique<TWmpManager>(parts));
  layer_.Install(TMediaKind::Ogg, std::make_unique<TOggManager>(parts));
  layer_.Install(TMediaKind::Cdda,
                 std::make_unique<TCddaManager>(
                     TCddaParts{inputs_.cd_drives, backend_.get(), inputs_.cd_drive, inputs_.notice}));

  midi_devices_ = std::make_unique<TBusMidiDevices>(*inputs_.midi, *bus_);
  // Only a MIDI source that was given but lists no device warns.
  if (warn_no_midi_ && midi_devices_->Names().empty()) inputs_.warn("no MIDI output (no SoundFont was found): MIDI songs stay silent");
  TMidiParts midi;
  midi.files = inputs_.files;
  midi.devices = midi_devices_.get();
  midi.clock_ms = parts.clock_ms;
  midi.timer_thread = !caller_pulled_;
  midi.threads = inputs_.threads;
  if (!caller_pulled_) {
    midi.sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  } else {
    midi.sleep = [](uint32_t) {};  // the game clock does not move during a seek
  }
  layer_.Install(TMediaKind::Midi, std::make_unique<TMidiManager>(midi));
}

// Before Start this yields nullptr, so every port method below falls back to empty or 0.
TMidiManager* TMediaSubsystem::Midi() const { return dynamic_cast<TMidiManager*>(layer_.Manager(TMediaKind::Midi)); }

bool TMediaSubsystem::HasMidi() const { return Midi() != nullptr; }

std::string TMediaSubsystem::MidiCurrentDevice() const {
  TMidiManager* midi = Midi();
  return midi ? midi->GetCurrentDeviceName() : std::string();
}

void TMediaSubsystem::MidiSelectDevice(std::string_view name) {
  if (TMidiManager* midi = Midi()) midi->SelectDevice(name);
}

int32_t TMediaSubsystem::MidiDeviceCount() const {
  TMidiManager* midi = Midi();
  return midi ? midi->GetDeviceCount() : 0;
}

std::string TMediaSubsystem::MidiDeviceName(int32_t index) const {
  TMidiManager* midi = Midi();
  return midi ? midi->GetDeviceName(index) : std::string();
}

void TMediaSubsystem::Frame(int32_t delta) {
  // Before Start or after Stop there is no bus, and the step does nothing.
  if (!bus_) return;
  if (caller_pulled_) {
    // The Ogg mixer is pumped and the MIDI song ticked before the pull, so this frame's samples
    // include their sound.
    if (auto* ogg = dynamic_cast<TOggManager*>(layer_.Manager(TMediaKind::Ogg))) ogg->Mixer().Pump();
    if (TMidiManager* midi = Midi()) midi->Tick();  // the song's events up to now, then its sound
    // The buffer is emptied each frame, so the capture sees only this frame's samples.
    frame_samples_.clear();
    bus_->PullFrame(delta, capture_ ? &frame_samples_ : nullptr);
    if (capture_) capture_(frame_samples_);
  }
  if (auto* cd = dynamic_cast<TCddaManager*>(layer_.Manager(TMediaKind::Cdda))) {
    const std::function<uint32_t()>& clock = caller_pulled_ ? inputs_.game_ms : inputs_.platform_ms;
    // An unset clock skips the CD poll.
    if (clock) cd->Poll(clock());
  }
}

void TMediaSubsystem::Stop() {
  // The items first (each stops its voice or its mixer source), then the players, then the bus.
  layer_.Stop();
  midi_devices_.reset();
  wave_out_.reset();
  backend_.reset();
  // The bus is closed only when one exists, so a Stop before Start, or a second one, only resets
  // empty pointers.
  if (bus_) bus_->Close();
  bus_.reset();
}

}  // namespace kova
