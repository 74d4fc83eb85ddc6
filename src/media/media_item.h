// One sound, piece of music or video the game plays: a media item, made and owned by the manager
// of its kind (media_manager.h) and driven by the sound and video components through these
// operations. Positions and lengths are milliseconds; volume and pan are hundredths of a decibel
// (volume 0 = full level, -10000 = silent; pan 0 = centre, negative = left, positive = right).
// The base answers 0 or false and does nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kova {

class TMediaManager;

// Where the media layer says that it refused a medium at one of its bounds (the system's message,
// code page 932). Whoever holds a bound says each cause once; the session shows the message as it
// shows a failed command's error. Empty: nothing is said.
using TMediaNotice = std::function<void(const std::string& message)>;

// A notice said once in its holder's life (the first time its cause arises).
class TNoticeOnce {
 public:
  explicit TNoticeOnce(TMediaNotice notice = {}) : notice_(std::move(notice)) {}
  void Say(const std::string& message) {
    if (said_) return;
    said_ = true;
    if (notice_) notice_(message);
  }

 private:
  TMediaNotice notice_;
  bool said_ = false;
};

// The bound on the sounds that play at once, paused ones included (each voice of the backend has a
// decoder thread of its own; each source of the wave-out mixer is read and mixed in every block).
// A sound that has played to its end does not count: it gives its voice back. At the bound a new
// sound, or an ended one played again, is refused and plays nothing; the first refusal is said,
// once in the holder's life.
class TSoundLimit {
 public:
  static constexpr size_t kMaxSounds = 128;

  explicit TSoundLimit(TMediaNotice notice = {}) : said_(std::move(notice)) {}
  // Whether one more sound may play beside `playing`.
  bool Admit(size_t playing);

 private:
  TNoticeOnce said_;
};

class TDMediaItem {
 public:
  explicit TDMediaItem(TMediaManager& owner) : owner_(owner) {}
  virtual ~TDMediaItem() = default;
  TDMediaItem(const TDMediaItem&) = delete;
  TDMediaItem& operator=(const TDMediaItem&) = delete;

  virtual bool GetAutoRepeat() { return false; }
  virtual void SetAutoRepeat(bool) {}
  virtual int32_t GetPan() { return 0; }
  virtual int32_t GetVol() { return 0; }
  virtual void SetPan(int32_t) {}
  virtual void SetVol(int32_t) {}
  virtual int32_t GetPosition() { return 0; }
  virtual void SetPosition(int32_t) {}
  virtual int32_t GetLen() { return 0; }
  // The item reached its end (the kinds that latch report one end once).
  virtual bool IsEnd() { return false; }
  // No kind gives it a body: the sound component calls it with false after it saw the end.
  virtual void SetEnded(bool) {}
  virtual bool IsPlaying() { return false; }
  virtual bool IsPaused() { return false; }
  // Starts or resumes.
  virtual void Play() {}
  virtual void Pause() {}

  // A MIDI song (the sound component's level and fade rules differ for it).
  virtual bool IsMidi() const { return false; }

  // The manager that made the item (the one to give it back to).
  TMediaManager& Owner() const { return owner_; }
  // The mark of the manager's PauseAll and ResumeAll (and of Play while the manager is disabled).
  bool Mark = false;

 private:
  TMediaManager& owner_;
};

}  // namespace kova
