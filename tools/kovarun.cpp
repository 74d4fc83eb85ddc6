// kovarun: runs a game folder without a display, for tests and for checking a game.
//
//   kovarun GAME_FOLDER [--frames N] [--log FILE] [--input FILE] [--shot FILE.png [--shot-at N,...]]
//           [--audio FILE.wav] [--no-logo]
//   kovarun --help | -h                 this usage on standard output
//
// Opens the game the way the player does (GAME_FOLDER is the game's base folder: its loose files
// and its "game.dat"; its sound settings from "game.ini" as the player reads them), then runs frame steps on a virtual clock of 16 ms a frame until the script
// terminates or N frames (default 3600) have passed. With --log, the script's trace lines go to
// FILE (UTF-8, one per line; "-" for the standard output). Message boxes are answered as a headless player answers them and
// written to standard error.
//
// With --input, FILE holds recorded input, one event per line: FRAME EVENT [ARGS], frames counted
// from 1, "#" starting a comment; events move X Y, ldown X Y, lup X Y, rdown X Y, rup X Y,
// wheelup, wheeldown, keydown VK, keyup VK (game coordinates; VK a virtual-key number), and
// text STRING (the rest of the line after "text ", in UTF-8: typed as the window's input method
// commits it; a character code page 932 cannot hold is left out). Each is fed to the input step
// of its frame the way the player window feeds its events: the edit or memo with the keyboard
// takes the keys and the text, a click into a field gives it the keyboard, and the rest reaches
// the scene. With --shot, the screen's picture after the last frame (with the overlay videos over
// it, as the player shows them) is written to FILE.png as an 8-bit RGB PNG; --shot-at N,... (frames
// counted from 1, the option may be repeated) writes the picture after each of those frames too,
// as FILE-N.png beside it. With --audio, everything the game played is written to FILE.wav (RIFF WAVE,
// 44100 Hz, 16-bit, stereo): each frame's samples of 16 ms (705 or 706 frames in turn), decoded
// and mixed on the virtual clock, so that the same game and input give the same bytes every run
// (the random draws of the script and of the scene start from the same seed every run, too).
// Like the player, the program first plays its opening logo (a film of about
// 1.5 s that a click or Space or Enter skips) and starts the game's script after it; --no-logo
// starts the script in the first frame.
//
// Exit status: 0 when the game ended by its Terminate command, was closed, or ran its N frames;
// 1 when start-up failed (in any form: no game data, no project, a start page too old for this
// player, ...), the script stopped on an error or a picture, the log or the sound could not be
// written at the end; 2 for a bad command line: malformed, or naming a file that cannot be used
// (an input file that cannot be read or is malformed, a picture, log or sound file that cannot be
// written, each tried before the run); 4 when the run
// otherwise ended well but a save of the game (its GameSave command) could not be written (each
// failure's message is on standard error, and a last line counts them). Errors are written to
// standard error in UTF-8. The log file is replaced when the run ends, never written through a
// link that stands at its name.
//
// SIGINT (Ctrl+C) and SIGTERM stop a run between two frames: it shuts down as a run that has ended
// does (its work folder goes), writes no picture, sound or log file, and ends by that signal.
//
// The program is a thin driver of the session (player/session.h): it gives it headless services
// with the program's media back ends and libcurl (player/program_backends.h: each library opened
// when the game first needs it; KOVA_SOUNDFONT names the SoundFont of MIDI, KOVA_CD_IMAGE a disc
// image played as one more CD drive), opens the game and steps frames until the session stops.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "components/scene/scene_input.h"
#include "core/errors.h"
#include "core/messages.h"
#include "graphics/pictures/png_saver.h"
#include "platform/window/dialogs.h"
#include "platform/files/replacing_file.h"
#include "platform/services.h"
#include "platform/stop_signals.h"
#include "platform/text/text_codec.h"
#include "platform/threads.h"
#include "platform/files/instance.h"
#include "player/program_backends.h"
#include "player/session.h"
#include "player/sound_settings.h"
#if KOVA_HAVE_FONTS
#include "platform/fonts/fontconfig_source.h"
#include "platform/fonts/freetype_fonts.h"
#endif

namespace {

using namespace kova;

constexpr int32_t kFrameMs = 16;
// The seed of the random draws of the script and of the scene in every run.
constexpr uint64_t kRandomSeed = 0x4B6F7661;
constexpr long kDefaultFrames = 3600;

struct TOptions {
  std::string game_folder;
  long frames = kDefaultFrames;
  std::string log_file;
  std::string input_file;
  std::string shot_file;
  std::vector<long> shot_frames;  // --shot-at: frames after which the picture is written too
  std::string audio_file;
  bool no_logo = false;
  bool help = false;  // --help or -h: the usage, nothing run
};

void Usage(FILE* to) {
  std::fputs("usage: kovarun GAME_FOLDER [--frames N] [--log FILE|-] [--input FILE] [--shot FILE.png]\n"
             "               [--shot-at N,...] [--audio FILE.wav] [--no-logo]\n"
             "  --frames N      run at most N frames of 16 ms (default 3600)\n"
             "  --log FILE      write the script's trace lines to FILE (\"-\": standard output)\n"
             "  --input FILE    feed recorded input: one event a line, FRAME EVENT [ARGS], frames from 1,\n"
             "                  \"#\" starts a comment; events: move X Y, ldown X Y, lup X Y, rdown X Y,\n"
             "                  rup X Y, wheelup, wheeldown, keydown VK, keyup VK, text STRING (the\n"
             "                  rest of the line, UTF-8, typed into the edit or memo with the keyboard)\n"
             "  --shot FILE.png write the screen's picture after the last frame as an RGB PNG\n"
             "  --shot-at N,... also write it after each frame N (from 1) as FILE-N.png\n"
             "  --audio FILE.wav write what the game plays as a WAVE file (44100 Hz, 16-bit, stereo;\n"
             "                  each 16 ms frame's samples on the virtual clock)\n"
             "  --no-logo       start the game at once, without the opening logo\n"
             "  -h, --help      show this and end\n"
             "  \"--\" ends the options (for a folder whose name starts with \"-\")\n",
             to);
}

// Appends the frame numbers of a list "N,N,..." (each 1 or more); false when it is malformed.
bool ParseFrames(std::string_view list, std::vector<long>& frames) {
  while (true) {
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    long n = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || n < 1) return false;
    frames.push_back(n);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// The name of the picture after frame `frame`: FILE.png as FILE-N.png (FILE-N when the name has no
// extension).
std::string ShotAtName(const std::string& shot_file, long frame) {
  const size_t slash = shot_file.rfind('/');
  const size_t dot = shot_file.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = has_ext ? shot_file.substr(0, dot) : shot_file;
  return stem + "-" + std::to_string(frame) + (has_ext ? shot_file.substr(dot) : std::string());
}

// An empty text, or what is wrong with the command line: an unknown option (anything else
// starting with "-" before "--"), an option without its value or with a malformed one, no folder
// or two.
std::string ParseArgs(int argc, char** argv, TOptions& options) {
  // The help wins wherever it stands before "--", even where an option's value is expected.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      options.help = true;
      return {};
    }
  }
  const auto is_value_option = [](std::string_view arg) {
    return arg == "--frames" || arg == "--log" || arg == "--input" || arg == "--shot" || arg == "--shot-at" ||
           arg == "--audio";
  };
  bool have_folder = false;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || !arg.starts_with("-")) {
      if (have_folder) return "one game folder only (a second one: " + std::string(arg) + ")";
      options.game_folder = std::string(arg);
      have_folder = true;
    } else if (arg == "--") {
      options_end = true;
    } else if (is_value_option(arg) && i + 1 == argc) {
      return std::string(arg) + " needs a value";
    } else if (arg == "--frames") {
      const std::string_view n = argv[++i];
      auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), options.frames);
      if (ec != std::errc() || end != n.data() + n.size() || options.frames < 0) {
        return "--frames needs a whole number of 0 or more, not \"" + std::string(n) + "\"";
      }
    } else if (arg == "--log") {
      options.log_file = argv[++i];
    } else if (arg == "--input") {
      options.input_file = argv[++i];
    } else if (arg == "--shot") {
      options.shot_file = argv[++i];
    } else if (arg == "--shot-at") {
      const std::string_view list = argv[++i];
      if (!ParseFrames(list, options.shot_frames)) {
        return "--shot-at needs frame numbers of 1 or more, separated by commas, not \"" + std::string(list) + "\"";
      }
    } else if (arg == "--audio") {
      options.audio_file = argv[++i];
    } else if (arg == "--no-logo") {
      options.no_logo = true;
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  if (!have_folder) return "no game folder";
  // The pictures of --shot-at are named after the --shot file.
  if (!options.shot_frames.empty() && options.shot_file.empty()) return "--shot-at needs --shot (its pictures' name)";
  return {};
}

// The folder of this program (for the install set and "game.dat" beside the program).
std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The system's message, then where it happened when that is known (UTF-8) on a line of its own.
void PrintError(std::string_view cp932_text, std::string_view detail = {}) {
  std::fprintf(stderr, "kovarun: %s\n", plat::Cp932ToUtf8(cp932_text).c_str());
  if (!detail.empty()) std::fprintf(stderr, "kovarun: %.*s\n", int(detail.size()), detail.data());
}

// Headless answers, with every box written to standard error.
class TReportingDialogs : public plat::IDialogs {
 public:
  plat::TMessageAnswer ShowMessage(const plat::TMessageBox& box) override {
    const plat::TMessageAnswer answer = answers_.ShowMessage(box);
    std::fprintf(stderr, "kovarun: [%s] %s\n", plat::Cp932ToUtf8(box.title).c_str(),
                 plat::Cp932ToUtf8(box.text).c_str());
    if (!box.detail.empty()) std::fprintf(stderr, "kovarun: %.*s\n", int(box.detail.size()), box.detail.data());
    shown_.emplace_back(box.text);
    return answer;
  }
  bool Shown(std::string_view text) const {
    for (const std::string& s : shown_) {
      if (s == text) return true;
    }
    return false;
  }

 private:
  plat::THeadlessDialogs answers_;
  std::vector<std::string> shown_;
};

// The trace lines in UTF-8, one per line. "-" (or "/dev/stdout") is the standard output itself,
// so that the trace and the program's other output share one file position; a file is written
// beside its name and replaces it when the log closes.
class TLogFile {
 public:
  bool Open(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") {
      stdout_ = true;
      return true;
    }
    return file_.Open(path);
  }
  ~TLogFile() { Close(); }
  // Replaces the named file with the lines written; false when that failed.
  bool Close() {
    if (stdout_ || !file_.IsOpen()) return true;
    return file_.Commit();
  }
  // Drops what was written; the named file stays as it was.
  void Discard() { file_.Discard(); }
  void Write(std::string_view line) {
    std::string text = plat::Cp932ToUtf8(line);
    text += '\n';
    if (stdout_) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    } else {
      file_.Write(text.data(), static_cast<int64_t>(text.size()));
    }
  }

 private:
  bool stdout_ = false;
  plat::TReplacingFile file_;
};

// The sound of the run as a RIFF WAVE file (44100 Hz, 16-bit, stereo), written beside its name as
// it comes and put in its place at the end, with the header's sizes filled in then. The sizes of
// a run longer than the header can count (about 6.7 hours) stop at the largest it holds.
class TWaveFile {
 public:
  bool Open(const std::string& path) {
    if (!file_.Open(path)) return false;
    const uint8_t header[44] = {};
    return file_.Write(header, sizeof header);
  }
  bool IsOpen() const { return file_.IsOpen(); }
  // Drops what was written; the named file stays as it was.
  void Discard() { file_.Discard(); }
  void Write(std::span<const int16_t> samples) {
    bytes_.clear();
    for (int16_t v : samples) {
      bytes_.push_back(uint8_t(uint16_t(v) & 0xFF));
      bytes_.push_back(uint8_t(uint16_t(v) >> 8));
    }
    file_.Write(bytes_.data(), int64_t(bytes_.size()));
    data_size_ += int64_t(bytes_.size());
  }
  bool Close() {
    if (!file_.IsOpen()) return true;
    const uint32_t data = uint32_t(std::min<int64_t>(data_size_, 0xFFFFFFFFLL - 36));
    std::vector<uint8_t> h;
    const auto text = [&](const char* s) { h.insert(h.end(), s, s + 4); };
    const auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
    };
    const auto u16 = [&](uint16_t v) {
      h.push_back(uint8_t(v));
      h.push_back(uint8_t(v >> 8));
    };
    text("RIFF");
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);                 // PCM
    u16(2);                 // channels
    u32(44100);             // frames a second
    u32(44100 * 4);         // bytes a second
    u16(4);                 // bytes a frame
    u16(16);                // bits a sample
    text("data");
    u32(data);
    return file_.WriteAt(0, h.data(), int64_t(h.size())) && file_.Commit();
  }

 private:
  plat::TReplacingFile file_;
  std::vector<uint8_t> bytes_;
  int64_t data_size_ = 0;
};

// Whether a picture can be written at `path` (a new file in its folder, or the file there
// opened for writing), tried without changing what is there; false with errno set.
bool CanWritePicture(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return true;
  }
  if (errno != EEXIST) return false;
  fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int Run(const TOptions& options, plat::TStopSignals& stops) {
  // The files the command line names are tried before the run: one that cannot be used ends it
  // at once, as a malformed command line does.
  std::vector<std::string> shots;
  if (!options.shot_file.empty()) shots.push_back(options.shot_file);
  for (long frame : options.shot_frames) shots.push_back(ShotAtName(options.shot_file, frame));
  for (const std::string& shot : shots) {
    if (!CanWritePicture(shot)) {
      std::fprintf(stderr, "kovarun: %s: %s\n", shot.c_str(), std::strerror(errno));
      return 2;
    }
  }
  TLogFile log;
  if (!options.log_file.empty() && !log.Open(options.log_file)) {
    std::fprintf(stderr, "kovarun: %s: %s\n", options.log_file.c_str(), std::strerror(errno));
    return 2;
  }
  TSceneInputScript input;
  if (!options.input_file.empty()) {
    std::ifstream in(options.input_file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kovarun: %s: %s\n", options.input_file.c_str(), std::strerror(errno));
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!input.Parse(text.str(), error)) {
      std::fprintf(stderr, "kovarun: %s: %s\n", options.input_file.c_str(), error.c_str());
      return 2;
    }
  }
  TWaveFile audio;
  if (!options.audio_file.empty() && !audio.Open(options.audio_file)) {
    std::fprintf(stderr, "kovarun: %s: %s\n", options.audio_file.c_str(), std::strerror(errno));
    return 2;
  }
  TReportingDialogs dialogs;
  plat::THeadlessServices services;
  services.dialogs = &dialogs;
  TProgramBackends backends(dialogs, TProgramBackends::TSettings::FromEnvironment());
  backends.Install(services);
#if KOVA_HAVE_FONTS
  // Text is drawn from the installed outline fonts (opened on first use).
  plat::TFontconfigSource font_source;
  plat::TFreeTypeFonts outline_fonts(font_source);
  services.glyphs = &outline_fonts;
#endif

  // The game's sound settings ("game.ini"), read as the player reads them.
  const TSettingsFile settings_file(plat::TGameUserFolder::OfGame(options.game_folder));
  const TSoundSettings sound = settings_file.Read();

  int status = 1;
  {
    TSession session(services,
                     TSessionOptions{.error_sink = [](std::string_view text, std::string_view detail) { PrintError(text, detail); },
                                     .frame_input =
                                         [&input](int64_t frame, TSession& session) {
                                           for (const TInputEvent& event : input.Take(frame)) session.Input(event);
                                         },
                                     .skip_logo = options.no_logo,
                                     .random_seed = kRandomSeed,
                                     .sound = {.use_direct_sound = sound.UseDirectSound, .delay_time = sound.DelayTime},
                                     .settings_ini = &settings_file.Ini()});  // its "CDDrive"
    if (!options.log_file.empty()) session.Log().SetWriter([&log](std::string_view line) { log.Write(line); });
    if (audio.IsOpen()) {
      session.Media().SetCapture([&audio](std::span<const int16_t> samples) { audio.Write(samples); });
    }

    TLaunchInfo launch;
    launch.ProgramFolder = ProgramFolder();
    launch.Params = {options.game_folder};
    if (!session.Open(launch)) {
      if (!dialogs.Shown(session.StopMessage())) PrintError(session.StopMessage(), session.StopDetail());
    } else {
      // The shot is what the player shows: the scene's picture with the overlay videos over it.
      bool shots_written = true;
      const auto shoot = [&](const std::string& path) {
        TDIBX shown;
        ComposeOverlay(session.SceneHost().Screen(), session.VideoOverlay(), shown);
        if (SaveSurfacePng(shown, path)) return;
        std::fprintf(stderr, "kovarun: %s: the picture could not be written\n", path.c_str());
        shots_written = false;
      };
      // The frames are stepped here (as the session's Run steps them) so that a picture can be
      // taken after any of them.
      long frame = 0;
      while (frame < options.frames && session.Running() && stops.Received() == 0) {
        ++frame;
        if (!session.Step(kFrameMs)) break;
        if (std::find(options.shot_frames.begin(), options.shot_frames.end(), frame) != options.shot_frames.end()) {
          shoot(ShotAtName(options.shot_file, frame));
        }
      }
      if (stops.Received() != 0) {
        std::fprintf(stderr, "kovarun: stopped by %s at frame %ld\n", stops.Received() == SIGINT ? "SIGINT" : "SIGTERM", frame);
      } else {
        session.Run(0, kFrameMs);  // a session still running after its frames stops with FramesRunOut
        switch (session.StopReason()) {
          case TStopReason::Terminated:
            std::fprintf(stderr, "kovarun: the game terminated at frame %ld\n", frame);
            status = 0;
            break;
          case TStopReason::Closed:
            std::fprintf(stderr, "kovarun: the game was closed at frame %ld\n", frame);
            status = 0;
            break;
          case TStopReason::FramesRunOut:
            std::fprintf(stderr, "kovarun: %ld frames run\n", frame);
            status = 0;
            break;
          default:
            std::fprintf(stderr, "kovarun: the script stopped at frame %ld\n", frame);
            status = 1;
            break;
        }
        if (const int32_t failed = session.Project()->FailedSaves(); failed > 0) {
          std::fprintf(stderr, "kovarun: %d save%s could not be written\n", int(failed), failed == 1 ? "" : "s");
          if (status == 0) status = 4;
        }
        if (!options.shot_file.empty()) shoot(options.shot_file);
        if (!shots_written) status = 1;
      }
    }
  }
  // A run stopped by a signal leaves nothing of its own behind: the session (with its work folder)
  // has gone, and the files it was writing go too; then the signal ends the program.
  if (const int signal = stops.Received(); signal != 0) {
    audio.Discard();
    log.Discard();
    plat::TStopSignals::EndBy(signal);
  }
  if (!audio.Close()) {
    std::fprintf(stderr, "kovarun: %s: %s\n", options.audio_file.c_str(), std::strerror(errno));
    return 1;
  }
  if (!log.Close()) {
    std::fprintf(stderr, "kovarun: %s: %s\n", options.log_file.c_str(), std::strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  plat::LimitAllocatorArenas();
  TOptions options;
  if (const std::string wrong = ParseArgs(argc, argv, options); !wrong.empty()) {
    std::fprintf(stderr, "kovarun: %s\n", wrong.c_str());
    Usage(stderr);
    return 2;
  }
  if (options.help) {
    Usage(stdout);
    return 0;
  }
  // Before any thread: Ctrl+C and SIGTERM end the run through its ordinary shutdown.
  plat::TStopSignals stops;
  try {
    return Run(options, stops);
  } catch (const EKovaError& e) {
    PrintError(e.Message(), e.Detail());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovarun: %s\n", e.what());
  }
  return 1;
}
