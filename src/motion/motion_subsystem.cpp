/*
 * Wires the motion subsystem into a session's registry and builds films and transitions when the
 * scene asks. Register fills only the registry slots that are present, binds the flip command to
 * the root container, and always records itself as the motion port. LoadFilm reads a film's bytes
 * through the target's picture source and hands them to a new TMotionFilm. CreateWipe leaves the
 * choice of wipe to the wipe factory.
 */
#include "motion/motion_subsystem.h"

#include "components/host/component_factory.h"
#include "components/host/image_cache.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_control.h"
#include "core/streams/stream.h"
#include "motion/films/kova_cinema.h"
#include "motion/films/motion_film.h"
#include "motion/preview_menus/kova_prev_menu.h"
#include "motion/transitions/flip_command.h"
#include "motion/transitions/wipe_factory.h"

namespace kova {

void TMotionSubsystem::Register(TSubsystemRegistry& registry) {
  if (registry.makers) registry.makers->Register(*this);
  if (registry.kinds) {
    registry.kinds->Register(KT_CINEMA, &TComponentFactory::Make<TKovaCinema>);
    registry.kinds->Register(KT_PREVMENU, &TComponentFactory::Make<TKovaPrevMenu>);
  }
  if (registry.commands) RegisterFlipCommand(*registry.commands, root_);
  registry.motion = this;
}

int32_t TMotionSubsystem::PrevMenuItemIndex(std::string_view menu, std::string_view item) const {
  const TKovaObject* c = root_.FindComponent(menu);
  // Returns -1 both when no component has that name and when the component found is not a preview
  // menu.
  return c && c->GetCompoType() == KT_PREVMENU ? c->ItemIndexOf(item) : -1;
}

// A missing file gives no film, as a missing picture gives a blank one; a malformed film raises
// its read error to the caller, as a malformed picture does.
std::unique_ptr<ISceneFilm> TMotionSubsystem::LoadFilm(const std::string& name, TKovaControl& target) {
  TKovaBaseList* root = target.Root();
  IPictureSource* files = root && root->ImageCache() ? root->ImageCache()->Source() : nullptr;
  // A target outside any scene, or a cache without a source, falls back to the environment's
  // pictures.
  if (!files) files = env_.pictures;
  // An empty name returns no film before any lookup is made.
  if (!files || name.empty() || !files->PictureExists(name)) return nullptr;
  TMemoryStream bytes;
  files->LoadPicture(bytes, name);
  auto film = std::make_unique<TMotionFilm>(target);
  film->Load(bytes.Bytes(), name);
  return film;
}

std::unique_ptr<ISceneWipe> TMotionSubsystem::CreateWipe(int32_t kind, TCustomDIBX& dest, TCustomDIBX& from,
                                                         TCustomDIBX& to, int32_t length, bool reverse) {
  std::unique_ptr<TCustomWipe> wipe = kova::CreateWipe(kind, env_, dest, from, to);
  // An unknown kind gives no transition, so length and reverse are set only on a wipe that was
  // made.
  if (!wipe) return nullptr;
  wipe->SetLength(length);
  wipe->SetReverse(reverse);
  return wipe;
}

}  // namespace kova
