// Button animation: the idle pulse until play begins, the press and release motions and their
// vibrations (a table), buttons shown after the tap that never pulse, and the wave.
#include "screens/button_animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "screens_fixture.h"

namespace munch::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

ButtonAnimation& AddButton(ScreensWorld& w, const char* name, bool sizeAnimate, bool wave,
                           vec3 scale = vec3(1.0f)) {
    Object* o = w.world().CreateObject(name, w.Find("/Canvas"));
    o->setLocalScale(scale);
    auto* b = o->AddComponent<ButtonAnimation>();
    b->sizeAnimate = sizeAnimate;
    b->wave = wave;
    b->startSize = vec3(1.0f);
    b->clickedSize = vec3(0.8f, 0.7f, 0.6f);
    return *b;
}

TEST(ButtonAnimation, PulseBreathesUntilPlayBeginsThenHolds) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    ButtonAnimation& b = AddButton(w, "Pulse", true, false, vec3(2.0f));
    const int frames = 50;
    w.Step(frames);
    Object* o = b.object();
    // Step k (k = 0 in Start) sets the scale from angle k * dt, then advances the phase.
    const float expect = 2.0f + std::sin((frames - 1) * kDt) * 0.1f;
    EXPECT_NEAR(o->localScale().x, expect, 1e-5f);
    EXPECT_NEAR(o->localScale().z, expect, 1e-5f);
    EXPECT_EQ(b.currentSize, o->localScale());
    EXPECT_NEAR(b.angle, frames * kDt, 1e-5f);
    w.Press(paths::kPlay);
    const vec3 held = o->localScale();
    w.Step(30);
    EXPECT_EQ(o->localScale(), held);
    EXPECT_EQ(b.runningCoroutines(), 0u);
    // A button that starts after the tap to play never pulses.
    ButtonAnimation& late = AddButton(w, "Late", true, false, vec3(1.5f));
    w.Step(40);
    EXPECT_EQ(late.object()->localScale(), vec3(1.5f));
    EXPECT_EQ(late.runningCoroutines(), 0u);
}

struct PressRow {
    const char* name;
    bool sizeAnimate;
    bool vibrationOff;
    vec3 startScale;
    bool clicked;
    int frames;          // stepped after the call
    vec3 expectedScale;  // of buttonGO
    bool expectedAnimating;
    std::vector<int64_t> vibrations;
};

TEST(ButtonAnimation, PressAndReleaseTable) {
    const float step = kDt * 1.0f;  // buttonMoveSpeed 1: scale units per frame
    const PressRow rows[] = {
        // Animated press: a straight line towards clickedSize at dt x speed per step; the first step
        // runs inside the call, so 10 frames make 11 steps.
        {"press moves",
         true,
         false,
         vec3(1.0f),
         true,
         10,
         vec3(1.0f) + glm::normalize(vec3(-0.2f, -0.3f, -0.4f)) * (11 * step),
         false,
         {15}},
        // 0.539 away: 32 steps leave 0.0057, under 0.01, which is never closed.
        {"press stops short of a gap under 0.01",
         true,
         false,
         vec3(1.0f),
         true,
         60,
         vec3(1.0f) + glm::normalize(vec3(-0.2f, -0.3f, -0.4f)) * (32 * step),
         false,
         {15}},
        {"press lands exactly within one step",
         true,
         false,
         vec3(0.815f, 0.7f, 0.6f),
         true,
         1,
         vec3(0.8f, 0.7f, 0.6f),
         false,
         {15}},
        {"press within 0.01 stays put",
         true,
         false,
         vec3(0.805f, 0.7f, 0.6f),
         true,
         5,
         vec3(0.805f, 0.7f, 0.6f),
         false,
         {15}},
        {"release returns to the pressed-from scale",
         true,
         false,
         vec3(1.0f),
         false,
         60,
         vec3(1.0f),
         true,
         {15, 15}},
        {"instant press without sizeAnimate",
         false,
         false,
         vec3(1.0f),
         true,
         0,
         vec3(0.8f, 0.7f, 0.6f),
         false,
         {15}},
        {"instant release without sizeAnimate",
         false,
         false,
         vec3(0.5f),
         false,
         0,
         vec3(1.0f),
         false,
         {15, 15}},
        {"vibration switched off",
         true,
         true,
         vec3(0.815f, 0.7f, 0.6f),
         true,
         1,
         vec3(0.8f, 0.7f, 0.6f),
         false,
         {}},
    };
    for (const PressRow& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir data;
        ScreensWorld w(data.path());
        if (r.vibrationOff) w.store().SetInt("Vibrations", 1);
        w.Load(ScreensScene());
        w.Step();
        w.Press(paths::kPlay);  // no pulse in the way: the press is measured alone
        w.Step(2);
        ButtonAnimation& b = AddButton(w, "Button", r.sizeAnimate, false, r.startScale);
        w.Step();
        w.TakeVibrations();
        if (!r.clicked) {
            // The release follows a finished press.
            b.SetButtonClicked(true);
            w.Step(60);
        }
        b.SetButtonClicked(r.clicked);
        w.Step(r.frames);
        const vec3 s = b.object()->localScale();
        EXPECT_NEAR(s.x, r.expectedScale.x, 1e-4f);
        EXPECT_NEAR(s.y, r.expectedScale.y, 1e-4f);
        EXPECT_NEAR(s.z, r.expectedScale.z, 1e-4f);
        if (r.sizeAnimate) {
            EXPECT_EQ(b.animating, r.expectedAnimating);
        }
        EXPECT_EQ(w.TakeVibrations(), r.vibrations);
    }
}

TEST(ButtonAnimation, WaveEasesEveryAxisToTheXComponent) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    w.Step();
    ButtonAnimation& b = AddButton(w, "Wave", false, true, vec3(1.0f));
    w.Step();
    w.TakeVibrations();
    b.LerpButtonClicked(true);
    EXPECT_EQ(w.TakeVibrations(), std::vector<int64_t>{20});
    w.Step();
    const float t = 2.0f * kDt;
    EXPECT_NEAR(b.object()->localScale().y, 1.0f + (0.8f - 1.0f) * t, 1e-5f);
    w.Step(600);
    EXPECT_NEAR(b.object()->localScale().x, 0.8f, 1e-4f);
    EXPECT_NEAR(b.object()->localScale().z, 0.8f, 1e-4f);  // z follows x, not clickedSize.z
    b.LerpButtonClicked(false);
    w.Step(600);
    EXPECT_NEAR(b.object()->localScale().y, 1.0f, 1e-4f);
    b.LerpButtonClicked(true);
    w.Step(10);
    b.object()->SetActive(false);
    EXPECT_EQ(b.object()->localScale(), vec3(1.0f)) << "a hidden button rests at its scale from Start";
    b.object()->SetActive(true);
    EXPECT_EQ(b.runningCoroutines(), 1u) << "shown again, it waves again";
    w.Step(60);
    EXPECT_NEAR(b.object()->localScale().x, 1.0f, 1e-4f) << "towards the rest value, not the press";
}

}  // namespace
}  // namespace munch::test
