/*
 * Shows a library's failure in a box through whichever dialogs are currently routed, and builds
 * the program's back ends so that each one reports its failures to those same boxes; Install then
 * points a session's services at them.
 */
#include "player/program_backends.h"

#include <cstdlib>
#include <vector>

#include "core/format.h"
#include "core/messages.h"
#include "platform/media/cdio_drives.h"

namespace kova {

void TLibraryBoxes::Route(plat::IDialogs* dialogs, const plat::IMainWindow* window) {
  routed_ = dialogs;
  // The owner is dropped along with the route, so after Route(nullptr, w) the box has no owning
  // window, even when a window is passed.
  owner_ = dialogs ? window : nullptr;
}

// An empty symbol picks the missing-library message; a named symbol picks the version-mismatch
// message.
void TLibraryBoxes::Show(const plat::TLibraryFailure& failure) const {
  // File names and the loader's words are ASCII: the same in code page 932.
  const std::string text =
      failure.symbol.empty()
          ? Format(MsgText(TMsg::LibraryMissing).c_str(), failure.library.c_str(), failure.detail.c_str())
          : Format(MsgText(TMsg::LibraryVersionMismatch).c_str(), failure.library.c_str(), failure.detail.c_str());
  plat::TMessageBox box;
  box.owner = owner_ ? owner_->DialogOwner() : nullptr;
  box.title = MsgText(TMsg::CaptionError);
  box.text = text;
  (routed_ ? *routed_ : own_).ShowMessage(box);
}

plat::TLibraryReport LibraryFailureBox(const TLibraryBoxes& boxes) {
  // The lambda keeps `boxes` by reference, so `boxes` must outlive every copy of the report.
  return [&boxes](const plat::TLibraryFailure& failure) { boxes.Show(failure); };
}

TProgramBackends::TSettings TProgramBackends::TSettings::FromEnvironment() {
  TSettings settings;
  const char* soundfont = std::getenv("KOVA_SOUNDFONT");
  const std::vector<std::string> candidates = plat::DefaultSoundFonts();
  // When KOVA_SOUNDFONT is unset, an empty name is passed to FindSoundFont along with the default
  // candidates.
  settings.soundfont = plat::FindSoundFont(soundfont ? soundfont : "", candidates);
  if (const char* image = std::getenv("KOVA_CD_IMAGE")) settings.cd_image = image;
  return settings;
}

// boxes_ is declared first, so it is built before the libraries whose reports refer to it; midi_
// and cd_drives_ use synth_ and cdio_, which are declared earlier.
TProgramBackends::TProgramBackends(plat::IDialogs& dialogs, const TSettings& settings)
    : boxes_(dialogs),
      ffmpeg_(LibraryFailureBox(boxes_)),
      synth_(LibraryFailureBox(boxes_)),
      cdio_(LibraryFailureBox(boxes_)),
      curl_(LibraryFailureBox(boxes_)),
      midi_(synth_, settings.soundfont),
      cd_drives_(plat::MakeCdioDrives(cdio_, settings.cd_image)) {}

void TProgramBackends::Install(plat::TServices& services) {
  services.sound_codecs = &sound_codecs_;
  services.video_codecs = &video_codecs_;
  services.midi = &midi_;
  // This object keeps ownership of cd_drives_; the services get only a raw pointer to it.
  services.cd_drives = cd_drives_.get();
  services.curl = &curl_;
}

}  // namespace kova
