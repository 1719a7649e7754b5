// The mouth anchors of one monster, one per evolution form: a swallowed monster is pulled into the
// anchor of the eater's form at the moment the swallow begins.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

class MonsterHolder : public Behaviour {
  public:
    static void Reflect(Reflector<MonsterHolder>& r);

    Object* smallMouth = nullptr;   // mouth anchor of the small form
    Object* fatMouth = nullptr;     // mouth anchor of the fat form
    Object* strongMouth = nullptr;  // mouth anchor of the monster form
};

}  // namespace munch
