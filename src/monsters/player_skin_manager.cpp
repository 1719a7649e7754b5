// Skin application at creation (and when the skin shop changes the worn skin): the worn skin, then
// fat, small, strong in order (a renderer listed twice ends with the later list's material).
#include "monsters/player_skin_manager.h"

#include <algorithm>

#include "flow/stored_keys.h"
#include "flow/wardrobe.h"
#include "platform/render/mesh_renderer.h"
#include "platform/services/store.h"

namespace munch {

void PlayerSkinManager::SkinDetails::Reflect(Reflector<SkinDetails>& r) {
    r.field("fatMat", &SkinDetails::fatMat);
    r.field("smallMat", &SkinDetails::smallMat);
    r.field("strongMat", &SkinDetails::strongMat);
}

void PlayerSkinManager::Reflect(Reflector<PlayerSkinManager>& r) {
    r.field("skinData", &PlayerSkinManager::skinData).required();
    r.field("fatMatList", &PlayerSkinManager::fatMatList);
    r.field("smallMatList", &PlayerSkinManager::smallMatList);
    r.field("strongMatList", &PlayerSkinManager::strongMatList);
}

int PlayerSkinManager::SkinIndexFor(int stored, int skinCount) {
    // A damaged store could hold a negative index; the first skin is the safe reading of it.
    if (stored < 0) return 0;
    return stored >= skinCount ? skinCount - 1 : stored;
}

void PlayerSkinManager::Awake() {
    ApplyWornSkin();
}

void PlayerSkinManager::ApplyWornSkin() {
    if (skinData.empty()) return;
    const int n = static_cast<int>(std::min<size_t>(skinData.size(), kMaxSkins));
    const SkinDetails& skin = skinData[static_cast<size_t>(WornSkin(GameStore(world()), n))];
    for (MeshRenderer* r : fatMatList) {
        if (r) r->SetSharedMaterial(skin.FatMat());
    }
    for (MeshRenderer* r : smallMatList) {
        if (r) r->SetSharedMaterial(skin.SmallMat());
    }
    for (MeshRenderer* r : strongMatList) {
        if (r) r->SetSharedMaterial(skin.StrongMat());
    }
}

MUNCH_REGISTER(PlayerSkinManager);
MUNCH_REGISTER_NAMED(PlayerSkinManager::SkinDetails, SkinDetails);

}  // namespace munch
