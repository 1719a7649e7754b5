// The thumb of the scene-0 tests that play a level: a deterministic heading on the ground (x, z)
// towards prey and away from stronger monsters, or into the mouth of one chosen hunter. The caller
// holds the stick at that heading, through injected axes or a gamepad's stick.
#pragma once

#include "level_fixture.h"

namespace munch::test {

// The heading towards the best prey for its distance, out of the way of stronger monsters.
vec3 TowardsPrey(LevelWorld& f);
// The heading that meets `hunter` head-on, out of the way of the other enemies.
vec3 IntoTheMouthOf(LevelWorld& f, PlayerController& hunter);

}  // namespace munch::test
