/*
 * MIDI played through FluidSynth: TSynthMidiDevices offers one device when its SoundFont file can
 * be opened, and Open loads the library table, makes settings and a synthesizer, and loads the
 * SoundFont into a TSynthOut. TSynthOut turns packed channel messages and system-exclusive packets
 * into the synthesizer's calls and renders interleaved 16-bit stereo in short blocks.
 * FindSoundFont chooses the file before the devices are made.
 */
#include "platform/media/synth_midi.h"

#include <algorithm>
#include <cstdio>

#include "platform/media/synth_library.h"

namespace kova::plat {

namespace {

constexpr double kRate = 44100.0;
constexpr double kGain = 0.5;  // the synthesizer's level at full master volume
// 441 frames are 10 ms at kRate.
constexpr int kBlockFrames = 441;  // at most 10 ms rendered at a time

// Only checks that the file opens for reading; its contents are not looked at.
bool Readable(const std::string& path) {
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

class TSynthOut final : public IMidiOut {
 public:
  TSynthOut(const TSynthApi& fs, fluid_settings_t* settings, fluid_synth_t* synth)
      : fs_(fs), settings_(settings), synth_(synth) {}
  ~TSynthOut() override {
    // The synthesizer is deleted before the settings it was made from.
    fs_.delete_fluid_synth(synth_);
    fs_.delete_fluid_settings(settings_);
  }
  TSynthOut(const TSynthOut&) = delete;
  TSynthOut& operator=(const TSynthOut&) = delete;

  void ShortMsg(uint32_t message) override {
    // Packed as status in the low byte, first data byte in bits 8 to 14 and second in bits 16 to
    // 22. Example: 0x7F3C90 is note on, channel 0, key 0x3C, velocity 0x7F.
    const int status = int(message & 0xFF);
    const int channel = status & 0x0F;
    const int d1 = int((message >> 8) & 0x7F);
    const int d2 = int((message >> 16) & 0x7F);
    switch (status & 0xF0) {
      case 0x80: fs_.fluid_synth_noteoff(synth_, channel, d1); break;
      case 0x90:
        // A note on with velocity 0 is a note off in MIDI.
        if (d2 == 0) {
          fs_.fluid_synth_noteoff(synth_, channel, d1);
        } else {
          fs_.fluid_synth_noteon(synth_, channel, d1, d2);
        }
        break;
      case 0xA0: fs_.fluid_synth_key_pressure(synth_, channel, d1, d2); break;
      case 0xB0: fs_.fluid_synth_cc(synth_, channel, d1, d2); break;
      case 0xC0: fs_.fluid_synth_program_change(synth_, channel, d1); break;
      case 0xD0: fs_.fluid_synth_channel_pressure(synth_, channel, d1); break;
      // 14-bit bend, d1 the low seven bits; example: d1 0, d2 0x40 gives 8192, the centre.
      case 0xE0: fs_.fluid_synth_pitch_bend(synth_, channel, d1 | (d2 << 7)); break;
      default: break;  // no channel message
    }
  }

  void LongMsg(std::span<const uint8_t> message) override {
    if (message.size() < 2 || message.front() != 0xF0) return;  // F7 packets are dropped
    std::span<const uint8_t> body = message.subspan(1);
    if (!body.empty() && body.back() == 0xF7) body = body.first(body.size() - 1);
    // Universal master volume: level = mm << 7 | ll, 0 to 16383, scaled onto kGain; example: 16383
    // gives 0.5, 8192 about 0.25.
    if (body.size() == 6 && body[0] == 0x7F && body[2] == 0x04 && body[3] == 0x01) {
      const int level = (body[5] & 0x7F) << 7 | (body[4] & 0x7F);
      fs_.fluid_synth_set_gain(synth_, float(kGain * level / 16383.0));
      return;
    }
    // An empty body, or one holding a byte with the high bit set, is not sent.
    if (body.empty() || std::any_of(body.begin(), body.end(), [](uint8_t b) { return b >= 0x80; })) return;
    fs_.fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body.data()), int(body.size()), nullptr, nullptr,
                      nullptr, 0);
  }

  void Reset() override {
    // Channel -1 silences every channel; controller 121 then resets the controllers of all 16.
    fs_.fluid_synth_all_sounds_off(synth_, -1);
    for (int channel = 0; channel < 16; ++channel) fs_.fluid_synth_cc(synth_, channel, 121, 0);
  }

  bool HasSound() const override { return true; }

  void Render(std::span<int16_t> stereo) override {
    // An odd last sample of the span is left untouched.
    const size_t frames = stereo.size() / 2;
    for (size_t done = 0; done < frames;) {
      const int n = int(std::min<size_t>(kBlockFrames, frames - done));
      int16_t* out = stereo.data() + done * 2;
      // Left and right go into the same buffer, at offsets 0 and 1 with a step of 2, giving
      // interleaved stereo; on failure the rest of the span is zeroed.
      if (fs_.fluid_synth_write_s16(synth_, n, out, 0, 2, out, 1, 2) != FLUID_OK) {
        std::fill(out, stereo.data() + frames * 2, int16_t(0));
        return;
      }
      done += size_t(n);
    }
  }

 private:
  const TSynthApi& fs_;
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
};

}  // namespace

std::vector<std::string> DefaultSoundFonts() {
  return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
          "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
}

std::string FindSoundFont(std::string_view named, std::span<const std::string> candidates) {
  // A named file is returned without being checked.
  if (!named.empty()) return std::string(named);
  for (const std::string& path : candidates) {
    if (Readable(path)) return path;
  }
  return {};
}

TSynthMidiDevices::TSynthMidiDevices(TSynthLibrary& library, std::string soundfont)
    : library_(library), soundfont_(std::move(soundfont)), readable_(Readable(soundfont_)) {}

std::vector<std::string> TSynthMidiDevices::Names() const {
  if (!readable_) return {};
  const size_t slash = soundfont_.find_last_of('/');
  const std::string file = slash == std::string::npos ? soundfont_ : soundfont_.substr(slash + 1);
  // The file name is the user's; only its ASCII part shows, so the name stays code page 932.
  std::string shown;
  // Bytes outside printable ASCII show as '?'.
  for (char c : file) shown += (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F) ? c : '?';
  return {"Software synthesizer (" + shown + ")"};
}

std::unique_ptr<IMidiOut> TSynthMidiDevices::Open(int32_t index) {
  if (!readable_ || (index != 0 && index != -1)) return nullptr;
  const TSynthApi* api = library_.Load();
  if (!api) return nullptr;
  const TSynthApi& fs = *api;
  fluid_settings_t* settings = fs.new_fluid_settings();
  if (!settings) return nullptr;
  fs.fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fs.fluid_settings_setnum(settings, "synth.gain", kGain);
  // One core and the locked API, since the outputs are used from the sequencer's and the sound
  // device's threads.
  fs.fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fs.fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_synth_t* synth = fs.new_fluid_synth(settings);
  if (!synth) {
    fs.delete_fluid_settings(settings);
    return nullptr;
  }
  // Made before the SoundFont loads, so a failed load frees the synthesizer and settings through
  // its destructor.
  auto out = std::make_unique<TSynthOut>(fs, settings, synth);
  if (fs.fluid_synth_sfload(synth, soundfont_.c_str(), 1) == FLUID_FAILED) return nullptr;
  return out;
}

}  // namespace kova::plat
