// Score label step: removal request, the turn to the target, the score text, shown or not.
#include "monsters/face_to_cam.h"

#include <charconv>

#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"

namespace munch {

void FaceToCam::Reflect(Reflector<FaceToCam>& r) {
    r.field("target", &FaceToCam::target);
    r.field("scoreTxt", &FaceToCam::scoreTxt);
    r.field("playerController", &FaceToCam::playerController);
    r.field("hideBeforeStart", &FaceToCam::hideBeforeStart);
}

void FaceToCam::LateUpdate() {
    if (!playerController) return;
    if (playerController->isDead) world().Destroy(object());
    if (target) object()->LookAt(target->position(), vec3(0.0f, 1.0f, 0.0f));
    if (scoreTxt) {
        // Written every frame into a stack buffer: a score change shows at once, with no allocation.
        char buf[16];
        const auto res = std::to_chars(buf, buf + sizeof buf, playerController->playerScore);
        scoreTxt->SetText(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
        if (hideBeforeStart) {
            const LevelManager* lm = LevelManager::Instance;
            const bool shown = lm == nullptr || lm->levelStarted;
            if (scoreTxt->enabled() != shown) scoreTxt->setEnabled(shown);
        }
    }
}

MUNCH_REGISTER(FaceToCam);

}  // namespace munch
