// Mouth set-up (owner and level-dependent depth) and the hand-over of every entering volume.
#include "monsters/mouth_collider.h"

#include <algorithm>

#include "flow/game_manager.h"
#include "monsters/player_controller.h"
#include "platform/physics/collider.h"
#include "platform/scene/object.h"

namespace munch {

void MouthCollider::Reflect(Reflector<MouthCollider>& r) {
    r.field("pc", &MouthCollider::pc);
}

void MouthCollider::Start() {
    Object& self = *object();
    pc = self.parent() ? self.parent()->Get<PlayerController>() : nullptr;
    const int level = GameManager::Instance ? GameManager::Instance->GetCurrentLevel() : 0;
    // Low levels get a deeper mouth. The formula reaches zero depth from level 10 + 5 z on; the
    // floor keeps a fifth of the scene's depth so high levels can still eat.
    vec3 s = self.localScale();
    const float sceneDepth = s.z;
    s.z = std::max(sceneDepth + (10.0f - static_cast<float>(level)) * 0.2f, kMinDepthShare * sceneDepth);
    self.setLocalScale(s);
}

void MouthCollider::OnTriggerEnter(Collider& other) {
    if (pc) pc->Collided_Internal(other);
}

MUNCH_REGISTER(MouthCollider);

}  // namespace munch
