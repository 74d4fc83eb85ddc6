// The backend's voices over a bus on the null device, pulled on the caller's clock (the pulls
// wait for the decoders), with decoders made up by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/format.h"
#include "core/messages.h"
#include "core/streams/stream.h"
#include "media/audio/audio_bus.h"
#include "media/audio/fake_decoders.h"
#include "media/audio/media_backend.h"
#include "platform/audio_device.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_codecs.h"
#include "support/sound_writer.h"

namespace kova::test {
namespace {

// Fixture for the backend tests: the backend plays on a bus over the null audio device, and its
// decoder factories hand out whatever decoder the test placed in next_. The bus is opened before
// any test adds a voice.
class MediaBackendTest : public ::testing::Test {
 protected:
  MediaBackendTest() {
    std::string error;
    EXPECT_TRUE(bus_.Open(error)) << error;
  }

  // Both factories ignore the data they are given (the stream or the WMA bytes) and return the
  // decoder parked in next_. Moving it out leaves next_ null, so a second add without a new
  // decoder gets no decoder. The stream factory records the format it was asked for and the WMA
  // factory the byte count, for the tests to check.
  TVoiceDecoders Decoders() {
    TVoiceDecoders d;
    d.stream = [this](std::unique_ptr<TStream>, TSoundFormat format) {
      last_format_ = format;
      return std::move(next_);
    };
    d.wma = [this](std::vector<uint8_t> bytes) {
      wma_bytes_ = bytes.size();
      return std::move(next_);
    };
    return d;
  }

  // Parks the decoder and adds it through OggAdd with an empty stream; the stream factory above
  // returns it in place of a real decoder.
  TVoiceHandle AddVoice(std::unique_ptr<plat::IPcmDecoder> decoder) {
    next_ = std::move(decoder);
    return backend_.OggAdd(std::make_unique<TMemoryStream>(), TSoundFormat::Ogg);
  }
  TVoiceHandle AddTone(int64_t frames, int16_t level = 10000) {
    return AddVoice(std::make_unique<TFakeDecoder>(frames, false, level));
  }
  TVoiceHandle AddRamp(int64_t frames) { return AddVoice(std::make_unique<TFakeDecoder>(frames, true)); }

  // One pull of exactly `frames` frames.
  std::vector<int16_t> Pull(size_t frames) {
    // Interleaved stereo, so two values per frame. Passing true to Mix makes the pull wait for the
    // decoders, so every frame is there.
    std::vector<int16_t> samples(frames * 2);
    bus_.Mix(samples, true);
    return samples;
  }

  plat::TNullAudioDevice device_;
  TAudioBus bus_{device_};
  std::unique_ptr<plat::IPcmDecoder> next_;
  TSoundFormat last_format_ = TSoundFormat::Ogg;
  size_t wma_bytes_ = 0;
  // Declared last, so it is built after bus_ and after next_, last_format_ and wma_bytes_, which
  // the Decoders() lambdas write through this.
  TMediaBackend backend_{bus_, Decoders()};
};

TEST_F(MediaBackendTest, VolumeAndPanSetTheLevelOfEachSide) {
  struct Case {
    int32_t volume, pan;
    int32_t left, right;
  };
  // Each side fits 10000 × 10^(attenuation/2000). For example, volume -2000 gives 10000 × 0.1 =
  // 1000 on both sides. Pan -2000 lowers only the right side and pan 2000 only the left. Volume
  // -2000 with pan 2000 gives 100 on the left and 1000 on the right. At -10000 the result is 0.1,
  // which rounds to 0.
  const Case cases[] = {
      {0, 0, 10000, 10000},     {-2000, 0, 1000, 1000},   {-1000, 0, 3162, 3162}, {-10000, 0, 0, 0},
      {-12000, 0, 0, 0},        {0, -2000, 10000, 1000},  {0, 2000, 1000, 10000}, {0, -10000, 10000, 0},
      {-2000, 2000, 100, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    // A fresh voice for each case, deleted at the end of the loop, so no case hears another's
    // voice.
    const TVoiceHandle v = AddTone(44100);
    ASSERT_NE(v, 0);
    backend_.SetVol(v, c.volume);
    backend_.SetPan(v, c.pan);
    EXPECT_EQ(backend_.GetVol(v), c.volume);
    EXPECT_EQ(backend_.GetPan(v), c.pan);
    backend_.Play(v);
    const std::vector<int16_t> out = Pull(1000);
    for (size_t i = 0; i < out.size(); i += 2) {
      // One step of leeway for rounding the scaled level.
      ASSERT_NEAR(out[i], c.left, 1) << "frame " << i / 2;
      ASSERT_NEAR(out[i + 1], c.right, 1) << "frame " << i / 2;
    }
    backend_.Del(v);
  }
}

TEST_F(MediaBackendTest, PlaysEveryFrameOnceAndEndsAtItsLastFrame) {
  // 4410 frames at 44100 Hz is 100 ms.
  const TVoiceHandle v = AddRamp(4410);  // 100 ms
  EXPECT_EQ(backend_.GetLen(v), 100);
  EXPECT_FALSE(backend_.IsPlaying(v));
  EXPECT_EQ(Pull(100), std::vector<int16_t>(200, 0)) << "nothing before Play";
  backend_.Play(v);
  EXPECT_TRUE(backend_.IsPlaying(v));

  std::vector<int16_t> out = Pull(4000);
  // 4000 frames is 90.7 ms, truncated to 90.
  EXPECT_EQ(backend_.GetPosition(v), 4000 * 1000 / 44100);
  EXPECT_FALSE(backend_.IsEnd(v));
  const std::vector<int16_t> rest = Pull(1000);
  out.insert(out.end(), rest.begin(), rest.end());
  // The first 4410 frames must each be the ramp's value, played once and in order; the remaining
  // 590 frames are silence. The right channel holds the negated value.
  for (int64_t f = 0; f < 5000; ++f) {
    const int16_t want = f < 4410 ? TFakeDecoder::RampAt(f) : int16_t(0);
    ASSERT_EQ(out[size_t(2 * f)], want) << "frame " << f;
    ASSERT_EQ(out[size_t(2 * f + 1)], int16_t(-want)) << "frame " << f;
  }
  EXPECT_TRUE(backend_.IsEnd(v));
  EXPECT_FALSE(backend_.IsPlaying(v));
  // After the end, the position stays at the sound's length rather than going back to 0.
  EXPECT_EQ(backend_.GetPosition(v), 100);
}

TEST_F(MediaBackendTest, RepeatLoopsWithoutAGapAndPositionStartsAgain) {
  const TVoiceHandle v = AddRamp(1000);
  backend_.SetAutoRepeat(v, true);
  EXPECT_TRUE(backend_.GetAutoRepeat(v));
  backend_.Play(v);
  std::vector<int16_t> out;
  for (int i = 0; i < 10; ++i) {  // 70000 frames: past the ring, many loops
    const std::vector<int16_t> part = Pull(7000);
    out.insert(out.end(), part.begin(), part.end());
  }
  // Each frame equals the ramp at f % 1000, so the seam between loops has neither a gap nor a
  // repeat.
  for (int64_t f = 0; f < 70000; ++f) ASSERT_EQ(out[size_t(2 * f)], TFakeDecoder::RampAt(f % 1000)) << "frame " << f;
  Pull(500);
  // 70000 frames is exactly 70 loops, so the position starts again from 0. The extra 500 frames
  // are 11.3 ms, truncated to 11.
  EXPECT_EQ(backend_.GetPosition(v), 500 * 1000 / 44100);
  EXPECT_FALSE(backend_.IsEnd(v));
}

TEST_F(MediaBackendTest, RepeatTurnedOnAfterAShortSoundWasDecodedWholeStillLoops) {
  auto probe = std::make_shared<TDecoderProbe>();
  auto decoder = std::make_unique<TFakeDecoder>(1000, true);
  decoder->Probe(probe);
  const TVoiceHandle v = AddVoice(std::move(decoder));
  // The decoder reads the whole sound and then meets its end before repeat is asked for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (probe->reads < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The five-second deadline keeps the test from hanging; if the decoder's reads never reach two,
  // the test stops here.
  ASSERT_GE(probe->reads, 2);
  backend_.SetAutoRepeat(v, true);
  backend_.Play(v);
  // 3500 frames covers three and a half loops of the 1000-frame sound.
  const std::vector<int16_t> out = Pull(3500);
  for (int64_t f = 0; f < 3500; ++f) ASSERT_EQ(out[size_t(2 * f)], TFakeDecoder::RampAt(f % 1000)) << "frame " << f;
  EXPECT_FALSE(backend_.IsEnd(v));
}

TEST_F(MediaBackendTest, SetPositionFlushesAndGoesOnFromThere) {
  const TVoiceHandle v = AddRamp(44100);
  backend_.Play(v);
  Pull(2000);
  // 500 ms is frame 22050, which is where the next pull's ramp must start.
  backend_.SetPosition(v, 500);
  EXPECT_EQ(backend_.GetPosition(v), 500);
  std::vector<int16_t> out = Pull(705);
  for (int64_t f = 0; f < 705; ++f) ASSERT_EQ(out[size_t(2 * f)], TFakeDecoder::RampAt(22050 + f)) << "frame " << f;
  // Frame 22755 is 515.98 ms, truncated to 515.
  EXPECT_EQ(backend_.GetPosition(v), int32_t((22050 + 705) * 1000 / 44100));

  // The sound lasts 1000 ms, so 5000 ms lies beyond its end.
  backend_.SetPosition(v, 5000);  // past the end: ended at once
  Pull(10);
  EXPECT_TRUE(backend_.IsEnd(v));
  backend_.SetPosition(v, -50);  // held at 0, and playing again
  EXPECT_FALSE(backend_.IsEnd(v));
  out = Pull(3);
  EXPECT_EQ(out[0], 0);
  // Frames 0 and 1 of the ramp hold 0 and 1 on the left channel (indices 0 and 2).
  EXPECT_EQ(out[2], 1);
}

TEST_F(MediaBackendTest, PauseHoldsThePositionAndPlayGoesOn) {
  const TVoiceHandle v = AddRamp(44100);
  backend_.Play(v);
  Pull(1000);
  backend_.Pause(v);
  EXPECT_TRUE(backend_.IsPaused(v));
  // A paused voice still counts as playing.
  EXPECT_TRUE(backend_.IsPlaying(v));
  EXPECT_EQ(Pull(500), std::vector<int16_t>(1000, 0));
  // The 1000 frames pulled before the pause are 22.7 ms, truncated to 22; the silent pull while
  // paused does not move the position.
  EXPECT_EQ(backend_.GetPosition(v), 1000 * 1000 / 44100);
  backend_.Play(v);
  EXPECT_FALSE(backend_.IsPaused(v));
  // Play resumes at frame 1000, the first frame not yet played.
  EXPECT_EQ(Pull(1)[0], TFakeDecoder::RampAt(1000));
}

TEST_F(MediaBackendTest, TwoVoicesSaturate) {
  const TVoiceHandle a = AddTone(44100, 30000);
  const TVoiceHandle b = AddTone(44100, 30000);
  backend_.Play(a);
  backend_.Play(b);
  // 30000 + 30000 saturates at 32767.
  EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 32767));
}

TEST_F(MediaBackendTest, DataThatIsNoSoundOrNotInTheBusFormatGivesNoVoice) {
  // With no decoder parked, the factory returns null and OggAdd answers 0, yet the requested
  // format still reached the factory.
  next_ = nullptr;
  EXPECT_EQ(backend_.OggAdd(std::make_unique<TMemoryStream>(), TSoundFormat::Wave), 0);
  EXPECT_EQ(last_format_, TSoundFormat::Wave);
  auto mono = std::make_unique<TFakeDecoder>(100, false);
  mono->WithFormat({1, 22050, 16});
  // A mono 22050 Hz decoder is not in the bus's format, so it is refused.
  EXPECT_EQ(AddVoice(std::move(mono)), 0);
  next_ = std::make_unique<TFakeDecoder>(100, false);
  const TVoiceHandle w = backend_.WmpAdd(std::vector<uint8_t>(7));
  EXPECT_NE(w, 0);
  EXPECT_EQ(wma_bytes_, 7u);
  // Unknown handles answer nothing and do nothing.
  backend_.Del(w);
  backend_.Play(w);
  EXPECT_FALSE(backend_.IsPlaying(w));
  EXPECT_EQ(backend_.GetLen(w), 0);
}

TEST_F(MediaBackendTest, DelReturnsPromptlyAndNothingReadsAfterIt) {
  // Runs twice: once with a plain decoder and once with one that sleeps 150 ms in each read. Del
  // must return within 2 s with the decoder destroyed and no read still running, and later pulls
  // must be silent with no new reads.
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "a decoder that blocks in each read" : "a plain decoder");
    auto probe = std::make_shared<TDecoderProbe>();
    auto decoder = std::make_unique<TFakeDecoder>(44100 * 60, true);
    decoder->Probe(probe);
    if (slow) decoder->ReadDelay(std::chrono::milliseconds(150));
    const TVoiceHandle v = AddVoice(std::move(decoder));
    backend_.Play(v);
    Pull(2000);
    const auto start = std::chrono::steady_clock::now();
    backend_.Del(v);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(probe->freed);
    EXPECT_EQ(probe->reading, 0);
    const int32_t reads = probe->reads;
    EXPECT_EQ(Pull(100), std::vector<int16_t>(200, 0));
    EXPECT_EQ(probe->reads, reads);
  }
}

TEST_F(MediaBackendTest, APullOnTheDevicesClockLeavesAGapRatherThanWait) {
  auto decoder = std::make_unique<TFakeDecoder>(44100, false);
  decoder->ReadDelay(std::chrono::milliseconds(300));
  const TVoiceHandle v = AddVoice(std::move(decoder));
  backend_.Play(v);
  std::vector<int16_t> samples(2 * 100);
  const auto start = std::chrono::steady_clock::now();
  // Mix with false is a pull on the device's clock. The decoder's first read takes 300 ms, so this
  // pull returns within 200 ms with silence and the position unmoved.
  bus_.Mix(samples, false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(samples, std::vector<int16_t>(200, 0));
  EXPECT_EQ(backend_.GetPosition(v), 0);
  EXPECT_EQ(Pull(100), std::vector<int16_t>(200, 10000)) << "a waiting pull gets the frames";
}

TEST_F(MediaBackendTest, ADecoderThatFailsEndsItsVoiceAndNoPullWaitsForIt) {
  auto decoder = std::make_unique<TFakeDecoder>(44100, false);
  decoder->Throwing();
  const TVoiceHandle v = AddVoice(std::move(decoder));
  backend_.Play(v);
  const auto start = std::chrono::steady_clock::now();
  // The decoder throws on every read, so the voice ends with silence. SetPosition does not bring
  // back a pull that waits for it; the 2 s bound covers both pulls.
  EXPECT_EQ(Pull(100), std::vector<int16_t>(200, 0));
  backend_.SetPosition(v, 0);
  EXPECT_EQ(Pull(100), std::vector<int16_t>(200, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(backend_.IsEnd(v));
}

TEST_F(MediaBackendTest, APullLongerThanTheVoicesBufferGetsEveryFrameWithoutStalling) {
  const TVoiceHandle voice = AddRamp(3 * 44100);
  backend_.Play(voice);
  const auto start = std::chrono::steady_clock::now();
  // 88200 frames at once; every frame must equal the ramp's value at f % 30000.
  const std::vector<int16_t> pulled = Pull(2 * 44100);  // two seconds, more than the buffer ahead
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(backend_.GetPosition(voice), 2000);
  size_t wrong = 0;  // every frame is the ramp's, with no gap
  for (size_t f = 0; f < 2 * 44100; ++f) wrong += pulled[2 * f] != int16_t(f % 30000);
  EXPECT_EQ(wrong, 0u);
}

// Beyond the cap a voice is refused (no voice, nothing raised), and the backend says so once, in
// its own words, however often it refuses.
TEST_F(MediaBackendTest, VoicesBeyondTheCapAreRefusedUntilOneIsDeletedAndTheCapIsSaidOnce) {
  std::vector<std::string> said;
  // A separate backend, whose messages are collected in said.
  TMediaBackend backend(bus_, Decoders(), [&](const std::string& text) { said.push_back(text); });
  const auto add = [&] {
    next_ = std::make_unique<TFakeDecoder>(100, false, 10000);
    return backend.OggAdd(std::make_unique<TMemoryStream>(), TSoundFormat::Ogg);
  };
  std::vector<TVoiceHandle> voices;
  for (size_t i = 0; i < TMediaBackend::kMaxVoices; ++i) voices.push_back(add());
  ASSERT_TRUE(std::find(voices.begin(), voices.end(), 0) == voices.end());
  EXPECT_TRUE(said.empty());
  EXPECT_FALSE(backend.Admit());
  // Each of these three adds is refused with 0, but the message about the cap is given only once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(add(), 0);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], Format(MsgText(TMsg::TooManySounds).c_str(), int(TMediaBackend::kMaxVoices)));
  backend.Del(voices.front());
  // Deleting one voice frees one place: the next add succeeds and the one after it is refused
  // again, with no second message.
  EXPECT_TRUE(backend.Admit());
  EXPECT_NE(add(), 0);
  EXPECT_EQ(add(), 0);
  EXPECT_EQ(said.size(), 1u);
}

TEST_F(MediaBackendTest, RestoreAttachesTheVoicesToTheReopenedBus) {
  const TVoiceHandle v = AddTone(44100);
  backend_.Play(v);
  // Closing and reopening the bus, then calling Restore, puts the playing voice back on the bus. A
  // level of 10000 rather than 20000 shows it was attached only once.
  bus_.Close();
  std::string error;
  ASSERT_TRUE(bus_.Open(error));
  backend_.Restore();
  EXPECT_EQ(Pull(4), std::vector<int16_t>(8, 10000)) << "attached once, not twice";
}

// The real decoders, through BusVoiceDecoders: what they give plays in the bus's format.
TEST(MediaBackendDecoders, PlayGeneratedSoundsAtTheirLevelAndLength) {
  plat::TFfmpegLibrary ffmpeg{{}};
  plat::TMediaCodecs codecs(ffmpeg);
  plat::TNullAudioDevice device;
  TAudioBus bus(device);
  std::string error;
  ASSERT_TRUE(bus.Open(error)) << error;
  TMediaBackend backend(bus, BusVoiceDecoders(codecs));

  // The cases' 500 ms lengths and the peak near 16384 checked below fit 22050 frames at 44100 Hz
  // and half of full scale.
  const ToneSpec stereo{2, 44100, 22050, 441.0, 0.5};
  const std::vector<int16_t> exact = ToneSamples(stereo, true);
  struct Case {
    const char* what;
    TVoiceHandle voice;
    int32_t length_ms;
  };
  // All voices are added before the loop and played one at a time. The mono WAVE's 11025 frames at
  // 22050 Hz are also 500 ms.
  const Case cases[] = {
      {"WAVE in the bus's format", backend.OggAdd(std::make_unique<TMemoryStream>(WavBytes(exact, 2, 44100)), TSoundFormat::Wave),
       500},
      {"mono WAVE at 22050 Hz", backend.OggAdd(std::make_unique<TMemoryStream>(WavTone({1, 22050, 11025})), TSoundFormat::Wave),
       500},
      {"Ogg Vorbis", backend.OggAdd(std::make_unique<TMemoryStream>(OggTone(stereo)), TSoundFormat::Ogg), 500},
      {"WMA", backend.WmpAdd(WmaTone(stereo)), 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // When the encoder gives no WMA bytes, this case is skipped.
    if (std::string(c.what) == "WMA" && WmaTone(stereo).empty()) continue;  // no encoder here
    ASSERT_NE(c.voice, 0);
    EXPECT_NEAR(backend.GetLen(c.voice), c.length_ms, 30);
    backend.Play(c.voice);
    // 30000 frames (about 680 ms) in one waiting pull, which runs past the end of each 500 ms
    // sound.
    std::vector<int16_t> out(size_t(2 * 30000));
    bus.Mix(out, true);
    // Only the WAVE already in the bus's format is compared value by value; the other cases are
    // checked by their peak and length.
    if (c.voice == cases[0].voice) {
      EXPECT_TRUE(std::equal(exact.begin(), exact.end(), out.begin())) << "played exactly as written";
    }
    const auto peak = *std::max_element(out.begin(), out.end());
    // 1800 steps of leeway around half of full scale, for the loss of the lossy codecs.
    EXPECT_NEAR(peak, 16384, 1800);
    EXPECT_TRUE(backend.IsEnd(c.voice));
    // Frames 25000 to 29999 are past the end, so all of their 10000 values must be 0.
    EXPECT_EQ(std::count(out.begin() + 2 * 25000, out.end(), int16_t(0)), 2 * 5000) << "silent after the end";
    // Deleted so the next case's voice plays alone on the bus.
    backend.Del(c.voice);
  }
}

}  // namespace
}  // namespace kova::test
