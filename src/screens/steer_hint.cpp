// Steer hint: the first held pointer (a touch, the mouse, steering keys or the bot's stick) ends it.
#include "screens/steer_hint.h"

#include "platform/scene/input.h"
#include "platform/scene/object.h"

namespace munch {

void SteerHint::Reflect(Reflector<SteerHint>&) {}

void SteerHint::Update() {
    if (Input::GetPointerHeld()) object()->SetActive(false);
}

MUNCH_REGISTER(SteerHint);

}  // namespace munch
