// The synthesised sounds, judged by their samples: loudness, peaks, clean ends, lengths against the
// sound table, pitch movements of the effects, and the music's loop, pitches, bands and beat.
#include "platform/sound/synth.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/sound/sound_bank.h"
#include "sound/analysis.h"

namespace munch {
namespace {

using namespace munch::test;

const std::string kTablePath = std::string(MUNCH_SOURCE_DIR) + "/content/sounds/sounds.json";

// The table and every clip rendered once for the whole suite: the music takes tens of ms.
struct Rendered {
    SoundTable table;
    SoundBank bank;
    nlohmann::json raw;  // the table as plain JSON, read independently of the parser under test
    Rendered() : table(LoadSoundTable(kTablePath)), bank(SoundBank::Synthesise(table)) {
        std::ifstream in(kTablePath);
        raw = nlohmann::json::parse(in);
    }
};
const Rendered& R() {
    static const Rendered r;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Every sound
// ---------------------------------------------------------------------------------------------

TEST(SoundTable, NamesTheGameUses) {
    const std::set<std::string> expected = {"tap",    "gulp1",       "gulp2",        "gulp3",
                                            "evolve", "coin_tick",   "coin_arrive",  "win",
                                            "fail",   "skin_unlock", "theme_unlock", "music"};
    std::set<std::string> got;
    for (const auto& n : R().bank.names()) got.insert(n);
    EXPECT_EQ(got, expected);
}

class EverySound : public ::testing::TestWithParam<std::string> {};

TEST_P(EverySound, IsLoudCleanAndAsLongAsItsTableSays) {
    const std::string& name = GetParam();
    ClipRef clip = R().bank.Get(name);
    const std::vector<float>& x = clip->samples;
    ASSERT_FALSE(x.empty());

    const nlohmann::json* row = nullptr;
    for (const auto& s : R().raw["sounds"])
        if (s["name"] == name) row = &s;
    ASSERT_NE(row, nullptr) << name << " is not in " << kTablePath;

    EXPECT_NEAR(clip->lengthSeconds() * 1000.0, (*row)["lengthMs"].get<double>(), 1.0) << name;
    EXPECT_GT(Rms(x), 0.02) << name << " is (nearly) silent";
    double peak = Peak(x);
    EXPECT_LT(peak, 0.99) << name << " reaches full scale";
    EXPECT_NEAR(peak, row->value("peak", 0.8), 1e-3) << name << " is not normalised to its table peak";
    EXPECT_LT(std::abs(x.front()), 1e-3) << name << " starts with a click";
    EXPECT_LT(std::abs(x.back()), 1e-3) << name << " ends with a click";
    // No DC offset worth a thump on a phone speaker.
    double mean = 0;
    for (float v : x) mean += v;
    EXPECT_LT(std::abs(mean / double(x.size())), 0.01) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, EverySound,
                         ::testing::Values("tap", "gulp1", "gulp2", "gulp3", "evolve", "coin_tick",
                                           "coin_arrive", "win", "fail", "skin_unlock", "theme_unlock",
                                           "music"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------------------------
// Effects: the pitch moves the way each sound is described
// ---------------------------------------------------------------------------------------------

struct PitchPath {
    const char* sound;
    std::vector<double> atMs;  // analysis windows (23 ms each) starting at these times
    double loHz, hiHz;         // band searched for the dominant partial
    double minStep, maxStep;   // allowed change in semitones from one window to the next
    friend void PrintTo(const PitchPath& p, std::ostream* os) { *os << p.sound; }
};

class EffectPitch : public ::testing::TestWithParam<PitchPath> {};

TEST_P(EffectPitch, MovesAsDescribed) {
    const PitchPath& row = GetParam();
    ClipRef clip = R().bank.Get(row.sound);
    std::vector<double> midi;
    for (double ms : row.atMs) {
        size_t start = size_t(ms * clip->sampleRate / 1000.0);
        double hz = DominantHz(clip->samples, start, 16384, clip->sampleRate, row.loHz, row.hiHz, 1024);
        ASSERT_GT(hz, 0) << row.sound << " is silent at " << ms << " ms";
        midi.push_back(HzToMidi(hz));
    }
    for (size_t i = 1; i < midi.size(); ++i) {
        double step = midi[i] - midi[i - 1];
        EXPECT_GE(step, row.minStep) << row.sound << " from " << row.atMs[i - 1] << " to " << row.atMs[i]
                                     << " ms";
        EXPECT_LE(step, row.maxStep) << row.sound << " from " << row.atMs[i - 1] << " to " << row.atMs[i]
                                     << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EffectPitch,
                         ::testing::Values(
                             // the gulp is a bloop whose pitch drops quickly (about an octave within 110 ms)
                             PitchPath{"gulp1", {3, 120}, 60, 1200, -14, -8},
                             PitchPath{"gulp2", {3, 120}, 60, 1200, -14, -8},
                             PitchPath{"gulp3", {3, 120}, 60, 1200, -14, -8},
                             // coins tick upwards
                             PitchPath{"coin_tick", {0, 40}, 800, 4000, 2.0, 6.5},
                             // the fanfare climbs four notes, a third or a fourth at a time
                             PitchPath{"win", {25, 165, 305, 445}, 300, 1500, 2.5, 5.5},
                             // the failure falls a third, then sags
                             PitchPath{"fail", {100, 420, 800}, 150, 1000, -4, -0.3}),
                         [](const auto& info) { return std::string(info.param.sound); });

TEST(Gulps, ThreePitchesAFewSemitonesApart) {
    std::vector<double> start;
    for (const char* name : {"gulp1", "gulp2", "gulp3"}) {
        ClipRef c = R().bank.Get(name);
        start.push_back(HzToMidi(DominantHz(c->samples, 100, 16384, c->sampleRate, 60, 1200, 1024)));
    }
    for (size_t i = 1; i < start.size(); ++i) {
        EXPECT_GE(start[i - 1] - start[i], 2.0) << "gulp" << i << " vs gulp" << i + 1;
        EXPECT_LE(start[i - 1] - start[i], 6.0) << "gulp" << i << " vs gulp" << i + 1;
    }
    EXPECT_LT(std::exp2((start.back() - 69) / 12) * 440, 500.0) << "the gulp is a low bloop";
}

TEST(CoinArrive, IsBright) {
    ClipRef c = R().bank.Get("coin_arrive");
    EXPECT_GT(DominantHz(c->samples, 100, 8192, c->sampleRate, 100, 12000, 2048), 1500.0);
}

// ---------------------------------------------------------------------------------------------
// Music
// ---------------------------------------------------------------------------------------------

struct MusicFixture : ::testing::Test {
    ClipRef clip = R().bank.Get("music");
    const std::vector<float>& x = clip->samples;
    int rate = clip->sampleRate;
    const SoundDesc& desc = *R().table.Find("music");
    double beat = 60.0 / desc.music.bpm;
    double step = beat / desc.music.stepsPerBeat;
};

TEST_F(MusicFixture, IsALoopOfAtLeastThirtySecondsAtABouncyTempo) {
    EXPECT_TRUE(desc.loop);
    EXPECT_GE(clip->lengthSeconds(), 30.0);
    double bpm = EstimateBpm(x, rate, 90, 150);
    EXPECT_GE(bpm, 110.0);
    EXPECT_LE(bpm, 120.0);
    EXPECT_NEAR(bpm, desc.music.bpm, desc.music.bpm * 0.01) << "the audio's tempo is not the table's";
}

TEST_F(MusicFixture, LoopsWithoutAStep) {
    std::vector<double> steps;
    for (size_t i = 1; i < x.size(); ++i) steps.push_back(std::abs(double(x[i]) - x[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
    double p99 = steps[steps.size() * 99 / 100];
    double junction = std::abs(double(x.front()) - x.back());
    EXPECT_LE(junction, p99)
        << "the jump from the last sample to the first is larger than 99% of the track's";
    // The loop must also not fall silent around the join: a beat plays on both sides of it.
    EXPECT_GT(Rms(x, 0, size_t(beat * rate)), 0.02);
    EXPECT_GT(Rms(x, x.size() - size_t(2 * beat * rate), size_t(beat * rate)), 0.02);
}

TEST_F(MusicFixture, HoldsAtLeastFiveDistinctPitchesOfOneMajorKey) {
    // The dominant partial of the lead's band, 20 ms after each step, rounded to a semitone.
    std::map<int, int> seen;
    const int steps = int(clip->lengthSeconds() / step);
    for (int k = 0; k < steps; ++k) {
        size_t start = size_t((k * step + 0.02) * rate);
        double hz = DominantHz(x, start, 8192, rate, 450, 1600, 4096);
        if (hz > 0) seen[int(std::lround(HzToMidi(hz)))]++;
    }
    int distinct = 0, total = 0;
    for (auto [note, count] : seen) {
        total += count;
        distinct += count >= 3;  // heard at least three times, not a stray partial
    }
    EXPECT_GE(distinct, 5);
    int bestInKey = 0;
    for (int root = 0; root < 12; ++root) {
        static constexpr int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
        int in = 0;
        for (auto [note, count] : seen)
            for (int d : kMajor)
                if ((note - root - d) % 12 == 0) in += count;
        bestInKey = std::max(bestInKey, in);
    }
    EXPECT_GE(bestInKey, total * 9 / 10) << "the melody does not keep to one major scale";
}

TEST_F(MusicFixture, HasEnergyInTheBassAndTheTrebleBands) {
    EXPECT_GT(BandEnergyFraction(x, rate, 30, 250), 0.2);
    EXPECT_GT(BandEnergyFraction(x, rate, 4000, 16000), 0.01);
    EXPECT_GT(BandEnergyFraction(x, rate, 250, 4000), 0.1) << "the lead's band is empty";
}

TEST_F(MusicFixture, NoteOnsetsFallOnTheBeatGrid) {
    std::vector<double> onsets = DetectOnsets(x, rate);
    const double tolerance = 0.015;
    auto onGrid = [&](double offset) {
        int n = 0;
        for (double t : onsets) n += GridDistance(t, step, offset) <= tolerance;
        return n;
    };
    ASSERT_GE(onsets.size(), size_t(clip->lengthSeconds() / beat * 0.9)) << "too few onsets detected";
    EXPECT_GE(onGrid(0), int(onsets.size() * 95 / 100)) << "onsets off the tempo's grid";
    // The check can tell: the same onsets against a grid shifted by half a step mostly miss.
    EXPECT_LE(onGrid(step / 2), int(onsets.size() * 20 / 100));
    // Every beat of the bar is sounded.
    int beats = int(clip->lengthSeconds() / beat), sounded = 0;
    for (int b = 0; b < beats; ++b)
        for (double t : onsets)
            if (std::abs(t - b * beat) <= tolerance) {
                ++sounded;
                break;
            }
    EXPECT_GE(sounded, beats * 9 / 10);
}

}  // namespace
}  // namespace munch
