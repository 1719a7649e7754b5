// The coin flight: copies of a coin icon burst from this element to random stops close by (out-back
// ease), then fly straight to the wallet (linear), all built in one frame and landing at scattered
// times. Purely a picture: the caller has already paid. Each landing vibrates and, on the
// level-complete screen, bumps the wallet; the copy is then removed.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Object;
class UIRect;

class CoinsReward : public Behaviour {
  public:
    static void Reflect(Reflector<CoinsReward>& r);

    // --- tuning ---
    static constexpr float kBurstMinSeconds = 0.3f, kBurstMaxSeconds = 0.6f;
    static constexpr float kFlyMinSeconds = 0.25f, kFlyMaxSeconds = 0.5f;
    static constexpr float kWalletBump = 1.15f;  // the wallet's scale factor at each landing
    static constexpr int kStartVibrationMs = 35;
    static constexpr int kLandingVibrationMs = 25;

    // --- fields, in declared order ---
    Object* rewardPrefab = nullptr;  // the coin icon template copied per coin
    Object* destinaion = nullptr;    // the wallet icon the coins fly to
    Object* parent = nullptr;        // where the copies are created
    int amount = 0;                  // coin icons per flight (not the coin value)
    float coinZPos = 100.0f;         // world z of the coins during the flight
    float xYOffset = 15.0f;          // half-size of the square of first stops, world units (canvas points)
    bool callOnStart = false;        // play once as soon as the object starts
    bool lcPanel = false;            // landings bump the level-complete screen's wallet

    // --- engine callbacks ---
    void Start() override;

    // --- operations ---
    void Animate();

  private:
    UIRect* rt = nullptr;  // own rectangle; its world position is the start point (looked up per flight)
};

}  // namespace munch
