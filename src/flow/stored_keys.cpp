// The store and services as the game reaches them, and the switch rule. A world built without the
// services (a bare test world, a tool) gets them on first use, over the world's data folder (in
// memory when it has none), with one error in the log so the missing set-up is seen.
#include "flow/stored_keys.h"

#include <algorithm>

#include "platform/scene/world.h"
#include "platform/services/services_system.h"

namespace munch {

bool ReadSwitch(const Store& store, std::string_view key) {
    return SwitchIsOn(store.GetInt(key, 0));
}

ServicesSystem& GameServices(World& world) {
    if (ServicesSystem* s = world.system<ServicesSystem>()) return *s;
    world.log().Error(
        "flow: the world has no ServicesSystem; the game's store, vibration and analytics expected "
        "one, adding them now over the world's data folder");
    return world.AddSystem<ServicesSystem>(world);
}

Store& GameStore(World& world) {
    return GameServices(world).store;
}

float NextSkinFill(float fill) {
    // Single-precision steps on purpose: 0.2f added five times from 0 lands on exactly 1.0f.
    const float next = fill + 0.2f;
    return std::min(next, 1.0f);
}

}  // namespace munch
