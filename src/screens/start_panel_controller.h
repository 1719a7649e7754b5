// The start screen: the level label, the row of three markers for the current environment theme, the
// theme advance every third won regular level (with the popup), the theme applied to the arena (sky,
// ground, scenery) followed by a navigation-mesh rebuild, and the values it hands the level-complete
// screen. A bonus level leaves all of it as the scene holds it. The theme list must not be empty and
// the row needs three markers: a scene without them is rejected at load.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Image;
class Material;
class MeshRenderer;
class Object;
class TextLabel;
struct Sprite;

class StartPanelController : public Behaviour {
  public:
    // One environment theme: its sky, ground, picture and scenery.
    struct EnvironmentDetails {
        static void Reflect(Reflector<EnvironmentDetails>& r);

        Material* SkyboxMat() const { return skyboxMat; }
        Material* GroundMat() const { return groundMat; }
        const Sprite* DisplayImage() const { return displayImage; }
        Object* EnvObject() const { return envObject; }

        Material* skyboxMat = nullptr;         // sky material of the theme
        Material* groundMat = nullptr;         // ground material of the theme
        const Sprite* displayImage = nullptr;  // picture at the ends of the marker row
        Object* envObject = nullptr;           // the theme's scenery, shown only while it is active
    };

    static void Reflect(Reflector<StartPanelController>& r);

    // --- tuning ---
    static constexpr float kPulseMidHeight = 0.275f;  // current marker's y scale swings about this
    static constexpr float kPulseHeight = 0.025f;     // ... by this much

    // --- fields, in declared order ---
    TextLabel* levelTxt = nullptr;       // "LEVEL " and the level number
    Image* leftImage = nullptr;          // picture of the current theme
    Image* rightImage = nullptr;         // picture of the next theme
    Color green{0.0f};                   // marker body of a finished level
    Color green_Shadow{0.0f};            // its shadow
    Color yellow{0.0f};                  // marker body of the level about to be played
    Color yellow_Shadow{0.0f};           // its shadow
    Color darkBlue{0.0f};                // marker body of a level still ahead
    Color darkBlue_Shadow{0.0f};         // its shadow
    std::vector<Object*> progressions;   // markers in level order; each first child: Image + Shadow
    vec3 normalScale{1.0f};              // marker scale at rest
    vec3 bulgedScale{1.0f};              // scale of the current marker
    float bulgeSpeed = 0.5f;             // pulse phase rate, radians per second
    MeshRenderer* groundMesh = nullptr;  // the arena ground; gets the theme's ground material
    int progress = 0;                    // index of the current level in its theme (runtime)
    std::vector<EnvironmentDetails> environmentData;  // themes in the order they are reached
    bool deleteAll = false;                           // development switch: erase the store at creation
    float angle = 0.0f;                               // pulse phase, radians (runtime)
    Object* popupPanel = nullptr;                     // the theme unlock popup

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;
    void Update() override;
    const char* Validate() const override;

    // --- operations ---
    bool IsFirstLevel();
    void SettingsButtonClick();

  private:
    void SetProgress();
    void SetProgress_External();
    void BakeGround();
    void PaintMarker(Object* marker, const vec3& scale, const Color& body, const Color& shadow);
};

}  // namespace munch
