// Each coin's four random draws come in a fixed order (x, y, burst time, flight time) so a seeded run
// repeats. The landing callback captures no pointer to this behaviour: it finds the level-complete
// screen through the game manager when the coin lands.
#include "screens/coins_reward.h"

#include "flow/game_manager.h"
#include "platform/anim/tween.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"
#include "screens/level_complete_panel_controller.h"

namespace munch {

void CoinsReward::Reflect(Reflector<CoinsReward>& r) {
    r.field("rewardPrefab", &CoinsReward::rewardPrefab)
        .field("destinaion", &CoinsReward::destinaion)
        .field("parent", &CoinsReward::parent)
        .field("amount", &CoinsReward::amount)
        .field("coinZPos", &CoinsReward::coinZPos)
        .field("xYOffset", &CoinsReward::xYOffset)
        .field("callOnStart", &CoinsReward::callOnStart)
        .field("lcPanel", &CoinsReward::lcPanel);
    r.op("Animate", &CoinsReward::Animate);
}

void CoinsReward::Start() {
    if (callOnStart) Animate();
}

void CoinsReward::Animate() {
    rt = object()->Get<UIRect>();
    GameManager::Instance->VibrateWithAmountAs(kStartVibrationMs);
    if (amount < 1) return;
    const vec3 start = object()->position();
    World& w = world();
    for (int i = 0; i < amount; ++i) {
        Object* coin = w.Instantiate(*rewardPrefab, start, rewardPrefab->localRotation(), parent);
        const float x = Random::Range(start.x - xYOffset, start.x + xYOffset);
        const float y = Random::Range(start.y - xYOffset, start.y + xYOffset);
        const vec3 firstStop(x, y, coinZPos);
        vec3 p = coin->position();
        p.z = coinZPos;
        coin->setPosition(p);
        const float burst = Random::Range(kBurstMinSeconds, kBurstMaxSeconds);
        const float fly = Random::Range(kFlyMinSeconds, kFlyMaxSeconds);
        const vec3 wallet = destinaion->position();  // where the wallet is now, not where it goes
        const bool bumpWallet = lcPanel;
        Tweens::Sequence(coin)
            .Move(firstStop, burst, Ease::OutBack)
            .Move(wallet, fly, Ease::Linear)
            .OnComplete([bumpWallet, coin] {
                GameManager* gm = GameManager::Instance;
                if (bumpWallet)
                    gm->levelCompletePanel->Get<LevelCompletePanelController>()->multiplyValue = kWalletBump;
                gm->VibrateWithAmountAs(kLandingVibrationMs);
                coin->world().Destroy(coin);
            })
            .Start();
    }
}

MUNCH_REGISTER(CoinsReward);

}  // namespace munch
