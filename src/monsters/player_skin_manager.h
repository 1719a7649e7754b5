// Dresses a monster in the worn skin at creation: each form model's renderers get that skin's
// material for the form (by swap, not by copy). The new-skin screen's claim reloads the scene; the
// skin shop, which changes the worn skin on the start screen, dresses the player again at once.
#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Material;
class MeshRenderer;

class PlayerSkinManager : public Behaviour {
  public:
    // One skin: a material for each form of the monster.
    struct SkinDetails {
        static void Reflect(Reflector<SkinDetails>& r);

        Material* FatMat() const { return fatMat; }
        Material* SmallMat() const { return smallMat; }
        Material* StrongMat() const { return strongMat; }

        Material* fatMat = nullptr;     // fat form
        Material* smallMat = nullptr;   // small form
        Material* strongMat = nullptr;  // strong (monster) form
    };

    static void Reflect(Reflector<PlayerSkinManager>& r);

    std::vector<SkinDetails> skinData;         // skins in unlock order; entry 0 before any unlock
    std::vector<MeshRenderer*> fatMatList;     // renderers of the fat form's model
    std::vector<MeshRenderer*> smallMatList;   // renderers of the small form's model
    std::vector<MeshRenderer*> strongMatList;  // renderers of the strong form's model

    void Awake() override;
    // Dresses the renderers in the worn skin (the shop's choice, else the stored index's skin).
    void ApplyWornSkin();

    // The skin index worn for a stored index: past the table the last skin stays on.
    static int SkinIndexFor(int stored, int skinCount);
};

}  // namespace munch
