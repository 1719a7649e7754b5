// Transforms: Euler angles (Z, X, Y order, degrees), the left-handed look rotation, world poses
// through parents with the lazy cache, and re-parenting that keeps the world pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "scene/fixture.h"

namespace munch::test {
namespace {

void ExpectNear(const vec3& a, const vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerConventionAndRoundTrip) {
    // Yaw +90 turns forward (+z) to +x (left-handed, y up); pitch +90 turns forward to -y.
    ExpectNear(EulerToQuat(vec3(0, 90, 0)) * vec3(0, 0, 1), vec3(1, 0, 0));
    ExpectNear(EulerToQuat(vec3(90, 0, 0)) * vec3(0, 0, 1), vec3(0, -1, 0));
    ExpectNear(EulerToQuat(vec3(0, 0, 90)) * vec3(1, 0, 0), vec3(0, 1, 0));
    // Z first, then X, then Y.
    const quat zxy = EulerToQuat(vec3(0, 90, 0)) * EulerToQuat(vec3(30, 0, 0)) * EulerToQuat(vec3(0, 0, 45));
    const quat q = EulerToQuat(vec3(30, 90, 45));
    EXPECT_NEAR(std::abs(glm::dot(zxy, q)), 1.0f, 1e-5f);
    for (const vec3 e : {vec3(10, 20, 30), vec3(350, 0, 5), vec3(45, 300, 170), vec3(89, 10, 0)}) {
        const vec3 back = QuatToEuler(EulerToQuat(e));
        EXPECT_NEAR(std::abs(glm::dot(EulerToQuat(back), EulerToQuat(e))), 1.0f, 1e-5f);
        ExpectNear(back, e, 2e-2f);
    }
    // Gimbal lock still round-trips as a rotation.
    const quat lock = EulerToQuat(vec3(90, 30, 20));
    EXPECT_NEAR(std::abs(glm::dot(EulerToQuat(QuatToEuler(lock)), lock)), 1.0f, 1e-4f);
}

// EulerToQuat against glm's angle-axis product, bit for bit, zero and negative-zero angles included
// (the conversion takes their sine and cosine without calling the library).
TEST(MathTest, EulerToQuatHasTheBitsOfTheAngleAxisProduct) {
    std::vector<vec3> rows = {
        vec3(0.0f),          vec3(-0.0f),     vec3(0, 0, 4),      vec3(-0.0f, 0, -7),
        vec3(90, -0.0f, 0),  vec3(0, 360, 0), vec3(1e-40f, 0, 0), vec3(-1e-40f, 1e-30f, 0),
        vec3(12.5f, 271, 33)};
    RandomSource rng(3);
    for (int i = 0; i < 300; ++i) {
        vec3 e(rng.Range(-720.0f, 720.0f), rng.Range(-720.0f, 720.0f), rng.Range(-720.0f, 720.0f));
        e[i % 3] = 0.0f;  // one axis still, as in most animated turns
        if (i % 2) e[(i + 1) % 3] = 0.0f;
        rows.push_back(e);
    }
    for (const vec3& e : rows) {
        const vec3 r = glm::radians(e);
        const quat want =
            glm::normalize(glm::angleAxis(r.y, vec3(0, 1, 0)) * glm::angleAxis(r.x, vec3(1, 0, 0)) *
                           glm::angleAxis(r.z, vec3(0, 0, 1)));
        const quat got = EulerToQuat(e);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is the point
        ASSERT_EQ(std::memcmp(&want, &got, sizeof(quat)), 0) << e.x << " " << e.y << " " << e.z;
    }
}

TEST(MathTest, LookRotationAndHelpers) {
    ExpectNear(LookRotation(vec3(1, 0, 0)) * vec3(0, 0, 1), vec3(1, 0, 0));
    ExpectNear(LookRotation(vec3(0, 0, -2)) * vec3(0, 0, 1), vec3(0, 0, -1));
    ExpectNear(LookRotation(vec3(0, 1, 0)) * vec3(0, 0, 1), vec3(0, 1, 0));  // along the up hint
    EXPECT_EQ(LookRotation(vec3(0)), quat(1, 0, 0, 0));
    ExpectNear(LookRotation(vec3(1, 0, 0)) * vec3(0, 1, 0), vec3(0, 1, 0));
    ExpectNear(MoveTowards(vec3(0), vec3(10, 0, 0), 3), vec3(3, 0, 0));
    ExpectNear(MoveTowards(vec3(0), vec3(1, 0, 0), 3), vec3(1, 0, 0));
    EXPECT_EQ(Lerp(0.0f, 10.0f, 2.0f), 10.0f);
    EXPECT_EQ(Lerp(0.0f, 10.0f, -1.0f), 0.0f);
}

TEST(TransformTest, WorldPoseThroughParentsAndCache) {
    SceneFixture fx;
    World& w = fx.world();
    Object* a = w.CreateObject("A");
    Object* b = w.CreateObject("B", a);
    a->setLocalPosition(vec3(10, 0, 0));
    a->setLocalEulerAngles(vec3(0, 90, 0));
    a->setLocalScale(vec3(2));
    b->setLocalPosition(vec3(0, 0, 1));
    ExpectNear(b->position(), vec3(12, 0, 0));
    ExpectNear(b->forward(), vec3(1, 0, 0));
    ExpectNear(b->lossyScale(), vec3(2));
    const uint64_t v = b->transformVersion();
    EXPECT_EQ(b->transformVersion(), v);  // nothing changed
    a->setLocalPosition(vec3(0));         // moving the parent moves the child
    EXPECT_NE(b->transformVersion(), v);
    ExpectNear(b->position(), vec3(2, 0, 0));
    b->setPosition(vec3(0, 0, 4));
    ExpectNear(b->position(), vec3(0, 0, 4));
    ExpectNear(b->InverseTransformPoint(b->TransformPoint(vec3(1, 2, 3))), vec3(1, 2, 3));
    b->LookAt(vec3(0, 0, 10));
    ExpectNear(b->forward(), vec3(0, 0, 1));
}

TEST(TransformTest, ReparentKeepsTheWorldPose) {
    SceneFixture fx;
    World& w = fx.world();
    Object* p = w.CreateObject("P");
    p->setLocalPosition(vec3(5, 1, 0));
    p->setLocalEulerAngles(vec3(0, 45, 0));
    p->setLocalScale(vec3(2));
    Object* c = w.CreateObject("C");
    c->setLocalPosition(vec3(1, 2, 3));
    c->setLocalEulerAngles(vec3(0, 10, 0));
    const vec3 pos = c->position();
    const quat rot = c->rotation();
    c->SetParent(p);
    EXPECT_EQ(c->parent(), p);
    EXPECT_EQ(w.roots().size(), 1u);
    ExpectNear(c->position(), pos);
    EXPECT_NEAR(std::abs(glm::dot(c->rotation(), rot)), 1.0f, 1e-5f);
    ExpectNear(c->lossyScale(), vec3(1));
    ExpectNear(c->localScale(), vec3(0.5f));
    EXPECT_EQ(c->path(), "/P/C");
    c->SetParent(nullptr);
    ExpectNear(c->position(), pos);
    EXPECT_EQ(w.roots().size(), 2u);
    // Without keeping the pose the local values stay.
    c->SetParent(p, false);
    ExpectNear(c->localPosition(), pos);
    // A parent cannot go under its own child.
    p->SetParent(c);
    EXPECT_EQ(p->parent(), nullptr);
    EXPECT_EQ(w.log().entries().size(), 1u);
}

// The cached matrix against glm's expression for it, compared bit for bit: the cache's packed
// arithmetic must round like the scalar expression, signed zeros and negative scales included.
mat4 GlmLocalToWorld(const Object& o) {
    mat4 local = glm::translate(mat4(1.0f), o.localPosition()) * glm::mat4_cast(o.localRotation());
    local = glm::scale(local, o.localScale());
    return o.parent() ? GlmLocalToWorld(*o.parent()) * local : local;
}

TEST(TransformTest, CachedMatrixHasTheBitsOfTheGlmExpression) {
    struct Row {
        vec3 position;
        quat rotation;
        vec3 scale;
    };
    std::vector<Row> rows = {
        {vec3(0.0f), quat(1, 0, 0, 0), vec3(1.0f)},
        {vec3(-0.0f), quat(1, -0.0f, -0.0f, -0.0f), vec3(-0.0f, 1.0f, -1.0f)},
        {vec3(-0.0f, 3.0f, -0.0f), quat(-0.0f, -1, -0.0f, -0.0f), vec3(-2.0f, -0.5f, -3.0f)},
        {vec3(1e30f, -1e-30f, 7.0f), EulerToQuat(vec3(0, 90, 0)), vec3(1e-20f, 1e20f, 1.0f)},
        {vec3(0.1f, 0.2f, 0.3f), EulerToQuat(vec3(33, 271, 12)), vec3(0.5f)},
    };
    RandomSource rng(7);
    for (int i = 0; i < 300; ++i) {
        const quat q(rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f),
                     rng.Range(-1.0f, 1.0f));
        rows.push_back({vec3(rng.Range(-50.0f, 50.0f), rng.Range(-50.0f, 50.0f), rng.Range(-50.0f, 50.0f)),
                        glm::length(q) > 1e-3f ? q : quat(1, 0, 0, 0),
                        vec3(rng.Range(-3.0f, 3.0f), rng.Range(-3.0f, 3.0f), rng.Range(-3.0f, 3.0f))});
    }
    SceneFixture fx;
    World& w = fx.world();
    // Three deep, so that every row is seen as a root, a child and a grandchild.
    Object* chain[3] = {w.CreateObject("A")};
    chain[1] = w.CreateObject("B", chain[0]);
    chain[2] = w.CreateObject("C", chain[1]);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const Row& r = rows[(i + size_t(k)) % rows.size()];
            chain[k]->setLocalPosition(r.position);
            chain[k]->setLocalRotation(r.rotation);
            chain[k]->setLocalScale(r.scale);
        }
        for (int k = 0; k < 3; ++k) {
            const mat4 want = GlmLocalToWorld(*chain[k]);
            const mat4& got = chain[k]->localToWorld();
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is the point
            ASSERT_EQ(std::memcmp(&want, &got, sizeof(mat4)), 0) << "row " << i << ", depth " << k;
        }
    }
}

// A rebuild reuses the local rotation's columns while its stamp stays and applies a parent whose
// matrix is the identity's bits lane by lane: after each write of one channel (the others kept, so
// the kept parts are reused) the matrix must still be the expression's, under parents that are the
// identity's bits (also after a -0 position, which the translation turns into +0) and parents that
// are not, with signed zeros, all-negative columns, huge, tiny and non-finite values.
TEST(TransformTest, RebuildsReusingKeptPartsHaveTheBitsOfTheGlmExpression) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct ParentRow {
        const char* what;
        vec3 position;
        quat rotation;
        vec3 scale;
    };
    const ParentRow parents[] = {
        {"identity", vec3(0.0f), quat(1, 0, 0, 0), vec3(1.0f)},
        {"-0 position", vec3(-0.0f), quat(1, 0, 0, 0), vec3(1.0f)},
        {"-0 rotation", vec3(0.0f), quat(1, -0.0f, 0, -0.0f), vec3(1.0f)},
        {"moved", vec3(1, -2, 3), quat(1, 0, 0, 0), vec3(1.0f)},
        {"turned", vec3(0.0f), EulerToQuat(vec3(0, 90, 0)), vec3(1.0f)},
        {"mirrored", vec3(0.0f), quat(1, 0, 0, 0), vec3(-1, 1, 1)},
    };
    const vec3 positions[] = {
        vec3(0.0f),          vec3(-0.0f),    vec3(-1, -2, -3), vec3(-0.0f, 2, -0.0f), vec3(1e30f, -1e-40f, 5),
        vec3(inf, 0, -0.0f), vec3(1, nan, 2)};
    const quat rotations[] = {quat(1, 0, 0, 0),
                              quat(-0.0f, 1, -0.0f, -0.0f),
                              quat(0, 0, 1, 0),
                              quat(-0.0f, -0.0f, -0.0f, -1),
                              EulerToQuat(vec3(30, -60, 200)),
                              quat(nan, 0, 0, 1)};
    const vec3 scales[] = {vec3(1.0f),      vec3(-1.0f),    vec3(-0.0f, -1, -2), vec3(1e-20f, 1e20f, -3),
                           vec3(inf, 1, 1), vec3(2, 2, nan)};
    SceneFixture fx;
    World& w = fx.world();
    Object* parent = w.CreateObject("P");
    Object* child = w.CreateObject("C", parent);
    Object* grandchild = w.CreateObject("G", child);
    // Bit for bit, except that a NaN only has to meet a NaN: which operand's NaN an operation passes
    // on depends on the operand order the compiler picks for the scalar expression.
    auto check = [&](const char* step) {
        for (const Object* o : {parent, child, grandchild}) {
            const mat4 want = GlmLocalToWorld(*o);
            const mat4& got = o->localToWorld();
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    if (std::isnan(want[c][r])) {
                        EXPECT_TRUE(std::isnan(got[c][r]))
                            << step << ", " << o->name() << " [" << c << "][" << r << "]";
                    } else {
                        EXPECT_EQ(std::memcmp(&want[c][r], &got[c][r], sizeof(float)), 0)
                            << step << ", " << o->name() << " [" << c << "][" << r << "]";
                    }
                }
            }
        }
    };
    for (const ParentRow& pr : parents) {
        SCOPED_TRACE(pr.what);
        parent->setLocalPosition(pr.position);
        parent->setLocalRotation(pr.rotation);
        parent->setLocalScale(pr.scale);
        for (const quat& q : rotations) {
            child->setLocalRotation(q);
            for (const vec3& s : scales) {
                child->setLocalScale(s);
                for (const vec3& p : positions) {
                    child->setLocalPosition(p);  // the rotation's columns kept
                    check("position");
                    grandchild->setLocalPosition(p * 0.5f);
                    grandchild->setLocalScale(s);
                    check("grandchild");
                    // The children's local matrices kept: only the parent's changes.
                    parent->setLocalPosition(pr.position + vec3(1, 0, 0));
                    check("parent moved");
                    parent->setLocalPosition(pr.position);
                    check("parent back");
                }
            }
        }
    }
}

// A position read between two writes computes only the translation of a dirty matrix and keeps it
// for later position reads: after each step the reads (either getter, in either order) must give
// the bits of the expression's matrix, and the kept translation must not outlive a change of the
// local position, of the parent's matrix (also two levels up) or of the parent itself.
TEST(TransformTest, PositionReadsBetweenWritesHaveTheMatrixBits) {
    SceneFixture fx;
    World& w = fx.world();
    Object* top = w.CreateObject("Top");
    Object* box = w.CreateObject("Box", top);  // the identity's bits, like the monsters' containers
    Object* other = w.CreateObject("Other");
    Object* c = w.CreateObject("C", box);
    Object* g = w.CreateObject("G", c);
    other->setLocalPosition(vec3(-3, 0.5f, 2));
    other->setLocalRotation(EulerToQuat(vec3(10, 20, 30)));
    g->setLocalPosition(vec3(0, 0.5f, 0.6f));
    struct Row {
        const char* what;
        std::function<void()> act;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Row> rows = {
        {"C moves", [&] { c->setLocalPosition(vec3(1, -0.0f, 2)); }},
        {"C moves to -0", [&] { c->setLocalPosition(vec3(-0.0f, -0.0f, -0.0f)); }},
        {"C turns only", [&] { c->setLocalRotation(EulerToQuat(vec3(0, 35, 0))); }},
        {"C grows only", [&] { c->setLocalScale(vec3(1.5f, -1, 2)); }},
        {"C moves, then back",
         [&] {
             c->setLocalPosition(vec3(4, 5, 6));
             (void)c->positionBetweenWrites();
             c->setLocalPosition(vec3(-0.0f, -0.0f, -0.0f));
         }},
        {"C read at one place, rebuilt at another, then back",
         [&] {
             c->setLocalPosition(vec3(7, 8, 9));
             (void)c->positionBetweenWrites();
             c->setLocalPosition(vec3(-7, 8, 9));
             (void)c->localToWorld();
             c->setLocalPosition(vec3(7, 8, 9));
         }},
        {"Box moves", [&] { box->setLocalPosition(vec3(0.25f, 0, 0)); }},
        {"Top turns: two levels up", [&] { top->setLocalRotation(EulerToQuat(vec3(0, 90, 0))); }},
        {"Box back to the identity",
         [&] {
             top->setLocalRotation(quat(1, 0, 0, 0));
             box->setLocalPosition(vec3(0.0f));
         }},
        {"C goes under Other, keeping its local pose", [&] { c->SetParent(other, false); }},
        {"C back under Box", [&] { c->SetParent(box, false); }},
        {"C moves to infinity", [&] { c->setLocalPosition(vec3(inf, 1, -0.0f)); }},
        {"C moves back", [&] { c->setLocalPosition(vec3(2, 3, 4)); }},
    };
    const vec3 nudge(0.125f, 0, 0);
    auto expect = [&](const Object& o, const vec3& got, const char* how) {
        const vec3 want(GlmLocalToWorld(o)[3]);
        for (int i = 0; i < 3; ++i) {
            if (std::isnan(want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << o.name() << " " << how << " [" << i << "]";
            } else {
                EXPECT_EQ(std::memcmp(&want[i], &got[i], sizeof(float)), 0)
                    << o.name() << " " << how << " [" << i << "]";
            }
        }
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each object read between writes before the change, so that a kept translation exists.
        for (Object* o : {c, g}) {
            o->setLocalPosition(o->localPosition() + nudge);
            expect(*o, o->positionBetweenWrites(), "between writes, before");
            o->setLocalPosition(o->localPosition() - nudge);
            expect(*o, o->positionBetweenWrites(), "between writes, before (back)");
        }
        r.act();
        for (Object* o : {c, g}) {
            expect(*o, o->positionBetweenWrites(), "between writes");
            expect(*o, o->position(), "position");
            expect(*o, o->positionBetweenWrites(), "between writes, again");
            expect(*o, vec3(o->localToWorld()[3]), "matrix");
            expect(*o, o->positionBetweenWrites(), "between writes, clean");
        }
    }
}

// A move marks the descendants whose caches were rebuilt since the last one: after each step every
// object's matrix must match the expression, and an object's version moves only when something on
// its own chain moved (a child that changed parents no longer follows its old parent).
TEST(TransformTest, MovesReachExactlyTheDescendantsOnTheChain) {
    SceneFixture fx;
    World& w = fx.world();
    Object* p = w.CreateObject("P");
    Object* q = w.CreateObject("Q");
    Object* a = w.CreateObject("A", p);
    Object* b = w.CreateObject("B", p);
    Object* g = w.CreateObject("G", b);
    Object* all[] = {p, q, a, b, g};
    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<Object*> moved;  // the objects whose version must change
    };
    const std::vector<Row> rows = {
        {"P moves: all below it", [&] { p->setLocalPosition(vec3(1, 0, 0)); }, {p, a, b, g}},
        {"B turns: B and G", [&] { b->setLocalRotation(EulerToQuat(vec3(0, 40, 0))); }, {b, g}},
        {"G goes under Q", [&] { g->SetParent(q); }, {g}},
        {"P moves: not G any more", [&] { p->setLocalPosition(vec3(2, 0, 0)); }, {p, a, b}},
        {"Q moves: G follows", [&] { q->setLocalScale(vec3(2)); }, {q, g}},
        {"A removed, then P moves",
         [&] {
             w.Destroy(a);
             fx.Step();
             p->setLocalPosition(vec3(3, 0, 0));
         },
         {p, b}},
        {"B moves twice before a read",
         [&] {
             b->setLocalPosition(vec3(0, 1, 0));
             b->setLocalPosition(vec3(0, 2, 0));
         },
         {b}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        uint64_t before[5];
        for (int i = 0; i < 5; ++i) before[i] = all[i]->transformVersion();  // reads make every cache clean
        r.act();
        for (int i = 0; i < 5; ++i) {
            const bool expected = std::find(r.moved.begin(), r.moved.end(), all[i]) != r.moved.end();
            EXPECT_EQ(all[i]->transformVersion() != before[i], expected) << all[i]->name();
            if (!all[i]->alive()) continue;  // a removed object keeps the matrix it had
            const mat4 want = GlmLocalToWorld(*all[i]);
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is the point
            EXPECT_EQ(std::memcmp(&all[i]->localToWorld(), &want, sizeof(mat4)), 0) << all[i]->name();
        }
    }
}

// World rotations are cached by the newest rotation stamp along the chain: after each change every
// object's rotation must have the bits of its chain's product, computed afresh.
TEST(TransformTest, WorldRotationFollowsEveryChangeOnItsChain) {
    SceneFixture fx;
    World& w = fx.world();
    Object* q = w.CreateObject("Q");  // the oldest stamps
    Object* p = w.CreateObject("P");
    Object* a = w.CreateObject("A", p);
    Object* ac = w.CreateObject("AC", a);
    Object* b = w.CreateObject("B", p);
    Object* g = w.CreateObject("G", b);
    Object* all[] = {q, p, a, ac, b, g};
    for (int k = 0; k < 6; ++k)
        all[k]->setLocalRotation(EulerToQuat(vec3(7.0f * float(k), 13.0f * float(k), 3.0f)));
    auto fresh = [](const Object& o) {
        quat r = o.localRotation();
        for (const Object* x = o.parent(); x != nullptr; x = x->parent()) r = x->localRotation() * r;
        return glm::normalize(r);
    };
    struct Row {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Row> rows = {
        {"P moves and grows",
         [&] {
             p->setLocalPosition(vec3(1, 2, 3));
             p->setLocalScale(vec3(2));
         }},
        {"B turns", [&] { b->setLocalRotation(EulerToQuat(vec3(0, 40, 0))); }},
        {"G turns: its own stamp the newest", [&] { g->setLocalRotation(EulerToQuat(vec3(20, 0, 0))); }},
        {"G goes under the older Q, keeping its local pose", [&] { g->SetParent(q, false); }},
        {"P turns: not G any more", [&] { p->setLocalRotation(EulerToQuat(vec3(10, 0, 5))); }},
        {"Q takes the same bits again", [&] { q->setLocalRotation(q->localRotation()); }},
        {"B goes under G, keeping its world pose", [&] { b->SetParent(g, true); }},
        {"A turns: its stamp the newest on AC's chain",
         [&] { a->setLocalRotation(EulerToQuat(vec3(0, 5, 0))); }},
        {"A removed: AC's chain cut at A",
         [&] {
             w.Destroy(a);
             fx.Step();
         }},
        {"Q turns: G and B follow", [&] { q->setLocalRotation(EulerToQuat(vec3(0, 0, 90))); }},
        // Factors that are the identity's bits, beside components -0 or not finite.
        {"Q and B turn nothing",
         [&] {
             q->setLocalRotation(quat(1, 0, 0, 0));
             b->setLocalRotation(quat(1, 0, 0, 0));
         }},
        {"G has -0 components", [&] { g->setLocalRotation(quat(-0.0f, 1, -0.0f, 0)); }},
        {"G has +0 components", [&] { g->setLocalRotation(quat(0, 0, 1, 0)); }},
        {"Q is the identity with a -0", [&] { q->setLocalRotation(quat(1, -0.0f, 0, 0)); }},
        {"G is the identity, B has -0 components",
         [&] {
             q->setLocalRotation(quat(1, 0, 0, 0));
             g->setLocalRotation(quat(1, 0, 0, 0));
             b->setLocalRotation(quat(-0.0f, 0, -1, -0.0f));
         }},
        {"Q has -0 components, G turns nothing",
         [&] {
             b->setLocalRotation(EulerToQuat(vec3(0, 40, 0)));
             g->setLocalRotation(quat(1, 0, 0, 0));
             q->setLocalRotation(quat(-0.0f, 0, -1, -0.0f));
         }},
        {"B is huge", [&] { b->setLocalRotation(quat(3e38f, 3e38f, 0, 0)); }},
        {"B is not finite",
         [&] { b->setLocalRotation(quat(std::numeric_limits<float>::infinity(), 0, 0, 0)); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (Object* o : all) (void)o->forward();  // every cache filled before the change
        r.act();
        for (Object* o : all) {
            const quat want = fresh(*o), got = o->rotation();
            const vec3 wantForward = want * vec3(0, 0, 1), gotForward = o->forward();
            for (int i = 0; i < 4; ++i) {
                if (std::isnan(want[i])) {
                    EXPECT_TRUE(std::isnan(got[i])) << o->name();
                } else {
                    EXPECT_EQ(std::memcmp(&want[i], &got[i], sizeof(float)), 0)
                        << o->name() << " [" << i << "]";
                }
            }
            for (int i = 0; i < 3; ++i) {
                if (std::isnan(wantForward[i])) {
                    EXPECT_TRUE(std::isnan(gotForward[i])) << o->name() << " forward";
                } else {
                    EXPECT_EQ(std::memcmp(&wantForward[i], &gotForward[i], sizeof(float)), 0)
                        << o->name() << " forward [" << i << "]";
                }
            }
        }
    }
}

TEST(TransformTest, WritingTheSameBitsKeepsTheVersion) {
    struct Row {
        const char* what;
        void (*write)(Object&);
        bool changes;
    };
    const Row rows[] = {
        {"same position", [](Object& o) { o.setLocalPosition(vec3(1, 0, 3)); }, false},
        {"same rotation", [](Object& o) { o.setLocalRotation(EulerToQuat(vec3(0, 30, 0))); }, false},
        {"same scale", [](Object& o) { o.setLocalScale(vec3(2)); }, false},
        {"new position", [](Object& o) { o.setLocalPosition(vec3(1, 0, 3.5f)); }, true},
        {"new rotation", [](Object& o) { o.setLocalRotation(EulerToQuat(vec3(0, 31, 0))); }, true},
        {"new scale", [](Object& o) { o.setLocalScale(vec3(2, 2, 2.5f)); }, true},
        // Equal by == but not by bits: the matrix may differ in a zero's sign, so it is a change.
        {"-0 for +0", [](Object& o) { o.setLocalPosition(vec3(1, -0.0f, 3)); }, true},
    };
    for (const Row& r : rows) {
        SceneFixture fx;
        World& w = fx.world();
        Object* a = w.CreateObject("A");
        Object* b = w.CreateObject("B", a);
        a->setLocalPosition(vec3(1, 0, 3));
        a->setLocalRotation(EulerToQuat(vec3(0, 30, 0)));
        a->setLocalScale(vec3(2));
        const uint64_t va = a->transformVersion(), vb = b->transformVersion();
        r.write(*a);
        EXPECT_EQ(a->transformVersion() != va, r.changes) << r.what;
        EXPECT_EQ(b->transformVersion() != vb, r.changes) << r.what << " (child)";
        const mat4 want = GlmLocalToWorld(*b);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is the point
        EXPECT_EQ(std::memcmp(&b->localToWorld(), &want, sizeof(mat4)), 0) << r.what;
    }
}

TEST(TransformTest, ActivationFollowsTheHierarchy) {
    SceneFixture fx;
    World& w = fx.world();
    Object* a = w.CreateObject("A");
    Object* b = w.CreateObject("B", a);
    Object* c = w.CreateObject("C", b);
    b->SetActive(false);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_FALSE(c->activeInHierarchy());
    EXPECT_TRUE(c->activeSelf());
    c->SetParent(a);
    EXPECT_TRUE(c->activeInHierarchy());
    EXPECT_EQ(w.Find("A/C"), c);
    EXPECT_EQ(w.Find("/A/B"), b);
    EXPECT_EQ(w.Find("/A/Nope"), nullptr);
}

}  // namespace
}  // namespace munch::test
