// A running session for the fuzz targets that feed a saved section, a script's file or recorded
// input to the game as the player runs it: the fuzz game (tests/support/fuzz_game.h) written into
// the process's fuzz folder, opened by a session over headless services, the start page waiting.
// Every input gets a session of its own, and the save file the last one kept is removed, so
// nothing one input leaves behind reaches the next.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/text/kova_mes.h"
#include "core/vocabulary.h"
#include "fuzz_folder.h"
#include "platform/services.h"
#include "player/session.h"
#include "script/project.h"
#include "support/fuzz_game.h"

namespace kova::fuzz {

// Writes the game into the fuzz folder (the start page as given, empty: the waiting one); false
// when it cannot be written. What a game writes into the per-user data folder (a wallpaper, saves
// of a read-only game) goes into the fuzz folder too.
inline bool WriteFuzzGame(const std::vector<uint8_t>& start_page = {}) {
  TFuzzFolder& folder = FuzzFolder();
  if (folder.Path().empty()) return false;
  ::setenv("XDG_DATA_HOME", folder.File("user").c_str(), 1);
  for (const auto& [name, bytes] : test::FuzzGame(start_page)) {
    if (!folder.Write(name, bytes.data(), bytes.size())) return false;
  }
  return true;
}

// The save's data version a target's version byte chooses: the oldest one a game load reads and
// on, round the versions there are.
inline int32_t GameSaveVersionOf(uint8_t byte) {
  return kGameSaveOldestVersion + byte % (kGameSaveVersion - kGameSaveOldestVersion + 1);
}

class TFuzzSession {
 public:
  // Opens the game last written by WriteFuzzGame, with `save_file` as its "save.dat" (none: no
  // save file, so that nothing an earlier session kept reaches this one); Ok() is false when it
  // did not open.
  explicit TFuzzSession(std::optional<std::span<const uint8_t>> save_file = std::nullopt) {
    TFuzzFolder& folder = FuzzFolder();
    const std::string save_name(kSaveFileName);
    if (save_file) {
      if (!folder.Write(save_name, save_file->data(), save_file->size())) return;
    } else {
      std::remove(folder.File(save_name).c_str());
    }
    // The input a target sets (SetFrameInput) is fed at each frame step.
    TSessionOptions options{.error_sink = [](std::string_view, std::string_view) {},
                            .frame_input = [this](int64_t frame, TSession& session) {
                              if (frame_input_) frame_input_(frame, session);
                            }};
    session_ = std::make_unique<TSession>(services_, std::move(options),
                                          TVrFileManagerOptions{{}, std::vector<std::string>{}});
    TLaunchInfo launch;
    launch.ProgramFolder = folder.Path() + "/";
    launch.Params = {folder.Path()};
    // Saves go beside the game, in the fuzz folder.
    launch.GameFolderWritable = true;
    ok_ = session_->Open(launch);
  }
  TFuzzSession(const TFuzzSession&) = delete;
  TFuzzSession& operator=(const TFuzzSession&) = delete;

  bool Ok() const { return ok_; }
  TSession& Session() { return *session_; }
  // What each frame step feeds the scene from now on.
  void SetFrameInput(std::function<void(int64_t, TSession&)> input) { frame_input_ = std::move(input); }
  TKovaBaseList& Root() { return session_->SceneRoot(); }

  // A message window named as the text page's commands name it, on the active layer.
  TKovaMes* MessageWindow() {
    TScenePort& scene = session_->Ports().scene;
    auto* mes = dynamic_cast<TKovaMes*>(scene.FindComponent(test::kFuzzMessageWindow));
    if (!mes) mes = dynamic_cast<TKovaMes*>(scene.CreateComponent(KT_MES, test::kFuzzMessageWindow, ""));
    if (mes) {
      mes->SetBounds(4, 4, 150, 100);
      mes->SetVisible(true);
    }
    return mes;
  }

  // Runs `frames` frame steps of 16 ms (fewer when the session stops).
  void Frames(int frames) {
    for (int i = 0; i < frames && session_->Step(16); ++i) {
    }
  }

 private:
  plat::THeadlessServices services_;
  std::function<void(int64_t, TSession&)> frame_input_;
  std::unique_ptr<TSession> session_;
  bool ok_ = false;
};

}  // namespace kova::fuzz
