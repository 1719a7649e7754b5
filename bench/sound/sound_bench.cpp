// Start-up cost of the game's sounds (the whole table is rendered before the first frame; the
// target is under 50 ms in all) and the mixing cost of OpenAL's loopback device per player.
#include <benchmark/benchmark.h>

#include "platform/sound/audio_device.h"
#include "platform/sound/audio_player.h"
#include "platform/sound/sound_bank.h"

namespace munch {
namespace {

const SoundTable& Table() {
    static const SoundTable t = LoadSoundTable(std::string(MUNCH_SOURCE_DIR) + "/content/sounds/sounds.json");
    return t;
}

// Argument: the number of sounds in the table (all of them are rendered).
void BM_RenderAllSounds(benchmark::State& state) {
    const SoundTable& t = Table();
    double seconds = 0;
    for (auto _ : state) {
        SoundBank bank = SoundBank::Synthesise(t);
        benchmark::DoNotOptimize(bank);
    }
    for (const auto& s : t.sounds) seconds += s.lengthMs / 1000.0;
    state.counters["audio_s"] = seconds;
}
BENCHMARK(BM_RenderAllSounds)->Arg(int(Table().sounds.size()))->Unit(benchmark::kMillisecond);

// Argument: the index of the sound in the table; the label names it.
void BM_RenderSound(benchmark::State& state) {
    const SoundDesc& s = Table().sounds[size_t(state.range(0))];
    for (auto _ : state) {
        AudioClip c = RenderSound(s, Table().sampleRate);
        benchmark::DoNotOptimize(c.samples.data());
    }
    state.SetLabel(s.name);
    state.SetItemsProcessed(state.iterations() * int64_t(s.lengthMs * Table().sampleRate / 1000.0));
}
BENCHMARK(BM_RenderSound)->DenseRange(0, int(Table().sounds.size()) - 1)->Unit(benchmark::kMicrosecond);

// Argument: players mixing at once; each iteration mixes 1024 frames (23 ms of audio).
void BM_LoopbackMix(benchmark::State& state) {
    AudioDevice device({AudioBackend::Loopback});
    if (!device.on()) {
        state.SkipWithError(device.description().c_str());
        return;
    }
    SoundBank bank = SoundBank::Synthesise(Table());
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < state.range(0); ++i) {
        players.push_back(std::make_unique<AudioPlayer>(device));
        players.back()->setClip(bank.Get("music"));
        players.back()->setLoop(true);
        players.back()->Play();
    }
    std::vector<float> out(1024);
    for (auto _ : state) {
        device.RenderLoopback(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_LoopbackMix)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
