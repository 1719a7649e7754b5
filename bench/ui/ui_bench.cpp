// Canvas costs: generating every sprite at start-up, the per-frame walk with hit-testing, and the
// draw list the renderer pulls, for canvases of N elements.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/render/draw_list.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_sprites.h"
#include "platform/ui/ui_system.h"
#include "screens/sprite_art.h"

namespace munch {
namespace {

// Times sprite generation and canvas work separately. The first two benchmarks differ only in the
// AddGameSprites call, so subtracting the second from the first estimates what the game's own
// sprites add. The canvas pair share BuildCanvas and set up their world before the timed loop, so
// only BeginFrame or BuildDrawList is measured.
void BM_SpriteLibraryBuild(benchmark::State& state) {
    for (auto _ : state) {
        // Constructed inside the loop so each iteration fills a fresh library; its construction
        // and destruction are timed too.
        SpriteLibrary lib;  // the renderer's built-in shapes
        benchmark::DoNotOptimize(AddGameSprites(lib).size());
    }
}
BENCHMARK(BM_SpriteLibraryBuild)->Unit(benchmark::kMillisecond);

void BM_SpriteLibraryBuiltinsOnly(benchmark::State& state) {
    for (auto _ : state) {
        SpriteLibrary lib;
        benchmark::DoNotOptimize(lib.version());
    }
}
BENCHMARK(BM_SpriteLibraryBuiltinsOnly)->Unit(benchmark::kMillisecond);

void BuildCanvas(World& world, int n) {
    Object* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    for (int i = 0; i < n; ++i) {
        Object* o = world.CreateObject("E" + std::to_string(i), canvas);
        auto* r = o->AddComponent<UIRect>();
        // Seven columns, x from -120 to 120, with integer division choosing the row: i = 40 gives
        // column 5, row 5, so (80, -150).
        r->anchoredPosition = vec2((i % 7) * 40 - 120, (i / 7) * 30 - 300);
        r->Relayout();
        auto* img = o->AddComponent<Image>();
        img->sprite = UISprites().Find("rounded");
        // Buttons and labels overlap on multiples of 20: 40 elements get 8 buttons and 10 labels,
        // with elements 0 and 20 having both.
        if (i % 5 == 0) o->AddComponent<Button>();
        if (i % 4 == 0) o->AddComponent<TextLabel>()->text = "123";
    }
}

void BM_CanvasFrame(benchmark::State& state) {
    World world;
    BuildCanvas(world, static_cast<int>(state.range(0)));
    world.input().ScriptPointer(true, vec2(360, 640));
    UISystem& ui = *world.system<UISystem>();
    for (auto _ : state) ui.BeginFrame();  // walk, layout check, pointer dispatch
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CanvasFrame)->Arg(40)->Arg(200)->Arg(1000);

void BM_CanvasDrawList(benchmark::State& state) {
    World world;
    BuildCanvas(world, static_cast<int>(state.range(0)));
    UISystem& ui = *world.system<UISystem>();
    CanvasDrawList list;
    for (auto _ : state) {
        ui.BuildDrawList(list);
        benchmark::DoNotOptimize(list.commands.size());
    }
    // Counts elements, not draw commands, so rates compare across canvas sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CanvasDrawList)->Arg(40)->Arg(200)->Arg(1000);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
