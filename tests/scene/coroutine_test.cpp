// Timed sequences: waits in game time at time scale 1 and 0.1, one-frame waits, resumption between
// Update and LateUpdate in start order, stopping on deactivation and removal but not on disabling,
// and the coroutine forms g++ 12 is known to get wrong (run under ASan in the ci preset).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/scene/world_internal.h"
#include "scene/fixture.h"
#include "support/case_name.h"

namespace munch::test {
namespace {

// Records the frame and the game time at which each step of its sequences ran.
class Waiter : public Behaviour {
  public:
    struct Mark {
        std::string what;
        uint64_t frame;
        double gameTime;
        double realTime;
    };
    std::vector<Mark> marks;

    void Note(const std::string& what) {
        const auto& t = world().time();
        marks.push_back(Mark{what, t.frameCount, t.time, t.unscaledTime});
    }
    Co WaitCr(float seconds) {
        Note("begin");
        co_await WaitForSeconds(seconds);
        Note("end");
    }
    Co FramesCr(int n) {
        for (int i = 0; i < n; ++i) {
            Note("f" + std::to_string(i));
            co_await NextFrame();
        }
        Note("done");
    }
    Co ForeverCr() {
        for (;;) {
            Note("tick");
            co_await NextFrame();
        }
    }
};

struct ScaleRow {
    float timeScale;
    float waitSeconds;
    int expectedFrames;  // frames from the start (in frame 1's Update) to the end
    double expectedRealTime;
};

class WaitForSecondsTest : public ::testing::TestWithParam<ScaleRow> {};

// A wait counts game time: 1 s at scale 1 is 60 frames of 1/60 s; at 0.1 it is 600 frames, 10 s of
// real time.
TEST_P(WaitForSecondsTest, EndsAfterThatMuchGameTime) {
    const ScaleRow row = GetParam();
    SceneFixture fx;
    Object* o = fx.world().CreateObject("W");
    auto* w = o->AddComponent<Waiter>();
    Time::SetTimeScale(row.timeScale);
    fx.Step();  // frame 1
    w->StartCoroutine(w->WaitCr(row.waitSeconds));
    ASSERT_EQ(w->marks.size(), 1u);  // the first step ran at once
    int frames = 0;
    while (w->marks.size() < 2 && frames < 100000) {
        fx.Step();
        ++frames;
    }
    ASSERT_EQ(w->marks.size(), 2u);
    EXPECT_EQ(frames, row.expectedFrames);
    const double game = w->marks[1].gameTime - w->marks[0].gameTime;
    const double real = w->marks[1].realTime - w->marks[0].realTime;
    EXPECT_NEAR(game, row.waitSeconds, 1e-4);
    EXPECT_NEAR(real, row.expectedRealTime, 1e-3);
    EXPECT_EQ(w->runningCoroutines(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, WaitForSecondsTest,
                         ::testing::Values(ScaleRow{1.0f, 1.0f, 60, 1.0}, ScaleRow{0.1f, 1.0f, 600, 10.0},
                                           ScaleRow{1.0f, 0.5f, 30, 0.5}, ScaleRow{0.5f, 0.25f, 30, 0.5}),
                         [](const auto& i) {
                             return test::CaseName("scale", i.param.timeScale, "wait", i.param.waitSeconds);
                         });

TEST(CoroutineTest, ZeroWaitAndNextFrameResumeInTheNextFrameOnly) {
    SceneFixture fx;
    auto* w = fx.world().CreateObject("W")->AddComponent<Waiter>();
    fx.Step();
    w->StartCoroutine(w->FramesCr(2));
    w->StartCoroutine(w->WaitCr(0.0f));
    fx.Step();
    fx.Step();
    fx.Step();
    std::vector<std::pair<std::string, uint64_t>> got;
    for (const auto& m : w->marks) got.emplace_back(m.what, m.frame);
    const std::vector<std::pair<std::string, uint64_t>> want = {
        {"f0", 1}, {"begin", 1}, {"f1", 2}, {"end", 2}, {"done", 3}};
    EXPECT_EQ(got, want);
}

// Sequence A, resumed in step 5, starts sequence B: B's first step runs inside A's resume and B is
// not resumed again in that same pass.
class Spawner : public Behaviour {
  public:
    std::vector<std::string> log;
    Co ParentCr() {
        log.push_back("A0");
        co_await NextFrame();
        log.push_back("A1");
        StartCoroutine(ChildCr());
        log.push_back("A1b");
        co_await NextFrame();
        log.push_back("A2");
    }
    Co ChildCr() {
        log.push_back("B0");
        co_await NextFrame();
        log.push_back("B1");
    }
    void LateUpdate() override { log.push_back("late"); }
};

TEST(CoroutineTest, SequenceStartedDuringResumeRunsOncePerFrame) {
    SceneFixture fx;
    auto* s = fx.world().CreateObject("S")->AddComponent<Spawner>();
    s->StartCoroutine(s->ParentCr());
    fx.Step();
    fx.Step();
    // Started before the first frame, A resumes in frame 1; B, started inside that resume, waits
    // for frame 2 like any sequence suspended in frame 1.
    EXPECT_EQ(s->log, (std::vector<std::string>{"A0", "A1", "B0", "A1b", "late", "A2", "B1", "late"}));
    EXPECT_EQ(detail::Internals(fx.world()).scheduler().running(), 0u);
}

struct StopRow {
    const char* what;
    std::function<void(SceneFixture&, Object& owner, Waiter& w)> act;
    size_t ticks;  // steps run in the three frames after the act
};

class StopTest : public ::testing::TestWithParam<StopRow> {};

TEST_P(StopTest, OnlyDeactivationOrRemovalStopsSequences) {
    const StopRow& row = GetParam();
    SceneFixture fx;
    Object* parent = fx.world().CreateObject("Parent");
    Object* o = fx.world().CreateObject("Owner", parent);
    auto* w = o->AddComponent<Waiter>();
    fx.Step();
    w->StartCoroutine(w->ForeverCr());
    w->StartCoroutine(w->WaitCr(100.0f));
    fx.Step();
    row.act(fx, *o, *w);
    const size_t before = w->marks.size();
    fx.Step(3);
    const size_t ticks = w->marks.size() - before;
    EXPECT_EQ(ticks, row.ticks);
    if (row.ticks == 3) {
        EXPECT_EQ(w->runningCoroutines(), 2u);
    } else {
        EXPECT_EQ(w->runningCoroutines(), 0u);
        EXPECT_EQ(detail::Internals(fx.world()).scheduler().running(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StopTest,
    ::testing::Values(
        StopRow{"disabled", [](SceneFixture&, Object&, Waiter& w) { w.setEnabled(false); }, 3},
        StopRow{"object hidden", [](SceneFixture&, Object& o, Waiter&) { o.SetActive(false); }, 0},
        StopRow{"parent hidden", [](SceneFixture&, Object& o, Waiter&) { o.parent()->SetActive(false); }, 0},
        // Requested between frames: the next frame still runs up to its removals (one step).
        StopRow{"object removed", [](SceneFixture& fx, Object& o, Waiter&) { fx.world().Destroy(&o); }, 1},
        StopRow{"StopAllCoroutines", [](SceneFixture&, Object&, Waiter& w) { w.StopAllCoroutines(); }, 0},
        StopRow{"hidden and shown again",
                [](SceneFixture&, Object& o, Waiter&) {
                    o.SetActive(false);
                    o.SetActive(true);
                },
                0}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// A sequence that hides its own object: it is stopped while it runs and must be destroyed only
// after its resume returns (ASan reports a use-after-free otherwise).
class SelfHider : public Behaviour {
  public:
    int after = 0;
    Co HideCr() {
        co_await NextFrame();
        object()->SetActive(false);
        ++after;  // still runs to the next suspension; the frame is destroyed after this resume returns
        co_await NextFrame();
        ++after;
    }
};

TEST(CoroutineTest, SequenceThatHidesItsOwnObject) {
    SceneFixture fx;
    auto* h = fx.world().CreateObject("H")->AddComponent<SelfHider>();
    h->StartCoroutine(h->HideCr());
    fx.Step(3);
    EXPECT_EQ(h->after, 1);
    EXPECT_EQ(h->runningCoroutines(), 0u);
    EXPECT_EQ(detail::Internals(fx.world()).scheduler().running(), 0u);
}

// --- the forms g++ 12 miscompiles when written the short way ---

// An awaiter holding a member with a destructor, built through a real constructor.
class WaitNamed {
  public:
    explicit WaitNamed(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Co::Handle h) const noexcept { h.promise().waitFrame = true; }
    void await_resume() const { log_->push_back(name_); }

  private:
    std::string name_;
    std::vector<std::string>* log_;
};

class Forms : public Behaviour {
  public:
    std::vector<std::string> log;
    Co NamedCr(bool flag) {
        // Long strings: heap-allocated, so a double destruction is an ASan error, not silence.
        const std::string longName = "a name long enough to live on the heap, not in the small buffer";
        co_await WaitNamed(longName + " #1", &log);
        WaitNamed second(longName + " #2", &log);
        co_await second;
        // One co_await per statement; the choice is made before, not inside ?:.
        const float seconds = flag ? 0.1f : 0.2f;
        co_await WaitForSeconds(seconds);
        log.push_back("waited");
    }
};

TEST(CoroutineTest, AwaitersWithStringMembersUnderGcc12) {
    SceneFixture fx;
    auto* f = fx.world().CreateObject("F")->AddComponent<Forms>();
    f->StartCoroutine(f->NamedCr(true));
    fx.Step(10);
    ASSERT_EQ(f->log.size(), 3u);
    EXPECT_EQ(f->log[0], "a name long enough to live on the heap, not in the small buffer #1");
    EXPECT_EQ(f->log[1], "a name long enough to live on the heap, not in the small buffer #2");
    EXPECT_EQ(f->log[2], "waited");
    // Destroying suspended frames holding strings (scene unload) frees them cleanly.
    f->StartCoroutine(f->NamedCr(false));
    f->StartCoroutine(f->NamedCr(true));
    EXPECT_EQ(f->runningCoroutines(), 2u);
}

}  // namespace
}  // namespace munch::test
