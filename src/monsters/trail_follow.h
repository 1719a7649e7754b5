// A trail under a monster: follows it in the horizontal plane at its own height, exactly, every
// frame, and removes itself the moment the monster is caught.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

class PlayerController;

class TrailFollow : public Behaviour {
  public:
    static void Reflect(Reflector<TrailFollow>& r);

    Object* targetGO = nullptr;      // the monster followed
    PlayerController* pc = nullptr;  // its controller, found before the first frame

    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    void FollowTarget();
};

}  // namespace munch
