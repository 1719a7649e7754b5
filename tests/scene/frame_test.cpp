// The frame order and the callback rules the screens rely on: Awake at first activation, Start
// before the object is drawn or reached by input (at the end of the frame it was shown in, or at the
// next frame's start when shown between frames), Updates only while enabled and active, removal
// after the frame, deferred scene loads that keep objects marked to survive.
#include <gtest/gtest.h>

#include <functional>

#include "probes.h"
#include "scene/fixture.h"

namespace munch::test {
MUNCH_REGISTER(Probe);

namespace {

std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : " ") + e;
    return s;
}

// Takes and clears the journal.
std::string Take() {
    std::string s = Joined(Journal());
    Journal().clear();
    return s;
}

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Journal().clear();
        Probe::hook = nullptr;
    }
    void TearDown() override { Probe::hook = nullptr; }
    SceneFixture fx;
};

// A: active, with a sequence of two steps; C: child of A, its behaviour disabled; B: hidden at load.
// Each row is one frame: what the test does before it (or what A's hook does during it) and the
// journal it must produce.
constexpr const char* kOrderScene = R"({"objects": [
  {"name": "A", "components": [{"type": "Probe", "label": "A", "seqSteps": 2}],
   "children": [{"name": "C", "components": [{"type": "Probe", "label": "C", "enabled": false}]}]},
  {"name": "B", "active": false, "components": [{"type": "Probe", "label": "B"}]}
]})";

TEST_F(FrameTest, CallbackOrderAcrossFrames) {
    fx.Load(kOrderScene);
    // Awake at load for the active objects only, in file order; a disabled behaviour still wakes.
    EXPECT_EQ(Take(), "A.Awake C.Awake");

    struct Row {
        const char* what;
        std::function<void()> before;
        std::string expected;
    };
    Object* b = fx.Find("/B");
    Probe* c = fx.Get<Probe>("/A/C");
    const std::vector<Row> rows = {
        {"first frame: Start, first step of A's sequence, Update, LateUpdate", nullptr,
         "A.Start A.seq0 A.Update A.Late"},
        {"B shown during A's Update: Awake at once, Start at the end of this frame, before the render",
         [&] {
             Probe::hook = [&](Probe& p, const std::string& phase) {
                 if (p.label == "A" && phase == "Update") b->SetActive(true);
             };
         },
         "A.Update B.Awake A.seq1 A.Late B.Start"},
        {"B updates; the sequence ends between Updates and LateUpdates; C enabled during A's Update starts "
         "at this frame's end",
         [&] {
             Probe::hook = [&](Probe& p, const std::string& phase) {
                 if (p.label == "A" && phase == "Update") c->setEnabled(true);
             };
         },
         "A.Update B.Update A.seqEnd A.Late B.Late C.Start"},
        {"C updates from the frame after it was enabled", [&] { Probe::hook = nullptr; },
         "A.Update C.Update B.Update A.Late C.Late B.Late"},
        {"disabled A: no Update or LateUpdate; hidden B: nothing",
         [&] {
             fx.Get<Probe>("/A")->setEnabled(false);
             b->SetActive(false);
         },
         "C.Update C.Late"},
        {"B shown again: no second Awake or Start", [&] { b->SetActive(true); },
         "C.Update B.Update C.Late B.Late"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.before) row.before();
        fx.Step();
        EXPECT_EQ(Take(), row.expected);
    }
}

// Passes skip an entry found hidden or disabled without reading it again, until it is shown or
// enabled: here that happens between frames and inside an earlier behaviour's step of the same pass.
TEST_F(FrameTest, ShownOrEnabledAgainRunsInTheSamePass) {
    fx.Load(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": "A"}]},
                            {"name": "B", "components": [{"type": "Probe", "label": "B"}]}]})");
    fx.Step();
    Take();
    Object* b = fx.Find("/B");
    Probe* pb = fx.Get<Probe>("/B");
    auto onA = [](const char* phase, const std::function<void()>& act) {
        Probe::hook = [phase, act](Probe& p, const std::string& ph) {
            if (p.label == "A" && ph == phase) act();
        };
    };
    struct Row {
        const char* what;
        std::function<void()> before;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"B hidden", [&] { b->SetActive(false); }, "A.Update A.Late"},
        {"B still hidden", nullptr, "A.Update A.Late"},
        {"A's Update shows B: B's Update follows in that pass",
         [&] { onA("Update", [&] { b->SetActive(true); }); }, "A.Update B.Update A.Late B.Late"},
        {"A's Update disables B, its LateUpdate enables B again",
         [&] {
             Probe::hook = [&](Probe& p, const std::string& ph) {
                 if (p.label != "A") return;
                 if (ph == "Update") pb->setEnabled(false);
                 if (ph == "Late") pb->setEnabled(true);
             };
         },
         "A.Update A.Late B.Late"},
        {"B disabled for a frame",
         [&] {
             Probe::hook = nullptr;
             pb->setEnabled(false);
         },
         "A.Update A.Late"},
        {"enabled between frames", [&] { pb->setEnabled(true); }, "A.Update B.Update A.Late B.Late"},
        {"B's parent-less hide and show inside A's LateUpdate",
         [&] {
             onA("Late", [&] {
                 b->SetActive(false);
                 b->SetActive(true);
             });
         },
         "A.Update B.Update A.Late B.Late"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.before) row.before();
        fx.Step();
        EXPECT_EQ(Take(), row.expected);
    }
}

TEST_F(FrameTest, HiddenAtLoadStartsInTheFrameAfterItIsShown) {
    fx.Load(R"({"objects": [{"name": "Panel", "active": false, "children": [
        {"name": "Screen", "components": [{"type": "Probe", "label": "S"}]}]}]})");
    fx.Step(3);
    EXPECT_EQ(Take(), "");  // never at load, never while hidden
    Object* panel = fx.Find("/Panel");
    // Shown outside a frame (between frames): Awake now, Start at the next frame's start.
    panel->SetActive(true);
    EXPECT_EQ(Take(), "S.Awake");
    fx.Step();
    EXPECT_EQ(Take(), "S.Start S.Update S.Late");
}

// Stands for the canvas: notes where input reaches the behaviours in the frame.
class InputNote : public Subsystem {
  public:
    void BeginFrame() override { Journal().push_back("input"); }
};

// A screen shown during a frame is set up before the next frame's input; one shown between frames
// before that frame's input.
TEST_F(FrameTest, InputOnlyReachesBehavioursThatStarted) {
    fx.Load(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": "A"}]},
                            {"name": "S", "active": false, "components": [{"type": "Probe", "label": "S"}]},
                            {"name": "T", "active": false, "components": [{"type": "Probe", "label": "T"}]}]})");
    fx.world().AddSystem<InputNote>();
    Take();
    fx.Step();
    EXPECT_EQ(Take(), "A.Start input A.Update A.Late");
    Object* s = fx.Find("/S");
    Probe::hook = [&](Probe& p, const std::string& phase) {
        if (p.label == "A" && phase == "Late") s->SetActive(true);
    };
    fx.Step();
    EXPECT_EQ(Take(), "input A.Update A.Late S.Awake S.Start") << "shown in the last step: started in it";
    Probe::hook = nullptr;
    fx.Find("/T")->SetActive(true);
    EXPECT_EQ(Take(), "T.Awake");
    fx.Step();
    EXPECT_EQ(Take(), "T.Start input A.Update S.Update T.Update A.Late S.Late T.Late");
}

TEST_F(FrameTest, StartWaitsUntilTheBehaviourIsEnabled) {
    fx.Load(
        R"({"objects": [{"name": "X", "components": [{"type": "Probe", "label": "X", "enabled": false}]}]})");
    fx.Step(2);
    EXPECT_EQ(Take(), "X.Awake");
    Probe* x = fx.Get<Probe>("/X");
    EXPECT_FALSE(x->startCalled());
    x->setEnabled(true);
    fx.Step();
    EXPECT_EQ(Take(), "X.Start X.Update X.Late");
}

TEST_F(FrameTest, RemovalTakesEffectAfterTheFrame) {
    fx.Load(R"({"objects": [
        {"name": "Killer", "components": [{"type": "Probe", "label": "K"}]},
        {"name": "Parent", "children": [{"name": "Victim", "components": [{"type": "Probe", "label": "V"}],
                                          "children": [{"name": "Leaf", "components": [{"type": "Probe", "label": "L"}]}]}]}
    ]})");
    fx.Step();
    Object* victim = fx.Find("/Parent/Victim");
    Object* leaf = fx.Find("/Parent/Victim/Leaf");
    ASSERT_NE(victim, nullptr);
    Journal().clear();
    bool aliveInLate = false;
    Probe::hook = [&](Probe& p, const std::string& phase) {
        if (p.label == "K" && phase == "Update") fx.world().Destroy(victim);
        if (p.label == "K" && phase == "Late")
            aliveInLate = victim->alive() && fx.Find("/Parent/Victim") == victim;
    };
    fx.Step();
    // Requested in K's Update: V and L still get this frame's Update and LateUpdate.
    EXPECT_EQ(Take(), "K.Update V.Update L.Update K.Late V.Late L.Late");
    EXPECT_TRUE(aliveInLate);
    EXPECT_FALSE(victim->alive());
    EXPECT_FALSE(leaf->alive());
    EXPECT_FALSE(leaf->activeInHierarchy());
    EXPECT_EQ(fx.Find("/Parent/Victim"), nullptr);
    EXPECT_EQ(fx.Find("/Parent")->childCount(), 0u);
    EXPECT_EQ(victim->name(), "Victim");  // the memory stays until the scene unloads
    Probe::hook = nullptr;
    fx.Step();
    EXPECT_EQ(Take(), "K.Update K.Late");
}

TEST_F(FrameTest, DestroyAndFreeRemovesLikeDestroyAndReusesTheMemory) {
    fx.Load(R"({"objects": [{"name": "Killer", "components": [{"type": "Probe", "label": "K"}]}]})");
    fx.Step();
    // A scratch object with a child and a behaviour: removed at the end of the frame, like Destroy.
    Object* pivot = fx.world().CreateObject("Pivot");
    fx.world().CreateObject("Arm", pivot)->AddComponent<Probe>()->label = "A";
    Journal().clear();
    Probe::hook = [&](Probe& p, const std::string& phase) {
        if (p.label == "K" && phase == "Update") fx.world().DestroyAndFree(pivot);
    };
    fx.Step();
    EXPECT_EQ(Take(), "A.Start K.Update A.Update K.Late A.Late");
    EXPECT_EQ(fx.Find("/Pivot"), nullptr);
    Probe::hook = nullptr;
    fx.Step();
    EXPECT_EQ(Take(), "K.Update K.Late");

    // Made and removed every frame, 3 at a time: freed in batches, never piling up; with Destroy
    // every removed object stays until the scene unloads.
    auto churn = [&](bool free) {
        const size_t before = fx.world().objectCount();
        for (int frame = 0; frame < 1000; ++frame) {
            for (int i = 0; i < 3; ++i) {
                Object* o = fx.world().CreateObject("Scratch");
                fx.world().CreateObject("Child", o);
                free ? fx.world().DestroyAndFree(o) : fx.world().Destroy(o);
            }
            fx.Step();
        }
        return fx.world().objectCount() - before;
    };
    EXPECT_LE(churn(true), 300u);
    EXPECT_EQ(churn(false), 6000u);
}

class SceneEvents : public Subsystem {
  public:
    std::vector<std::string>* log = nullptr;
    void OnSceneUnload() override { log->push_back("unload:" + std::to_string(world().roots().size())); }
    void OnSceneLoaded() override { log->push_back("loaded:" + std::to_string(world().roots().size())); }
};

TEST_F(FrameTest, SceneLoadAtEndOfFrameKeepsSurvivors) {
    fx.WriteFile("scenes.json", R"({"scenes": ["scenes/one.json", "scenes/two.json"]})");
    fx.WriteFile("scenes/one.json", R"({"objects": [
        {"name": "Old", "components": [{"type": "Probe", "label": "Old"}]},
        {"name": "Sound", "keepOnLoad": true, "components": [{"type": "Probe", "label": "Snd", "seqSteps": 5}],
         "children": [{"name": "Player", "components": [{"type": "Probe", "label": "Pl", "buddy": "@old"}]},
                      {"name": "Marker", "id": "old"}]}]})");
    fx.WriteFile("scenes/two.json",
                 R"({"objects": [{"name": "New", "components": [{"type": "Probe", "label": "New"}]}]})");
    std::vector<std::string> events;
    fx.world().AddSystem<SceneEvents>().log = &events;
    fx.world().LoadSceneList();
    ASSERT_EQ(fx.world().sceneList().files.size(), 2u);
    fx.world().LoadSceneNow(0);
    EXPECT_EQ(fx.world().currentScene(), 0);
    fx.Step();
    Object* sound = fx.Find("/Sound");
    Probe* pl = fx.Get<Probe>("/Sound/Player");
    ASSERT_NE(pl, nullptr);
    Journal().clear();
    events.clear();

    Probe::hook = [&](Probe& p, const std::string& phase) {
        if (p.label == "Old" && phase == "Update") fx.world().LoadScene(1);
    };
    fx.Step();
    // The load waits for the end of the frame: this frame ran on the old scene to its end.
    // The new scene's behaviours start before that frame is drawn.
    EXPECT_EQ(Take(),
              "Old.Update Snd.Update Pl.Update Snd.seq1 Old.Late Snd.Late Pl.Late New.Awake New.Start");
    EXPECT_EQ(events, (std::vector<std::string>{"unload:2", "loaded:2"}));
    EXPECT_EQ(fx.world().currentScene(), 1);
    EXPECT_EQ(fx.Find("/Old"), nullptr);
    EXPECT_EQ(fx.Find("/Sound"), sound);
    EXPECT_EQ(fx.Get<Probe>("/Sound/Player"), pl);
    EXPECT_EQ(pl->buddy, fx.Find("/Sound/Marker"));
    EXPECT_NE(fx.Find("/New"), nullptr);
    Probe::hook = nullptr;
    fx.Step();
    // Survivors keep their state (no second Awake or Start, their sequence goes on) and, being
    // older, update before the new scene's objects.
    EXPECT_EQ(Take(), "Snd.Update Pl.Update New.Update Snd.seq2 Snd.Late Pl.Late New.Late");
}

TEST_F(FrameTest, BadSceneLoadKeepsTheCurrentScene) {
    fx.WriteFile("scenes.json", R"({"scenes": ["scenes/one.json", "scenes/bad.json"]})");
    fx.WriteFile("scenes/one.json", R"({"objects": [{"name": "Old"}]})");
    fx.WriteFile("scenes/bad.json", R"({"objects": [{"name": "New", "components": [{"type": "Nope"}]}]})");
    fx.world().LoadSceneList();
    fx.world().LoadSceneNow(0);
    EXPECT_THROW(fx.world().LoadSceneNow(1), SceneError);
    EXPECT_NE(fx.Find("/Old"), nullptr);
    EXPECT_EQ(fx.Find("/New"), nullptr);
    EXPECT_EQ(fx.world().currentScene(), 0);
    // Requested inside a frame, the failure becomes one error entry and the game goes on.
    fx.world().LoadScene(1);
    fx.Step();
    ASSERT_EQ(fx.world().log().entries().size(), 1u);
    EXPECT_NE(fx.world().log().entries()[0].message.find("scenes/bad.json"), std::string::npos);
    EXPECT_NE(fx.Find("/Old"), nullptr);
}

TEST(TimeTest, FrameTimeIsCappedAndScaled) {
    SceneFixture fx;
    World& w = fx.world();
    w.Step(1.0f);  // a stall
    EXPECT_FLOAT_EQ(w.time().unscaledDeltaTime, w.time().maxDeltaTime);
    Time::SetTimeScale(0.5f);
    w.Step(0.02f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.01f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.02f);
    EXPECT_EQ(Time::frameCount(), 2u);
    EXPECT_NEAR(Time::time(), 0.1 + 0.01, 1e-6);
}

TEST(RandomTest, RangesAndSeeds) {
    RandomSource a(7), b(7), c(8);
    bool sawLo = false, sawHiInt = false;
    for (int i = 0; i < 20000; ++i) {
        const int x = a.Range(3, 7);
        ASSERT_GE(x, 3);
        ASSERT_LT(x, 7);
        sawLo |= x == 3;
        sawHiInt |= x == 6;
        EXPECT_EQ(x, b.Range(3, 7));
        const float f = a.Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        b.Range(-1.0f, 1.0f);
    }
    EXPECT_TRUE(sawLo && sawHiInt);
    EXPECT_EQ(a.Range(5, 5), 5);
    EXPECT_EQ(a.Range(5, 2), 5);
    RandomSource d(7);
    EXPECT_NE(d.Next(), c.Next());
    // Both ends of a float range are reachable.
    RandomSource e(1);
    float lo = 1, hi = 0;
    for (int i = 0; i < 2000000; ++i) {
        const float v = e.Value();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 1e-6f);
    EXPECT_GT(hi, 1.0f - 1e-6f);
}

}  // namespace
}  // namespace munch::test
