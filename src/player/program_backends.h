// The back ends a program gives its sessions through the platform services: the media back ends
// (Ogg Vorbis over libvorbisfile; WMA, video and the rate converter over FFmpeg; MIDI over the
// FluidSynth synthesizer; CD drives over libcdio) and libcurl for the HTTP components. The
// program links none of FFmpeg, FluidSynth, libcdio and libcurl: each is opened when a game first
// needs it. A missing one is the system's error, shown once in a box ("libavcodec.so.59",
// "ファイルがありません" and the system's own words), and what needs it then behaves as a missing
// medium: the sound or video is not played, MIDI has no output, there are no CD drives, and an
// HTTP request fetches nothing.
//
// The settings come from the environment: the SoundFont of MIDI is the one KOVA_SOUNDFONT names,
// else a General MIDI one of Debian's; the disc image (.cue) KOVA_CD_IMAGE names is one more CD
// drive after the system's.
#pragma once

#include <memory>
#include <string>

#include "platform/cd_audio.h"
#include "platform/media/cdio_library.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_codecs.h"
#include "platform/media/synth_library.h"
#include "platform/media/synth_midi.h"
#include "platform/media/video_decoder.h"
#include "platform/net/curl_library.h"
#include "platform/services.h"
#include "platform/window/dialogs.h"

namespace kova {

// Where the box of a library's failure goes: the program's own boxes, owned by no window, until a
// player window routes them through its own (which also write the text to standard error), owned
// by that window, so that the focus goes back to the game when the box closes.
class TLibraryBoxes {
 public:
  // `dialogs` outlives this.
  explicit TLibraryBoxes(plat::IDialogs& dialogs) : own_(dialogs) {}
  // From now on the boxes go through `dialogs`, owned by `window`'s window; with nullptr, through
  // the program's own boxes again. Both outlive the route.
  void Route(plat::IDialogs* dialogs, const plat::IMainWindow* window);
  void Show(const plat::TLibraryFailure& failure) const;

 private:
  plat::IDialogs& own_;
  plat::IDialogs* routed_ = nullptr;
  const plat::IMainWindow* owner_ = nullptr;
};

// The report that shows a library's failure in a box through `boxes` (which outlive the report).
plat::TLibraryReport LibraryFailureBox(const TLibraryBoxes& boxes);

class TProgramBackends {
 public:
  struct TSettings {
    std::string soundfont;  // "": none (MIDI has no output)
    std::string cd_image;   // "": none
    // KOVA_SOUNDFONT (else the first General MIDI SoundFont of Debian's found) and KOVA_CD_IMAGE.
    static TSettings FromEnvironment();
  };

  // `dialogs` shows the failures until Boxes() is routed elsewhere; it outlives the back ends.
  TProgramBackends(plat::IDialogs& dialogs, const TSettings& settings);
  TProgramBackends(const TProgramBackends&) = delete;
  TProgramBackends& operator=(const TProgramBackends&) = delete;

  // Points the services' media back ends and libcurl at these (which outlive every session that
  // uses them).
  void Install(plat::TServices& services);
  // Where the libraries' failures are shown.
  TLibraryBoxes& Boxes() { return boxes_; }

 private:
  TLibraryBoxes boxes_;
  plat::TFfmpegLibrary ffmpeg_;
  plat::TSynthLibrary synth_;
  plat::TCdioLibrary cdio_;
  plat::TCurlLibrary curl_;
  plat::TMediaCodecs sound_codecs_{ffmpeg_};
  plat::TMediaVideoCodecs video_codecs_{ffmpeg_};
  plat::TSynthMidiDevices midi_;
  std::unique_ptr<plat::ICdDrives> cd_drives_;
};

}  // namespace kova
