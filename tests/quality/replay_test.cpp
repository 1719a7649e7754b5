// Determinism: the same scene, seed and input timeline reach the same end state byte for byte.
// A level is played to its end from a script and recorded; the recording is replayed twice into fresh
// data folders and every dump must equal the original. A windowed session (real frame times) is
// recorded and replayed headless. Controls show the comparison can fail: another seed, or altered
// frame times in the recording, give another end state.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "run_munch.h"

namespace munch::test {
namespace {

using nlohmann::json;

// Tap to play, then steer with the floating stick through a few turns until the level ends.
constexpr const char* kLevelScript = R"({"events": [
  {"frame": 5, "pointer": "down", "at": [360, 640]}, {"frame": 7, "pointer": "up"},
  {"frame": 20, "pointer": "down", "at": [360, 400]}, {"frame": 30, "pointer": "move", "at": [460, 500]},
  {"frame": 200, "pointer": "move", "at": [260, 450]}, {"frame": 400, "pointer": "up"},
  {"frame": 700, "pointer": "down", "at": [300, 300]}, {"frame": 705, "pointer": "move", "at": [300, 420]},
  {"frame": 900, "pointer": "move", "at": [420, 300]}, {"frame": 1100, "pointer": "up"}]})";

constexpr int kLevelFrames = 2400;  // the fixture's level ends well inside this at 1/60 s

struct Session {
    TempDir dir;
    std::string Script(const std::string& text) const {
        WriteFile(dir / "script.json", text);
        return dir / "script.json";
    }
};

std::vector<std::string> Common(const TempDir& data) {
    return {"--content-dir", FixtureContentDir(), "--data-dir", data.path().string()};
}

std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The dump's object with this path, or null.
json ObjectAt(const json& dump, const std::string& path) {
    for (const json& o : dump["objects"])
        if (o["path"] == path) return o;
    return nullptr;
}

std::string Replay(const std::string& recording, const std::vector<std::string>& extra = {}) {
    TempDir data, out;
    RunResult r = RunMunch(
        Cat(Cat(Common(data), {"--headless", "--replay", recording, "--dump", out / "dump.json"}), extra));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(out / "dump.json");
}

TEST(Replay, RecordedLevelReplaysTwiceByteForByte) {
    Session run;
    TempDir data;
    const std::string script = run.Script(kLevelScript);
    const std::string rec = run.dir / "level.rec.json", dump = run.dir / "live.json";
    RunResult live =
        RunMunch(Cat(Common(data), {"--headless", "--seed", "7", "--script", script, "--frames",
                                    std::to_string(kLevelFrames), "--record", rec, "--dump", dump}));
    ASSERT_EQ(live.exitCode, 0) << live.err;
    const std::string original = ReadFile(dump);
    const json doc = json::parse(original);
    // The recording is a whole level: it ended (won or lost) before the last frame.
    const bool failed = ObjectAt(doc, "/Canvas/LevelFailedPanel")["activeInHierarchy"] == true;
    const bool completed = ObjectAt(doc, "/Canvas/LevelCompletePanel")["activeInHierarchy"] == true;
    ASSERT_TRUE(failed || completed) << "the scripted level did not end in " << kLevelFrames << " frames";
    ASSERT_FALSE(doc["services"]["vibration"].empty()) << "nobody was swallowed: the run proves little";

    const json recording = json::parse(ReadFile(rec));
    EXPECT_EQ(recording["seed"], 7);
    ASSERT_EQ(recording["frameTimes"].size(), static_cast<size_t>(kLevelFrames));
    EXPECT_FLOAT_EQ(recording["frameTimes"][0].get<float>(), 1.0f / 60.0f);

    const std::string first = Replay(rec);
    const std::string second = Replay(rec);
    EXPECT_TRUE(first == original) << "the replay's end state differs from the recorded session's";
    EXPECT_TRUE(second == first) << "two replays of one recording differ";

    // Control: the seed is part of the state; the same inputs with another seed end elsewhere.
    TempDir data2, out2;
    RunResult other =
        RunMunch(Cat(Common(data2), {"--headless", "--seed", "8", "--script", script, "--frames",
                                     std::to_string(kLevelFrames), "--dump", out2 / "d.json"}));
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_FALSE(ReadFile(out2 / "d.json") == original)
        << "the seed changes nothing: the comparison proves little";
}

TEST(Replay, WindowedSessionReplaysHeadless) {
    Session run;
    TempDir data;
    const std::string script = run.Script(kLevelScript);
    const std::string rec = run.dir / "window.rec.json", dump = run.dir / "window.json";
    RunResult live =
        RunMunch(Cat(Common(data),
                     {"--seed", "3", "--script", script, "--frames", "240", "--record", rec, "--dump", dump}),
                 {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}, {"LP_NUM_THREADS", "2"}});
    if (live.exitCode == 1 && live.err.find("--headless runs without a window") != std::string::npos)
        GTEST_SKIP() << "no GL window on this machine: " << live.err;
    ASSERT_EQ(live.exitCode, 0) << live.err;
    const std::string original = ReadFile(dump);
    const json recording = json::parse(ReadFile(rec));
    ASSERT_EQ(recording["frameTimes"].size(), 240u);

    EXPECT_TRUE(Replay(rec) == original) << "the headless replay of a windowed session ends elsewhere";

    // Control: the replay steps with the recorded frame times, so other times give another end state.
    json altered = recording;
    for (auto& t : altered["frameTimes"]) t = t.get<double>() * 1.25 + 0.001;
    WriteFile(run.dir / "altered.json", altered.dump());
    EXPECT_FALSE(Replay(run.dir / "altered.json") == original) << "frame times change nothing";
}

// A windowed session paused by Escape and resumed by Escape or by a tap on the veil: the paused
// frames step nothing, and the headless replay must pause at the same frames (the tap that resumes
// presses nothing in either run).
TEST(Replay, WindowedSessionWithPausesReplaysHeadless) {
    const char* scripts[] = {
        R"({"events": [{"frame": 5, "pointer": "down", "at": [360, 640]}, {"frame": 7, "pointer": "up"},
          {"frame": 20, "pointer": "down", "at": [360, 400]}, {"frame": 30, "pointer": "move", "at": [460, 500]},
          {"frame": 60, "key": "Escape"}, {"frame": 90, "key": "Escape"}, {"frame": 150, "pointer": "up"}]})",
        R"({"events": [{"frame": 5, "pointer": "down", "at": [360, 640]}, {"frame": 7, "pointer": "up"},
          {"frame": 40, "key": "Escape"}, {"frame": 70, "pointer": "down", "at": [360, 400]},
          {"frame": 80, "pointer": "move", "at": [460, 500]}, {"frame": 160, "pointer": "up"}]})",
    };
    for (const char* text : scripts) {
        Session run;
        TempDir data;
        const std::string script = run.Script(text);
        const std::string rec = run.dir / "paused.rec.json", dump = run.dir / "paused.json";
        RunResult live = RunMunch(
            Cat(Common(data),
                {"--seed", "3", "--script", script, "--frames", "200", "--record", rec, "--dump", dump}),
            {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}, {"LP_NUM_THREADS", "2"}});
        if (live.exitCode == 1 && live.err.find("--headless runs without a window") != std::string::npos)
            GTEST_SKIP() << "no GL window on this machine: " << live.err;
        ASSERT_EQ(live.exitCode, 0) << live.err;
        const std::string original = ReadFile(dump);
        const json doc = json::parse(original);
        ASSERT_LT(doc["frame"].get<int>(), 200) << "the session never paused: the case proves little\n"
                                                << text;
        const json recording = json::parse(ReadFile(rec));
        int pauses = 0;
        for (const json& e : recording["events"]) pauses += e.contains("pause") ? 1 : 0;
        EXPECT_EQ(pauses, 2) << "one pause and one resume are recorded\n" << text;
        EXPECT_TRUE(Replay(rec) == original) << "the replay of a paused session ends elsewhere\n" << text;
    }
}

TEST(Replay, RecordingHoldsTheFrameTimesThatWereUsed) {
    Session run;
    TempDir data;
    const std::string rec = run.dir / "r.json";
    RunResult live =
        RunMunch(Cat(Common(data), {"--headless", "--dt", "0.025", "--script", run.Script(kLevelScript),
                                    "--frames", "90", "--record", rec}));
    ASSERT_EQ(live.exitCode, 0) << live.err;
    const json recording = json::parse(ReadFile(rec));
    EXPECT_EQ(recording["seed"], 1);
    ASSERT_EQ(recording["frameTimes"].size(), 90u);
    for (const auto& t : recording["frameTimes"]) EXPECT_FLOAT_EQ(t.get<float>(), 0.025f);
    // The canvas the session began with, then the input edges of the script on their frames.
    ASSERT_GE(recording["events"].size(), 5u);
    EXPECT_EQ(recording["events"][0]["frame"], 0);
    EXPECT_EQ(recording["events"][0]["size"], json::parse("[720.0, 1280.0]"));
    EXPECT_EQ(recording["events"][1]["frame"], 5);
    EXPECT_EQ(recording["events"][1]["pointer"], "down");
    EXPECT_EQ(recording["events"][2]["frame"], 7);
    EXPECT_EQ(recording["events"][2]["pointer"], "up");
}

// One timeline per kind of input, played headless from a script and recorded: the recording holds
// that kind of event, the input changed the end state (against a run without it), and the replay
// reaches the live dump byte for byte. Then the bot, which steers by axes and presses by path.
struct KindRow {
    const char* name;
    const char* events;    // the script's events
    const char* recorded;  // an event field the recording must hold
};
void PrintTo(const KindRow& r, std::ostream* os) {
    *os << r.name;
}

constexpr int kKindFrames = 240;

// Fixture taps: TAP TO PLAY fills the canvas, and is the start screen's default button.
const KindRow kKinds[] = {
    {"Pointer",
     R"([{"frame": 5, "pointer": "down", "at": [360, 640]}, {"frame": 7, "pointer": "up"},
        {"frame": 20, "pointer": "down", "at": [360, 400]}, {"frame": 30, "pointer": "move", "at": [460, 500]},
        {"frame": 150, "pointer": "up", "at": [460, 500]}])",
     "pointer"},
    {"KeyTaps",
     R"([{"frame": 5, "key": "Enter"}, {"frame": 60, "key": "Escape"}, {"frame": 90, "key": "Escape"}])",
     "key"},
    {"KeysHeld",
     R"([{"frame": 5, "key": "Enter"}, {"frame": 20, "key": "Left", "held": true},
        {"frame": 60, "key": "W", "held": true}, {"frame": 120, "key": "Left", "held": false},
        {"frame": 150, "key": "W", "held": false}])",
     "held"},
    {"PadTaps",
     R"([{"frame": 5, "pad": "A"}, {"frame": 100, "pad": "Start"}, {"frame": 130, "pad": "Start"}])", "pad"},
    {"PadHeld",
     R"([{"frame": 5, "pad": "A", "held": true}, {"frame": 8, "pad": "A", "held": false},
        {"frame": 60, "pad": "Back", "held": true}, {"frame": 90, "pad": "Back", "held": false},
        {"frame": 100, "pad": "Back"}])",
     "held"},
    {"Stick",
     R"([{"frame": 5, "pad": "A"}, {"frame": 20, "stick": [0.7, 0.7]}, {"frame": 90, "stick": [-1.0, 0.0]},
        {"frame": 150, "stick": [0.0, 0.0]}])",
     "stick"},
    {"Axes",
     R"([{"frame": 5, "press": "/Canvas/StartPanel/TapToPlay"}, {"frame": 20, "axes": [1.0, 0.2]},
        {"frame": 90, "axes": [-0.3, -1.0]}, {"frame": 150, "axes": null}])",
     "axes"},
    {"PressByPath", R"([{"frame": 5, "press": "/Canvas/StartPanel/TapToPlay"}])", "press"},
    {"Size",
     R"([{"frame": 2, "size": [1280, 720]}, {"frame": 5, "pointer": "down", "at": [640, 360]},
        {"frame": 7, "pointer": "up"}, {"frame": 30, "size": [720, 1280], "insets": [0, 40, 0, 60]},
        {"frame": 40, "pointer": "down", "at": [360, 400]}, {"frame": 50, "pointer": "move", "at": [300, 520]},
        {"frame": 150, "pointer": "up"}])",
     "size"},
    {"ApplicationPause",
     R"([{"frame": 5, "pad": "A"}, {"frame": 60, "pause": true, "cause": "application"},
        {"frame": 90, "pause": false, "cause": "application"}])",
     "pause"},
};

class EveryInputKind : public ::testing::TestWithParam<KindRow> {};

TEST_P(EveryInputKind, RecordedAndReplayedByteForByte) {
    const KindRow& row = GetParam();
    Session run;
    auto live = [&](const std::string& events, const std::string& rec, const std::string& dump) {
        TempDir data;
        const std::string script = run.Script(std::string(R"({"events": )") + events + "}");
        std::vector<std::string> args = {
            "--headless", "--seed", "3", "--script", script, "--frames", std::to_string(kKindFrames),
            "--dump",     dump};
        if (!rec.empty()) args.insert(args.end(), {"--record", rec});
        RunResult r = RunMunch(Cat(Common(data), args));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadFile(dump);
    };
    const std::string rec = run.dir / "kind.rec.json";
    const std::string original = live(row.events, rec, run.dir / "live.json");
    ASSERT_FALSE(original.empty());
    const std::string idle = live("[]", "", run.dir / "idle.json");
    EXPECT_FALSE(original == idle) << "the " << row.name << " inputs changed nothing: the row proves little";

    const json recording = json::parse(ReadFile(rec));
    ASSERT_EQ(recording["frameTimes"].size(), static_cast<size_t>(kKindFrames));
    bool holds = false;
    for (const json& e : recording["events"]) holds = holds || e.contains(row.recorded);
    EXPECT_TRUE(holds) << "the recording holds no \"" << row.recorded << "\" event:\n"
                       << recording["events"].dump();

    EXPECT_TRUE(Replay(rec) == original) << "the replay of the " << row.name << " timeline ends elsewhere";
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryInputKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindRow>& i) {
                             return std::string(i.param.name);
                         });

// The bot plays the fixture's level (axes and presses by path, a decision every frame) to its end.
TEST(Replay, ABotRunReplaysByteForByte) {
    Session run;
    TempDir data;
    const std::string rec = run.dir / "bot.rec.json", dump = run.dir / "bot.json";
    RunResult live =
        RunMunch(Cat(Common(data), {"--headless", "--seed", "4", "--bot", "--frames",
                                    std::to_string(kLevelFrames), "--record", rec, "--dump", dump}));
    ASSERT_EQ(live.exitCode, 0) << live.err;
    const std::string original = ReadFile(dump);
    const json recording = json::parse(ReadFile(rec));
    int axes = 0, presses = 0;
    for (const json& e : recording["events"]) {
        axes += e.contains("axes");
        presses += e.contains("press");
    }
    EXPECT_GT(axes, 10) << "the bot steered little";
    EXPECT_GE(presses, 1) << "the bot pressed nothing by path";
    EXPECT_TRUE(Replay(rec) == original) << "the replay of the bot's run ends elsewhere";
}

}  // namespace
}  // namespace munch::test
