// Colliders and bodies on scene objects, stepped through the World's frame: enter calls on both
// sides with the other volume and its tag, what takes no part, scale handling and its one warning,
// dispatch order, callbacks that remove volumes, bodies held on the walkable height.
#include <gtest/gtest.h>

#include <functional>

#include "platform/nav/nav_agent.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_system.h"
#include "scene/fixture.h"

namespace munch {
namespace {

// Journal of trigger calls: "receiver<-other:tag".
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

class Recorder : public Behaviour {
  public:
    std::function<void(Recorder&, Collider&)> onEnter;
    void OnTriggerEnter(Collider& other) override {
        Calls().push_back(object()->name() + "<-" + other.object()->name() + ":" + other.tag());
        if (onEnter) onEnter(*this, other);
    }
};

struct PhysicsTest : testing::Test {
    test::SceneFixture fx;
    World& w = fx.world();
    PhysicsTest() { Calls().clear(); }

    Object* Volume(const std::string& name, vec3 pos, float radius, const std::string& tag = "",
                   bool record = true) {
        Object* o = w.CreateObject(name);
        o->setTag(tag);
        o->setPosition(pos);
        Collider* c = o->AddComponent<Collider>();
        c->shape = ColliderShape::Sphere;
        c->radius = radius;
        if (record) o->AddComponent<Recorder>();
        return o;
    }
    std::vector<std::string> StepCalls(int frames = 1) {
        Calls().clear();
        fx.Step(frames);
        return Calls();
    }
};

using Strings = std::vector<std::string>;

TEST_F(PhysicsTest, EnterOncePerEntryOnBothSidesWithTheTag) {
    Volume("Body", vec3(0), 0.5f, "Monster");
    Object* mouth = Volume("Mouth", vec3(3, 0, 0), 0.5f, "Mouth");
    struct Row {
        float x;
        Strings calls;
    };
    const Row rows[] = {
        {3.0f, {}},
        {0.9f, {"Body<-Mouth:Mouth", "Mouth<-Body:Monster"}},  // enters
        {0.4f, {}},                                            // stays
        {1.5f, {}},                                            // leaves
        {0.0f, {"Body<-Mouth:Mouth", "Mouth<-Body:Monster"}},  // enters again
    };
    for (const Row& r : rows) {
        mouth->setPosition(vec3(r.x, 0, 0));
        EXPECT_EQ(StepCalls(), r.calls) << "mouth at " << r.x;
    }
    EXPECT_TRUE(mouth->Get<Collider>()->IsTouching(*w.Find("Body")->Get<Collider>()));
}

struct Spoil {
    const char* name;
    std::function<void(Object& target)> apply;
    std::function<void(Object& target)> undo;  // empty: cannot come back
};

TEST_F(PhysicsTest, InactiveDisabledAndRemovedVolumesTakeNoPart) {
    const Spoil spoils[] = {
        {"object hidden", [](Object& o) { o.SetActive(false); }, [](Object& o) { o.SetActive(true); }},
        {"parent hidden", [](Object& o) { o.parent()->SetActive(false); },
         [](Object& o) { o.parent()->SetActive(true); }},
        {"volume disabled", [](Object& o) { o.Get<Collider>()->setEnabled(false); },
         [](Object& o) { o.Get<Collider>()->setEnabled(true); }},
        {"volume removed", [](Object& o) { o.RemoveComponent(o.Get<Collider>()); }, {}},
        {"behaviour disabled", [](Object& o) { o.Get<Recorder>()->setEnabled(false); },
         [](Object& o) { o.Get<Recorder>()->setEnabled(true); }},
    };
    for (const Spoil& s : spoils) {
        test::SceneFixture local;
        World& lw = local.world();
        Object* holder = lw.CreateObject("Holder");
        Object* a = lw.CreateObject("A", holder);
        a->AddComponent<Collider>();
        a->AddComponent<Recorder>();
        Object* b = lw.CreateObject("B");
        b->AddComponent<Collider>();
        b->AddComponent<Recorder>();
        s.apply(*a);
        Calls().clear();
        local.Step(3);
        if (std::string(s.name) == "behaviour disabled") {
            // The volume still takes part: only the disabled behaviour hears nothing.
            EXPECT_EQ(Calls(), Strings{"B<-A:"}) << s.name;
        } else {
            EXPECT_TRUE(Calls().empty()) << s.name;
        }
        if (s.undo) {
            s.undo(*a);
            Calls().clear();
            local.Step(2);
            if (std::string(s.name) == "behaviour disabled") {
                EXPECT_TRUE(Calls().empty()) << s.name << ": still overlapping, no new entry";
            } else {
                EXPECT_EQ(Calls(), (Strings{"A<-B:", "B<-A:"})) << s.name << ": back, it enters once";
            }
        }
    }
}

TEST_F(PhysicsTest, StretchedSphereReachesAlongItsScaledAxis) {
    Object* s = Volume("Stretched", vec3(0), 0.25f);
    s->setLocalScale(vec3(1, 1, 3));
    struct Row {
        vec3 point;
        bool enters;
    };
    const Row rows[] = {
        {{0, 0, 0.7f}, true}, {{0, 0, 0.8f}, false}, {{0, 0, -0.7f}, true}, {{0.7f, 0, 0}, true}};
    for (const Row& r : rows) {
        Object* p = Volume("Point", r.point, 0.0f);
        EXPECT_EQ(StepCalls().size(), r.enters ? 2u : 0u) << r.point.x << "," << r.point.z;
        w.Destroy(p);
        fx.Step();
    }
}

TEST_F(PhysicsTest, ZeroOrNegativeScaleIsRaisedAndLoggedOnce) {
    struct Row {
        vec3 scale;
        size_t warnings;  // an object shrunk to nothing on every axis is no scene mistake
    };
    for (const Row& r : {Row{{1, 1, 0}, 1}, Row{{1, 1, -2}, 1}, Row{{0, 0, 0}, 0}}) {
        test::SceneFixture local;
        World& lw = local.world();
        Object* root = lw.CreateObject("Monster");
        Object* mouth = lw.CreateObject("Mouth", root);
        Collider* c = mouth->AddComponent<Collider>();
        c->shape = ColliderShape::Box;
        mouth->setLocalScale(r.scale);
        mouth->AddComponent<Recorder>();
        Object* side = lw.CreateObject("Side");
        side->setPosition(vec3(0.4f, 0, 0));
        side->AddComponent<Collider>()->radius = 0.0f;
        Object* front = lw.CreateObject("Front");
        front->setPosition(vec3(0, 0, 0.2f));
        front->AddComponent<Collider>()->radius = 0.0f;
        Calls().clear();
        local.Step(5);
        mouth->setLocalPosition(vec3(0, 0, 0.01f));  // moved: pushed again, still no second warning
        local.Step(5);
        // A flat box: it still reaches sideways, not forwards (a mirrored one would reach 1 forward);
        // a collapsed one reaches neither.
        EXPECT_EQ(Calls(), r.warnings ? Strings{"Mouth<-Side:"} : Strings{}) << r.scale.z;
        size_t warnings = 0;
        for (const LogEntry& e : lw.log().entries()) {
            if (e.level == LogLevel::Warning &&
                e.message.find("physics: collider on '/Monster/Mouth'") != std::string::npos &&
                e.message.find("zero or negative") != std::string::npos)
                ++warnings;
        }
        EXPECT_EQ(warnings, r.warnings) << r.scale.z;
    }
}

TEST_F(PhysicsTest, ChildVolumeFollowsItsParentsMoveRotationAndScale) {
    Object* root = w.CreateObject("Root");
    Object* mouth = w.CreateObject("Mouth", root);
    mouth->setLocalPosition(vec3(0, 0, 1));
    mouth->AddComponent<Collider>()->radius = 0.2f;
    mouth->AddComponent<Recorder>();
    Volume("Target", vec3(3, 0, 0), 0.1f, "Monster", false);
    EXPECT_TRUE(StepCalls().empty());
    root->setRotation(glm::angleAxis(glm::radians(90.0f), vec3(0, 1, 0)));  // mouth now at +x 1
    root->setPosition(vec3(1.5f, 0, 0));
    EXPECT_TRUE(StepCalls().empty());  // mouth at x 2.5, reach 0.3
    root->setLocalScale(vec3(1.5f));   // mouth at x 3.0, radius 0.3
    EXPECT_EQ(StepCalls(), Strings{"Mouth<-Target:Monster"});
}

TEST_F(PhysicsTest, CallsAreOrderedByObjectCreation) {
    std::vector<Object*> objs;
    float x = 10.0f;
    for (const char* n : {"X", "Y", "Z"}) {
        Object* o = w.CreateObject(n);
        o->setPosition(vec3(x += 5.0f, 0, 0));
        objs.push_back(o);
    }
    // Volumes added in reverse order, so volume ids run against creation ranks.
    for (int i = 2; i >= 0; --i) {
        objs[size_t(i)]->AddComponent<Collider>();
        objs[size_t(i)]->AddComponent<Recorder>();
    }
    fx.Step();
    for (Object* o : objs) o->setPosition(vec3(0));
    EXPECT_EQ(StepCalls(), (Strings{"X<-Y:", "Y<-X:", "X<-Z:", "Z<-X:", "Y<-Z:", "Z<-Y:"}));
}

TEST_F(PhysicsTest, CallbacksMayRemoveVolumesAndBodies) {
    Object* eater = Volume("Eater", vec3(0), 0.5f);
    Object* victim = Volume("Victim", vec3(0.5f, 0, 0), 0.5f, "Monster");
    Object* third = Volume("Third", vec3(-0.5f, 0, 0), 0.5f);
    victim->AddComponent<Body>();
    eater->Get<Recorder>()->onEnter = [](Recorder&, Collider& other) {
        Object* v = other.object();
        if (v->name() != "Victim") return;
        v->Get<Body>()->Remove();                // the swallow takes the body away...
        v->RemoveComponent(v->Get<Collider>());  // ...and here the volume too, mid-dispatch
    };
    const Strings calls = StepCalls();
    // Eater meets Victim first (creation order): Victim's own call is dropped with its volume; the
    // Eater-Third pair is still delivered; Victim-Third is dropped.
    EXPECT_EQ(calls, (Strings{"Eater<-Victim:Monster", "Eater<-Third:", "Third<-Eater:"}));
    EXPECT_EQ(victim->Get<Body>(), nullptr);
    EXPECT_EQ(victim->Get<Collider>(), nullptr);
    EXPECT_TRUE(StepCalls().empty());
    (void)third;
}

TEST_F(PhysicsTest, BodiesWithGravityAreHeldOnTheWalkableHeight) {
    Object* ground = w.CreateObject("Ground");
    ground->setPosition(vec3(0, 1.5f, 0));
    ground->AddComponent<NavSurface>()->discRadius = 8.0f;
    Object* held = w.CreateObject("Held");
    held->setPosition(vec3(2, 3, 1));
    held->AddComponent<Body>();
    Object* free = w.CreateObject("Free");
    free->setPosition(vec3(-2, 3, 1));
    free->AddComponent<Body>()->useGravity = false;
    fx.Step();
    EXPECT_NEAR(held->position().y, 1.5f, 0.02f);
    EXPECT_FLOAT_EQ(free->position().y, 3.0f);
    // The swallow pulls a victim up: with gravity off it stays where the game puts it.
    held->Get<Body>()->useGravity = false;
    held->setPosition(vec3(2, 2.5f, 1));
    fx.Step(3);
    EXPECT_FLOAT_EQ(held->position().y, 2.5f);
}

TEST_F(PhysicsTest, SceneFileSetsTheFields) {
    fx.Load(R"({"objects": [
        {"name": "Mouth", "tag": "Mouth", "components": [
            {"type": "Collider", "shape": "capsule", "radius": 0.3, "height": 2.0, "direction": 2,
             "center": [0, 0, 1], "isTrigger": true}]},
        {"name": "Body", "tag": "Monster", "position": [0, 0, 2.25], "components": [
            {"type": "Collider", "shape": "box", "size": [0.4, 0.4, 0.4], "isTrigger": false},
            {"type": "Body", "useGravity": false}]}
    ]})");
    Collider* mouth = fx.Get<Collider>("/Mouth");
    ASSERT_NE(mouth, nullptr);
    EXPECT_EQ(mouth->shape, ColliderShape::Capsule);
    EXPECT_EQ(mouth->direction, 2);
    EXPECT_FALSE(fx.Get<Body>("/Body")->useGravity);
    fx.Step();
    // Capsule along z from 0 to 2 (centre 1): its tip reaches 2.0, the box starts at 2.05.
    EXPECT_FALSE(mouth->IsTouching(*fx.Get<Collider>("/Body")));
    fx.Find("/Body")->setPosition(vec3(0, 0, 2.15f));
    fx.Step();
    EXPECT_TRUE(mouth->IsTouching(*fx.Get<Collider>("/Body")));
}

}  // namespace
}  // namespace munch
