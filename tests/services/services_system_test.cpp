// The services inside a World: reached through world.system<ServicesSystem>(), trouble reported
// into the world's log, SDK completions and pause changes delivered at the start of a frame.
#include "platform/services/services_system.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/scene/world.h"
#include "test_util.h"

namespace munch {
namespace {

// Each test builds a headless World, adds a ServicesSystem and checks what comes out through the
// services, the world's log or the files on disk. An empty data folder gives a store in memory, a
// temporary one gives real files. Echo is turned off before the system is added, because the store
// opens, and may log, during AddSystem. Notifications and checkpoints wait for World::Step, so
// tests look both before and after a step.
WorldOptions Options(const std::string& dataDir) {
    WorldOptions o;
    o.headless = true;
    o.dataDir = dataDir;
    return o;
}

TEST(ServicesSystem, ReachableFromTheWorldAndKeepsTheDataFolder) {
    test::TempDir dir;
    {
        // This block ends the first world and with it its store, so the second world opens the
        // folder anew and 130 can only come from disk.
        World world(Options(dir.path().string()));
        world.log().echo = false;
        world.AddSystem<ServicesSystem>(world);
        ServicesSystem* services = world.system<ServicesSystem>();
        // An assert rather than an expect, since the pointer is dereferenced right below.
        ASSERT_NE(services, nullptr);
        services->store.SetInt("Coins", 130);
        services->vibration.Vibrate(25);
        EXPECT_TRUE(services->store.persistent());
        EXPECT_FALSE(services->vibration.hasDevice());  // headless: SDL is never asked
    }
    World world(Options(dir.path().string()));
    world.log().echo = false;
    auto& services = world.AddSystem<ServicesSystem>(world);
    EXPECT_EQ(services.store.GetInt("Coins"), 130);
    EXPECT_TRUE(world.log().entries().empty());
}

TEST(ServicesSystem, NoDataFolderMeansMemoryOnlyAndSilent) {
    World world(Options(""));
    world.log().echo = false;
    auto& services = world.AddSystem<ServicesSystem>(world);
    services.store.SetInt("CurrentLevel", 3);
    EXPECT_EQ(services.store.GetInt("CurrentLevel"), 3);
    EXPECT_FALSE(services.store.persistent());
    // Running without a folder is a requested mode, not a failure, so it must not log a warning.
    EXPECT_TRUE(world.log().entries().empty());
}

TEST(ServicesSystem, StoreTroubleLandsInTheWorldLog) {
    test::TempDir dir;
    // The bytes lack the header of a SQLite database, and they must be in place before AddSystem,
    // which opens the store.
    test::WriteBytes(dir.path() / Store::kFileName, std::string(6000, '\x11'));
    World world(Options(dir.path().string()));
    world.log().echo = false;
    world.AddSystem<ServicesSystem>(world);
    ASSERT_EQ(world.log().entries().size(), 1u);
    EXPECT_EQ(world.log().entries()[0].level, LogLevel::Warning);
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with".
    EXPECT_EQ(world.log().entries()[0].message.rfind("store: ", 0), 0u);
}

TEST(ServicesSystem, SdkCompletionAndPauseArriveAtTheStartOfAFrame) {
    World world(Options(""));
    world.log().echo = false;
    auto& services = world.AddSystem<ServicesSystem>(world);
    std::vector<std::string> heard;
    services.app.AddPauseListener([&](bool paused) { heard.push_back(paused ? "pause" : "resume"); });
    services.social.Init([&] {
        heard.push_back("sdk-ready");
        services.social.ActivateApp();
    });
    services.app.NotifyPaused(true);
    // Neither Init nor NotifyPaused may call back directly; both wait for the step.
    EXPECT_TRUE(heard.empty());
    world.Step(1.0f / 60.0f);
    // The order comes from the frame, not from the calls: Init ran before NotifyPaused, yet the
    // pause is heard first.
    EXPECT_EQ(heard, (std::vector<std::string>{"pause", "sdk-ready"}));
    services.app.NotifyPaused(false);
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(heard.back(), "resume");
    EXPECT_TRUE(services.social.IsInitialized());
}

// At the start of the frame after a level ended, both write-ahead files are folded into their
// databases and truncated, so they do not grow with the levels played.
TEST(ServicesSystem, LevelEndCheckpointsTheWriteAheadFiles) {
    test::TempDir dir;
    World world(Options(dir.path().string()));
    world.log().echo = false;
    auto& services = world.AddSystem<ServicesSystem>(world);
    // SQLite names the write-ahead file after its database with -wal appended.
    const std::string storeWal = (dir.path() / Store::kFileName).string() + "-wal";
    const std::string eventsWal = (dir.path() / EventLog::kFileName).string() + "-wal";
    services.analytics.Initialize();
    services.analytics.ProgressionEvent(ProgressionStatus::Start, "1");
    services.store.SetInt("CurrentLevel", 1);
    world.Step(1.0f / 60.0f);
    EXPECT_GT(std::filesystem::file_size(storeWal), 0u);  // a level start is no level end
    EXPECT_GT(std::filesystem::file_size(eventsWal), 0u);
    services.store.SetInt("CurrentLevel", 2);
    // The event alone does not checkpoint; it is the next step that acts on it.
    services.analytics.ProgressionEvent(ProgressionStatus::Complete, "1");
    world.Step(1.0f / 60.0f);
    // The file must still exist at length zero, because file_size throws for a missing one.
    EXPECT_EQ(std::filesystem::file_size(storeWal), 0u);
    EXPECT_EQ(std::filesystem::file_size(eventsWal), 0u);
    services.analytics.ProgressionEvent(ProgressionStatus::Fail, "2");
    // A failed level counts as a level end too. This line shows the file has grown again, so the
    // zero after the step is not left over from the previous checkpoint.
    EXPECT_GT(std::filesystem::file_size(eventsWal), 0u);
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(std::filesystem::file_size(eventsWal), 0u);
    EXPECT_TRUE(world.log().entries().empty());
}

TEST(ServicesSystem, DumpHoldsKeysAndRecordsWithoutWallClock) {
    World world(Options(""));
    world.log().echo = false;
    auto& services = world.AddSystem<ServicesSystem>(world);
    services.store.SetInt("CurrentLevel", 4);
    services.store.SetFloat("LastFill", 0.5f);
    services.vibration.Vibrate(25);
    services.analytics.Initialize();
    services.analytics.ProgressionEvent(ProgressionStatus::Start, "4");
    // Parsing throws on malformed JSON, so this line also checks the syntax of the dump.
    auto dump = nlohmann::json::parse(services.DumpJson());
    EXPECT_EQ(dump["store"]["CurrentLevel"], 4);
    // 0.5 is exact in binary, so the stored float equals the double; a value such as 0.2f would
    // not.
    EXPECT_EQ(dump["store"]["LastFill"], 0.5);
    // The request is recorded even though a headless world has no device to vibrate.
    EXPECT_EQ(dump["vibration"], nlohmann::json::array({25}));
    // Initialize leaves a record of its own at index 0, which puts the level start at index 1.
    ASSERT_EQ(dump["analytics"].size(), 2u);
    EXPECT_EQ(dump["analytics"][1]["status"], "start");
    EXPECT_EQ(dump["analytics"][1]["label"], "4");
    // Searching the raw text finds the key at any depth. A clock value would make the dumps of two
    // equal runs differ.
    EXPECT_EQ(services.DumpJson().find("unixMs"), std::string::npos);
    EXPECT_EQ(std::string(services.dumpName()), "services");
}

}  // namespace
}  // namespace munch
