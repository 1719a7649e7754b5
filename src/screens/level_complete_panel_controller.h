// The level-complete screen: the player's kills and the reward (100 coins plus 10 per kill), the
// theme bar easing from the previous third to the new one, the wallet icon that bumps when a coin
// lands, and the one claim: it pays at once, sends the coin flight and two seconds later hands over
// to the new-skin screen. The start screen writes currentProgress, left and right before play.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/coroutine.h"
#include "platform/scene/registry.h"

namespace munch {

class CoinsReward;
class Image;
class Object;
class TextLabel;
struct Sprite;

class LevelCompletePanelController : public Behaviour {
  public:
    static void Reflect(Reflector<LevelCompletePanelController>& r);

    // --- tuning ---
    static constexpr int kBaseReward = 100;    // coins for every won level
    static constexpr int kRewardPerKill = 10;  // coins per swallowed enemy
    static constexpr float kFillDelaySeconds = 0.5f;
    static constexpr float kFillSnapGap = 0.02f;  // the last bit of the bar is set, not eased
    static constexpr float kHandOverSeconds = 2.0f;

    // --- fields, in declared order ---
    TextLabel* killsText = nullptr;       // the kill count
    TextLabel* rewardCashText = nullptr;  // the coin reward
    CoinsReward* coinsReward = nullptr;   // the flight played on claim
    int kills = 0;                        // the player's kills, copied when the screen opens (runtime)
    Object* cashWallet = nullptr;         // the wallet icon that bumps
    float multiplyValue = 1.0f;           // wallet icon's uniform scale; 1.15 on each arrival (runtime)
    float lerpSpeed = 2.0f;               // rate the bump eases back to 1, per second
    Object* claimText = nullptr;          // the claim prompt, hidden once claimed
    Image* leftProgress = nullptr;        // left end of the theme bar; shows `left`
    Image* rightProgress = nullptr;       // right end; shows `right`
    Image* fillImage = nullptr;           // the theme bar's fill (fill amount 0..1)
    int currentProgress = 0;              // the level's place in its theme, 0..2 (from the start screen)
    const Sprite* left = nullptr;         // current theme's picture (from the start screen)
    const Sprite* right = nullptr;        // next theme's picture (from the start screen)
    float fillImageSpeed = 1.0f;          // easing rate of the fill, per second
    bool claimed = false;                 // the reward was claimed: a second claim does nothing

    // --- engine callbacks ---
    void Start() override;
    void Update() override;

    // --- operations ---
    void TapToClaim();
    int Reward() const { return kBaseReward + kRewardPerKill * kills; }

  private:
    void SetProgress();
    Co FillImageCr(float start, float end);
    Co ClaimLoadScene();
};

}  // namespace munch
