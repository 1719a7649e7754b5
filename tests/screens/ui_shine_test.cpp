// Shine sweeps: the endless button and bar sweeps, their pauses and resets, on game time at the
// time scales 1 and 0.1, and the on-demand sweep.
#include "screens/ui_shine.h"

#include <gtest/gtest.h>

#include "platform/anim/tween.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

struct Shine {
    UIShine* behaviour;
    Object* strip;
};

Shine AddShine(ScreensWorld& w, bool bar, bool callAtStart) {
    Object* holder = w.world().CreateObject("ShineHolder", w.Find("/Canvas"));
    holder->setLocalPosition(vec3(300.0f, 500.0f, 0.0f));
    Object* strip = w.world().CreateObject("Shine", holder);
    strip->setLocalPosition(vec3(20.0f, 5.0f, 0.0f));
    auto* s = holder->AddComponent<UIShine>();
    s->shine = strip;
    s->offset = 100.0f;
    s->speed = 1.0f;
    s->minDelay = s->maxDelay = 0.5f;
    s->barAnimation = bar;
    s->callAtStart = callAtStart;
    return {s, strip};
}

// Game-time checkpoints of a sweep with a 0.5 s pause and a 1 s crossing, starting at x = 20.
struct Checkpoint {
    float gameSeconds;
    float x;
};

TEST(UIShine, ButtonSweepTimingAtBothTimeScales) {
    const Checkpoint checkpoints[] = {
        {0.45f, 20.0f},    // first pause: still where the scene put it
        {1.0f, 60.0f},     // half-way from 20 to 100, linear
        {1.75f, -100.0f},  // completed at 1.5: jumped back, pausing again
        {2.5f, 0.0f},      // half-way from -100 to 100
        {3.25f, -100.0f},  // and again
    };
    for (float scale : {1.0f, 0.1f}) {
        SCOPED_TRACE("time scale " + std::to_string(scale));
        TempDir data;
        ScreensWorld w(data.path());
        w.Load(ScreensScene());
        Shine s = AddShine(w, false, true);
        w.world().time().timeScale = scale;
        const double t0 = w.world().time().time;
        int frames = 0;
        for (const Checkpoint& c : checkpoints) {
            while (w.world().time().time - t0 < c.gameSeconds - 1e-6) {
                w.Step();
                ++frames;
            }
            // A sweep started from a completion begins counting in the next tween step: two frames.
            EXPECT_NEAR(s.strip->localPosition().x, c.x, 4.0f) << "at " << c.gameSeconds << " s";
            EXPECT_EQ(s.strip->localPosition().y, 5.0f);
        }
        // Game time, not real time: a tenth of the scale takes ten times the frames.
        EXPECT_NEAR(frames, 3.25f * 60.0f / scale, 2.0f);
    }
}

TEST(UIShine, BarSweepRestartsFromItsWorldPosition) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    Shine s = AddShine(w, true, true);
    w.StepSeconds(1.52f);
    // At the end the strip is at local 100, world 400: the restart is 400 - 100 = 300.
    EXPECT_NEAR(s.strip->localPosition().x, 300.0f, 1e-3f);
    w.StepSeconds(1.0f);  // pause, then half of the way from 300 back to 100
    EXPECT_NEAR(s.strip->localPosition().x, 200.0f, 4.0f);
}

TEST(UIShine, OnDemandSweepRunsOnceAndEndsAtMinusOffset) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    Shine s = AddShine(w, false, false);
    w.StepSeconds(3.0f);
    EXPECT_EQ(s.strip->localPosition().x, 20.0f);
    s.behaviour->AnimateButtonShineUI();
    w.StepSeconds(1.6f);
    EXPECT_EQ(s.strip->localPosition().x, -100.0f);
    w.StepSeconds(3.0f);
    EXPECT_EQ(s.strip->localPosition().x, -100.0f);
    EXPECT_EQ(w.world().system<TweenSystem>()->runningCount(), 0u);
}

}  // namespace
}  // namespace munch::test
