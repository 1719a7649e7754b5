// The new-skin screen: the next skin's picture filled to the progress towards it, one step of 0.2 per
// visit (five won levels per skin, bonus levels included), a percentage counting up, then the claim
// button at 100 % or the continue button otherwise; a radial graphic turns meanwhile. The picture and
// the claim are the lowest skin not yet owned (the skin shop may have sold the next one); the claim's
// writes go in one store transaction. The picture list must not be empty: rejected at load.
#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/coroutine.h"
#include "platform/scene/registry.h"

namespace munch {

class Image;
class Object;
class TextLabel;
struct Sprite;

class NewSkinPanelController : public Behaviour {
  public:
    static void Reflect(Reflector<NewSkinPanelController>& r);

    // --- tuning ---
    static constexpr float kWaitSeconds = 1.0f;   // before the fill, and before the button
    static constexpr float kFillSnapGap = 0.01f;  // the last bit of the fill is set, not eased
    static constexpr int kFilledVibrationMs = 25;
    static constexpr int kButtonVibrationMs = 35;

    // --- fields, in declared order ---
    Object* radial = nullptr;              // the radial graphic that turns
    float radialSpeed = 0.0f;              // its turning rate, degrees per second about z
    Image* fillImage = nullptr;            // the next skin's picture, filled to the progress
    Object* claimButton = nullptr;         // offered when the skin is unlocked
    Object* continueButton = nullptr;      // offered otherwise
    float fillImageSpeed = 0.0f;           // easing rate of the fill, per second
    std::vector<const Sprite*> skinImage;  // pictures of every skin, indexed like the skins
    TextLabel* percentText = nullptr;      // the fill as a whole percentage and "%"

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;
    void Update() override;
    const char* Validate() const override;

    // --- operations ---
    void ClaimButton();
    void ContinueButton();

    // "<fill x 100, truncated>%".
    static void FormatPercent(float fill, char (&out)[8]);

  private:
    int NextFreeSkin() const;
    Co FillImage();
    void ShowPercent(float fill);

    float targetFill = 0.0f;      // the fill this visit ends at
    bool unlocked = false;        // the skin is complete
    bool claimCalled = false;     // the claim was pressed: a second press does nothing until the reload
    bool continueCalled = false;  // the same for the continue
};

}  // namespace munch
