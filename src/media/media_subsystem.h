// The media subsystem: the session's sound (see core/subsystem.h). It owns the audio bus on the
// session's sound device, the backend's voices and the media layer's managers; it registers the
// sound component's kind and serves the script's media port (the sound switch, the MIDI
// devices). Media start (when the game opens) opens the bus and makes the managers from the sound
// settings, with the video bound of the game's screen; media stop frees them and closes the bus. On a device pulled by its caller (headless
// runs, tests) every frame step pumps the mixer and pulls the frame's samples on the session's
// clock, optionally into a capture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/budget/memory_budget.h"
#include "core/subsystem.h"
#include "media/audio/audio_bus.h"
#include "media/media_layer.h"
#include "platform/audio_device.h"
#include "platform/cd_audio.h"
#include "platform/midi_out.h"
#include "platform/sound_codecs.h"
#include "platform/threads.h"
#include "platform/video_codecs.h"
#include "script/ports/media_port.h"

namespace kova {

class TMediaBackend;
class TBusWaveOut;
class TBusMidiDevices;
class TMidiManager;
class TVrFileManager;

struct TMediaSettings {
  bool use_direct_sound = true;  // false: Ogg and WAV through the wave-out mixer
  int32_t delay_time = 500;      // the mixer's sound delay, 100 .. 500 ms
};

struct TMediaInputs {
  plat::IAudioDevice* device = nullptr;  // the session's sound device (closed)
  TVrFileManager* files = nullptr;
  plat::ISoundCodecs* codecs = nullptr;  // the Ogg and WMA decoders and the rate converter
  plat::IVideoCodecs* video_codecs = nullptr;  // the video decoders (none: videos show nothing)
  // The sound settings media start makes the managers from (game.ini's, read by the player).
  TMediaSettings settings = {};
  // The MIDI outputs; without a device among them media start warns once (nullptr: none, quietly).
  plat::IMidiDevices* midi = nullptr;
  // The platform's milliseconds (the mixer's clock on a real device).
  std::function<uint32_t()> platform_ms;
  // The session's game clock in ms (the mixer's clock on a device pulled by its caller).
  std::function<uint32_t()> game_ms;
  // The CD drives (none when absent), and the drive the game's settings name ("CDDrive").
  plat::ICdDrives* cd_drives = nullptr;
  std::function<std::string()> cd_drive;
  // Where a line about a missing sound device goes (standard error by default).
  std::function<void(std::string_view)> warn;
  // Where a medium refused at one of the media bounds is said (the system's message; each cause
  // once): too many sounds at once, a video's pictures too large, a video or CD track left without
  // a thread. Empty: nothing is said.
  TMediaNotice notice;
  // Where the media threads come from (the voices' decoders, the mixer's pump, the sequencer's
  // timer, the videos' decoders); nullptr: the system's.
  plat::IThreadStarter* threads = &plat::SystemThreads();
  // The memory budget the videos are counted in (nullptr: none).
  TMemoryBudget* memory = nullptr;
};

class TMediaSubsystem : public TSubsystem, public TMediaPort {
 public:
  explicit TMediaSubsystem(TMediaInputs inputs);
  ~TMediaSubsystem() override;

  std::string_view Name() const override { return "media"; }
  void Register(TSubsystemRegistry& registry) override;
  // Media stop, then the bus closed.
  void Stop() override;

  // Media start, when the game opens: opens the bus (without a device the game plays silently, on
  // the session's clock, with one line of warning) and makes the managers from the sound
  // settings; a video's pictures may be a few times the screen's (at least full HD). A second
  // start does nothing.
  void Start(const TGameStart& game) override;
  bool Started() const { return started_; }
  // After each frame step of `delta` ms, for a device pulled by its caller: the mixer is pumped
  // and the frame's samples pulled (into the capture when one is set). On every device the CD
  // player is then polled (on the game clock when pulled by the caller, else the platform's).
  void Frame(int32_t delta) override;
  // Every frame's samples pulled from now on go to `capture` (interleaved stereo; empty: none).
  using TCapture = std::function<void(std::span<const int16_t> samples)>;
  void SetCapture(TCapture capture) { capture_ = std::move(capture); }

  TMediaLayer& Layer() { return layer_; }

  // TMediaPort: the script's sound switch, over every media manager.
  bool SoundOn() const override { return sound_on_; }
  void SetSoundOn(bool on) override {
    sound_on_ = on;
    layer_.SetEnabled(on);
  }
  // TMediaPort: the script's MIDI device list and choice, through the MIDI manager.
  bool HasMidi() const override;
  std::string MidiCurrentDevice() const override;
  void MidiSelectDevice(std::string_view name) override;
  int32_t MidiDeviceCount() const override;
  std::string MidiDeviceName(int32_t index) const override;
  // The bus, once started.
  TAudioBus* Bus() { return bus_.get(); }

 private:
  TMediaInputs inputs_;
  TMidiManager* Midi() const;

  plat::TNoSoundCodecs no_codecs_;
  plat::TNoVideoCodecs no_video_codecs_;
  plat::TNoMidiDevices no_midi_;
  bool warn_no_midi_ = true;  // one line when the MIDI outputs given have no device
  bool sound_on_ = true;      // the script's sound switch
  plat::TNullAudioDevice fallback_device_;  // when the session's device cannot be opened
  // Declared in the order they are made; the managers (with their items and the mixer) go first.
  std::unique_ptr<TAudioBus> bus_;
  std::unique_ptr<TMediaBackend> backend_;
  std::unique_ptr<TBusWaveOut> wave_out_;
  std::unique_ptr<TBusMidiDevices> midi_devices_;
  TMediaLayer layer_;
  bool started_ = false;
  bool caller_pulled_ = false;
  TCapture capture_;
  std::vector<int16_t> frame_samples_;
};

}  // namespace kova
