// Animation and tween step costs for N animated monsters and N running tweens.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/tween.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

// N monsters on the monster controller, every other one running. Headless: the step writes no pose.
struct AnimArena {
    explicit AnimArena(int n) : world(Options()) {
        world.MakeCurrent();
        AnimLibrary::main().EnsureContent(world.options().contentDir);
        world.log().echo = false;
        anim = &AnimSystem::Of(world);
        const AnimController* monster = AnimLibrary::main().FindController("monster");
        for (int i = 0; i < n; ++i) {
            Object* m = world.CreateObject("Monster" + std::to_string(i));
            for (const char* part : {"FootL", "FootR", "Mouth"}) world.CreateObject(part, m);
            Animator* a = m->AddComponent<Animator>();
            a->SetController(monster);
            if (i % 2) a->SetTrigger("Run");
            models.push_back(m);
        }
        world.time().deltaTime = 1.0f / 60.0f;
    }
    static WorldOptions Options() {
        WorldOptions o;
        o.contentDir = MUNCH_SOURCE_DIR "/content";
        return o;
    }
    World world;
    AnimSystem* anim = nullptr;
    std::vector<Object*> models;
};

void BM_AnimStep(benchmark::State& state) {
    AnimArena a(static_cast<int>(state.range(0)));
    for (auto _ : state) a.anim->AnimStep();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimStep)->Arg(50)->Arg(500);

// The same with every model's pose read after each step: the skipped write replayed at once, as when
// something draws or reads every model.
void BM_AnimStepPoseRead(benchmark::State& state) {
    AnimArena a(static_cast<int>(state.range(0)));
    float sum = 0.0f;
    for (auto _ : state) {
        a.anim->AnimStep();
        for (const Object* m : a.models) sum += m->localScale().x;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimStepPoseRead)->Arg(50)->Arg(500);

void BM_TweenStep(benchmark::State& state) {
    World world;
    TweenSystem& tweens = TweenSystem::Of(world);
    for (int i = 0; i < state.range(0); ++i) {
        Object* o = world.CreateObject("Coin" + std::to_string(i));
        // Long tweens so that they stay running through the measurement.
        tweens.Sequence(o)
            .Move(vec3(100, 0, 0), 1e6f, Ease::OutBack)
            .Move(vec3(0), 1e6f, Ease::Linear)
            .Start();
    }
    world.time().deltaTime = 1.0f / 60.0f;
    for (auto _ : state) tweens.TweenStep();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenStep)->Arg(10)->Arg(200)->Arg(2000);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
