// The scene's root container as the script engine sees it as a whole: its settings ("@CGDither"),
// the reset command, its section of a game save and the pictures written to host files (the
// wallpaper). The component system implements this port; the defaults stand for "no scene":
// nothing is written and nothing changes. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/streams/stream.h"

namespace kova {

class TSceneRootPort {
 public:
  virtual ~TSceneRootPort() = default;

  // ---- settings ----
  // The picture cache mode.
  virtual bool CGDither() const { return false; }
  virtual void SetCGDither(bool) {}

  // ---- reset and game save ----
  // Frees every component and queued event and makes two new, empty screen layers.
  virtual void ResetScene() {}
  // Writes the scene's section of a game save (its size, layers and components, the event queue
  // and the focused control); without a scene nothing is written.
  virtual void SaveScene(TStream& /*stream*/) const {}
  // Replaces the scene by a saved one of that data version; a malformed section raises and leaves
  // an empty scene.
  virtual void LoadScene(TStream& /*stream*/, int32_t /*version*/) {}

  // ---- pictures written to host files (wallpaper) ----
  // Saves the active screen layer's picture as a BMP file at a host path; true when written.
  virtual bool SaveLayerBitmap(const std::string& /*host_path*/) { return false; }
  // Saves the first frame of the named game picture (through the image cache) as a BMP file at a
  // host path; false when the picture has no frame or the file was not written.
  virtual bool SavePictureBitmap(std::string_view /*name*/, const std::string& /*host_path*/) { return false; }
};

}  // namespace kova
