// Animation and tween step costs for N animated monsters and N running tweens.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/anim/animator.h"
#include "platform/anim/tween.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

void BM_AnimStep(benchmark::State& state) {
    WorldOptions o;
    o.contentDir = MUNCH_SOURCE_DIR "/content";
    World world(o);
    world.MakeCurrent();
    AnimLibrary::main().EnsureContent(o.contentDir);
    world.log().echo = false;
    AnimSystem& anim = AnimSystem::Of(world);
    const AnimController* monster = AnimLibrary::main().FindController("monster");
    for (int i = 0; i < state.range(0); ++i) {
        Object* m = world.CreateObject("Monster" + std::to_string(i));
        for (const char* part : {"FootL", "FootR", "Mouth"}) world.CreateObject(part, m);
        Animator* a = m->AddComponent<Animator>();
        a->SetController(monster);
        if (i % 2) a->SetTrigger("Run");
    }
    world.time().deltaTime = 1.0f / 60.0f;
    for (auto _ : state) anim.AnimStep();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimStep)->Arg(50)->Arg(500);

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
