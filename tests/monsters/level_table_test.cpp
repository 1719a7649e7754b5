// The level table: which row a level takes, what a row does to the level before its first frame
// (rivals and turtles kept, rivals' speeds and start places, the AI's hunting share) and which tables
// the scene loader refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "monster_fixture.h"
#include "platform/nav/nav_agent.h"
#include "platform/scene/scene_loader.h"
#include "support/case_name.h"

namespace munch::test {
namespace {

using nlohmann::json;

json Row(int from, int rivals, int turtles, float move, float nav, float radius, float arc, float hunt) {
    return {{"from", from},         {"rivals", rivals},      {"turtles", turtles}, {"rivalMoveSpeed", move},
            {"rivalNavSpeed", nav}, {"startRadius", radius}, {"startArc", arc},    {"huntShare", hunt}};
}

// Two bands: levels 2-6 keep two rivals and three turtles, levels 7 and on keep all four rivals.
json Table() {
    return json::array(
        {Row(2, 2, 3, 0.4f, 0.7f, 4.0f, 90.0f, 0.6f), Row(7, 4, 9, 0.6f, 1.3f, 4.5f, 60.0f, 1.0f)});
}

LevelSpec TableLevel(const json& table) {
    LevelSpec l;
    l.player.position = vec3(0, 0, -2);
    for (int i = 0; i < 4; ++i) {
        MonsterSpec e{"rival" + std::to_string(i), "enemyAI"};
        e.position = vec3(-3.0f + 2.0f * i, 0, 3);
        e.nav = true;
        e.trail = true;
        e.label = true;
        e.extra = {{"moveSpeed", 2.0}};
        l.enemies.push_back(e);
    }
    for (int i = 0; i < 5; ++i) {
        MonsterSpec t{"snack" + std::to_string(i), "eatableMonster"};
        t.position = vec3(-2.0f + i, 0, -4);
        l.turtles.push_back(t);
    }
    l.ground = true;
    l.levelManagerExtra = {{"levelTable", table}};
    return l;
}

struct PickRow {
    int level;
    int from;  // the row's `from`; -1: no row
};

class RowPick : public ::testing::TestWithParam<PickRow> {};

TEST_P(RowPick, TakesTheLastRowAtOrBelowTheLevel) {
    MonsterWorld w;
    w.Load(TableLevel(Table()));
    const LevelRow* row = w.lm().RowFor(GetParam().level);
    if (GetParam().from < 0) {
        EXPECT_EQ(row, nullptr);
    } else {
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->from, GetParam().from);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RowPick,
                         ::testing::Values(PickRow{0, -1}, PickRow{1, -1}, PickRow{2, 2}, PickRow{6, 2},
                                           PickRow{7, 7}, PickRow{500, 7}),
                         [](const auto& i) { return test::CaseName("level", i.param.level); });

struct SetUpRow {
    const char* name;
    int level;
    int rivals, turtles;  // kept
    float move, nav;      // the kept rivals' speeds; move < 0: the scene's own
    float radius;         // from the centre; < 0: the scene's places
    float arc;            // +-degrees about the side away from the player
    float hunt;           // the level manager's smallHuntShare
};

class SetUp : public ::testing::TestWithParam<SetUpRow> {};

TEST_P(SetUp, KeepsPlacesAndSpeedsTheRowsRivals) {
    const SetUpRow row = GetParam();
    MonsterWorld w(WorldSpec{1.0f / 60.0f, 7, row.level});
    w.Load(TableLevel(Table()));
    LevelManager& lm = w.lm();
    // Set before the first frame: the counts the level starts from see the kept ones only.
    ASSERT_EQ(w.enemies()->childCount(), static_cast<size_t>(row.rivals));
    ASSERT_EQ(w.turtles()->childCount(), static_cast<size_t>(row.turtles));
    EXPECT_FLOAT_EQ(lm.smallHuntShare, row.hunt);
    const vec3 player = w.Obj("player")->position();
    for (size_t k = 0; k < w.enemies()->childCount(); ++k) {
        Object* o = w.enemies()->child(k);
        EXPECT_EQ(o->name(), "rival" + std::to_string(k)) << "the scene's first rivals stay";
        PlayerController& pc = *o->Get<PlayerController>();
        if (row.move >= 0.0f) {
            EXPECT_FLOAT_EQ(pc.moveSpeed, row.move);
            EXPECT_FLOAT_EQ(o->Get<NavAgent>()->speed, row.nav);
        } else {
            EXPECT_FLOAT_EQ(pc.moveSpeed, 2.0f);
        }
        if (row.radius < 0.0f) {
            EXPECT_NEAR(o->position().x, -3.0f + 2.0f * static_cast<float>(k), 1e-4f);
            continue;
        }
        const vec3 p = o->position();
        EXPECT_NEAR(std::hypot(p.x, p.z), row.radius, 1e-3f) << o->name();
        // On the side away from the player (at -z): within the arc about +z.
        const float deg = glm::degrees(std::atan2(p.x, p.z));
        EXPECT_LE(std::fabs(deg), row.arc + 1e-3f) << o->name();
        EXPECT_GT(glm::distance(p, player), row.radius) << o->name();
    }
    w.Step(2);
    EXPECT_EQ(lm.GetTotalPlayers(), row.rivals);
    // The retired ones are gone with their rings and labels; the kept ones keep theirs.
    for (int k = 0; k < 4; ++k) {
        const std::string id = "rival" + std::to_string(k);
        int trails = 0, labels = 0;
        w.world().ForEachObject([&](Object& o) {
            trails += o.name() == "Trail_" + id;
            labels += o.name() == "Label_" + id;
        });
        EXPECT_EQ(trails, k < row.rivals ? 1 : 0) << id;
        EXPECT_EQ(labels, k < row.rivals ? 1 : 0) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetUp,
    ::testing::Values(SetUpRow{"level 0: no row, the scene as it stands", 0, 4, 5, -1, 0, -1, 0, 0.3f},
                      SetUpRow{"level 3: the first band", 3, 2, 3, 0.4f, 0.7f, 4.0f, 90.0f, 0.6f},
                      SetUpRow{"level 9: more turtles than the scene has keep them all", 9, 4, 5, 0.6f, 1.3f,
                               4.5f, 60.0f, 1.0f}),
    [](const ::testing::TestParamInfo<SetUpRow>& info) {
        return "Level" + std::to_string(info.param.level);
    });

TEST(SetUp, TheHuntingShareSendsSmallRivalsToTurtles) {
    // A share of 1 sends every small rival from level 2 on to a turtle at each new target.
    MonsterWorld w(WorldSpec{1.0f / 60.0f, 7, 8});
    w.Load(TableLevel(Table()));
    w.Play();
    w.Step();
    PlayerController& pc = w.Pc("rival0");
    int turtles = 0;
    for (int i = 0; i < 20; ++i) {
        pc.target = pc.object();  // reached: a new target in the next step
        w.Step();
        turtles += pc.target != nullptr && pc.target->parent() == w.turtles();
    }
    EXPECT_EQ(turtles, 20);
}

struct BadTable {
    const char* name;
    json table;
    const char* message;
};

class BadTables : public ::testing::TestWithParam<BadTable> {};

TEST_P(BadTables, AreRefusedAtLoad) {
    MonsterWorld w;
    try {
        w.Load(TableLevel(GetParam().table));
        FAIL() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadTables,
    ::testing::Values(
        BadTable{"Unordered", json::array({Row(5, 1, 1, 1, 1, 3, 90, 0), Row(5, 1, 1, 1, 1, 3, 90, 0)}),
                 "rows in rising order of 'from'"},
        BadTable{"NegativeCount", json::array({Row(2, -1, 1, 1, 1, 3, 90, 0)}),
                 "'rivals' and 'turtles' of 0"},
        BadTable{"NegativeSpeed", json::array({Row(2, 1, 1, -1, 1, 3, 90, 0)}), "speeds and 'startRadius'"},
        BadTable{"ShareAboveOne", json::array({Row(2, 1, 1, 1, 1, 3, 90, 1.5f)}), "'huntShare' in [0, 1]"}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace munch::test
