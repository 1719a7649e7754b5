// Particle effects from content descriptions and trails, stepped by hand.
#include <gtest/gtest.h>

#include "platform/render/effects.h"
#include "platform/render/render_system.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

TEST(Particles, BurstLivesItsLifetimeThenEnds) {
    ParticleLibrary::main().Add(ParseParticleEffect(
        R"({"name": "test_confetti", "burst": 40, "lifetime": [0.5, 1.0], "speed": [2, 3], "spread": 30,
            "colors": ["#FF6FB5", "#5BD96A"], "shape": "square"})",
        "confetti.json"));
    World world;
    Object* o = world.CreateObject("Confetti");
    o->SetActive(false);
    ParticleEmitter* e = o->AddComponent<ParticleEmitter>();
    e->SetEffect("test_confetti");
    EXPECT_THROW(e->SetEffect("no_such_effect"), std::runtime_error);
    e->SetEffect("test_confetti");
    EXPECT_EQ(e->aliveCount(), 0u) << "an inactive emitter does not play";
    o->SetActive(true);
    EXPECT_EQ(e->aliveCount(), 40u);
    std::vector<ParticleItem> items;
    for (int i = 0; i < 5; ++i) e->Simulate(0.05f);
    e->AppendTo(items);
    ASSERT_EQ(items.size(), 40u);
    for (const ParticleItem& p : items) {
        EXPECT_GT(p.position.y, 0.0f) << "launched upwards";
        EXPECT_LT(p.color.w, 1.0f) << "fading";
    }
    EXPECT_NE(items[0].position, items[1].position) << "each particle takes its own way";
    e->Simulate(1.0f);
    EXPECT_EQ(e->aliveCount(), 0u);
    e->Simulate(0.1f);
    EXPECT_FALSE(e->isPlaying());
}

TEST(Particles, BadDescriptionsNameTheField) {
    const char* bad[][2] = {{R"({"name": "x", "shape": "star"})", "/shape"},
                            {R"({"name": "x", "speed": "fast"})", "/speed"},
                            {R"({"name": "x", "colors": ["pink"]})", "/colors/0"},
                            {R"({"burst": 3})", "/name"}};
    for (const auto& row : bad) {
        try {
            ParseParticleEffect(row[0], "puff.json");
            ADD_FAILURE() << row[0];
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("puff.json' ") + row[1]), std::string::npos) << e.what();
        }
    }
}

TEST(Trail, RecordsTheWayAndForgetsOldPoints) {
    World world;
    Object* o = world.CreateObject("Monster");
    TrailRenderer* t = o->AddComponent<TrailRenderer>();
    t->time = 0.5f;
    t->minVertexDistance = 0.1f;
    for (int i = 0; i < 10; ++i) {
        o->setPosition(vec3(static_cast<float>(i) * 0.5f, 0, 0));
        t->Simulate(0.1f);
    }
    std::vector<TrailPoint> pts;
    std::vector<TrailRange> ranges;
    t->AppendTo(pts, ranges);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_LE(pts.size(), 6u) << "points older than the trail time are gone";
    EXPECT_GE(pts.size(), 4u);
    EXPECT_FLOAT_EQ(pts.back().position.x, 4.5f) << "newest last, at the object";
    EXPECT_GT(pts.back().width, pts.front().width) << "the tail narrows";
}

}  // namespace
}  // namespace munch
