// Hook actions called by animation events and buttons of the scene. Loads are requested, not done:
// the world carries them out at the end of the frame, so the animation that asked finishes its step.
#include "flow/functional_script.h"

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "flow/stored_keys.h"
#include "monsters/player_controller.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"

namespace munch {

void FunctionalScript::Reflect(Reflector<FunctionalScript>& r) {
    r.op("CheckLevel", &FunctionalScript::CheckLevel)
        .op("SetThisInactive", &FunctionalScript::SetThisInactive)
        .op("DestroyThis", &FunctionalScript::DestroyThis)
        .op("ReloadScene", &FunctionalScript::ReloadScene)
        .op("ResetAnimLayer", &FunctionalScript::ResetAnimLayer)
        .op("PauseAnim", &FunctionalScript::PauseAnim);
}

void FunctionalScript::CheckLevel() {
    GameManager* gm = GameManager::Instance;
    if (gm != nullptr && gm->isOnboardingLevel) return;
    const int level =
        gm != nullptr ? gm->GetCurrentLevel() : ReadStored(GameStore(world()), keys::kCurrentLevel);
    if (level == 0 || level == 1) world().LoadScene(kOnboardingScene);
}

void FunctionalScript::SetThisInactive() {
    object()->SetActive(false);
}

void FunctionalScript::DestroyThis() {
    world().Destroy(object());
}

int FunctionalScript::ReloadTarget() {
    // Only the reload after a regular win chooses: a retry and the end of a bonus level reload 0.
    const GameManager* gm = GameManager::Instance;
    const LevelManager* lm = LevelManager::Instance;
    if (gm == nullptr || lm == nullptr || gm->isBonus || !lm->levelCompleted) return kRestartScene;
    return BonusIsDue(ReadWinsSinceBonus(GameStore(world()))) ? kBonusScene : kRestartScene;
}

void FunctionalScript::ReloadScene() {
    world().LoadScene(ReloadTarget());
}

PlayerController* FunctionalScript::GrandparentMonster() const {
    Object* parent = object()->parent();
    Object* grandparent = parent != nullptr ? parent->parent() : nullptr;
    return grandparent != nullptr ? grandparent->Get<PlayerController>() : nullptr;
}

void FunctionalScript::ResetAnimLayer() {
    if (PlayerController* pc = GrandparentMonster()) pc->ResetAnimLayer();
}

void FunctionalScript::PauseAnim() {
    if (PlayerController* pc = GrandparentMonster()) pc->WaitPause();
}

MUNCH_REGISTER(FunctionalScript);

}  // namespace munch
