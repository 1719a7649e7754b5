// Rival ring: compares the rival's score with the player's after every frame's eating.
#include "monsters/rival_ring.h"

#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/render/mesh_renderer.h"

namespace munch {

void RivalRing::Reflect(Reflector<RivalRing>& r) {
    r.field("rival", &RivalRing::rival)
        .field("ring", &RivalRing::ring)
        .field("edibleMat", &RivalRing::edibleMat)
        .field("dangerMat", &RivalRing::dangerMat);
}

void RivalRing::LateUpdate() {
    const LevelManager* lm = LevelManager::Instance;
    // While a link, the level manager or its player is absent, the ring keeps the material it last
    // had.
    if (!rival || !ring || !lm || !lm->playerObj) return;
    // With the player at 30, a rival at 30 gets edibleMat and one at 31 gets dangerMat.
    Material* want = Edible(rival->playerScore, lm->playerObj->playerScore) ? edibleMat : dangerMat;
    // shown_ starts null, so the first non-null choice is always applied.
    if (want != shown_) {
        ring->SetSharedMaterial(want);
        shown_ = want;
    }
}

MUNCH_REGISTER(RivalRing);

}  // namespace munch
