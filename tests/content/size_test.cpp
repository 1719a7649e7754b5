// Size is strength in the generated levels: a monster's drawn size is the world scale of its root
// (the three form models stand equally tall at one root scale and the trigger volumes scale with the
// root), and over played levels no live monster with a higher score is drawn smaller than one with a
// lower score, and a score at least double another's is drawn at least a quarter larger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "content_world.h"
#include "monsters/player_controller.h"
#include "platform/anim/animator.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_system.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/world.h"
#include "tools/bot.h"

namespace munch::test {
namespace {

std::vector<PlayerController*> Monsters(World& world, bool growingOnly) {
    std::vector<PlayerController*> out;
    world.ForEachObject([&](Object& o) {
        PlayerController* pc = o.Get<PlayerController>();
        if (pc == nullptr || !o.activeInHierarchy()) return;
        if (growingOnly && pc->monsterType == GameManager::Monster::eatableMonster) return;
        out.push_back(pc);
    });
    return out;
}

// Height of a form's model in its root's frame (the root's own scale taken out): the bounds of every
// mesh vertex below the form object.
float FormHeight(const Object& root, const Object& form) {
    const mat4 toRoot = root.worldToLocal();
    float lo = 1e9f, hi = -1e9f;
    std::vector<const Object*> stack{&form};
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        for (const Object* c : o->children()) stack.push_back(c);
        const MeshFilter* mf = o->Get<MeshFilter>();
        if (mf == nullptr || mf->mesh() == nullptr) continue;
        const mat4 m = toRoot * o->localToWorld();
        for (const vec3& v : mf->mesh()->vertices()) {
            const float y = vec3(m * vec4(v, 1.0f)).y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    return hi - lo;
}

TEST(Size, TheThreeFormsStandEquallyTallAndTheVolumesScaleWithTheRoot) {
    auto world = ContentWorldAt(0, 4);
    world->Step(1.0f / 60.0f);
    const std::vector<PlayerController*> monsters = Monsters(*world, true);
    ASSERT_GE(monsters.size(), 2u);  // the player and at least one rival
    PhysicsSystem& physics = PhysicsSystem::Of(*world);
    for (PlayerController* pc : monsters) {
        Object& root = *pc->object();
        const float small = FormHeight(root, *pc->smallCharAnim->object());
        const float fat = FormHeight(root, *pc->fatCharAnim->object());
        const float strong = FormHeight(root, *pc->monsterCharAnim->object());
        const float lo = std::min({small, fat, strong}), hi = std::max({small, fat, strong});
        EXPECT_GT(lo, 0.5f) << root.path();
        EXPECT_LE(hi / lo, 1.10f) << root.path() << ": small " << small << ", fat " << fat << ", monster "
                                  << strong;
        // Every trigger volume of the monster grows in proportion when the root does.
        std::vector<Collider*> volumes;
        world->ForEachObject([&](Object& o) {
            for (const Object* a = &o; a != nullptr; a = a->parent())
                if (a == &root) {
                    if (Collider* c = o.Get<Collider>()) volumes.push_back(c);
                    break;
                }
        });
        ASSERT_GE(volumes.size(), 2u) << root.path() << ": a body and a mouth";
        auto extent = [&](Collider* c) {
            const WorldShape& s = physics.triggers().shape(c->volume());
            return s.kind == ShapeKind::Box ? glm::length(s.half) : s.radius;
        };
        std::vector<float> before;
        for (Collider* c : volumes) before.push_back(extent(c));
        const vec3 scale0 = root.localScale();
        root.setLocalScale(scale0 * 2.0f);
        pc->sizeFacrot_Internal = scale0.x * 2.0f;
        world->Step(1.0f / 60.0f);
        for (size_t i = 0; i < volumes.size(); ++i)
            EXPECT_NEAR(extent(volumes[i]) / before[i], 2.0f, 0.02f) << volumes[i]->object()->path();
    }
}

struct PlayRow {
    int level;
    uint64_t seed;
};

struct PairCounts {
    int ordered = 0;       // pairs of different scores
    int doubled = 0;       // of them, one score at least double the other
    int monsterPairs = 0;  // pairs without a turtle
    int monsterClose = 0;  // of them, less than double
    int topScore = 0;
};

// The bot plays the level to its end (or two minutes of game time); four times a second every pair
// of live monsters whose drawn scale has settled on its target is compared (one that just ate still
// eases towards its new size, which takes about a second).
void ComparePlayedLevel(const PlayRow& row, PairCounts& n, std::vector<std::string>& problems) {
    auto world = ContentWorldAt(0, row.level);
    AutoplayBot bot(*world, row.seed);
    for (int frame = 0; frame < 60 * 120; ++frame) {
        bot.Think();
        world->Step(1.0f / 60.0f);
        if (bot.phase() == AutoplayBot::Phase::Won || bot.phase() == AutoplayBot::Phase::Lost) break;
        if (frame % 15 != 0) continue;
        std::vector<PlayerController*> live;
        for (PlayerController* pc : Monsters(*world, false)) {
            if (pc->isDead) continue;
            const float drawn = pc->object()->lossyScale().x;
            if (std::abs(drawn - pc->sizeFacrot_Internal) > 0.01f * pc->sizeFacrot_Internal) continue;
            live.push_back(pc);
            n.topScore = std::max(n.topScore, pc->playerScore);
        }
        for (PlayerController* a : live) {
            for (PlayerController* b : live) {
                if (a->playerScore <= b->playerScore) continue;
                const float sa = a->object()->lossyScale().x, sb = b->object()->lossyScale().x;
                const bool doubled = a->playerScore >= 2 * b->playerScore;
                ++n.ordered;
                n.doubled += doubled;
                const bool growing = !a->isEatableMonster && !b->isEatableMonster;
                n.monsterPairs += growing;
                n.monsterClose += growing && !doubled;
                char buf[200];
                if (sa < 0.95f * sb) {
                    std::snprintf(buf, sizeof buf,
                                  "level %d, t=%.1f s: score %d drawn %.3f, smaller than score %d at %.3f",
                                  row.level, frame / 60.0, a->playerScore, sa, b->playerScore, sb);
                    problems.push_back(buf);
                }
                if (doubled && sa < 1.25f * sb) {
                    std::snprintf(buf, sizeof buf,
                                  "level %d, t=%.1f s: score %d drawn %.3f, under 1.25 x score %d at %.3f",
                                  row.level, frame / 60.0, a->playerScore, sa, b->playerScore, sb);
                    problems.push_back(buf);
                }
            }
        }
    }
}

TEST(SizeTellsStrength, OverPlayedLevelsOfThreeBands) {
    PairCounts n;
    std::vector<std::string> problems;
    for (const PlayRow& row : {PlayRow{4, 3}, PlayRow{25, 7}, PlayRow{45, 5}})
        ComparePlayedLevel(row, n, problems);
    std::printf(
        "compared %d ordered pairs (%d without a turtle, %d of them less than double), %d with a doubled "
        "score; top score %d\n",
        n.ordered, n.monsterPairs, n.monsterClose, n.doubled, n.topScore);
    // The comparisons covered a real spread of scores, close ones among the monsters too.
    EXPECT_GT(n.ordered, 2000);
    EXPECT_GT(n.doubled, 1000);
    EXPECT_GT(n.monsterPairs, 1000);
    EXPECT_GT(n.monsterClose, 90);
    EXPECT_GE(n.topScore, 80);
    std::string list;
    for (size_t i = 0; i < std::min<size_t>(problems.size(), 10); ++i) list += "\n  " + problems[i];
    EXPECT_TRUE(problems.empty()) << problems.size() << " pairs drawn against their scores:" << list;
}

}  // namespace
}  // namespace munch::test
