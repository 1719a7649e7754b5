// Copying objects: a template's whole tree with its behaviours and field values, references that
// pointed inside it (objects, components, lists of records, event targets) pointing inside the copy,
// references to the outside kept, Awake before Instantiate returns; and includes in scene files.
#include <gtest/gtest.h>

#include "kinds.h"
#include "scene/fixture.h"

namespace munch::test {
namespace {

constexpr const char* kTurtle = R"({
  "name": "Turtle", "id": "root", "tag": "Monster", "position": [1, 0, 0],
  "components": [{"type": "Kitchen", "id": "k", "i": 7, "s": "shell", "mood": "Sleepy",
    "obj": "@head", "probe": "@head", "mat": "red", "ints": [1, 2, 3], "probes": ["@head", "@eye"],
    "slots": [{"name": "a", "count": 2, "where": "@head/Eye", "who": "@eye"}],
    "onTap": [{"target": "@head", "op": "Note", "arg": "hi"}, {"target": "@root:Kitchen", "op": "Add", "arg": 2},
              {"instance": "Kitchen", "op": "Say", "arg": "via instance"}]}],
  "children": [{"name": "Head", "id": "head", "position": [0, 1, 0],
    "components": [{"type": "Probe", "label": "H", "buddy": "@root", "peer": "@eye"}],
    "children": [{"name": "Eye", "components": [{"type": "Probe", "id": "eye", "label": "E"}]}]}]
})";

class TemplateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterMaterials();
        Journal().clear();
        Probe::hook = nullptr;
        Kitchen::instance = nullptr;
        fx.WriteFile("templates/turtle.json", kTurtle);
    }
    void TearDown() override { Kitchen::instance = nullptr; }
    SceneFixture fx;
};

TEST_F(TemplateTest, CopyPointsInsideTheCopy) {
    Object* outside = fx.world().CreateObject("Outside");
    Object* tmpl = fx.world().LoadTemplate("templates/turtle.json");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(fx.world().LoadTemplate("templates/./turtle.json"), tmpl);  // loaded once per world
    EXPECT_FALSE(tmpl->activeInHierarchy());
    EXPECT_FALSE(tmpl->inScene());
    tmpl->Get<Kitchen>()->objs = {outside, tmpl->child(0)};
    EXPECT_TRUE(Journal().empty());  // templates never wake

    Object* copy = fx.world().Instantiate(*tmpl);
    // Awake ran before Instantiate returned, in creation order.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"H.Awake", "E.Awake"}));
    ASSERT_NE(copy, tmpl);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_EQ(copy->path(), "/Turtle");
    EXPECT_EQ(copy->tag(), "Monster");
    EXPECT_EQ(copy->position(), vec3(1, 0, 0));
    Object* head = copy->FindChild("Head");
    Object* eye = copy->FindChild("Eye");
    ASSERT_TRUE(head && eye);
    EXPECT_EQ(head->position(), vec3(1, 1, 0));

    auto* k = copy->Get<Kitchen>();
    auto* h = head->Get<Probe>();
    auto* e = eye->Get<Probe>();
    const auto* tk = tmpl->Get<Kitchen>();
    ASSERT_TRUE(k && h && e && tk);
    EXPECT_NE(k, tk);
    EXPECT_EQ(k->i, 7);
    EXPECT_EQ(k->s, "shell");
    EXPECT_EQ(k->mood, Mood::Sleepy);
    EXPECT_EQ(k->ints, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(k->mat, &Materials()["red"]);  // assets are shared, not copied
    EXPECT_EQ(k->obj, head);
    EXPECT_EQ(k->probe, h);
    EXPECT_EQ(k->probes, (std::vector<Probe*>{h, e}));
    ASSERT_EQ(k->slots.size(), 1u);
    EXPECT_EQ(k->slots[0].count, 2);
    EXPECT_EQ(k->slots[0].where, eye);
    EXPECT_EQ(k->slots[0].who, e);
    EXPECT_EQ(k->objs, (std::vector<Object*>{outside, head}));  // outside kept, inside remapped
    EXPECT_EQ(h->buddy, copy);
    EXPECT_EQ(h->peer, e);
    EXPECT_EQ(h->label, "H");
    // The template keeps its own references.
    EXPECT_EQ(tk->obj, tmpl->child(0));

    // Event targets point into the copy; the instance target is looked up at call time.
    ASSERT_EQ(k->onTap.calls.size(), 3u);
    EXPECT_EQ(k->onTap.calls[0].target, h);
    EXPECT_EQ(k->onTap.calls[1].target, k);
    Journal().clear();
    k->onTap.Invoke();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"H.Note:hi"}));
    EXPECT_EQ(k->added, 2);
    EXPECT_EQ(tk->added, 0);
    ASSERT_EQ(Kitchen::instance, k);
    EXPECT_EQ(k->said, (std::vector<std::string>{"via instance"}));
}

TEST_F(TemplateTest, CopiesKeepActiveFlagsAndSkipUnregisteredComponents) {
    class Unlisted : public Component {};
    Object* tmpl = fx.world().LoadTemplate("templates/turtle.json");
    tmpl->AddComponent<Unlisted>();
    tmpl->child(0)->SetActive(false);
    Object* parent = fx.world().CreateObject("Pond");
    parent->SetActive(false);
    Object* copy = fx.world().Instantiate(*tmpl, vec3(5, 0, 5), EulerToQuat(vec3(0, 90, 0)), parent);
    EXPECT_TRUE(Journal().empty());  // under a hidden parent: nobody wakes yet
    EXPECT_EQ(copy->Get<Unlisted>(), nullptr);
    EXPECT_FALSE(copy->child(0)->activeSelf());
    EXPECT_NEAR(glm::distance(copy->position(), vec3(5, 0, 5)), 0.0f, 1e-5f);
    parent->SetActive(true);
    EXPECT_TRUE(Journal().empty());  // Head is still hidden itself
    copy->child(0)->SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"H.Awake", "E.Awake"}));
}

TEST_F(TemplateTest, SceneIncludeCopiesTheTemplateUnderItsOwnName) {
    fx.Load(R"({"objects": [
        {"name": "T1", "id": "t1", "include": "templates/turtle.json", "position": [0, 0, 9]},
        {"name": "T2", "include": "templates/turtle.json", "active": false},
        {"name": "Watcher", "components": [{"type": "Probe", "label": "W", "buddy": "@t1/Head/Eye"}]}]})");
    Object* t1 = fx.Find("/T1");
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->position(), vec3(0, 0, 9));
    EXPECT_FALSE(fx.Find("/T2")->activeSelf());
    EXPECT_EQ(fx.Get<Probe>("/Watcher")->buddy, fx.Find("/T1/Head/Eye"));
    EXPECT_EQ(t1->Get<Kitchen>()->probe, fx.Get<Probe>("/T1/Head"));
    EXPECT_EQ(fx.Get<Kitchen>("/T2")->probe, fx.Get<Probe>("/T2/Head"));
    // T1's objects woke in file order; T2 is hidden; W last.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"H.Awake", "E.Awake", "W.Awake"}));
}

TEST_F(TemplateTest, TemplateReferenceFieldLoadsTheTemplateOnce) {
    fx.Load(R"({"objects": [{"name": "Spawner", "components": [
        {"type": "Probe", "label": "S", "buddy": {"template": "templates/turtle.json"}}]}]})");
    Object* t = fx.Get<Probe>("/Spawner")->buddy;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, fx.world().LoadTemplate("templates/turtle.json"));
    EXPECT_EQ(fx.Find("/Turtle"), nullptr);  // not in the scene
    Object* a = fx.world().Instantiate(*t);
    Object* b = fx.world().Instantiate(*t);
    EXPECT_EQ(a->path(), "/Turtle");
    EXPECT_EQ(b->path(), "/Turtle#2");
    EXPECT_EQ(fx.Find("/Turtle#2"), b);
    EXPECT_EQ(fx.Find("/Turtle#1"), a);
}

}  // namespace
}  // namespace munch::test
