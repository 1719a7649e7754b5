// The lazy pose: headless, an animator that only moves its clocks writes nothing and replays the
// skipped frames when a driven object is read or written. Each case plays one script twice, in a
// world that writes every frame (not headless) and in a headless one that reads the model only at
// the case's checkpoints, and compares every object's local pose and world matrix, and the
// animator's clocks (which a headless step may also leave to catch up later), to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/scene/object.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

// The monster controller (rotation, position and scale of the model, its feet and its mouth) on a
// model with a toe below a foot and a hat nobody animates; in one case the foot carries a second
// animator that moves the foot's position too (the two animators' writes interleave per frame) and
// turns the toe.
const char* kScene = R"({"objects": [{"name": "Root", "children": [
    {"name": "Model", "scale": [1, 0.85, 1], "components": [{"type": "Animator", "controller": "monster"}],
     "children": [
       {"name": "FootL", "position": [-0.2, 0, 0.1], "components": [SECOND],
        "children": [{"name": "Toe", "position": [0, 0, 0.1]}]},
       {"name": "FootR", "position": [0.2, 0, 0.1]},
       {"name": "Mouth", "position": [0, 0.5, 0.4], "scale": [0.5, 0.2, 0.1]},
       {"name": "Hat", "position": [0, 1, 0]}]}]}]})";

const char* kBobAnim = R"({"clips": {"lazy_bob": {"length": 0.7, "tracks": [
    {"property": "position", "wave": {"shape": "sine", "amplitude": [0.1, 0.3, 0], "cycles": 1}},
    {"path": "Toe", "property": "rotation", "wave": {"shape": "triangle", "amplitude": [0, 40, 10], "cycles": 2}}]}},
  "controllers": {"lazy_bob": {"layers": [{"states": {"Bob": {"clip": "lazy_bob"}}}]}}})";

struct Rig {
    Rig(bool headless, bool secondAnimator) : world(Options(headless)) {
        static const bool loaded = (AnimLibrary::main().LoadText(kBobAnim, "lazy_bob.json"), true);
        (void)loaded;
        std::string scene = kScene;
        scene.replace(scene.find("SECOND"), 6,
                      secondAnimator ? R"({"type": "Animator", "controller": "lazy_bob"})" : "");
        LoadSceneText(world, scene, "lazy_pose.json");
        model = world.Find("/Root/Model");
        anim = model->Get<Animator>();
    }
    static WorldOptions Options(bool headless) {
        WorldOptions o;
        o.contentDir = MUNCH_SOURCE_DIR "/content";
        o.headless = headless;
        return o;
    }
    Object* Find(const char* path) const { return world.Find(std::string("/Root/") + path); }
    World world;
    Object* model = nullptr;
    Animator* anim = nullptr;
};

const char* const kObjects[] = {"Model",       "Model/FootL", "Model/FootL/Toe",
                                "Model/FootR", "Model/Mouth", "Model/Hat"};

// Raw bits of every object's local pose and world matrix, read in the order given.
std::vector<unsigned char> PoseBits(const Rig& r, bool worldFirst) {
    std::vector<unsigned char> out;
    auto add = [&out](const auto& v) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        out.insert(out.end(), b, b + sizeof v);
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const char* path : kObjects) {
            const Object& o = *r.Find(path);
            if ((pass == 0) == worldFirst) {
                add(o.localToWorld());
            } else {
                add(o.localPosition());
                add(o.localRotation());
                add(o.localScale());
            }
        }
    return out;
}

// Raw bits of the animator's clocks: per layer the state, its time and its normalised time.
std::vector<unsigned char> ClockBits(const Rig& r) {
    std::vector<unsigned char> out;
    for (int l = 0; l < r.anim->layerCount(); ++l) {
        const std::string_view state = r.anim->currentState(l);
        out.insert(out.end(), state.begin(), state.end());
        const float t[2] = {r.anim->stateTime(l), r.anim->normalizedTime(l)};
        const auto* b = reinterpret_cast<const unsigned char*>(t);
        out.insert(out.end(), b, b + sizeof t);
    }
    return out;
}

struct LazyCase {
    const char* name;
    int frames;
    std::vector<int> reads;  // frames (after their step) at which the headless world is read
    bool worldFirst;         // read the world matrices before any local getter
    bool secondAnimator;     // on the foot: the model's writes to it cannot wait (then never stale)
    // Between frames: what the game does before step `f`.
    std::function<void(Rig&, int f)> script;
    std::function<float(int f)> dt = [](int) { return 1.0f / 60.0f; };
};

void Nothing(Rig&, int) {}

const LazyCase kCases[] = {
    {"IdleReadOnceAfterManyFrames", 241, {240}, true, false, Nothing},
    {"TwoAnimatorsOnOneChannel",
     120,
     {30, 119},
     false,
     true,
     [](Rig& r, int f) {
         if (f == 20) r.anim->SetTrigger("Run");
     }},
    {"RunThenWinReadEveryFewFrames",
     200,
     {7, 8, 50, 51, 52, 130, 199},
     false,
     false,
     [](Rig& r, int f) {
         if (f == 20) r.anim->SetTrigger("Run");
         if (f == 140) r.anim->SetTrigger("Win");
     }},
    {"SpeedPausedAndFrameTimeChanging",
     180,
     {60, 179},
     true,
     false,
     [](Rig& r, int f) {
         if (f == 10) r.anim->SetTrigger("Run");
         if (f == 40) r.anim->speed = 0.0f;
         if (f == 70) r.anim->speed = 1.0f;
         if (f == 90) r.anim->speed = 1.5f;
     },
     [](int f) { return f < 100 ? 1.0f / 60.0f : (f % 3 == 0 ? 1.0f / 30.0f : 1.0f / 50.0f); }},
    {"SwallowLayerWeightAndPlay",
     160,
     {30, 159},
     false,
     false,
     [](Rig& r, int f) {
         if (f == 5) r.anim->SetLayerWeight(1, 0.0f);
         if (f == 50) {
             r.anim->SetLayerWeight(1, 1.0f);
             r.anim->Play("Swallow", 1, 0.0f);
         }
         if (f == 60) r.anim->SetTrigger("Swallowed");
         if (f == 100) r.anim->SetLayerWeight(1, 0.0f);
     }},
    // Game code writing driven channels while the pose is stale: absolute writes, a read-modify-write.
    {"GameWritesBetweenReads",
     150,
     {149},
     true,
     false,
     [](Rig& r, int f) {
         if (f == 15) r.anim->SetTrigger("Run");
         if (f == 30) r.model->setLocalScale(vec3(1.3f, 0.9f, 1.1f));
         if (f == 45) r.Find("Model/FootL")->setLocalPosition(r.Find("Model/FootL")->localPosition() * 1.5f);
         if (f == 60) r.model->setLocalRotation(glm::angleAxis(0.3f, vec3(0, 1, 0)));
         if (f == 61) r.model->setLocalPosition(vec3(0.0f, 0.2f, 0.0f));
         if (f == 80) r.Find("Model/Mouth")->setLocalEulerAngles(vec3(5.0f, 0.0f, 0.0f));
         if (f == 90) r.Find("Model/FootL/Toe")->setLocalPosition(vec3(1.0f, 0.0f, 0.0f));
     }},
    // A trigger no transition from the current state takes stays set (the clocks may still wait);
    // one that can is taken, also after long waits; a read and a write in the middle of its fade.
    {"TriggerThatCannotFireThenOneThatCan",
     200,
     {90, 124, 150, 199},
     false,
     false,
     [](Rig& r, int f) {
         if (f == 10) r.anim->SetTrigger("Run");
         if (f == 40) r.anim->SetTrigger("Run");  // from Idle only: stays set in Run
         if (f == 120) r.anim->SetTrigger("Win");
         if (f == 127) r.anim->SetLayerWeight(0, 0.8f);
     }},
    // Hidden mid-run (its clocks stop), read while hidden, shown again (it starts its default state).
    {"HiddenAndShownAgain",
     160,
     {70, 159},
     false,
     false,
     [](Rig& r, int f) {
         if (f == 10) r.anim->SetTrigger("Run");
         if (f == 50) r.model->SetActive(false);
         if (f == 90) r.model->SetActive(true);
     }},
    // What the arena's respawn does: every transform back, then the controller reset.
    {"EverythingOverwrittenThenControllerReset",
     130,
     {129},
     true,
     false,
     [](Rig& r, int f) {
         if (f == 10) r.anim->SetTrigger("Run");
         if (f == 70) {
             for (const char* p : {"Model", "Model/FootL", "Model/FootR", "Model/Mouth"}) {
                 Object* o = r.Find(p);
                 o->setLocalPosition(vec3(0.1f));
                 o->setLocalRotation(quat(1.0f, 0.0f, 0.0f, 0.0f));
                 o->setLocalScale(vec3(1.0f));
             }
             r.anim->SetController(r.anim->controller);
         }
         if (f == 100) r.anim->SetController(r.anim->controller);  // nothing overwritten: written first
     }},
};

class LazyPose : public ::testing::TestWithParam<LazyCase> {};

TEST_P(LazyPose, ReadsSeeTheBitsOfWritingEveryFrame) {
    const LazyCase& c = GetParam();
    Rig eager(false, c.secondAnimator), lazy(true, c.secondAnimator);
    bool sawStale = false;
    for (int f = 0; f < c.frames; ++f) {
        c.script(eager, f);
        c.script(lazy, f);
        eager.world.Step(c.dt(f));
        lazy.world.Step(c.dt(f));
        if (std::find(c.reads.begin(), c.reads.end(), f) == c.reads.end()) continue;
        sawStale |= lazy.model->stalePose() != nullptr;
        ASSERT_EQ(PoseBits(lazy, c.worldFirst), PoseBits(eager, c.worldFirst)) << c.name << ", frame " << f;
        EXPECT_EQ(lazy.model->stalePose(), nullptr);
        // The clocks a headless step left waiting read as the every-frame ones.
        ASSERT_EQ(ClockBits(lazy), ClockBits(eager)) << c.name << ", frame " << f;
    }
    // The case tested the late write, not a world that writes every frame anyway.
    EXPECT_EQ(sawStale, !c.secondAnimator) << c.name;
    EXPECT_EQ(eager.model->stalePose(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, LazyPose, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The first read after skipped frames, through each way in: the read itself must see the new pose.
struct FirstRead {
    const char* name;
    std::function<std::vector<unsigned char>(const Rig&)> read;
};

template <class T>
std::vector<unsigned char> Bits(const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    return std::vector<unsigned char>(b, b + sizeof v);
}

const FirstRead kFirstReads[] = {
    {"ModelLocalPosition", [](const Rig& r) { return Bits(r.model->localPosition()); }},
    {"ModelLocalRotation", [](const Rig& r) { return Bits(r.model->localRotation()); }},
    {"ModelLocalScale", [](const Rig& r) { return Bits(r.model->localScale()); }},
    {"ModelLocalEulerAngles", [](const Rig& r) { return Bits(r.model->localEulerAngles()); }},
    {"FootLocalPosition", [](const Rig& r) { return Bits(r.Find("Model/FootL")->localPosition()); }},
    {"ToeWorldMatrix", [](const Rig& r) { return Bits(r.Find("Model/FootL/Toe")->localToWorld()); }},
    {"HatWorldRotation", [](const Rig& r) { return Bits(r.Find("Model/Hat")->rotation()); }},
    {"MouthLossyScale", [](const Rig& r) { return Bits(r.Find("Model/Mouth")->lossyScale()); }},
    {"MouthWorldToLocal", [](const Rig& r) { return Bits(r.Find("Model/Mouth")->worldToLocal()); }},
    {"ModelPositionBetweenWrites", [](const Rig& r) { return Bits(r.model->positionBetweenWrites()); }},
    {"ToePositionBetweenWrites",
     [](const Rig& r) { return Bits(r.Find("Model/FootL/Toe")->positionBetweenWrites()); }},
    {"FootPosition", [](const Rig& r) { return Bits(r.Find("Model/FootL")->position()); }},
    {"HatForward", [](const Rig& r) { return Bits(r.Find("Model/Hat")->forward()); }},
};

class LazyPoseFirstRead : public ::testing::TestWithParam<FirstRead> {};

TEST_P(LazyPoseFirstRead, SeesTheBitsOfWritingEveryFrame) {
    Rig eager(false, false), lazy(true, false);
    for (Rig* r : {&eager, &lazy}) {
        r->world.Step(1.0f / 60.0f);
        (void)GetParam().read(*r);  // every cache clean once, so the next read must notice the change
        r->anim->SetTrigger("Run");
        for (int f = 0; f < 45; ++f) r->world.Step(1.0f / 60.0f);
    }
    ASSERT_NE(lazy.model->stalePose(), nullptr);
    EXPECT_EQ(GetParam().read(lazy), GetParam().read(eager));
}

INSTANTIATE_TEST_SUITE_P(Table, LazyPoseFirstRead, ::testing::ValuesIn(kFirstReads),
                         [](const auto& i) { return std::string(i.param.name); });

// A translation kept from a read between writes, then frames whose pose waits (no write in between):
// the next reads must see the late pose.
TEST(LazyPoseKeptPosition, DoesNotOutliveALatePose) {
    Rig eager(false, false), lazy(true, false);
    for (Rig* r : {&eager, &lazy}) {
        r->anim->SetTrigger("Run");
        for (int f = 0; f < 2; ++f) r->world.Step(1.0f / 60.0f);
        (void)r->model->positionBetweenWrites();
        for (int f = 0; f < 30; ++f) r->world.Step(1.0f / 60.0f);
    }
    ASSERT_NE(lazy.model->stalePose(), nullptr);
    EXPECT_EQ(Bits(lazy.model->positionBetweenWrites()), Bits(eager.model->positionBetweenWrites()));
    EXPECT_EQ(Bits(lazy.model->position()), Bits(eager.model->position()));
}

}  // namespace
}  // namespace munch
