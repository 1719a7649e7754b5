// Mouth anchors: scene data only.
#include "monsters/monster_holder.h"

namespace munch {

void MonsterHolder::Reflect(Reflector<MonsterHolder>& r) {
    r.field("smallMouth", &MonsterHolder::smallMouth);
    r.field("fatMouth", &MonsterHolder::fatMouth);
    r.field("strongMouth", &MonsterHolder::strongMouth);
}

MUNCH_REGISTER(MonsterHolder);

}  // namespace munch
