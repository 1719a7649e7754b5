// Arrow step: hide, project the monster, and show the arrow on the screen-edge ellipse only when the
// monster is in front of the camera and outside the viewport. The angle is taken in viewport units,
// so on a portrait screen it is the viewport direction, not the pixel direction.
#include "camera/face_arrow_script.h"

#include <cmath>

#include "monsters/player_controller.h"
#include "platform/math.h"
#include "platform/render/camera.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"

namespace munch {

void FaceArrowScript::Reflect(Reflector<FaceArrowScript>& r) {
    r.field("goTarget", &FaceArrowScript::goTarget).required();
}

void FaceArrowScript::Start() {
    rendere = object()->Get<Image>();
}

void FaceArrowScript::Update() {
    // A file without a target is refused at load; an arrow built in code without one stays hidden.
    const PlayerController* monster = goTarget != nullptr ? goTarget->Get<PlayerController>() : nullptr;
    if (monster == nullptr || rendere == nullptr) {
        if (rendere != nullptr) rendere->setEnabled(false);
        return;
    }
    // The removal happens after this frame: the arrow is still placed once below.
    if (monster->isDead) world().Destroy(object());

    rendere->setEnabled(false);
    const Camera* cam = Camera::Main(world());
    if (cam == nullptr) return;
    const vec3 v = cam->WorldToViewportPoint(goTarget->position());
    if (v.z < cam->nearClipPlane) return;
    if (v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f) return;

    rendere->setEnabled(true);
    const float a = std::atan2(v.x - 0.5f, v.y - 0.5f);
    object()->setLocalRotation(EulerToQuat(vec3(0.0f, 0.0f, a * -kRadiansToDegrees)));
    const vec3 edge(0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a),
                    cam->nearClipPlane + kDepthPastNear);
    object()->setPosition(cam->ViewportToScreenPoint(edge));
}

MUNCH_REGISTER(FaceArrowScript);

}  // namespace munch
