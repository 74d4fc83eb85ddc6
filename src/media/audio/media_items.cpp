#include "media/audio/media_items.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/errors.h"
#include "core/files/file_manager.h"
#include "core/messages.h"
#include "core/streams/range_stream.h"
#include "core/streams/stream.h"
#include "media/audio/ogg_stream.h"
#include "media/audio/sound_format.h"

namespace kova {

namespace {

[[noreturn]] void RaiseSoundDataInvalid() { Raise<EKovaError>(TMsg::SoundDataInvalid); }

TVoiceHandle CheckedVoice(TVoiceHandle voice) {
  if (voice == 0) RaiseSoundDataInvalid();
  return voice;
}

IMediaBackend& BackendOf(const TSoundManagerParts& parts) {
  if (!parts.backend) RaiseSoundDataInvalid();  // a session without voices plays nothing
  return *parts.backend;
}

// The stream an Ogg or WAV item reads: a disk file for an absolute name (a leading "/" or "\",
// looked up without regard to case as game names are, and only inside the game's folders), else
// the game's file wherever it lies. A drive name ("X:...") names no file here.
std::unique_ptr<TStream> OpenSoundSource(TVrFileManager& files, const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
    const std::optional<std::string> path = files.DiskFile(name);
    if (!path) Raise<EReadError>(TMsg::FileNotFound, name.c_str());
    return files.OpenRealFile(*path);
  }
  if (name.size() >= 2 && name[1] == ':') Raise<EReadError>(TMsg::FileNotFound, name.c_str());
  return files.OpenRangeStream(name);
}

TVrFileManager& FilesOf(TVrFileManager* files) {
  if (!files) Raise<EReadError>(TMsg::FileNotFound, "");
  return *files;
}

// The part of the WMA and Ogg items that a backend voice plays. Making the first such item sets
// nothing up: the media subsystem opened the bus at media start and keeps it open, so no item
// opens or re-opens it, and sound that plays already is never cut.
//
// The voice is given back when its end is reported (the thread, the decoder and the stream go with
// it); the item then answers from what it kept, and a seek makes a voice anew with its settings.
class TVoiceItem : public TDMediaItem {
 public:
  // Makes the item's voice; 0 when the data are no sound. Called again for each voice made anew.
  using TOpen = std::function<TVoiceHandle()>;

  TVoiceItem(TMediaManager& owner, IMediaBackend& backend, TOpen open)
      : TDMediaItem(owner), backend_(backend), open_(std::move(open)), voice_(CheckedVoice(open_())),
        length_(backend_.GetLen(voice_)) {}
  ~TVoiceItem() override {
    if (voice_) backend_.Del(voice_);
  }

  bool GetAutoRepeat() override { return repeat_; }
  void SetAutoRepeat(bool repeat) override {
    repeat_ = repeat;
    if (voice_) backend_.SetAutoRepeat(voice_, repeat);
  }
  int32_t GetPan() override { return pan_; }
  int32_t GetVol() override { return volume_; }
  void SetPan(int32_t pan) override {
    pan_ = pan;
    if (voice_) backend_.SetPan(voice_, pan);
  }
  void SetVol(int32_t volume) override {
    volume_ = volume;
    if (voice_) backend_.SetVol(voice_, volume);
  }
  int32_t GetPosition() override { return voice_ ? backend_.GetPosition(voice_) : end_position_; }
  // A negative position seeks to the start; either way the end's latch is cleared, so a sound
  // played again from a new position reports its next end too (a latch kept set would leave a
  // repeated sound without its end).
  void SetPosition(int32_t ms) override {
    end_latched_ = false;
    if (!voice_) {
      Reopen(std::max(ms, 0));
      return;
    }
    backend_.SetPosition(voice_, std::max(ms, 0));
  }
  int32_t GetLen() override { return length_; }
  // One end is reported once; the voice goes with it.
  bool IsEnd() override {
    if (!voice_ || end_latched_ || !backend_.IsEnd(voice_)) return false;
    end_latched_ = true;
    end_position_ = backend_.GetPosition(voice_);
    backend_.Del(std::exchange(voice_, 0));
    return true;
  }
  bool IsPaused() override { return paused_; }
  // While the manager is disabled Play only marks the item, so that enabling plays it.
  void Play() override {
    if (!Owner().Enabled()) {
      Mark = true;
      return;
    }
    played_ = true;
    paused_ = false;
    if (voice_) backend_.Play(voice_);
  }
  void Pause() override {
    paused_ = true;
    if (voice_) backend_.Pause(voice_);
  }

 protected:
  IMediaBackend& backend_;
  TVoiceHandle Voice() const { return voice_; }

 private:
  // A voice made anew at `ms` with the item's settings, playing or paused as the item was; none
  // at the bound on sounds playing at once (the backend says so).
  void Reopen(int32_t ms) {
    if (!backend_.Admit()) return;
    voice_ = CheckedVoice(open_());
    backend_.SetVol(voice_, volume_);
    backend_.SetPan(voice_, pan_);
    backend_.SetAutoRepeat(voice_, repeat_);
    if (ms > 0) backend_.SetPosition(voice_, ms);
    if (paused_) {
      backend_.Pause(voice_);
    } else if (played_) {
      backend_.Play(voice_);
    }
  }

  const TOpen open_;
  TVoiceHandle voice_;  // 0 once given back
  const int32_t length_;
  bool end_latched_ = false;
  // What the item was told, for a voice made anew.
  bool repeat_ = false;
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  bool played_ = false;
  bool paused_ = false;
  int32_t end_position_ = 0;  // the voice's position when it was given back
};

// WMA/ASF sound: the whole file handed to a voice.
class TWmpItem final : public TVoiceItem {
 public:
  TWmpItem(TMediaManager& owner, const TSoundManagerParts& parts, const std::string& name)
      : TVoiceItem(owner, BackendOf(parts), [&backend = BackendOf(parts), files = parts.files, name] {
          return backend.WmpAdd(LoadWhole(files, name));
        }) {}

  bool IsPlaying() override { return Voice() && backend_.IsPlaying(Voice()); }

 private:
  static std::vector<uint8_t> LoadWhole(TVrFileManager* files, const std::string& name) {
    if (!files) Raise<EReadError>(TMsg::FileNotFound, "");
    TMemoryStream data;
    files->LoadFile(data, name);
    const std::span<const uint8_t> bytes = data.Bytes();
    return {bytes.begin(), bytes.end()};
  }
};

// Ogg Vorbis or RIFF WAVE played by a voice, which reads the item's stream on its own thread.
class TOggItem final : public TVoiceItem {
 public:
  TOggItem(TMediaManager& owner, const TSoundManagerParts& parts, const std::string& name)
      : TVoiceItem(owner, BackendOf(parts), [&backend = BackendOf(parts), files = parts.files, name] {
          if (!files) Raise<EReadError>(TMsg::FileNotFound, "");
          return backend.OggAdd(OpenSoundSource(*files, name), SoundFormatOf(name));
        }) {}

  bool IsPlaying() override { return Voice() && backend_.IsPlaying(Voice()) && !backend_.IsPaused(Voice()); }
};

// Ogg Vorbis or RIFF WAVE decoded here and played by the manager's wave-out mixer. At its end the
// source and its decoder are given back; a seek makes them anew.
class TOggWaveItem final : public TDMediaItem {
 public:
  TOggWaveItem(TOggManager& owner, const TSoundManagerParts& parts, const std::string& name)
      : TDMediaItem(owner), manager_(owner), mixer_(owner.Mixer()), codecs_(parts.codecs), files_(parts.files),
        name_(name) {
    if (!codecs_) RaiseSoundDataInvalid();
    Open();
    format_ = stream_->Format();
    length_ = stream_->LengthMs();
  }
  ~TOggWaveItem() override { Release(); }

  bool GetAutoRepeat() override { return repeat_; }
  // Repeat turned on after the end starts the sound again from its start, as a looping source
  // that ran out does.
  void SetAutoRepeat(bool repeat) override {
    repeat_ = repeat;
    if (source_) {
      source_->SetLoop(repeat);
    } else if (repeat) {
      SetPosition(0);
    }
  }
  // No pan: the mixer plays both sides alike.
  int32_t GetVol() override { return volume_; }
  // -5000 and below silent, 0 full (256).
  void SetVol(int32_t volume) override {
    volume_ = volume;
    if (source_) source_->SetLevel(Level());
  }
  int32_t GetPosition() override {
    const double per_second = BytesPerSecond();
    if (!source_) return end_position_;
    if (per_second <= 0) return 0;
    return int32_t(std::lround(source_->GetPosition() / per_second * 1000));
  }
  // Held to a whole frame (a byte offset inside one would swap the sides or play noise), and to
  // the start for a negative position.
  void SetPosition(int32_t ms) override {
    if (!source_) {
      Reopen(ms);
      return;
    }
    Seek(ms);
  }
  int32_t GetLen() override { return length_; }
  // A looping source that ran out is started again; no latch. One that ended is given back.
  bool IsEnd() override {
    if (!source_) return true;
    if (source_->Loop() && source_->IsEnd()) {
      source_->Replay();
      return false;
    }
    if (!source_->IsEnd()) return false;
    end_position_ = GetPosition();
    Release();
    return true;
  }
  bool IsPlaying() override { return source_ && source_->Playing() && !source_->Paused() && !source_->IsEnd(); }
  bool IsPaused() override { return paused_; }
  // Plays even while the manager is disabled.
  void Play() override {
    if (source_) source_->Play();
    played_ = true;
    paused_ = false;
  }
  void Pause() override {
    if (source_) source_->Pause();
    paused_ = true;
  }

 private:
  void Open() {
    stream_ = std::make_unique<TOggStream>(*codecs_, OpenSoundSource(FilesOf(files_), name_), SoundFormatOf(name_));
    source_ = mixer_.AddBuffer(stream_->Format(), *stream_);
  }
  void Release() {
    if (source_) mixer_.RemoveBuffer(std::exchange(source_, nullptr));
    stream_.reset();
  }
  // A source made anew at `ms` with the item's settings, playing or paused as the item was; none
  // at the bound on sounds playing at once (the manager says so).
  void Reopen(int32_t ms) {
    if (!manager_.AdmitSource()) return;
    Open();
    source_->SetLoop(repeat_);
    source_->SetLevel(Level());
    Seek(ms);
    if (paused_) {
      source_->Pause();
    } else if (played_) {
      source_->Play();
    }
  }
  void Seek(int32_t ms) {
    const int64_t align = std::max(format_.BlockAlign(), 1);
    int64_t bytes = std::min<int64_t>(std::llround(std::max(ms, 0) * BytesPerSecond() / 1000), stream_->GetSize());
    bytes = std::clamp<int64_t>(bytes - bytes % align, 0, INT32_MAX - INT32_MAX % align);
    source_->SetPosition(int32_t(bytes));
  }
  int32_t Level() const { return (std::max(volume_, -5000) + 5000) * 256 / 5000; }
  double BytesPerSecond() const { return double(format_.bits) * format_.channels * format_.rate / 8; }

  TOggManager& manager_;
  TWavOut& mixer_;
  plat::ISoundCodecs* codecs_;
  TVrFileManager* files_;
  const std::string name_;
  plat::TPcmFormat format_;
  int32_t length_ = 0;
  std::unique_ptr<TOggStream> stream_;  // owns the source stream under it; none once given back
  TWavBuffer* source_ = nullptr;        // the mixer's; none once given back
  // What the item was told, for a source made anew.
  bool repeat_ = false;
  bool played_ = false;
  bool paused_ = false;
  int32_t volume_ = 0;
  int32_t end_position_ = 0;  // the position when the source was given back
};

}  // namespace

TWmpManager::TWmpManager(const TSoundManagerParts& parts) : parts_(parts) {}

void TWmpManager::Restore() {
  if (parts_.backend) parts_.backend->Restore();
}

std::unique_ptr<TDMediaItem> TWmpManager::CreateItem(const std::string& name) {
  if (parts_.backend && !parts_.backend->Admit()) return nullptr;
  return std::make_unique<TWmpItem>(*this, parts_, name);
}

TOggManager::TOggManager(const TSoundManagerParts& parts) : parts_(parts), mixer_limit_(parts.notice) {
  if (parts_.wave_out) {
    mixer_ = std::make_unique<TWavOut>(*parts_.wave_out, parts_.clock_ms, parts_.delay_time, parts_.mixer_thread,
                                       *parts_.threads);
  }
}

TOggManager::~TOggManager() {
  Clear();  // the items leave the mixer before it goes
  mixer_.reset();
}

void TOggManager::Restore() {
  if (parts_.backend) parts_.backend->Restore();
}

bool TOggManager::AdmitSource() { return mixer_limit_.Admit(mixer_->PlayingSources()); }

std::unique_ptr<TDMediaItem> TOggManager::CreateItem(const std::string& name) {
  if (parts_.use_direct_sound || !mixer_) {
    if (parts_.backend && !parts_.backend->Admit()) return nullptr;
    return std::make_unique<TOggItem>(*this, parts_, name);
  }
  if (!AdmitSource()) return nullptr;
  mixer_->Open();  // false when it is open already
  return std::make_unique<TOggWaveItem>(*this, parts_, name);
}

}  // namespace kova
