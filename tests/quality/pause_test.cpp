// The player's pause in a window: in play, Escape (with no popup to close) stops the world and a
// second Escape resumes it; the gamepad's Start and Back pause anywhere; Escape on the start screen,
// where nothing is played, pauses nothing. Runs the real binary on SDL's offscreen driver and reads
// the world's frame count from the state dump: frames spent paused do not step the world.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_munch.h"

namespace munch::test {
namespace {

TEST(Pause, EscapePausesTheWorldAndASecondEscapeResumesIt) {
    struct Row {
        const char* script;
        int frames;
        int worldFrames;  // frames the world stepped
    };
    // Frames 2-3: a tap on the start screen starts the level.
    const Row rows[] = {
        {R"({"events":[]})", 40, 40},
        {R"({"events":[{"frame":10,"key":"Escape"}]})", 40, 40},
        {R"({"events":[{"frame":2,"pointer":"down","at":[360,640]},{"frame":3,"pointer":"up"},
                       {"frame":10,"key":"Escape"}]})",
         40, 10},
        {R"({"events":[{"frame":2,"pointer":"down","at":[360,640]},{"frame":3,"pointer":"up"},
                       {"frame":10,"key":"Escape"},{"frame":25,"key":"Escape"}]})",
         40, 25},
        {R"({"events":[{"frame":10,"pad":"Start"},{"frame":25,"pad":"Back"}]})", 40, 25},
        {R"({"events":[{"frame":2,"pointer":"down","at":[360,640]},{"frame":3,"pointer":"up"},
                       {"frame":10,"pad":"B"},{"frame":25,"pointer":"down","at":[360,300]}]})",
         40, 25},
    };
    for (const Row& row : rows) {
        TempDir dir, data;
        WriteFile(dir / "s.json", row.script);
        RunResult r =
            RunMunch({"--content-dir", FixtureContentDir(), "--data-dir", data.path().string(), "--script",
                      dir / "s.json", "--frames", std::to_string(row.frames), "--dump", dir / "d.json"},
                     {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}, {"LP_NUM_THREADS", "2"}});
        if (r.exitCode == 1 && r.err.find("--headless runs without a window") != std::string::npos)
            GTEST_SKIP() << "no GL window on this machine: " << r.err;
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto dump = nlohmann::json::parse(ReadFile(dir / "d.json"));
        EXPECT_EQ(dump["frame"].get<int>(), row.worldFrames) << row.script;
    }
}

}  // namespace
}  // namespace munch::test
