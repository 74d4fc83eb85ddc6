// The back ends open their libraries when a game first needs them. A library that is missing (its
// loader pointed at a file name that does not exist) or that lacks a function is reported once,
// with the library's name and the system's own words, and what needs it behaves as a missing
// medium: no item is made (the sound component then plays nothing, as for a missing file), MIDI
// has no output, there are no CD drives, an HTTP request fetches nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/file_manager.h"
#include "core/streams/stream.h"
#include "media/audio/audio_bus.h"
#include "media/audio/media_backend.h"
#include "media/audio/media_items.h"
#include "media/audio/sound_decoders.h"
#include "media/audio/wave_out.h"
#include "media/cd/cd_items.h"
#include "media/video/video_items.h"
#include "net/http_client.h"
#include "platform/audio_device.h"
#include "platform/media/cdio_drives.h"
#include "platform/media/cdio_library.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_codecs.h"
#include "platform/media/synth_library.h"
#include "platform/media/synth_midi.h"
#include "platform/media/video_decoder.h"
#include "platform/net/curl_library.h"
#include "platform/shared_library.h"
#include "support/game_tree.h"
#include "support/sound_writer.h"

namespace kova {
namespace {

using test::GameTree;
using test::OggTone;
using test::ToneSpec;
using test::WmaTone;

constexpr const char* kNoSuchLibrary = "libkova-no-such-library.so.1";

// Every failure reported.
struct Reports {
  plat::TLibraryReport Report() {
    return [this](const plat::TLibraryFailure& failure) { seen.push_back(failure); };
  }
  std::vector<plat::TLibraryFailure> seen;
};

std::unique_ptr<plat::IByteSource> Source(const std::vector<uint8_t>& bytes) {
  return std::make_unique<TStreamByteSource>(std::make_unique<TMemoryStream>(bytes));
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsReportedOnceAndNeverTriedAgain) {
  Reports reports;
  plat::TSharedLibrary missing(kNoSuchLibrary, reports.Report());
  int binds = 0;
  const auto bind = [&binds](plat::TSharedLibrary&) { ++binds; };
  EXPECT_FALSE(missing.Open(bind));
  EXPECT_FALSE(missing.Open(bind));
  EXPECT_EQ(binds, 0);
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0].library, kNoSuchLibrary);
  EXPECT_EQ(reports.seen[0].symbol, "");
  EXPECT_NE(reports.seen[0].detail.find(kNoSuchLibrary), std::string::npos) << reports.seen[0].detail;

  // The system's maths library is there, with cos but without the second function asked for.
  plat::TSharedLibrary maths("libm.so.6", reports.Report());
  double (*cosine)(double) = nullptr;
  double (*other)(double) = nullptr;
  const auto bind_both = [&](plat::TSharedLibrary& library) {
    library.Bind(cosine, "cos");
    library.Bind(other, "kova_no_such_function");
  };
  EXPECT_FALSE(maths.Open(bind_both));
  EXPECT_FALSE(maths.Open(bind_both));
  ASSERT_EQ(reports.seen.size(), 2u);
  EXPECT_EQ(reports.seen[1].library, "libm.so.6");
  EXPECT_EQ(reports.seen[1].symbol, "kova_no_such_function");

  plat::TSharedLibrary present("libm.so.6", reports.Report());
  ASSERT_TRUE(present.Open([&](plat::TSharedLibrary& library) { library.Bind(cosine, "cos"); }));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(reports.seen.size(), 2u);
}

// Sound items over the real decoders, with FFmpeg's libraries as `files` name them.
class MissingFfmpegTest : public ::testing::Test {
 protected:
  explicit MissingFfmpegTest(plat::TFfmpegFiles files = {.util = kNoSuchLibrary})
      : ffmpeg_(reports_.Report(), std::move(files)) {
    tree_.WriteFile("game/voice.wma", WmaTone(ToneSpec{}));
    tree_.WriteFile("game/plain.ogg", OggTone(ToneSpec{2, 44100, 4410}));
    tree_.WriteFile("game/slow.ogg", OggTone(ToneSpec{1, 22050, 2205}));
    tree_.WriteFile("game/fast.ogg", OggTone(ToneSpec{2, 48000, 4800}));
    files_.SetFolder(tree_.Path("game"));
    std::string error;
    EXPECT_TRUE(bus_.Open(error)) << error;
    parts_.files = &files_;
    parts_.backend = &backend_;
    parts_.codecs = &codecs_;
    parts_.wave_out = &wave_out_;
    parts_.clock_ms = [] { return 0u; };
    parts_.mixer_thread = false;
  }

  Reports reports_;
  plat::TFfmpegLibrary ffmpeg_;
  plat::TMediaCodecs codecs_{ffmpeg_};
  plat::TMediaVideoCodecs video_codecs_{ffmpeg_};
  GameTree tree_;
  TVrFileManager files_;
  plat::TNullAudioDevice device_;
  TAudioBus bus_{device_};
  TMediaBackend backend_{bus_, BusVoiceDecoders(codecs_)};
  TBusWaveOut wave_out_{bus_};
  TSoundManagerParts parts_;
};

TEST_F(MissingFfmpegTest, SoundsThatNeedItAreMissingAndTheRestPlay) {
  // Nothing is opened before a sound needs it.
  EXPECT_TRUE(reports_.seen.empty());
  TWmpManager wmp(parts_);
  TOggManager ogg(parts_);
  EXPECT_EQ(wmp.Add("voice.wma"), nullptr);
  EXPECT_EQ(wmp.Add("voice.wma"), nullptr);
  // An Ogg in the bus's own format needs no converter; one at another rate does.
  EXPECT_NE(ogg.Add("plain.ogg"), nullptr);
  EXPECT_EQ(ogg.Add("slow.ogg"), nullptr);
  EXPECT_EQ(wmp.Items().size(), 0u);
  EXPECT_EQ(ogg.Items().size(), 1u);
  // Through the wave-out mixer, which widens 22050 Hz itself but not 48000 Hz.
  parts_.use_direct_sound = false;
  TOggManager mixed(parts_);
  EXPECT_NE(mixed.Add("slow.ogg"), nullptr);
  EXPECT_EQ(mixed.Add("fast.ogg"), nullptr);
  // Data that is no sound is still the decoder's error, not a missing library's.
  tree_.WriteFile("game/bad.ogg", "bad");
  EXPECT_THROW(ogg.Add("bad.ogg"), EKovaError);

  ASSERT_EQ(reports_.seen.size(), 1u);
  EXPECT_EQ(reports_.seen[0].library, kNoSuchLibrary);
  EXPECT_FALSE(codecs_.CanDecodeWma());
  EXPECT_FALSE(codecs_.CanConvert());
  EXPECT_EQ(codecs_.OpenWma(WmaTone(ToneSpec{})), nullptr);
  EXPECT_EQ(reports_.seen.size(), 1u);
}

TEST_F(MissingFfmpegTest, VideosAreMissing) {
  tree_.WriteFile("game/clip.avi", "not even a video");
  TVideoManager videos(TVideoManagerParts{.files = &files_,
                                          .codecs = &video_codecs_,
                                          .backend = &backend_,
                                          .clock_ms = [] { return 0u; },
                                          .wait_for_pictures = true,
                                          .max_pixels = 1 << 20,
                                          .notice = {}});
  EXPECT_EQ(videos.Add("clip.avi", false), nullptr);
  EXPECT_EQ(videos.Add("clip.avi", true), nullptr);
  EXPECT_TRUE(videos.Items().empty());
  EXPECT_EQ(video_codecs_.OpenVideo(Source({1, 2, 3}), 1 << 20), nullptr);
  EXPECT_EQ(video_codecs_.OpenVideoSound(Source({1, 2, 3})), nullptr);
  ASSERT_EQ(reports_.seen.size(), 1u);
}

// Only the decoders' part missing: the converter still works.
class MissingCodecLibraryTest : public MissingFfmpegTest {
 protected:
  MissingCodecLibraryTest() : MissingFfmpegTest({.codec = kNoSuchLibrary}) {}
};

TEST_F(MissingCodecLibraryTest, TheConverterStillWorks) {
  TWmpManager wmp(parts_);
  TOggManager ogg(parts_);
  EXPECT_NE(ogg.Add("slow.ogg"), nullptr);
  EXPECT_TRUE(reports_.seen.empty());
  EXPECT_EQ(wmp.Add("voice.wma"), nullptr);
  ASSERT_EQ(reports_.seen.size(), 1u);
  EXPECT_EQ(reports_.seen[0].library, kNoSuchLibrary);
  EXPECT_TRUE(codecs_.CanConvert());
}

TEST(MissingSynthLibrary, TheDeviceIsListedButCannotBeOpened) {
  GameTree tree;
  const std::string soundfont = tree.WriteFile("gm.sf2", std::string("RIFF"));
  Reports reports;
  plat::TSynthLibrary synth(reports.Report(), kNoSuchLibrary);
  plat::TSynthMidiDevices devices(synth, soundfont);
  EXPECT_EQ(devices.Names().size(), 1u);
  EXPECT_TRUE(reports.seen.empty());
  EXPECT_EQ(devices.Open(-1), nullptr);
  EXPECT_EQ(devices.Open(0), nullptr);
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0].library, kNoSuchLibrary);
}

TEST(MissingCdioLibrary, ThereAreNoDrivesAndTheyAreLookedForOnlyWhenACdTrackPlays) {
  GameTree tree;
  const std::string cue = tree.WriteFile("disc.cue", std::string("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n"));
  Reports reports;
  plat::TCdioLibrary cdio(reports.Report(), kNoSuchLibrary);
  std::unique_ptr<plat::ICdDrives> drives = plat::MakeCdioDrives(cdio, cue, false);
  plat::TNullAudioDevice device;
  TAudioBus bus(device);
  TMediaBackend backend(bus, TVoiceDecoders{});
  TCddaManager cd(TCddaParts{drives.get(), &backend, {}, {}});
  cd.GainingAttention();
  cd.LostAttention();
  EXPECT_TRUE(reports.seen.empty());
  TDMediaItem* track = cd.Add("CD_1");
  ASSERT_NE(track, nullptr);
  track->Play();
  EXPECT_FALSE(track->IsPlaying());
  EXPECT_EQ(track->GetLen(), 0);
  EXPECT_EQ(cd.Mixer().DeviceCount(), 0);
  EXPECT_TRUE(drives->Names().empty());
  EXPECT_EQ(drives->Open(0), nullptr);
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0].library, kNoSuchLibrary);
}

TEST(MissingCurlLibrary, RequestsFailAsMissingDocuments) {
  Reports reports;
  plat::TCurlLibrary curl(reports.Report(), kNoSuchLibrary);
  for (int i = 0; i < 2; ++i) {
    THttpCli client(&curl);
    TMemoryStream body;
    client.SetReceiveStream(&body);
    client.SetURL("http://127.0.0.1:9/page.txt");
    try {
      client.Get();
      ADD_FAILURE() << "a request without the library succeeded";
    } catch (const EHttpException& e) {
      EXPECT_EQ(e.Status(), 404);
      EXPECT_EQ(client.StatusCode(), 404);
    }
    client.Abort();  // nothing to wake
    EXPECT_EQ(body.GetSize(), 0);
  }
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0].library, kNoSuchLibrary);
}

}  // namespace
}  // namespace kova
