// Follow camera. Every blend is a + (b - a) * t with t = frame time * rate clamped to [0, 1], in the
// after-frame step so the camera sees where the player moved this frame; the scaled frame time is
// used, so the death sequence's slow motion slows the camera too. The field of view is blended from
// the value the camera shows, then clamped; fov_internal itself keeps every step unbounded.
#include "camera/camera_controller.h"

#include <algorithm>
#include <cmath>

#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/render/camera.h"
#include "platform/scene/world.h"

namespace munch {

CameraController* CameraController::Instance = nullptr;

void CameraController::Reflect(Reflector<CameraController>& r) {
    r.field("aimPos", &CameraController::aimPos)
        .field("cam", &CameraController::cam)
        .field("camLerpSpeed", &CameraController::camLerpSpeed)
        .positive()
        .field("rotationSpeed", &CameraController::rotationSpeed)
        .positive()
        .field("cameraAimPos", &CameraController::cameraAimPos)
        .field("fovLerpSpeed", &CameraController::fovLerpSpeed)
        .positive()
        .field("offset", &CameraController::offset)
        .field("fov_internal", &CameraController::fov_internal)
        .field("distanceFollowsScale", &CameraController::distanceFollowsScale)
        .field("startScale", &CameraController::startScale);
    r.op("SetCameraAim", &CameraController::SetCameraAim)
        .op("IncreaseCamFOV", &CameraController::IncreaseCamFOV)
        .op("GameCompleteZoom", &CameraController::GameCompleteZoom);
    r.instance(&CameraController::Instance);
}

CameraController::~CameraController() {
    if (Instance == this) Instance = nullptr;
}

float CameraController::AppliedFieldOfView(float fov) {
    return std::clamp(fov, kMinFieldOfView, kMaxFieldOfView);
}

float CameraController::DistanceScale() const {
    if (distanceFollowsScale <= 0.0f || startScale <= 0.0f) return 1.0f;
    const LevelManager* lm = LevelManager::Instance;
    if (lm == nullptr || lm->playerObj == nullptr) return 1.0f;
    const float ratio = lm->playerObj->object()->lossyScale().x / startScale;
    return ratio > 0.0f ? std::pow(ratio, distanceFollowsScale) : 1.0f;
}

// --- engine callbacks ---

void CameraController::Awake() {
    Instance = this;
}

void CameraController::Start() {
    Object& self = *object();
    // The start view: a parentless aim holding the camera's own pose, so the camera stays put.
    Object* local = world().CreateObject("CameraAim_Local");
    local->setPosition(self.position());
    local->setEulerAngles(self.localEulerAngles());
    aimPos = local;

    LevelManager* lm = LevelManager::Instance;
    if (lm != nullptr && lm->playerObj != nullptr && cameraAimPos != nullptr) {
        offset = lm->playerObj->object()->position() - cameraAimPos->position();
    }
    if (lm != nullptr && lm->playerObj != nullptr) startScale = lm->playerObj->object()->lossyScale().x;
    cam = self.Get<Camera>();
    if (cam != nullptr) fov_internal = cam->fieldOfView;
}

void CameraController::LateUpdate() {
    Object& self = *object();
    LevelManager* lm = LevelManager::Instance;
    if (lm != nullptr && lm->levelStarted && cameraAimPos != nullptr) {
        if (lm->playerObj != nullptr)
            cameraAimPos->setPosition(lm->playerObj->object()->position() - offset * DistanceScale());
        aimPos = cameraAimPos;
    }

    const float dt = Time::deltaTime();
    if (cam != nullptr) {
        const float blended = Lerp(cam->fieldOfView, fov_internal, dt * fovLerpSpeed);
        cam->fieldOfView = AppliedFieldOfView(blended);
    }
    if (aimPos != nullptr) {
        self.setPosition(Lerp(self.position(), aimPos->position(), dt * camLerpSpeed));
        self.setRotation(Nlerp(self.rotation(), aimPos->rotation(), dt * rotationSpeed));
    }
}

// --- public operations ---

void CameraController::SetCameraAim() {
    if (aimPos == nullptr || cameraAimPos == nullptr) return;
    aimPos->setPosition(cameraAimPos->position());
    aimPos->setRotation(cameraAimPos->rotation());
}

void CameraController::IncreaseCamFOV() {
    if (LevelManager::Instance != nullptr) fov_internal += LevelManager::Instance->sizeIncreaseFOVIncrement;
}

void CameraController::GameCompleteZoom(float zoomAmount) {
    fov_internal += zoomAmount;
}

MUNCH_REGISTER(CameraController);

}  // namespace munch
