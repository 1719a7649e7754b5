// Animation controllers: the standard controllers' triggers and states, layer weights, speed 0,
// events once per pass (also across a long frame), triggers kept while hidden, the default state's
// time-0 event when shown, and load errors for missing controllers and clips.
#include "platform/anim/animator.h"

#include <gtest/gtest.h>

#include "platform/scene/object.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "support/case_name.h"

namespace munch {

namespace test {
// Counts the operations animation events call on its object.
class AnimProbe : public Behaviour {
  public:
    std::vector<std::string> calls;
    void Hit(const std::string& s) { calls.push_back(s); }
    void ReloadScene() { calls.push_back("ReloadScene"); }
    static void Reflect(Reflector<AnimProbe>& r) {
        r.op("Hit", &AnimProbe::Hit).op("ReloadScene", &AnimProbe::ReloadScene);
    }
};
}  // namespace test
MUNCH_REGISTER_NAMED(test::AnimProbe, AnimProbe);

namespace {

using test::AnimProbe;

WorldOptions ContentOptions() {
    WorldOptions o;
    o.contentDir = MUNCH_SOURCE_DIR "/content";
    return o;
}

// A world on the game's content whose frames may be longer than the usual cap.
struct ContentWorld : World {
    ContentWorld() : World(ContentOptions()) { time().maxDeltaTime = 1.0f; }
};

// The fixture controller: a 1-second loop with events at 0 and 0.5, a play-once state with an end
// event, and a second layer that moves the object up by 1 at full weight.
const char* kTestAnim = R"({
  "clips": {
    "t_loop": {"length": 1, "tracks": [{"property": "position", "keys": [[0, [0, 0, 0]], [1, [10, 0, 0]]]}],
               "events": [{"time": 0, "op": "Hit", "arg": "start"}, {"time": 0.5, "op": "Hit", "arg": "half"}]},
    "t_once": {"length": 0.5, "tracks": [{"property": "position", "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 5]]]}],
               "events": [{"time": 0.5, "op": "Hit", "arg": "end"}]},
    "t_up": {"length": 1, "tracks": [{"property": "position", "keys": [[0, [0, 1, 0]]]}]}
  },
  "controllers": {
    "t_ctrl": {"layers": [
      {"name": "Base", "default": "Loop",
       "states": {"Loop": {"clip": "t_loop"}, "Once": {"clip": "t_once", "loop": false, "next": "Loop"}},
       "transitions": [{"trigger": "Go", "from": ["Loop"], "to": "Once"}]},
      {"name": "Extra", "weight": 0, "default": "Up", "states": {"Up": {"clip": "t_up"}}}
    ]}
  }
})";

class AnimFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { AnimLibrary::main().LoadText(kTestAnim, "test_anim.json"); }
    void SetUp() override {
        world.time().maxDeltaTime = 10.0f;
        LoadSceneText(world, R"({"objects": [{"name": "Thing", "components": [
            {"type": "Animator", "controller": "t_ctrl"}, {"type": "AnimProbe"}]}]})",
                      "anim.json");
        thing = world.Find("/Thing");
        anim = thing->Get<Animator>();
        probe = thing->Get<AnimProbe>();
    }
    int Count(const std::string& s) const {
        return static_cast<int>(std::count(probe->calls.begin(), probe->calls.end(), s));
    }
    World world;
    Object* thing = nullptr;
    Animator* anim = nullptr;
    AnimProbe* probe = nullptr;
};

TEST_F(AnimFixture, EventsFireOncePerPassEvenWhenOneFrameSpansSeveral) {
    for (int i = 0; i < 8; ++i) world.Step(0.25f);  // two whole passes
    EXPECT_EQ(Count("start"), 2);
    EXPECT_EQ(Count("half"), 2);
    probe->calls.clear();
    world.Step(2.6f);  // from 2.0 to 4.6: passes start at 2, 3, 4; halves at 2.5, 3.5, 4.5
    EXPECT_EQ(Count("start"), 3);
    EXPECT_EQ(Count("half"), 3);
    EXPECT_NEAR(anim->stateTime(0), 0.6f, 1e-4f);
}

TEST_F(AnimFixture, SpeedZeroFreezesTimePoseAndEvents) {
    world.Step(0.3f);
    const vec3 pose = thing->localPosition();
    EXPECT_NEAR(pose.x, 3.0f, 1e-4f);
    probe->calls.clear();
    anim->speed = 0.0f;
    for (int i = 0; i < 5; ++i) world.Step(0.25f);
    EXPECT_EQ(thing->localPosition(), pose);
    EXPECT_TRUE(probe->calls.empty());
    anim->speed = 2.0f;
    world.Step(0.25f);  // 0.5 s of clip time: past the half event
    EXPECT_NEAR(anim->stateTime(0), 0.8f, 1e-4f);
    EXPECT_EQ(Count("half"), 1);
}

TEST_F(AnimFixture, LayerWeightScalesThatLayersOffset) {
    world.Step(0.1f);
    EXPECT_NEAR(thing->localPosition().y, 0.0f, 1e-5f);  // layer 1 starts at weight 0
    anim->SetLayerWeight(1, 1.0f);
    world.Step(0.1f);
    EXPECT_NEAR(thing->localPosition().y, 1.0f, 1e-5f);
    anim->SetLayerWeight(1, 0.5f);
    world.Step(0.1f);
    EXPECT_NEAR(thing->localPosition().y, 0.5f, 1e-5f);
    EXPECT_EQ(anim->GetLayerWeight(1), 0.5f);
    // Offsets are added to what others write: a move by game code survives the next frame.
    thing->setLocalPosition(thing->localPosition() + vec3(0, 0, 7));
    world.Step(0.1f);
    EXPECT_NEAR(thing->localPosition().z, 7.0f, 1e-5f);
}

TEST_F(AnimFixture, PlayOnceStateFiresItsEndEventAndGoesToNext) {
    world.Step(0.1f);
    anim->SetTrigger("Go");
    world.Step(0.1f);
    EXPECT_TRUE(anim->IsInState("Once"));
    EXPECT_FALSE(anim->GetTrigger("Go"));  // consumed
    world.Step(0.5f);
    EXPECT_EQ(Count("end"), 1);
    EXPECT_TRUE(anim->IsInState("Loop"));
    // Play from a normalised time: events from that point on.
    probe->calls.clear();
    anim->Play("Loop", 0, 0.4f);
    world.Step(0.2f);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"half"}));
}

TEST_F(AnimFixture, TriggerSetWhileHiddenTakesEffectWhenShown) {
    world.Step(0.6f);
    thing->SetActive(false);
    anim->SetTrigger("Go");
    world.Step(0.5f);
    EXPECT_TRUE(anim->GetTrigger("Go"));  // nothing consumed it while hidden
    probe->calls.clear();
    thing->SetActive(true);
    EXPECT_TRUE(anim->IsInState("Loop"));  // back at the default state
    world.Step(0.1f);
    EXPECT_TRUE(anim->IsInState("Once"));
    EXPECT_FALSE(anim->GetTrigger("Go"));
}

TEST_F(AnimFixture, DefaultStateEventAtTimeZeroFiresWhenShown) {
    thing->SetActive(false);
    world.Step(0.1f);
    probe->calls.clear();
    thing->SetActive(true);
    world.Step(0.1f);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"start"}));
    // ResetTrigger clears a trigger no transition used.
    anim->SetTrigger("Go");
    anim->ResetTrigger("Go");
    EXPECT_FALSE(anim->GetTrigger("Go"));
}

// ---------------------------------------------------------------- the standard controllers

struct TriggerCase {
    const char* controller;
    std::vector<const char*> triggers;  // fired one per frame
    const char* state0;                 // layer 0 state afterwards
};

class StandardControllers : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(StandardControllers, TriggerLeadsToState) {
    const TriggerCase& c = GetParam();
    ContentWorld world;
    LoadSceneText(
        world,
        std::string(R"({"objects": [{"name": "Model", "components": [{"type": "Animator", "controller": ")") +
            c.controller + R"("}]}]})",
        "standard.json");
    Animator* a = world.Find("/Model")->Get<Animator>();
    world.Step(0.1f);
    for (const char* t : c.triggers) {
        a->SetTrigger(t);
        world.Step(0.1f);
    }
    EXPECT_EQ(a->currentState(0), c.state0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandardControllers,
    ::testing::Values(TriggerCase{"monster", {}, "Idle"}, TriggerCase{"monster", {"Run"}, "Run"},
                      TriggerCase{"monster", {"Run", "Win"}, "Win"},
                      TriggerCase{"monster", {"Win", "Run"}, "Win"},  // Run only leaves Idle
                      TriggerCase{"monster", {"Run", "Swallowed"}, "Swallowed"},
                      TriggerCase{"turtle", {"Run"}, "Run"}, TriggerCase{"transition", {}, "Idle"},
                      TriggerCase{"transition", {"Start"}, "Cover"}, TriggerCase{"screen_enter", {}, "Enter"},
                      TriggerCase{"coin", {}, "Spin"}, TriggerCase{"puff", {}, "Puff"}),
    [](const auto& i) {
        std::string n = i.param.controller;
        for (const char* t : i.param.triggers) n += std::string("_") + t;
        return test::CaseName(n.empty() ? "none" : n, "then", i.param.state0);
    });

TEST(StandardControllerTest, MonsterSwallowLayerSquashesTheEater) {
    ContentWorld world;
    LoadSceneText(
        world,
        R"({"objects": [{"name": "Model", "components": [{"type": "Animator", "controller": "monster"}]}]})",
        "squash.json");
    Object* m = world.Find("/Model");
    Animator* a = m->Get<Animator>();
    a->speed = 0.0f;  // hold the base layer still so only layer 1 moves the scale
    world.Step(0.1f);
    const vec3 rest = m->localScale();
    a->speed = 1.0f;
    a->SetLayerWeight(0, 0.0f);
    a->SetLayerWeight(1, 1.0f);
    a->Play("Swallow", 1, 0.0f);
    world.Step(0.15f);
    EXPECT_TRUE(a->IsInState("Swallow", 1));
    EXPECT_GT(m->localScale().x, rest.x + 0.1f);  // wider and lower: a squash of about 15 %
    EXPECT_LT(m->localScale().y, rest.y - 0.1f);
    world.Step(0.5f);
    EXPECT_TRUE(a->IsInState("Empty", 1));
}

TEST(StandardControllerTest, TransitionCoverCallsReloadSceneOnItsObjectAtTheEnd) {
    ContentWorld world;
    LoadSceneText(world, R"({"objects": [{"name": "Transition", "components": [
        {"type": "Animator", "controller": "transition"}, {"type": "AnimProbe"}]}]})",
                  "transition.json");
    Object* t = world.Find("/Transition");
    world.Step(0.1f);
    EXPECT_NEAR(t->localScale().x, 0.0f, 1e-5f);  // idle: collapsed, so it covers nothing
    t->Get<Animator>()->SetTrigger("Start");
    for (int i = 0; i < 5; ++i) world.Step(0.09f);  // 0.45 s of the 0.5 s cover
    EXPECT_TRUE(t->Get<AnimProbe>()->calls.empty());
    world.Step(0.09f);
    EXPECT_EQ(t->Get<AnimProbe>()->calls, (std::vector<std::string>{"ReloadScene"}));
    EXPECT_NEAR(t->localScale().x, 1.0f, 1e-5f);  // covering
}

TEST(AnimSceneErrors, MissingControllerIsALoadErrorNamingIt) {
    ContentWorld world;
    try {
        LoadSceneText(
            world,
            R"({"objects": [{"name": "M", "components": [{"type": "Animator", "controller": "no_such_ctrl"}]}]})",
            "bad_anim.json");
        FAIL() << "expected a SceneError";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_ctrl"), std::string::npos) << e.what();
    }
}

TEST(AnimSceneErrors, ControllerNamingAMissingClipIsAnErrorNamingClipAndFile) {
    try {
        AnimLibrary::main().LoadText(
            R"({"controllers": {"broken": {"layers": [{"states": {"A": {"clip": "no_such_clip"}}}]}}})",
            "broken.json");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("no_such_clip"), std::string::npos) << m;
        EXPECT_NE(m.find("broken.json"), std::string::npos) << m;
    }
    EXPECT_EQ(AnimLibrary::main().FindController("broken"), nullptr);
}

}  // namespace
}  // namespace munch
