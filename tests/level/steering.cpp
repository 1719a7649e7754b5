// The steering of the scene-0 play tests; see steering.h.
#include "steering.h"

#include <algorithm>

#include "platform/scene/object.h"

namespace munch::test {
namespace {

vec3 Flat(const vec3& v) {
    return vec3(v.x, 0.0f, v.z);
}

// Stepping out of the line of the enemies that could eat us, close by: they are faster than a small
// player, so running straight ahead of a mouth fails while a step aside works. An enemy counts when
// its score is higher, or higher than ours minus two when it comes at us (it may eat a turtle on the
// way). `ignore` is left out (the hunter the loss test runs into).
struct Escape {
    vec3 flee{0.0f};
    float danger = 0.0f;  // 0 nothing close .. 1 right at a mouth
};

Escape AwayFromThreats(LevelWorld& f, const PlayerController* ignore) {
    const vec3 p = Flat(f.player().object()->position());
    const int mine = f.player().playerScore;
    Escape e;
    for (PlayerController* pc : LevelWorld::Members(f.enemies())) {
        if (pc == ignore || pc->isDead || !pc->object()->activeInHierarchy()) continue;
        const vec3 fwd = Flat(pc->object()->forward());
        const vec3 away = p - Flat(pc->object()->position());
        const float d = glm::length(away);
        if (d < 1e-3f) continue;
        const float facing = glm::dot(fwd, away / d);  // 1: we stand right in front of its mouth
        if (pc->playerScore + (facing > 0.2f ? 2 : 0) <= mine) continue;
        const float reach = 4.0f + 2.0f * std::max(0.0f, facing);
        if (d >= reach) continue;
        const float w = (reach - d) / reach;
        e.danger = std::max(e.danger, w);
        vec3 side(-fwd.z, 0.0f, fwd.x);
        if (glm::dot(side, away) < 0.0f) side = -side;
        const vec3 escape = facing > 0.3f ? side + (away / d) * 0.3f : away / d;
        e.flee += glm::normalize(escape) * (w * 3.0f);
    }
    return e;
}

// The heading the thumb holds: where it wants to go, given way to the escape, kept off the arena's
// rim where a chaser corners the player.
vec3 Heading(LevelWorld& f, const vec3& want, const Escape& e) {
    const vec3 p = Flat(f.player().object()->position());
    const float clamp = f.lm().clampLength;
    const float r = glm::length(p);
    vec3 inward(0.0f);
    if (r > clamp - 3.0f) inward = -p / r * ((r - (clamp - 3.0f)) / 3.0f);
    vec3 dir = want * (1.0f - std::min(1.0f, e.danger)) + e.flee + inward * 1.2f;
    if (glm::length(dir) < 1e-4f) dir = -p;  // nothing to eat and nothing to fear: back to the middle
    if (glm::length(dir) < 1e-4f) dir = Flat(f.player().object()->forward());
    return glm::normalize(dir);
}

}  // namespace

// The prey-seeking thumb: the best worth for the distance among the monsters the player may eat
// (any turtle; an enemy whose score is not higher, with a margin of two when it comes head-on and
// could eat a turtle on the way), out of the way of the stronger ones.
vec3 TowardsPrey(LevelWorld& f) {
    const vec3 p = Flat(f.player().object()->position());
    const int mine = f.player().playerScore;
    vec3 want(0.0f);
    float bestValue = -1.0f;
    auto consider = [&](Object* container, bool enemies) {
        for (PlayerController* pc : LevelWorld::Members(container)) {
            if (pc->isDead || !pc->object()->activeInHierarchy()) continue;
            const vec3 q = Flat(pc->object()->position());
            const vec3 fwd = Flat(pc->object()->forward());
            const vec3 toThem = q - p;
            const float d = glm::length(toThem);
            if (d < 1e-3f) continue;
            int worth = pc->playerScore;
            if (enemies) {
                const bool headOn = glm::dot(fwd, -toThem / d) > 0.2f && d < 5.0f;
                if (pc->playerScore + (headOn ? 2 : 0) > mine) continue;
                worth = pc->GetRewardScore();
            }
            const float value = static_cast<float>(worth) / (d + 1.5f);
            if (value > bestValue) {
                bestValue = value;
                const vec3 lead = q + fwd * 0.4f - p;  // a little ahead of where it walks
                want = glm::length(lead) > 1e-3f ? glm::normalize(lead) : toThem / d;
            }
        }
    };
    consider(f.enemies(), true);
    consider(f.turtles(), false);
    return Heading(f, want, AwayFromThreats(f, nullptr));
}

// The thumb that runs into a mouth: it aims a little in front of the hunter's mouth, so that the two
// meet head-on, and keeps out of the way of the other enemies on its way there.
vec3 IntoTheMouthOf(LevelWorld& f, PlayerController& hunter) {
    const vec3 p = Flat(f.player().object()->position());
    const vec3 aim = Flat(hunter.object()->position()) + Flat(hunter.object()->forward()) * 0.8f - p;
    const vec3 want = glm::length(aim) > 1e-3f ? glm::normalize(aim) : Flat(f.player().object()->forward());
    return Heading(f, want, AwayFromThreats(f, &hunter));
}

}  // namespace munch::test
