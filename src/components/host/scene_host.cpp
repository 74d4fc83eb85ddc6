/*
 * Gives the base host memory layer surfaces and lets the headless host build its back buffer and
 * report its depth from the display format.
 */
#include "components/host/scene_host.h"

#include "graphics/surfaces/dibx.h"

namespace kova {

std::unique_ptr<TCustomDIBX> TSceneHost::CreateLayerSurface() { return std::make_unique<TDIBX>(); }

THeadlessSceneHost::THeadlessSceneHost(TDisplayFormat format) : factory_(format) {}

THeadlessSceneHost::~THeadlessSceneHost() = default;

void THeadlessSceneHost::SetScreenSize(int32_t width, int32_t height) {
  screen_ = std::make_unique<TDxDIBX>(&factory_);
  screen_->SetSize(width, height, factory_.DisplayFormat().BitCount);
}

TCustomDIBX* THeadlessSceneHost::ScreenSurface() { return screen_.get(); }

int32_t THeadlessSceneHost::ScreenBitCount() {
  const TDisplayFormat f = factory_.DisplayFormat();
  // 5-5-5 reports 15 bits rather than the format's BitCount; other formats report BitCount.
  return f == kDisplay555 ? 15 : f.BitCount;
}

}  // namespace kova
