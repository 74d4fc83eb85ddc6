/*
 * Connects the scene parts to the session. Registration fills the component factory with one maker
 * per scene kind and adds the media and cabinet command behaviour over the root container. It also
 * points the registry's maker slot and its scene, message, root, input and history ports at the
 * parts and the services. Start must run once the screen exists, since it rebuilds the colour
 * tables for the screen's depth and then sizes the root container to the game's screen.
 */
#include "components/assembly/scene_subsystem.h"

#include "components/assembly/cabinet_commands.h"
#include "components/assembly/media_commands.h"
#include "components/effects/kova_fire.h"
#include "components/effects/kova_particle.h"
#include "components/effects/kova_wave.h"
#include "components/images/kova_images.h"
#include "components/images/kova_map_image.h"
#include "components/images/kova_tile.h"
#include "components/text/kova_mes.h"
#include "components/widgets/kova_box.h"
#include "components/widgets/kova_button.h"
#include "components/widgets/kova_cabinet.h"
#include "components/widgets/kova_cg_label.h"
#include "components/widgets/kova_edit.h"
#include "components/widgets/kova_gauge.h"
#include "components/widgets/kova_label.h"
#include "components/widgets/kova_menu.h"
#include "components/widgets/kova_prop_motion.h"
#include "components/widgets/kova_slider.h"
#include "components/widgets/kova_timer.h"
#include "core/vocabulary.h"

namespace kova {

void RegisterSceneKinds(TComponentFactory& kinds) {
  // Each KT_ code is mapped to the Make instance of one class, so the factory builds that class
  // when asked for the code.
  kinds.Register(KT_BOX, &TComponentFactory::Make<TKovaBox>);
  kinds.Register(KT_TIMER, &TComponentFactory::Make<TKovaTimer>);
  kinds.Register(KT_IMAGES, &TComponentFactory::Make<TKovaImages>);
  kinds.Register(KT_BUTTON, &TComponentFactory::Make<TKovaButton>);
  kinds.Register(KT_TILE, &TComponentFactory::Make<TKovaTile>);
  kinds.Register(KT_CABINET, &TComponentFactory::Make<TKovaCabinet>);
  kinds.Register(KT_LABEL, &TComponentFactory::Make<TKovaLabel>);
  kinds.Register(KT_MENU, &TComponentFactory::Make<TKovaMenu>);
  kinds.Register(KT_MES, &TComponentFactory::Make<TKovaMes>);
  kinds.Register(KT_MAPIMG, &TComponentFactory::Make<TKovaMapImage>);
  kinds.Register(KT_EDIT, &TComponentFactory::Make<TKovaEdit>);
  kinds.Register(KT_MEMO, &TComponentFactory::Make<TKovaMemo>);
  kinds.Register(KT_SLIDER, &TComponentFactory::Make<TKovaSlider>);
  kinds.Register(KT_SCROLLBAR, &TComponentFactory::Make<TKovaScrollbar>);
  kinds.Register(KT_GAUGE, &TComponentFactory::Make<TKovaGauge>);
  kinds.Register(KT_CGLABEL, &TComponentFactory::Make<TKovaCGLabel>);
  kinds.Register(KT_PROPMOTION, &TComponentFactory::Make<TKovaPropMotion>);
  kinds.Register(KT_FIRE, &TComponentFactory::Make<TKovaFire>);
  kinds.Register(KT_PARTICLE, &TComponentFactory::Make<TKovaParticle>);
  kinds.Register(KT_WAVE, &TComponentFactory::Make<TKovaWave>);
}

void TSceneSubsystem::Register(TSubsystemRegistry& registry) {
  // Kinds and commands are registered only when the registry offers a factory and a command table;
  // the maker slot and the ports are set in every case.
  if (registry.kinds) RegisterSceneKinds(*registry.kinds);
  if (registry.commands) {
    RegisterMediaCommands(*registry.commands, parts_.Root());
    RegisterCabinetCommands(*registry.commands, parts_.Root());
  }
  registry.makers = &parts_.Makers();
  // A single services object serves four ports, so the scene, message, root and input ports all
  // answer from the same root container.
  registry.scene = &services_;
  registry.messages = &services_;
  registry.root = &services_;
  registry.input = &services_;
  registry.history = &parts_.HistoryPort();
}

void TSceneSubsystem::Start(const TGameStart& game) {
  // The tables were first built at construction, before any screen existed, for 15 bits; this
  // rebuild uses the host's actual depth.
  parts_.BuildColorTables();
  parts_.Root().SetWidth(game.screen_width);
  parts_.Root().SetHeight(game.screen_height);
}

}  // namespace kova
