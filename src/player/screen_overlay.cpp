/*
 * Implements the session's video overlay over the media layer's video manager, and composes a
 * scene picture with any overlay into a separate picture.
 */
#include "player/screen_overlay.h"

#include "media/media_layer.h"
#include "media/video/video_items.h"

namespace kova {

namespace {

// Null when the media layer has no video manager, which both overlay methods treat as nothing to
// draw.
TVideoManager* Videos(TMediaLayer& media) { return dynamic_cast<TVideoManager*>(media.Manager(TMediaKind::Video)); }

}  // namespace

bool TVideoOverlay::Visible() {
  TVideoManager* videos = Videos(media_);
  if (!videos || videos->VideoSuspended()) return false;
  // Suspended videos show nothing. Otherwise one visible video item not marked NotOverlay is
  // enough.
  for (const auto& item : videos->Items()) {
    const auto* video = dynamic_cast<const TVideoItem*>(item.get());
    if (video && !video->NotOverlay() && video->GetVisible()) return true;
  }
  return false;
}

void TVideoOverlay::Draw(TCustomDIBX& picture, std::vector<TRect>& areas) {
  if (TVideoManager* videos = Videos(media_)) videos->DrawOverlays(picture, areas);
}

void ComposeOverlay(TCustomDIBX& screen, IScreenOverlay& overlay, TDIBX& out) {
  // The copy comes first, so `out` equals `screen` when nothing is visible. The drawn rectangles
  // collected below are discarded.
  out.CopyFrom(screen);
  if (!overlay.Visible()) return;
  std::vector<TRect> areas;
  overlay.Draw(out, areas);
}

}  // namespace kova
