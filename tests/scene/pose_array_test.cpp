// The world's pose array: an entry holds its object's world pose to the bit after whatever moved
// the object or one above it (reparenting, hiding, a move mid-frame), is rewritten only when the
// transform changed, and is shared, counted and reused across objects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/physics/collider.h"
#include "scene/fixture.h"

namespace munch {
namespace {

// Checks how a pose array keeps a copy of each tracked object's world pose. Track hands out an id
// and counts its holders, Refresh brings the entry up to date and returns whether it rewrote it,
// and Untrack gives one hold back. Colliders take and release the same entries as they come and
// go. Poses are compared byte for byte, so an entry that is only nearly equal to its object's pose
// fails.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The member order matters: w comes from fx, poses from w, and the three objects are created in w,
// so each initialiser needs the ones above it.
struct PoseArrayTest : testing::Test {
    test::SceneFixture fx;
    World& w = fx.world();
    PoseArray& poses = w.poses();
    Object* root = w.CreateObject("Root");
    Object* child = w.CreateObject("Child", root);
    Object* other = w.CreateObject("Other");
    PoseArrayTest() {
        // The parent is turned and scaled unevenly, so the child's world pose depends on every
        // part of the parent's transform.
        root->setPosition(vec3(1, 2, 3));
        root->setEulerAngles(vec3(10, 70, -20));
        root->setLocalScale(vec3(2, 0.5f, 1.5f));
        child->setLocalPosition(vec3(0.3f, 0, 0.45f));
        child->setLocalEulerAngles(vec3(0, -35, 5));
        other->setPosition(vec3(-4, 0, 2));
        other->setLocalScale(vec3(3));
    }
    // Call Refresh first: this reads the stored entry as it is and does not update it.
    void ExpectMatches(PoseId id, const char* what) {
        const WorldPose& p = poses.pose(id);
        const Object& o = poses.object(id);
        EXPECT_TRUE(SameBits(p.position, o.position())) << what;
        EXPECT_TRUE(SameBits(p.rotation, o.rotation())) << what;
        EXPECT_TRUE(SameBits(p.scale, o.lossyScale())) << what;
    }
};

TEST_F(PoseArrayTest, EntryFollowsItsObjectToTheBitAndIsRewrittenOnlyOnChange) {
    struct Row {
        const char* name;
        std::function<void(PoseArrayTest&)> change;
        bool moves;  // the child's world pose changes
    };
    // The rows share one child and run in order, each starting from the state the last one left.
    // The second row must stay ahead of the reparenting rows, because it writes the constructor's
    // local position and expects no change.
    const Row rows[] = {
        {"nothing", [](PoseArrayTest&) {}, false},
        {"same value written again",
         [](PoseArrayTest& t) { t.child->setLocalPosition(vec3(0.3f, 0, 0.45f)); }, false},
        {"parent moved", [](PoseArrayTest& t) { t.root->setPosition(vec3(5, 0, -1)); }, true},
        {"parent turned", [](PoseArrayTest& t) { t.root->setEulerAngles(vec3(0, 200, 0)); }, true},
        {"parent rescaled", [](PoseArrayTest& t) { t.root->setLocalScale(vec3(0.25f)); }, true},
        {"reparented, local pose kept", [](PoseArrayTest& t) { t.child->SetParent(t.other, false); }, true},
        {"reparented, world pose kept", [](PoseArrayTest& t) { t.child->SetParent(t.root, true); }, true},
        {"to the root", [](PoseArrayTest& t) { t.child->SetParent(nullptr, false); }, true},
        {"back under a parent", [](PoseArrayTest& t) { t.child->SetParent(t.root, false); }, true},
        {"parent hidden, moved and shown",
         [](PoseArrayTest& t) {
             t.root->SetActive(false);
             t.root->setPosition(vec3(-2, 1, 7));
             t.root->SetActive(true);
         },
         true},
        {"moved, read by someone else, moved again",
         [](PoseArrayTest& t) {
             // The read between the two moves must not hide the second one: the refresh has to end
             // on the parent at (0, 3, 9), not (0, 0, 9).
             t.root->setPosition(vec3(0, 0, 9));
             (void)t.child->position();  // rebuilds the child's cache in between
             t.root->setPosition(vec3(0, 3, 9));
         },
         true},
    };
    const PoseId id = poses.Track(*child);
    EXPECT_TRUE(poses.Refresh(id)) << "a new entry is filled by the first refresh";
    ExpectMatches(id, "first refresh");
    for (const Row& r : rows) {
        r.change(*this);
        // Several changes inside one row still make a single rewrite, so the second Refresh below
        // returns false.
        EXPECT_EQ(poses.Refresh(id), r.moves) << r.name;
        ExpectMatches(id, r.name);
        EXPECT_FALSE(poses.Refresh(id)) << r.name << ": nothing changed since";
    }
}

TEST_F(PoseArrayTest, TrackedTwiceSharesOneEntryUntilBothLetGoThenTheSlotIsReused) {
    const PoseId a = poses.Track(*child);
    EXPECT_EQ(poses.Track(*child), a);
    EXPECT_EQ(poses.size(), 1u);
    poses.Untrack(a);
    EXPECT_TRUE(poses.valid(a)) << "one holder left";
    poses.Refresh(a);
    ExpectMatches(a, "shared entry");
    poses.Untrack(a);
    EXPECT_FALSE(poses.valid(a));
    EXPECT_EQ(poses.size(), 0u);
    const PoseId b = poses.Track(*other);
    EXPECT_EQ(b, a) << "the free slot is reused";
    EXPECT_TRUE(poses.Refresh(b)) << "a reused slot does not keep the old object's version";
    ExpectMatches(b, "reused slot");
}

TEST_F(PoseArrayTest, VolumesLetGoOfTheirEntriesWhenRemovedOrFreed) {
    child->AddComponent<Collider>();
    Object* mouth = w.CreateObject("Mouth", child);
    mouth->AddComponent<Collider>();
    child->AddComponent<Collider>();  // a second volume on one object shares its entry
    // Three colliders stand on two objects, so there are two entries.
    EXPECT_EQ(poses.size(), 2u);
    child->RemoveComponent(child->Get<Collider>());
    // The child's second collider still holds the shared entry, so removing the first one leaves
    // the count alone.
    EXPECT_EQ(poses.size(), 2u);
    w.DestroyAndFree(child);  // and the mouth below it
    fx.Step();
    EXPECT_EQ(poses.size(), 0u);
    Object* fresh = w.CreateObject("Fresh");
    fresh->setPosition(vec3(8, 0, 8));
    fresh->AddComponent<Collider>();
    fx.Step();
    EXPECT_EQ(poses.size(), 1u);
    // No more than two entries were ever live at once, so with slots reused the new one is 0 or 1;
    // the test does not fix which.
    for (PoseId id = 0; id < 2; ++id) {
        if (poses.valid(id)) ExpectMatches(id, "a new object in a freed object's memory");
    }
}

}  // namespace
}  // namespace munch
