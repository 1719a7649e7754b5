// The arena benchmark stays a steady state: swallowed monsters come back as new ones (reset, in their
// container, with their body), are caught again, and the scene stops growing.
#include "tools/bench_arena.h"

#include <gtest/gtest.h>

#include <map>

#include "monsters/player_controller.h"
#include "platform/anim/animator.h"
#include "platform/physics/collider.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

struct Seen {
    bool dead = false;
    int lives = 1;
};

TEST(BenchArena, SwallowedMonstersComeBackAsNewAndTheSceneStopsGrowing) {
    BenchArenaOptions o;
    o.monsters = 60;
    o.frames = 3600;
    o.warmup = 0;
    o.contentDir = MUNCH_SOURCE_DIR "/content";
    std::map<const Object*, Seen> seen;
    int returns = 0, caughtAgain = 0;
    size_t objectsAt300 = 0, objectsAtEnd = 0;
    int64_t respawnsAt300 = 0;
    std::vector<std::string> faults;
    int64_t respawnsSoFar = 0;  // swallows begun before the frame: its next frame's respawns
    o.afterFrame = [&](World& w, int frame, bool) {
        const Object* enemies = w.Find("/Enemies");
        const Object* turtles = w.Find("/Turtles");
        size_t objects = 0;
        w.ForEachObject([&](Object& obj) {
            ++objects;
            auto* pc = obj.Get<PlayerController>();
            if (!pc || !obj.activeInHierarchy()) return;
            Seen& s = seen[&obj];
            if (pc->isDead && !s.dead) {
                ++respawnsSoFar;
                if (s.lives > 1) ++caughtAgain;
            }
            if (s.dead && !pc->isDead) {
                // Back after one frame of its new life: nothing of the old one is left.
                ++returns;
                ++s.lives;
                const bool turtle = pc->isEatableMonster;
                if (obj.parent() != (turtle ? turtles : enemies) && pc->isAi)
                    faults.push_back(obj.path() + ": not in its container");
                if (pc->playerScore != 1 || pc->currentEvolution != 0 || pc->isFat || pc->isMonstaer)
                    faults.push_back(obj.path() + ": score or evolution not reset");
                if (!obj.Get<Body>()) faults.push_back(obj.path() + ": no body");
                if (obj.localScale() != vec3(turtle ? 0.5f : 1.0f))
                    faults.push_back(obj.path() + ": scale not reset");
                if (!turtle &&
                    !(pc->smallCharAnim->object()->activeSelf() && !pc->fatCharAnim->object()->activeSelf() &&
                      !pc->monsterCharAnim->object()->activeSelf()))
                    faults.push_back(obj.path() + ": not in its small form");
            }
            s.dead = pc->isDead;
        });
        if (frame == 1200) {
            objectsAt300 = objects;
            respawnsAt300 = respawnsSoFar;
        }
        objectsAtEnd = objects;
    };
    const BenchArenaResult r = RunBenchArena(o);
    for (const std::string& f : faults) ADD_FAILURE() << f;
    EXPECT_GT(r.swallows, 200) << "too few swallows for the run to show anything";
    EXPECT_GT(returns, r.respawns / 2) << "respawns " << r.respawns << ", monsters back " << returns;
    EXPECT_GT(caughtAgain, 50) << "monsters brought back are not caught again";
    EXPECT_LT(r.copies * 4, r.respawns) << "most respawns should bring a swallowed monster back";
    // A copy per respawn added about twenty objects; now only the pool's high-water mark grows, by
    // far less than one object per respawn.
    const int64_t later = respawnsSoFar - respawnsAt300;
    EXPECT_GT(later, 500) << "growth "
                          << (static_cast<int64_t>(objectsAtEnd) - static_cast<int64_t>(objectsAt300));
    EXPECT_LT(static_cast<int64_t>(objectsAtEnd) - static_cast<int64_t>(objectsAt300), later / 4)
        << "objects at frame 300: " << objectsAt300 << ", at the end: " << objectsAtEnd;
}

}  // namespace
}  // namespace munch
