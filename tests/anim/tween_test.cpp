// Tweens: timings of moves, delays, sequences and sets; the out-back overshoot; completion
// callbacks from the tween step; tweens stop with their object; the time scale slows them; the
// pool is reused, not grown, by an endless restart loop, and grows for more at once than it holds.
#include "platform/anim/tween.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "support/case_name.h"

namespace munch {
namespace {

class TweenFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        world.time().maxDeltaTime = 1.0f;
        tweens = &world.AddSystem<TweenSystem>();
        obj = world.CreateObject("Coin");
    }
    void Frames(int n, float dt = 0.125f) {  // exact in binary: no rounding at step ends
        for (int i = 0; i < n; ++i) world.Step(dt);
    }
    World world;
    TweenSystem* tweens = nullptr;
    Object* obj = nullptr;
};

struct TimingCase {
    const char* name;
    float delay;
    float seconds;
    Ease ease;
    int frames;     // of 0.125 s
    float expectX;  // of a move from x = 0 to x = 10
};

class TweenTiming : public TweenFixture, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TweenTiming, PositionAfterFrames) {
    const TimingCase& c = GetParam();
    tweens->Sequence(obj).StartDelay(c.delay).Move(vec3(10, 0, 0), c.seconds, c.ease).Start();
    Frames(c.frames);
    EXPECT_NEAR(obj->position().x, c.expectX, 1e-3f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TweenTiming,
    ::testing::Values(TimingCase{"linear half way", 0, 1, Ease::Linear, 4, 5.0f},
                      TimingCase{"linear done", 0, 1, Ease::Linear, 8, 10.0f},
                      TimingCase{"linear stays done", 0, 1, Ease::Linear, 12, 10.0f},
                      TimingCase{"delay holds still", 0.5f, 1, Ease::Linear, 4, 0.0f},
                      TimingCase{"delay then a quarter", 0.5f, 1, Ease::Linear, 6, 2.5f},
                      TimingCase{"out-back past the end", 0, 1, Ease::OutBack, 5,
                                 10.0f * ApplyEase(Ease::OutBack, 0.625f)},
                      TimingCase{"out-quad ahead of linear", 0, 1, Ease::OutQuad, 4, 7.5f},
                      TimingCase{"zero length sets at once", 0, 0, Ease::Linear, 0, 10.0f}),
    test::ByName());

TEST_F(TweenFixture, OutBackOvershootsAboutTenPercentAndSettles) {
    tweens->Sequence(obj).Move(vec3(10, 0, 0), 1.0f, Ease::OutBack).Start();
    float peak = 0.0f;
    for (int i = 0; i < 60; ++i) {
        world.Step(1.0f / 60.0f);
        peak = std::max(peak, obj->position().x);
    }
    EXPECT_GT(peak, 10.9f);
    EXPECT_LT(peak, 11.1f);
    EXPECT_NEAR(obj->position().x, 10.0f, 1e-4f);
}

TEST_F(TweenFixture, SequenceReadsEachStartWhenItBeginsAndCallsBackOnce) {
    int done = 0;
    obj->setPosition(vec3(0, 0, 5));
    tweens->Sequence(obj)
        .Move(vec3(10, 10, 100), 0.5f, Ease::Linear)
        .Move(vec3(20, 0, 100), 0.5f, Ease::Linear)
        .OnComplete([&done] { ++done; })
        .Start();
    Frames(3);  // 0.375 s: 75 % of the first move
    EXPECT_NEAR(obj->position().x, 7.5f, 1e-3f);
    EXPECT_NEAR(obj->position().z, 5 + 0.75f * 95, 1e-3f);
    obj->setPosition(vec3(0, 3, 100));  // pushed aside: the first move still ends on its target
    Frames(3);                          // 0.75 s: the second move, from (10, 10, 100), at 50 %
    EXPECT_NEAR(obj->position().x, 15.0f, 1e-3f);
    EXPECT_NEAR(obj->position().y, 5.0f, 1e-3f);
    EXPECT_EQ(done, 0);
    Frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(obj->position(), vec3(20, 0, 100));
    Frames(3);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tweens->runningCount(), 0u);
}

TEST_F(TweenFixture, OneAxisMoveLeavesTheOthersToTheirOwners) {
    obj->setLocalPosition(vec3(-50, 3, 0));
    tweens->Sequence(obj).MoveLocalX(50, 1.0f, Ease::Linear).Start();
    Frames(5);
    obj->setLocalPosition(vec3(obj->localPosition().x, 9, 0));  // y belongs to someone else
    Frames(1);
    EXPECT_NEAR(obj->localPosition().x, 25.0f, 1e-3f);
    EXPECT_EQ(obj->localPosition().y, 9.0f);
}

TEST_F(TweenFixture, StopsWithoutCallbackWhenItsObjectIsRemovedOrHidden) {
    Object* other = world.CreateObject("Other");
    int done = 0;
    tweens->Sequence(obj).Move(vec3(10, 0, 0), 1.0f, Ease::Linear).OnComplete([&] { ++done; }).Start();
    tweens->Sequence(other).Move(vec3(10, 0, 0), 1.0f, Ease::Linear).OnComplete([&] { ++done; }).Start();
    Frames(2);
    world.Destroy(obj);
    other->SetActive(false);
    Frames(1);
    const float x = other->position().x;
    Frames(12);
    other->SetActive(true);
    Frames(2);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(other->position().x, x);
    EXPECT_EQ(tweens->runningCount(), 0u);
}

TEST_F(TweenFixture, TimeScaleSlowsTweensAndUnscaledIgnoresIt) {
    Object* ui = world.CreateObject("Ui");
    tweens->Sequence(obj).Move(vec3(10, 0, 0), 1.0f, Ease::Linear).Start();
    tweens->Sequence(ui).Move(vec3(10, 0, 0), 1.0f, Ease::Linear).Unscaled().Start();
    world.time().timeScale = 0.1f;
    Frames(5);  // 0.625 s of real time, 0.0625 s of game time
    EXPECT_NEAR(obj->position().x, 0.625f, 1e-3f);
    EXPECT_NEAR(ui->position().x, 6.25f, 1e-3f);
}

TEST_F(TweenFixture, CallbackRestartsItselfEndlesslyFromThePool) {
    // The shine sweep: move, then set back at once and start again, forever.
    struct Sweep {
        TweenSystem* t;
        Object* o;
        int* count;
        void Go() {
            t->Sequence(o).StartDelay(0.125f).MoveLocalX(100, 0.25f, Ease::Linear).OnComplete([this] {
                ++*count;
                t->Sequence(o).Set(TweenProperty::LocalPosition, kAxisX, vec3(-100, 0, 0)).Start();
                EXPECT_EQ(o->localPosition().x, -100.0f);  // a zero-length set applies at once
                Go();
            });
        }
    };
    int count = 0;
    Sweep s{tweens, obj, &count};
    s.Go();
    const size_t capacity = tweens->capacity();
    Frames(300);
    EXPECT_EQ(count, 100);  // one sweep each three frames (delay, two frames of move)
    EXPECT_EQ(tweens->capacity(), capacity);
    EXPECT_LE(tweens->runningCount(), 2u);
}

TEST_F(TweenFixture, KilledTweenStopsAndStaleHandlesAreHarmless) {
    TweenHandle h = tweens->Sequence(obj).Move(vec3(10, 0, 0), 1.0f, Ease::Linear).Start();
    Frames(2);
    EXPECT_TRUE(tweens->IsRunning(h));
    tweens->Kill(h);
    EXPECT_FALSE(tweens->IsRunning(h));
    TweenHandle fresh = tweens->Sequence(obj).Move(vec3(0, 0, 0), 1.0f).Start();  // may reuse the slot
    tweens->Kill(h);  // stale: must not kill the new tween
    EXPECT_TRUE(tweens->IsRunning(fresh));
}

TEST_F(TweenFixture, MoreAtOnceThanThePoolHoldsAllRunAndStop) {
    // The passes walk only the slots handed out so far: those past the first pool, too.
    constexpr int kCount = 300;
    std::vector<Object*> objs;
    for (int i = 0; i < kCount; ++i) {
        objs.push_back(world.CreateObject("Coin"));
        tweens->Sequence(objs.back()).Move(vec3(10, 0, 0), 1.0f, Ease::Linear).Start();
    }
    EXPECT_GE(tweens->capacity(), static_cast<size_t>(kCount));
    EXPECT_EQ(tweens->runningCount(), static_cast<size_t>(kCount));
    tweens->KillAll(objs.back());  // the highest slot
    EXPECT_EQ(tweens->runningCount(), static_cast<size_t>(kCount - 1));
    Frames(4);
    EXPECT_FLOAT_EQ(objs[kCount - 2]->position().x, 5.0f);
    EXPECT_EQ(objs[kCount - 1]->position().x, 0.0f);
    Frames(4);
    for (int i = 0; i < kCount - 1; ++i) ASSERT_FLOAT_EQ(objs[i]->position().x, 10.0f) << i;
    EXPECT_EQ(tweens->runningCount(), 0u);
}

}  // namespace
}  // namespace munch
