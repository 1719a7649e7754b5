// Particle effects from content descriptions and trails, stepped by hand.
#include "platform/render/effects.h"

#include <gtest/gtest.h>

#include "platform/render/render_system.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

// Drives particle emitters, trails and the pause veil with explicit time steps, so the outcomes
// follow from the numbers in each test and not from a real clock. An effect is parsed from JSON,
// added to the shared ParticleLibrary and then picked by name through the emitter's SetEffect.
// Particles are advanced and read either directly on the emitter, with Simulate and AppendTo, or
// through RenderSystem, whose BuildDrawLists advances them and refills the scene list. The library
// outlives a single test, so effects added here carry a test_ prefix.
TEST(Particles, BurstLivesItsLifetimeThenEnds) {
    ParticleLibrary::main().Add(ParseParticleEffect(
        R"({"name": "test_confetti", "burst": 40, "lifetime": [0.5, 1.0], "speed": [2, 3], "spread": 30,
            "colors": ["#FF6FB5", "#5BD96A"], "shape": "square"})",
        "confetti.json"));
    World world;
    Object* o = world.CreateObject("Confetti");
    // Inactive before the emitter exists, so choosing an effect cannot start the burst early and
    // activation alone has to trigger it.
    o->SetActive(false);
    ParticleEmitter* e = o->AddComponent<ParticleEmitter>();
    e->SetEffect("test_confetti");
    EXPECT_THROW(e->SetEffect("no_such_effect"), std::runtime_error);
    // Chosen again after the failed call, so the rest does not depend on what a throwing SetEffect
    // leaves selected.
    e->SetEffect("test_confetti");
    EXPECT_EQ(e->aliveCount(), 0u) << "an inactive emitter does not play";
    o->SetActive(true);
    // The whole burst appears on activation itself, before any Simulate call.
    EXPECT_EQ(e->aliveCount(), 40u);
    std::vector<ParticleItem> items;
    // Five steps of 0.05 make 0.25 seconds, half of the shortest lifetime of 0.5, so all 40
    // particles must still be alive when they are counted.
    for (int i = 0; i < 5; ++i) e->Simulate(0.05f);
    e->AppendTo(items);
    ASSERT_EQ(items.size(), 40u);
    for (const ParticleItem& p : items) {
        EXPECT_GT(p.position.y, 0.0f) << "launched upwards";
        EXPECT_LT(p.color.w, 1.0f) << "fading";
    }
    EXPECT_NE(items[0].position, items[1].position) << "each particle takes its own way";
    // Brings the total to 1.25 seconds, past the longest lifetime of 1.0.
    e->Simulate(1.0f);
    EXPECT_EQ(e->aliveCount(), 0u);
    // One more step with no particles left, after which the emitter must also report that it has
    // stopped.
    e->Simulate(0.1f);
    EXPECT_FALSE(e->isPlaying());
}

TEST(Particles, BadDescriptionsNameTheField) {
    // Each row pairs a description with the path its error must carry. The first three have a
    // name, so the field under test is their only error; the last leaves the name out and expects
    // the path of the absent field.
    const char* bad[][2] = {{R"({"name": "x", "shape": "star"})", "/shape"},
                            {R"({"name": "x", "speed": "fast"})", "/speed"},
                            {R"({"name": "x", "colors": ["pink"]})", "/colors/0"},
                            {R"({"burst": 3})", "/name"}};
    for (const auto& row : bad) {
        try {
            ParseParticleEffect(row[0], "puff.json");
            ADD_FAILURE() << row[0];
        } catch (const std::runtime_error& e) {
            // File name, closing quote, space and path are searched as one string, so a message
            // that has them apart or in another order fails.
            EXPECT_NE(std::string(e.what()).find(std::string("puff.json' ") + row[1]), std::string::npos)
                << e.what();
        }
    }
}

// A burst on hide: the crumbs of a swallowed monster, whose object is hidden at the eater's mouth.
// Each row hides the emitter's object one way and says whether a burst should follow and be drawn.
struct HideRow {
    const char* name;
    bool playOnHide;
    // Disabled switches off only the emitter component and leaves its object active; the other
    // ways act on an object above the emitter.
    enum How { SelfHidden, ParentHidden, Removed, Disabled } how;
    bool bursts;
};

TEST(Particles, PlayOnHideBurstsWhereTheObjectIsHiddenAndOnlyThen) {
    // The single speed, zero gravity and fixed lifetime make the times below exact. The limit of 8
    // leaves room for more than one burst of 6, so particles piling up would show as a count other
    // than 6.
    ParticleLibrary::main().Add(ParseParticleEffect(
        R"({"name": "test_crumbs", "burst": 6, "maxParticles": 8, "lifetime": 0.5, "speed": 2, "gravity": 0,
            "colors": ["#F2C14E"]})",
        "crumbs.json"));
    const HideRow rows[] = {
        {"hidden itself", true, HideRow::SelfHidden, true},
        {"parent hidden", true, HideRow::ParentHidden, true},
        {"removed", true, HideRow::Removed, false},
        {"emitter disabled", true, HideRow::Disabled, true},
        {"no playOnHide", false, HideRow::SelfHidden, false},
    };
    for (const HideRow& r : rows) {
        SCOPED_TRACE(r.name);
        World world;
        Object* eater = world.CreateObject("Eater");
        eater->setPosition(vec3(3, 0, 1));
        Object* victim = world.CreateObject("Victim");
        victim->SetParent(eater, false);
        // Added to the eater's (3, 0, 1) this gives (3, 0.4, 1.5), the birthplace expected below;
        // the crumbs object adds no offset of its own.
        victim->setLocalPosition(vec3(0, 0.4, 0.5));
        Object* crumbs = world.CreateObject("Crumbs");
        crumbs->SetParent(victim, false);
        auto* e = crumbs->AddComponent<ParticleEmitter>();
        // Set before SetEffect, so that only a hide can start a burst.
        e->playOnAwake = false;
        e->playOnHide = r.playOnHide;
        e->SetEffect("test_crumbs");
        RenderSystem& rs = RenderSystem::Of(world);
        rs.BuildDrawLists(0.016f);
        ASSERT_TRUE(rs.sceneList().particles.empty()) << "nothing before the hide";

        switch (r.how) {
            case HideRow::SelfHidden:
                victim->SetActive(false);
                break;
            case HideRow::ParentHidden:
                eater->SetActive(false);
                break;
            case HideRow::Removed:
                world.Destroy(victim);
                world.Step(0.016f);
                break;
            case HideRow::Disabled:
                e->setEnabled(false);
                break;
        }
        if (!r.bursts) {
            EXPECT_EQ(e->aliveCount(), 0u);
            if (r.how != HideRow::Removed) {
                rs.BuildDrawLists(0.016f);
                EXPECT_TRUE(rs.sceneList().particles.empty());
            }
            continue;
        }
        ASSERT_EQ(e->aliveCount(), 6u);
        // A step of zero fills the lists without moving anything, so the particles are still
        // exactly at their birthplace.
        rs.BuildDrawLists(0.0f);
        const auto& items = rs.sceneList().particles;
        ASSERT_EQ(items.size(), 6u) << "drawn although the object is hidden";
        for (const ParticleItem& p : items)
            EXPECT_EQ(p.position, vec3(3, 0.4f, 1.5f)) << "starts where it was hidden";
        // 0.25 of the 0.5 seconds is used up, so all six live on but have moved.
        rs.BuildDrawLists(0.25f);
        EXPECT_EQ(rs.sceneList().particles.size(), 6u) << "the burst lives its lifetime";
        EXPECT_NE(rs.sceneList().particles[0].position, vec3(3, 0.4f, 1.5f)) << "and flies";
        // 0.25 + 0.3 = 0.55 seconds, just past the lifetime.
        rs.BuildDrawLists(0.3f);
        EXPECT_TRUE(rs.sceneList().particles.empty()) << "then it is over";

        // Shown again, nothing new (no playOnAwake); every later hide makes one fresh burst, not one
        // added to what is left of the last.
        victim->SetActive(true);
        // All three switches are turned back on whichever one the row used, so the hides that
        // follow start from the same state in every row that gets here.
        eater->SetActive(true);
        e->setEnabled(true);
        EXPECT_EQ(e->aliveCount(), 0u);
        victim->SetActive(false);
        EXPECT_EQ(e->aliveCount(), 6u);
        victim->SetActive(true);
        // Showing the object again leaves the flying particles alone.
        EXPECT_EQ(e->aliveCount(), 6u);
        victim->SetActive(false);
        // No time has passed since the last burst, so its six were still alive. The count stays 6,
        // not the limit of 8, because the new burst replaces them.
        EXPECT_EQ(e->aliveCount(), 6u);
    }
}

TEST(Trail, RecordsTheWayAndForgetsOldPoints) {
    World world;
    Object* o = world.CreateObject("Monster");
    TrailRenderer* t = o->AddComponent<TrailRenderer>();
    t->time = 0.5f;
    t->minVertexDistance = 0.1f;
    // Ten steps of 0.1 seconds, each moving 0.5, well over the minimum vertex distance of 0.1, so
    // distance never keeps a point from being recorded. Half a second of trail then holds about
    // the last five, and the bounds of 4 to 6 allow for rounding at the age limit.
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

namespace munch {
namespace {

// While the game is paused, by the player or the application, the frozen frame is veiled and says
// how to go on; running, nothing is added.
TEST(PausedVeil, SaysPausedAndHowToResume) {
    World world;
    RenderSystem& rs = RenderSystem::Of(world);
    auto texts = [&] {
        rs.BuildDrawLists(0.0f);
        std::vector<std::string> out;
        // textCount says how many entries belong to this frame, so it bounds the loop and not the
        // size of the container.
        for (size_t i = 0; i < rs.canvasList().textCount; ++i) out.push_back(rs.canvasList().texts[i].text);
        return out;
    };
    EXPECT_TRUE(texts().empty());
    // Each source is set and cleared alone, so either one must bring up the veil by itself and
    // take it away again.
    for (World::PauseSource source : {World::PauseSource::Player, World::PauseSource::Application}) {
        world.SetPaused(true, source);
        EXPECT_EQ(texts(), (std::vector<std::string>{"PAUSED", "TAP TO RESUME"}));
        world.SetPaused(false, source);
        EXPECT_TRUE(texts().empty());
    }
}

}  // namespace
}  // namespace munch
