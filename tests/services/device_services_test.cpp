// Device stand-ins: vibration records, analytics and social SDK records in memory and in their
// own event-log file, the SDK's late completion, and the application's pause notifications.
#include <gtest/gtest.h>

#include "platform/services/analytics.h"
#include "platform/services/application.h"
#include "platform/services/event_log.h"
#include "platform/services/social_sdk.h"
#include "platform/services/store.h"
#include "platform/services/vibration.h"
#include "test_util.h"

namespace munch {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::TempDir;

// Calls the desktop device services directly and reads back what they recorded. Analytics and the
// social SDK write through an EventLog passed to them, so each test creates the log first and lets
// it outlive them. Tests of what a log leaves on disk close it by ending a block, then open the
// file with EventLog::ReadFile. Late deliveries, from the SDK and from Application, are moved on
// by hand with Pump, so a test decides when a frame passes. LogCapture gathers the warnings, which
// several tests require to be absent.
TEST(Vibration, RecordsEveryRequestWithOrWithoutHaptics) {
    for (bool haptics : {false, true}) {
        Vibration v(haptics);  // this machine has no haptic device: the request is still recorded
        v.Vibrate(25);
        v.Vibrate(0);
        v.Vibrate(400);
        EXPECT_EQ(v.requests(), (std::vector<std::int64_t>{25, 0, 400}));
        if (!haptics) {
            EXPECT_FALSE(v.hasDevice());
        }
        v.ClearRequests();
        EXPECT_TRUE(v.requests().empty());
    }
}

TEST(Analytics, ProgressionEventsAreRecordedWithStatusAndLabel) {
    TempDir dir;
    LogCapture log;
    EventLog events(dir.path(), log.sink());
    AnalyticsService a(events, log.sink());
    a.Initialize();
    a.ProgressionEvent(ProgressionStatus::Start, "4");
    a.ProgressionEvent(ProgressionStatus::Complete, "4");
    a.ProgressionEvent(ProgressionStatus::Fail, "-1");
    ASSERT_EQ(a.records().size(), 4u);
    EXPECT_EQ(a.records()[0].name, "initialize");
    const char* statuses[] = {"start", "complete", "fail"};
    const char* labels[] = {"4", "4", "-1"};
    // Initialize has its own record at index 0, so progression event i is found at i + 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.records()[i + 1].service, "analytics");
        EXPECT_EQ(a.records()[i + 1].name, "progression");
        EXPECT_EQ(a.records()[i + 1].status, statuses[i]);
        EXPECT_EQ(a.records()[i + 1].label, labels[i]);
        // Equal times are allowed, because events recorded in a row can fall within the same
        // millisecond.
        EXPECT_GE(a.records()[i + 1].unixMs, a.records()[i].unixMs);
    }
    EXPECT_EQ(log.problems(), 0) << log.all();
}

TEST(Analytics, EventBeforeInitializeIsRecordedWithOneWarning) {
    LogCapture log;
    EventLog events({}, log.sink());
    AnalyticsService a(events, log.sink());
    a.ProgressionEvent(ProgressionStatus::Start, "0");
    a.ProgressionEvent(ProgressionStatus::Fail, "0");
    EXPECT_EQ(a.records().size(), 2u);
    // Both events are recorded, but only the first one warns; the text checked next names 'start'.
    ASSERT_EQ(log.problems(), 1) << log.all();
    EXPECT_NE(log.all().find("analytics: progression event 'start'"), std::string::npos) << log.all();
}

// The frame loop pumps at the start of each frame; Init may come at creation or mid-frame.
TEST(SocialSdk, CompletionArrivesFramesLaterNeverInsideInit) {
    for (int delay : {1, 3}) {
        EventLog events({}, {});
        SocialSdk sdk(events, delay);
        int calls = 0;
        bool initializedInCallback = false;
        sdk.Init([&] {
            ++calls;
            // The SDK must already count as initialized here, or the activation made inside the
            // callback would be recorded as "not-initialized" instead of "sent".
            initializedInCallback = sdk.IsInitialized();
            sdk.ActivateApp();  // what the game's completion does
        });
        EXPECT_EQ(calls, 0) << "completion ran inside Init";
        EXPECT_FALSE(sdk.IsInitialized());
        // The delay counts pumps. With 3, the first two deliver nothing and the one after this
        // loop does; with 1 the loop does not run at all.
        for (int frame = 1; frame < delay; ++frame) {
            sdk.Pump();
            EXPECT_EQ(calls, 0) << "frame " << frame;
        }
        sdk.Pump();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(initializedInCallback);
        for (int frame = 0; frame < 5; ++frame) sdk.Pump();
        EXPECT_EQ(calls, 1) << "delivered twice";
        ASSERT_EQ(sdk.records().size(), 3u);
        EXPECT_EQ(sdk.records()[0].name, "init");
        EXPECT_EQ(sdk.records()[1].name, "init-complete");
        EXPECT_EQ(sdk.records()[2].name, "activate-app");
        EXPECT_EQ(sdk.records()[2].status, "sent");
    }
}

TEST(SocialSdk, ActivationBeforeCompletionIsMarkedNotInitialized) {
    EventLog events({}, {});
    SocialSdk sdk(events, 2);
    // An empty callback is allowed: the completion is still recorded and still changes the status
    // of later activations.
    sdk.Init({});
    sdk.ActivateApp();
    sdk.Pump();
    sdk.Pump();
    sdk.ActivateApp();
    ASSERT_EQ(sdk.records().size(), 4u);
    // The records run init, activation, completion, activation, so indices 1 and 3 are the two
    // activations.
    EXPECT_EQ(sdk.records()[1].status, "not-initialized");
    EXPECT_EQ(sdk.records()[3].status, "sent");
}

TEST(EventLog, EventsGoToTheirOwnFileAndOutliveEraseAll) {
    TempDir dir;
    LogCapture log;
    std::string runId;
    {
        Store store(dir.path(), log.sink());
        EventLog events(dir.path(), log.sink());
        EXPECT_EQ(events.JournalMode(), "wal");
        EXPECT_EQ(events.Synchronous(), 2);
        AnalyticsService a(events, log.sink());
        SocialSdk sdk(events);
        a.Initialize();
        sdk.Init({});
        // With the default delay one pump is enough to deliver the completion, which becomes the
        // third stored row.
        sdk.Pump();
        a.ProgressionEvent(ProgressionStatus::Start, "7");
        store.SetInt("CurrentLevel", 7);
        // The store and the event log share a folder, yet erasing the store must leave the four
        // events in place.
        store.DeleteAll();
        EXPECT_EQ(events.unwritten(), 0u);
        // Copied out because the log closes with this block, while the rows are compared with its
        // id afterwards.
        runId = events.runId();
    }
    std::string error;
    auto stored = EventLog::ReadFile(dir.path() / EventLog::kFileName, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].event.name, "initialize");
    EXPECT_EQ(stored[1].event.name, "init");
    EXPECT_EQ(stored[2].event.name, "init-complete");
    EXPECT_EQ(stored[3].event.status, "start");
    EXPECT_EQ(stored[3].event.label, "7");
    for (const auto& e : stored) {
        EXPECT_EQ(e.runId, runId);
        // Times are in milliseconds since 1970; a value in seconds would be a thousand times too
        // small and fail here.
        EXPECT_GT(e.event.unixMs, 1'600'000'000'000);
    }
    // A second run appends under a new run id.
    {
        EventLog events(dir.path(), log.sink());
        EXPECT_NE(events.runId(), runId);
        AnalyticsService a(events, log.sink());
        a.Initialize();
    }
    EXPECT_EQ(EventLog::ReadFile(dir.path() / EventLog::kFileName, &error).size(), 5u);
    EXPECT_EQ(log.problems(), 0) << log.all();
}

TEST(EventLog, DamagedLogIsMovedAsideAndLoggingGoesOn) {
    TempDir dir;
    test::WriteBytes(dir.path() / EventLog::kFileName, std::string(5000, '\x5a'));
    LogCapture log;
    {
        EventLog events(dir.path(), log.sink());
        ASSERT_EQ(log.problems(), 1) << log.all();
        // Position 0 means that the warning opens the captured text, and it must name the damaged
        // file by its full path.
        EXPECT_EQ(log.all().find("warning: events: '" + (dir.path() / EventLog::kFileName).string() + "'"),
                  0u)
            << log.all();
        AnalyticsService a(events, log.sink());
        a.Initialize();
        EXPECT_EQ(events.unwritten(), 0u);
    }
    std::string error;
    // Exactly one event can be read under the usual name, so a fresh log has taken the place of
    // the damaged one.
    EXPECT_EQ(EventLog::ReadFile(dir.path() / EventLog::kFileName, &error).size(), 1u) << error;
}

// The file keeps the newest rows within its bound, however long the game runs; a checkpoint leaves
// no write-ahead bytes behind.
TEST(EventLog, KeepsTheNewestRowsWithinItsBoundAndCheckpointsTheWal) {
    TempDir dir;
    LogCapture log;
    const fs::path file = dir.path() / EventLog::kFileName;
    {
        EventLog events(dir.path(), log.sink(), 50);
        AnalyticsService a(events, log.sink());
        a.Initialize();
        for (int level = 0; level < 120; ++level)
            a.ProgressionEvent(ProgressionStatus::Start, std::to_string(level));
        EXPECT_EQ(events.unwritten(), 0u);
        // Checked before the checkpoint, since a size of zero afterwards would prove nothing if
        // the write-ahead file had been empty all along.
        EXPECT_GT(fs::file_size(file.string() + "-wal"), 0u);
        events.Checkpoint();
        EXPECT_EQ(fs::file_size(file.string() + "-wal"), 0u);
    }
    std::string error;
    auto stored = EventLog::ReadFile(file, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(stored.size(), 50u);
    // The run wrote 121 events, the initialization and labels 0 to 119. Keeping the newest 50
    // leaves labels 70 to 119.
    EXPECT_EQ(stored.front().event.label, "70");
    EXPECT_EQ(stored.back().event.label, "119");
    // A later run keeps the bound too, counting the rows of earlier runs.
    {
        EventLog events(dir.path(), log.sink(), 50);
        AnalyticsService a(events, log.sink());
        a.Initialize();
    }
    stored = EventLog::ReadFile(file, &error);
    ASSERT_EQ(stored.size(), 50u);
    // The new run adds one row to the 50 kept, so the oldest, label 70, is dropped and 71 comes
    // first.
    EXPECT_EQ(stored.front().event.label, "71");
    EXPECT_EQ(stored.back().event.name, "initialize");
    // Closing the log may either remove the write-ahead file or leave it empty; both pass.
    EXPECT_FALSE(fs::exists(file.string() + "-wal") && fs::file_size(file.string() + "-wal") > 0);
    EXPECT_EQ(log.problems(), 0) << log.all();
}

// `munch stats` may read a log the game has only just made: no table yet means no events, no error.
TEST(EventLog, ReadingALogWithoutItsTableYetGivesNoEvents) {
    TempDir dir;
    const fs::path file = dir.path() / EventLog::kFileName;
    test::WriteBytes(file, "");
    // Starts with a text of its own, so the check below shows that a successful read clears the
    // error.
    std::string error = "unset";
    EXPECT_TRUE(EventLog::ReadFile(file, &error).empty());
    EXPECT_EQ(error, "");
    // From here on the file is a real database that holds some other table, which must be
    // reported, unlike the empty file before.
    ASSERT_EQ(test::RawExec(file, "CREATE TABLE users(id INTEGER)"), "");
    EventLog::ReadFile(file, &error);
    EXPECT_NE(error.find("expected a munch event log"), std::string::npos) << error;
}

// Missing data folders are made private (0700, the XDG base directory rules); existing ones keep
// their mode.
TEST(DataFolder, MissingFoldersAreMadePrivate) {
    TempDir dir;
    // Two missing levels, so that the parent made on the way is checked for private permissions as
    // well as the data folder itself.
    const fs::path data = dir.path() / "share" / "munch";
    LogCapture log;
    {
        Store store(data, log.sink());
        EventLog events(data, log.sink());
        store.SetInt("Coins", 1);
    }
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir.path() / "share").permissions(), fs::perms::owner_all);
    // Read before the second store opens the folder, so that the later comparison shows whether
    // the mode was changed.
    const fs::perms before = fs::status(dir.path()).permissions();
    EXPECT_NE(before, fs::perms::owner_all);  // TempDir opens its folder to others
    Store again(dir.path(), log.sink());
    EXPECT_EQ(fs::status(dir.path()).permissions(), before);
    EXPECT_EQ(log.problems(), 0) << log.all();
}

TEST(Application, DesktopIsNotIosAndKeepsTheFrameRate) {
    Application app;
    EXPECT_FALSE(app.IsIOS());
    EXPECT_STREQ(app.platformName(), "linux");
    EXPECT_LE(app.targetFrameRate(), 0);
    app.setTargetFrameRate(60);
    EXPECT_EQ(app.targetFrameRate(), 60);
}

TEST(Application, PauseChangesReachListenersAtTheNextPump) {
    Application app;
    std::vector<std::pair<int, bool>> heard;
    // Declared ahead of the listener, which captures it by reference and reads the id only when it
    // is called, after AddPauseListener has returned it.
    int second = -1;
    app.AddPauseListener([&](bool p) { heard.push_back({1, p}); });
    second = app.AddPauseListener([&](bool p) {
        heard.push_back({2, p});
        app.RemovePauseListener(second);  // a listener may leave while being told
    });
    app.NotifyPaused(true);
    EXPECT_TRUE(heard.empty()) << "delivered inside the notification";
    app.Pump();
    EXPECT_TRUE(app.paused());
    app.Pump();  // no change, nothing told
    app.NotifyPaused(false);
    app.NotifyPaused(true);  // a flicker within one frame is no change
    app.Pump();
    app.NotifyPaused(false);
    app.Pump();
    // The first pause reaches both listeners. The second one then leaves, so the resume is heard
    // only by the first, and the flicker adds no entry.
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {1, false}}));
}

}  // namespace
}  // namespace munch
