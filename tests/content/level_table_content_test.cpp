// The generated level table as the regular level plays it: every band's row keeps its rivals and
// turtles, and no rival starts within reach of the player (all start at the player's score, too
// far to meet it before its first meals). Levels 0 and 1 are the onboarding scene's and take no row.
#include <gtest/gtest.h>

#include <string>

#include "content_world.h"
#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/nav/nav_agent.h"
#include "platform/scene/world.h"

namespace munch::test {
namespace {

// A rival evolves at its first meal (x2.25 push); in this long the player has had its first meals.
constexpr float kSafeSeconds = 2.5f;

TEST(GeneratedLevelTable, EveryBandKeepsItsMonstersAndStartsTheRivalsOutOfReach) {
    std::vector<LevelRow> table;
    {
        auto world = ContentWorldAt(0, 2);
        table = LevelManager::Instance->levelTable;
    }
    ASSERT_GE(table.size(), 5u) << "a curve has several bands";
    EXPECT_EQ(table.front().from, 2) << "levels 0 and 1 are the onboarding scene's";
    for (const LevelRow& row : table) {
        SCOPED_TRACE("row from level " + std::to_string(row.from));
        auto world = ContentWorldAt(0, row.from);
        world->Step(1.0f / 60.0f);
        LevelManager& lm = *LevelManager::Instance;
        ASSERT_EQ(lm.RowFor(row.from)->from, row.from);
        EXPECT_EQ(lm.GetTotalPlayers(), row.rivals) << "the scene holds fewer rivals than the row keeps";
        EXPECT_EQ(lm.turtleContainer()->childCount(), static_cast<size_t>(row.turtles));
        const PlayerController& player = *lm.playerObj;
        const float reach = kSafeSeconds * (row.rivalMoveSpeed * 2.25f + row.rivalNavSpeed);
        for (Object* o : lm.enemyContainer()->children()) {
            const PlayerController& pc = *o->Get<PlayerController>();
            EXPECT_EQ(pc.playerScore, player.playerScore)
                << o->name() << ": cannot eat the player at the start";
            EXPECT_FLOAT_EQ(pc.moveSpeed, row.rivalMoveSpeed) << o->name();
            EXPECT_FLOAT_EQ(o->Get<NavAgent>()->speed, row.rivalNavSpeed) << o->name();
            const float d = glm::distance(o->position(), player.object()->position());
            EXPECT_GE(d, reach) << o->name() << " starts " << d << " from the player";
        }
    }
}

}  // namespace
}  // namespace munch::test
