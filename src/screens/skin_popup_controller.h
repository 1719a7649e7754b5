// The theme unlock popup, shown by the start screen right after it moved the stored theme index on:
// the new theme's picture and name (the index clamped to the last entry) under a turning award
// light, until the player closes it. The theme list must not be empty: rejected at load.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Image;
class Object;
class TextLabel;
struct Sprite;

class SkinPopupController : public Behaviour {
  public:
    // One theme as the popup announces it.
    struct ThemeDetails {
        static void Reflect(Reflector<ThemeDetails>& r);

        const Sprite* DisplayImage() const { return displayImage; }
        const std::string& ThemeName() const { return themeName; }

        const Sprite* displayImage = nullptr;  // picture of the theme
        std::string themeName;                 // its name, shown unchanged
    };

    static void Reflect(Reflector<SkinPopupController>& r);

    // --- fields, in declared order ---
    Object* awardLight = nullptr;         // the award light that turns
    float awardLightSpeed = 0.0f;         // its turning rate, degrees per second about z
    TextLabel* themeNameTxt = nullptr;    // the theme's name
    Image* displayImg = nullptr;          // the theme's picture
    std::vector<ThemeDetails> themeData;  // themes in the start screen's order (index = stored index)

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;
    void Update() override;
    const char* Validate() const override;

    // --- operations ---
    void ClaimButton();
};

}  // namespace munch
