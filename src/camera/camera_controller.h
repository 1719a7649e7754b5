// The follow camera. Until the level starts it holds its scene pose (the start view); from the first
// after-frame step that sees the level started it chases cameraAimPos, kept at the scene's displacement
// from the player. The field of view eases towards fov_internal, which growth raises and the win
// lowers; the displacement may stretch with the player's scale. fov_internal is plain arithmetic with no
// bound; only the value put on the camera is clamped to [kMinFieldOfView, kMaxFieldOfView], since nine growth
// steps alone add 90 degrees.
#pragma once

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

class Camera;

class CameraController : public Behaviour {
  public:
    static void Reflect(Reflector<CameraController>& r);

    // --- tuning ---
    static constexpr float kMinFieldOfView = 20.0f;  // degrees; bounds of the applied view
    static constexpr float kMaxFieldOfView = 120.0f;

    // The scene-wide instance, set at creation.
    static CameraController* Instance;

    // --- fields, in declared order ---
    Object* aimPos = nullptr;        // pose eased towards: "CameraAim_Local", then cameraAimPos
    Camera* cam = nullptr;           // the camera on this object
    float camLerpSpeed = 10.0f;      // position blend rate, 1/s
    float rotationSpeed = 10.0f;     // rotation blend rate, 1/s
    Object* cameraAimPos = nullptr;  // in-play pose; its rotation is the scene's, never written here
    float fovLerpSpeed = 5.0f;       // field-of-view blend rate, 1/s
    vec3 offset{0.0f};               // player minus cameraAimPos as placed in the scene, world units
    float fov_internal = 0.0f;       // target field of view, degrees, unbounded
    // 0: the aim keeps the scene's displacement from the player. k > 0: the displacement is
    // stretched by (player's world scale / its scale at set-up)^k, so a grown monster keeps room
    // around it on the screen.
    float distanceFollowsScale = 0.0f;
    float startScale = 1.0f;  // the player's world scale at set-up

    ~CameraController() override;

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // --- public operations ---
    // Copies cameraAimPos's world position and rotation onto the current aim object.
    void SetCameraAim();
    // Target + the level manager's sizeIncreaseFOVIncrement (read now).
    void IncreaseCamFOV();
    // Target + zoomAmount (the win calls it with -20).
    void GameCompleteZoom(float zoomAmount);

    // The field of view actually put on the camera for a blended value.
    static float AppliedFieldOfView(float fov);
    // What the displacement from the player is multiplied by now (1 unless distanceFollowsScale).
    float DistanceScale() const;
};

}  // namespace munch
