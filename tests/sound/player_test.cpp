// Audio players: their state with audio off (scripted on the silent clock), and what the OpenAL
// loopback device actually mixes: a playing clip is heard, a stopped one is not, volume scales it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "platform/sound/audio_device.h"
#include "platform/sound/audio_player.h"
#include "sound/analysis.h"

namespace munch {
namespace {

// Builds a sine clip that holds size_t(seconds * rate) samples, so 0.1 s at 44100 Hz gives 4410.
// The first sample is 0, and at the default amplitude of 0.5 the rms is 0.5 / sqrt(2), about
// 0.354, which the loopback tests use as their reference level.
ClipRef Tone(double seconds, double hz = 440, float amplitude = 0.5f, int rate = 44100) {
    auto c = std::make_shared<AudioClip>();
    c->name = "tone";
    c->sampleRate = rate;
    c->samples.resize(size_t(seconds * rate));
    for (size_t i = 0; i < c->samples.size(); ++i)
        c->samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return c;
}

// ---------------------------------------------------------------------------------------------
// Audio off: a script of calls and clock advances, and what the player reports after each
// ---------------------------------------------------------------------------------------------

struct Op {
    // The enumerators live inside Op, so the free functions below can reuse the names Play, Stop,
    // Loop and Expect and let a script read like a list of calls.
    enum Kind { Play, Stop, Advance, Pitch, Loop, NoLoop, Clip, Expect } kind;
    double value = 0;      // seconds for Advance, the pitch for Pitch
    bool playing = false;  // for Expect
    double position = 0;   // for Expect, seconds of the clip
};
Op Play() {
    return {Op::Play};
}
Op Stop() {
    return {Op::Stop};
}
Op Wait(double s) {
    return {Op::Advance, s};
}
Op SetPitch(double p) {
    return {Op::Pitch, p};
}
Op Loop() {
    return {Op::Loop};
}
Op NoLoop() {
    return {Op::NoLoop};
}
Op NewClip() {
    return {Op::Clip};
}
// The 0 fills `value`, which an Expect step does not read. The aggregate is initialised by
// position, so a new field in Op has to go at the end or this line must change with it.
Op Expect(bool playing, double position) {
    return {Op::Expect, 0, playing, position};
}

struct Script {
    const char* name;
    double clipSeconds;  // 0 = no clip at all
    std::vector<Op> ops;
    // GoogleTest finds this through argument-dependent lookup and prints the script's name as the
    // parameter instead of its raw bytes.
    friend void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }
};

class SilentPlayer : public ::testing::TestWithParam<Script> {};

// Runs one script against a player on a device that is switched off. Time moves only through
// device.Advance, so the results do not depend on how fast the machine runs.
TEST_P(SilentPlayer, FollowsTheClipOnTheSilentClock) {
    const Script& s = GetParam();
    AudioDevice device({AudioBackend::Off});
    ASSERT_FALSE(device.on());
    AudioPlayer p(device);
    if (s.clipSeconds > 0) p.setClip(Tone(s.clipSeconds));
    // Counted from 1 and raised before each operation, so "step 4" in a failure message is the
    // fourth entry of the script's list, Expect entries included.
    int step = 0;
    for (const Op& op : s.ops) {
        ++step;
        switch (op.kind) {
            case Op::Play:
                p.Play();
                break;
            case Op::Stop:
                p.Stop();
                break;
            case Op::Advance:
                device.Advance(op.value);
                break;
            case Op::Pitch:
                p.setPitch(float(op.value));
                break;
            case Op::Loop:
                p.setLoop(true);
                break;
            case Op::NoLoop:
                p.setLoop(false);
                break;
            case Op::Clip:
                // Tone makes a new clip object of the same length, so the script shows that
                // setting a clip resets the player even when the new clip sounds the same.
                p.setClip(Tone(s.clipSeconds));
                break;
            case Op::Expect:
                EXPECT_EQ(p.IsPlaying(), op.playing) << s.name << " step " << step;
                EXPECT_NEAR(p.position(), op.position, 1e-6) << s.name << " step " << step;
                break;
        }
    }
    EXPECT_FALSE(p.audible());
}

// Positions are seconds of the clip, not of the clock. In pitch_change_keeps_position, 0.4 s at
// pitch 1 and 0.2 s at pitch 2 give 0.4 + 0.4 = 0.8, and 0.11 s more reaches 1.02, past the end,
// which stops the player and returns it to 0. A loop wraps: 2.5 s of a 1 s clip is at 0.5. Turning
// the loop off after 1.5 s ends the clip at once, because the time played already exceeds its
// length. The names become test names, so they need to be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SilentPlayer,
    ::testing::Values(
        Script{"plays_for_its_length",
               1.0,
               {Expect(false, 0), Play(), Expect(true, 0), Wait(0.5), Expect(true, 0.5), Wait(0.6),
                Expect(false, 0)}},
        Script{"play_again_restarts",
               1.0,
               {Play(), Wait(0.7), Play(), Expect(true, 0), Wait(0.7), Expect(true, 0.7), Wait(0.31),
                Expect(false, 0)}},
        Script{"stop_stops_at_once",
               1.0,
               {Play(), Wait(0.2), Stop(), Expect(false, 0), Wait(0.1), Expect(false, 0)}},
        Script{"loop_plays_on",
               1.0,
               {Loop(), Play(), Wait(2.5), Expect(true, 0.5), Wait(10), Expect(true, 0.5), Stop(),
                Expect(false, 0)}},
        Script{
            "loop_off_past_the_end_finishes", 1.0, {Loop(), Play(), Wait(1.5), NoLoop(), Expect(false, 0)}},
        Script{"double_pitch_halves_the_time",
               1.0,
               {SetPitch(2), Play(), Wait(0.25), Expect(true, 0.5), Wait(0.26), Expect(false, 0)}},
        Script{"pitch_change_keeps_position",
               1.0,
               {Play(), Wait(0.4), SetPitch(2), Expect(true, 0.4), Wait(0.2), Expect(true, 0.8), Wait(0.11),
                Expect(false, 0)}},
        Script{
            "new_clip_stops", 1.0, {Play(), Wait(0.2), NewClip(), Expect(false, 0), Play(), Expect(true, 0)}},
        Script{"no_clip_never_plays", 0.0, {Play(), Expect(false, 0), Wait(1), Expect(false, 0)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The table's tests are registered as Table/SilentPlayer, so this plain TEST can use the bare
// suite name without mixing two fixture classes. Out-of-range settings are clamped rather than
// refused: volume 1.7 becomes 1.0 and pitch 0 becomes 0.05.
TEST(SilentPlayer, OffDeviceGivesNoNoticeAndKeepsSettings) {
    int notices = 0;
    AudioDevice device({AudioBackend::Off, 44100, [&](const std::string&) { ++notices; }});
    AudioPlayer p(device);
    p.setVolume(1.7f);
    p.setPitch(0.0f);
    EXPECT_FLOAT_EQ(p.volume(), 1.0f);
    EXPECT_FLOAT_EQ(p.pitch(), 0.05f);
    EXPECT_EQ(notices, 0) << "headless audio is off by choice: nothing to report";
}

// ---------------------------------------------------------------------------------------------
// Loopback: the mixed samples
// ---------------------------------------------------------------------------------------------

struct Loopback : ::testing::Test {
    // Declared before `device` because members are built in order and destroyed in reverse: the
    // callback can then write to a live vector from the device's constructor through to its
    // destructor.
    std::vector<std::string> notices;
    AudioDevice device{
        {AudioBackend::Loopback, 44100, [this](const std::string& n) { notices.push_back(n); }}};
    // Pulls the next stretch of the mix out of the device. Rendering is also what moves playback
    // on here, so a test controls time by how many samples it asks for.
    std::vector<float> Render(double seconds) {
        std::vector<float> out(size_t(seconds * 44100));
        device.RenderLoopback(out.data(), int(out.size()));
        return out;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to render
    // from a device that did not open.
    void SetUp() override { ASSERT_TRUE(device.on()) << device.description(); }
};

TEST_F(Loopback, APlayingClipIsHeardAsItIs) {
    ClipRef tone = Tone(0.5);
    AudioPlayer p(device);
    p.setClip(tone);
    EXPECT_TRUE(p.audible());
    p.Play();
    std::vector<float> out = Render(0.2);
    // The mix is the clip itself, sample for sample (same rate, gain 1, no panning loss).
    double err = 0;
    // The 8820 rendered samples stay well inside the 22050 of the clip, so indexing the tone with
    // the same i cannot run past its end.
    for (size_t i = 0; i < out.size(); ++i) err = std::max(err, double(std::abs(out[i] - tone->samples[i])));
    EXPECT_LT(err, 0.02);
    EXPECT_NEAR(test::Rms(out), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_NEAR(p.position(), 0.2, 0.01);
}

TEST_F(Loopback, AStoppedClipIsNotHeard) {
    AudioPlayer p(device);
    p.setClip(Tone(1.0));
    // Rendering before Play shows that a clip which is merely set adds nothing to the mix.
    EXPECT_LT(test::Rms(Render(0.05)), 1e-6) << "never played";
    p.Play();
    EXPECT_GT(test::Rms(Render(0.1)), 0.3);
    p.Stop();
    EXPECT_FALSE(p.IsPlaying());
    std::vector<float> after = Render(0.1);
    // OpenAL may fade the last few samples out; after that there is silence.
    EXPECT_LT(test::Rms(after, 1024), 1e-6);
}

TEST_F(Loopback, VolumeScalesTheMix) {
    ClipRef tone = Tone(1.0);
    std::vector<double> rms;
    for (float volume : {1.0f, 0.5f, 0.25f}) {
        // The player lives for one pass of the loop, so each measurement holds a single tone.
        // Skipping the first 2048 samples, about 46 ms, keeps the changeover between players out
        // of the level.
        AudioPlayer p(device);
        p.setClip(tone);
        p.setVolume(volume);
        p.Play();
        rms.push_back(test::Rms(Render(0.2), 2048));
    }
    // Ratios to the full-volume pass cancel the tone's own level, leaving only the effect of the
    // volume.
    EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.01);
    EXPECT_NEAR(rms[2] / rms[0], 0.25, 0.01);
}

TEST_F(Loopback, TwoPlayersMixAndEndWithTheirClips) {
    AudioPlayer a(device), b(device);
    a.setClip(Tone(0.1, 440));
    b.setClip(Tone(0.3, 660));
    b.setLoop(true);
    a.Play();
    b.Play();
    std::vector<float> out = Render(0.5);
    EXPECT_FALSE(a.IsPlaying()) << "a 0.1 s clip is over after 0.5 s of mixing";
    EXPECT_TRUE(b.IsPlaying()) << "a looping clip plays on";
    // The first window ends at sample 4000, before the short clip runs out at 4410; the second
    // starts at 8820, when only the loop is left. Powers add: 0.125 + 0.125 = 0.25, whose root is
    // the expected 0.5.
    double both = test::Rms(out, 0, 4000), loopOnly = test::Rms(out, 8820, 4000);
    EXPECT_NEAR(both, 0.5, 0.03) << "two uncorrelated tones of rms 0.354 add in power";
    EXPECT_NEAR(loopOnly, 0.354, 0.02);
    // This window crosses the loop point at sample 13230. The 0.3 s clip holds exactly 198 cycles
    // of 660 Hz, so the join does not disturb the measured pitch.
    EXPECT_NEAR(test::DominantHz(out, 8820, 8192, 44100, 100, 2000), 660, 5);
}

TEST_F(Loopback, PlayOnAPlayingPlayerStartsAgain) {
    ClipRef tone = Tone(0.4);
    AudioPlayer p(device);
    p.setClip(tone);
    p.Play();
    Render(0.3);
    p.Play();
    // Checked before any further rendering, so the position can only have dropped because Play
    // rewound it.
    EXPECT_LT(p.position(), 0.01);
    std::vector<float> out = Render(0.2);
    EXPECT_TRUE(p.IsPlaying()) << "restarted at 0.3 s, so still playing at 0.5 s";
    double err = 0;
    for (size_t i = 0; i < 4000; ++i) err = std::max(err, double(std::abs(out[i] - tone->samples[i])));
    EXPECT_LT(err, 0.02) << "the restart plays the clip from its first sample";
}

TEST_F(Loopback, PitchTwoPlaysAnOctaveUpInHalfTheTime) {
    AudioPlayer p(device);
    p.setClip(Tone(0.4, 440));
    p.setPitch(2.0f);
    p.Play();
    std::vector<float> out = Render(0.15);
    EXPECT_NEAR(test::DominantHz(out, 0, 4096, 44100, 100, 4000), 880, 8);
    // Together with the first 0.15 s this makes 0.25 s of mixing, past the 0.2 s that a 0.4 s clip
    // lasts at pitch 2.
    Render(0.1);
    EXPECT_FALSE(p.IsPlaying());
}

TEST_F(Loopback, ClosingTheDeviceKeepsPlayersStateSilently) {
    AudioPlayer p(device);
    p.setClip(Tone(1.0));
    p.setLoop(true);
    p.Play();
    Render(0.25);
    EXPECT_EQ(device.sourcesInUse(), 1);
    // Closing happens in the middle of playback on purpose: the player has to take its position
    // from the OpenAL source before that is gone. From here on Advance moves time instead of
    // Render.
    device.Close();
    EXPECT_FALSE(device.on());
    EXPECT_FALSE(p.audible());
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_NEAR(p.position(), 0.25, 0.01) << "the position carries over to the silent clock";
    device.Advance(0.5);
    EXPECT_NEAR(p.position(), 0.75, 0.01);
    EXPECT_TRUE(notices.empty());
}

TEST(LoopbackDevices, SideBySideDoNotShareSources) {
    AudioDevice a({AudioBackend::Loopback}), b({AudioBackend::Loopback});
    ASSERT_TRUE(a.on() && b.on());
    AudioPlayer pa(a);
    pa.setClip(Tone(0.5));
    AudioPlayer pb(b);  // creating it makes b's context current
    // OpenAL calls act on the current context, which is now b's. The player has to select its own
    // device's context first, or the tone would turn up in outB.
    pa.Play();
    std::vector<float> outA(4410), outB(4410);
    b.RenderLoopback(outB.data(), 4410);
    a.RenderLoopback(outA.data(), 4410);
    EXPECT_GT(test::Rms(outA), 0.3);
    EXPECT_LT(test::Rms(outB), 1e-6);
}

TEST(AudioPlayer, OutlivingItsDeviceIsSafe) {
    auto device = std::make_unique<AudioDevice>(AudioDeviceOptions{AudioBackend::Loopback});
    AudioPlayer p(*device);
    p.setClip(Tone(1.0));
    // Looping keeps IsPlaying independent of elapsed time, so the checks below depend only on the
    // calls made.
    p.setLoop(true);
    p.Play();
    // Destroys the device under a playing player. The player must drop its pointer to it and still
    // answer Stop and Play from its own state.
    device.reset();
    EXPECT_EQ(p.device(), nullptr);
    EXPECT_TRUE(p.IsPlaying());
    p.Stop();
    p.Play();
    EXPECT_TRUE(p.IsPlaying());
}

}  // namespace
}  // namespace munch
