// Stand-in for the game in scripts/killtest (--bin): opens the store and the event log in
// --data-dir with the write trace of --store-trace and plays "levels" as fast as it can, making
// the game's writes the way its operations make them: the win (level and progress in one
// transaction), the coins, the skin fill, the skin claim and the theme advance (one transaction
// each), with the analytics start and complete events around each level and a checkpoint at its
// end. It takes the game's command line as the kill test gives it: --frames N plays N levels and
// exits, --dump FILE writes {"services": {"store": {...}}} at exit. Built twice: with the real
// store, and with MUNCH_TEST_STORE_DEFERS_WRITES (a store that writes only at exit), which the kill
// test must fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/services/analytics.h"
#include "platform/services/event_log.h"
#include "platform/services/store.h"
#include "platform/services/store_trace.h"

namespace {

void WriteDump(const munch::Store& store, const std::string& file) {
    std::ofstream out(file, std::ios::trunc);
    out << "{\"services\": {\"store\": {";
    bool first = true;
    for (const munch::Store::Item& i : store.Entries()) {
        out << (first ? "" : ", ") << '"' << i.key << "\": ";
        if (i.isFloat) {
            out << i.floatValue;
        } else {
            out << i.intValue;
        }
        first = false;
    }
    out << "}}}\n";
}

int Play(const std::string& dataDir, const std::string& trace, unsigned seed, long long levels,
         const std::string& dump) {
    auto sink = [](munch::LogLevel level, const std::string& m) {
        std::fprintf(stderr, "%s: %s\n", munch::LogLevelName(level), m.c_str());
    };
    munch::Store store(dataDir, sink);
    munch::EventLog events(dataDir, sink);
    munch::AnalyticsService analytics(events, sink);
    analytics.Initialize();
    std::string error;
    if (!trace.empty() && !munch::TraceStoreWrites(store, trace, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::srand(seed);
    for (long long played = 0; levels < 0 || played < levels; ++played) {
        // Start screen: every third completion moves to the next theme.
        if (store.GetInt("LevelProgress") >= 3) {
            store.Transaction([&] {
                store.SetInt("LevelProgress", 0);
                store.SetInt("EnvironmentProgress", store.GetInt("EnvironmentProgress") + 1);
            });
        }
        const int level = store.GetInt("CurrentLevel");
        analytics.ProgressionEvent(munch::ProgressionStatus::Start, std::to_string(level));
        store.Transaction([&] {  // the win
            store.SetInt("CurrentLevel", level + 1);
            store.SetInt("LevelProgress", store.GetInt("LevelProgress") + 1);
        });
        analytics.ProgressionEvent(munch::ProgressionStatus::Complete, std::to_string(level));
        store.SetInt("Coins", store.GetInt("Coins") + 100 + 10 * (std::rand() % 6));
        float fill = store.GetFloat("LastFill") + 0.2f;
        store.SetFloat("LastFill", fill > 1.0f ? 1.0f : fill);
        if (store.GetFloat("LastFill") >= 1.0f) {
            store.Transaction([&] {  // the claim
                store.SetInt("LastSkin", store.GetInt("LastSkin") + 1);
                store.SetFloat("LastFill", 0.0f);
            });
        }
        if (std::rand() % 7 == 0) store.SetInt("Music", 1 - store.GetInt("Music"));
        store.Checkpoint();
        events.Checkpoint();
    }
    if (!dump.empty()) WriteDump(store, dump);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir, trace, dump;
    unsigned seed = 1;
    long long levels = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--data-dir"))
            dataDir = argv[++i];
        else if (!std::strcmp(argv[i], "--store-trace"))
            trace = argv[++i];
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--frames"))
            levels = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--dump"))
            dump = argv[++i];
    }
    if (dataDir.empty()) {
        std::fprintf(stderr, "kill_driver: --data-dir DIR is required\n");
        return 2;
    }
    try {
        return Play(dataDir, trace, seed, levels, dump);
    } catch (const munch::DataFolderInUse& e) {
        std::fprintf(stderr, "kill_driver: %s\n", e.what());
        return 1;
    }
}
