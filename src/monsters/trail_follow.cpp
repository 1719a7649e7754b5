// Trail follow: x and z from the monster, y kept; removal is requested, so this frame still places it.
#include "monsters/trail_follow.h"

#include "monsters/player_controller.h"
#include "platform/scene/world.h"

namespace munch {

void TrailFollow::Reflect(Reflector<TrailFollow>& r) {
    r.field("targetGO", &TrailFollow::targetGO);
    r.field("pc", &TrailFollow::pc);
}

void TrailFollow::Awake() {
    FollowTarget();
}

void TrailFollow::Start() {
    pc = targetGO ? targetGO->Get<PlayerController>() : nullptr;
}

void TrailFollow::Update() {
    if (pc && pc->isDead) world().Destroy(object());
    FollowTarget();
}

void TrailFollow::FollowTarget() {
    if (!targetGO) return;
    const vec3 t = targetGO->position();
    Object& self = *object();
    self.setPosition(vec3(t.x, self.position().y, t.z));
}

MUNCH_REGISTER(TrailFollow);

}  // namespace munch
