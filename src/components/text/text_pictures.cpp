/*
 * Adapts a list of images from the shared picture cache to the rich-text picture interface. Load
 * checks the name against the cache's picture source and wraps it in a picture that loads its
 * frames into its own list. The picture measures itself by its first frame, steps for animation
 * and draws its current frame at a level.
 */
#include "components/text/text_pictures.h"

#include <string>

#include "components/host/image_cache.h"
#include "components/images/kova_images.h"

namespace kova {
namespace {

class TCachedTextPicture : public TTextPicture {
 public:
  TCachedTextPicture(TWexaCollection& cache, const std::string& name) { frames_.Load(cache, this, name, false); }

  int32_t Width() const override {
    // The size comes from frame 0, so a picture without frames measures 0 by 0.
    const TKovaImageData* first = frames_.GetItem(0);
    return first ? first->GetDIB()->Width() : 0;
  }
  int32_t Height() const override {
    const TKovaImageData* first = frames_.GetItem(0);
    return first ? first->GetDIB()->Height() : 0;
  }
  bool Animated() const override { return frames_.Count() > 1; }
  bool Step(int32_t elapsed) override { return frames_.Step(elapsed); }
  void Suspend() override { frames_.FreeDIBs(); }
  void Resume() override { frames_.RecreateDIBs(); }
  void Draw(TCustomDIBX& target, int32_t x, int32_t y, int32_t level) override {
    const TKovaImageData* shown = frames_.GetItem(frames_.Index());
    // A missing frame, or a level of 0 or below, draws nothing.
    if (!shown || level <= 0) return;
    const TWexaItemFrame& frame = shown->CacheFrame();
    frame.Draw(target, x, y, frame.Surface().BoundsRect(), false, false, level);
  }

 private:
  TKovaImageList frames_;
};

}  // namespace

std::unique_ptr<TTextPicture> TTextPictureCache::Load(std::string_view source) {
  IPictureSource* files = cache_.Source();
  // An empty name, a cache without a source, or a name the source lacks all give nullptr rather
  // than an empty picture.
  if (source.empty() || !files || !files->PictureExists(source)) return nullptr;
  return std::make_unique<TCachedTextPicture>(cache_, std::string(source));
}

}  // namespace kova
