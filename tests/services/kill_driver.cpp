// Stand-in for the game in scripts/killtest (--bin): opens the store in --data-dir with the write
// trace of --store-trace and makes the game's writes as fast as it can, level after level, the
// way the game's operations make them (separate read-modify-writes, claims, switches). It lets
// the kill test exercise the store on its own, before and beside the real game binary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/services/store.h"
#include "platform/services/store_trace.h"

int main(int argc, char** argv) {
    std::string dataDir, trace;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--data-dir"))
            dataDir = argv[++i];
        else if (!std::strcmp(argv[i], "--store-trace"))
            trace = argv[++i];
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    if (dataDir.empty()) {
        std::fprintf(stderr, "kill_driver: --data-dir DIR is required\n");
        return 2;
    }
    munch::Store store(dataDir, [](munch::ServiceLogLevel level, const std::string& m) {
        std::fprintf(stderr, "%s: %s\n", munch::ToString(level), m.c_str());
    });
    std::string error;
    if (!trace.empty() && !munch::TraceStoreWrites(store, trace, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::srand(seed);
    for (;;) {
        // Start screen: every third completion moves to the next theme.
        if (store.GetInt("LevelProgress") >= 3) {
            store.SetInt("LevelProgress", 0);
            store.SetInt("EnvironmentProgress", store.GetInt("EnvironmentProgress") + 1);
        }
        // Completion: two separate writes, as the game manager makes them.
        store.SetInt("CurrentLevel", store.GetInt("CurrentLevel") + 1);
        store.SetInt("LevelProgress", store.GetInt("LevelProgress") + 1);
        store.SetInt("Coins", store.GetInt("Coins") + 100 + 10 * (std::rand() % 6));
        float fill = store.GetFloat("LastFill") + 0.2f;
        store.SetFloat("LastFill", fill > 1.0f ? 1.0f : fill);
        if (store.GetFloat("LastFill") >= 1.0f) {
            store.Transaction([&] {  // a claim whose two writes belong together
                store.SetInt("LastSkin", store.GetInt("LastSkin") + 1);
                store.SetFloat("LastFill", 0.0f);
            });
        }
        if (std::rand() % 7 == 0) store.SetInt("Music", 1 - store.GetInt("Music"));
    }
}
