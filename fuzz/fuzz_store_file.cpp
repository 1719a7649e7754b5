// Fuzzes the store opening an arbitrary file as its database: any bytes at dataDir/store.db give a
// working store (values readable, writes kept at least in memory) with at most a warning or two, and
// never a crash. With MUNCH_FUZZ_SEED_DIR set, LLVMFuzzerInitialize first writes seed database files
// made by the store itself (empty, a few keys, many keys, floats) into that folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/services/store.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

void WriteBytes(const fs::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Clear() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_dir, ec)) fs::remove_all(e.path(), ec);
}

void WriteSeeds(const fs::path& out) {
    fs::create_directories(out);
    struct Seed {
        const char* name;
        int keys;
        bool floats;
    } seeds[] = {{"empty", 0, false}, {"nine_keys", 9, true}, {"many_keys", 400, false}};
    for (const Seed& s : seeds) {
        Clear();
        {
            munch::Store st(g_dir, [](munch::LogLevel, const std::string&) {});
            st.Transaction([&] {
                for (int i = 0; i < s.keys; ++i) {
                    const std::string k = "Key" + std::to_string(i);
                    if (s.floats && i % 2) {
                        st.SetFloat(k, 0.25f * static_cast<float>(i));
                    } else {
                        st.SetInt(k, i * 7 - 3);
                    }
                }
            });
        }
        fs::copy_file(g_dir / munch::Store::kFileName, out / s.name, fs::copy_options::overwrite_existing);
    }
    Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // tmpfs when there is one: every input is written and synced.
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_dir = base / ("munch-fuzz-store-" + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    if (const char* seeds = std::getenv("MUNCH_FUZZ_SEED_DIR"); seeds && *seeds) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Clear();
    WriteBytes(g_dir / munch::Store::kFileName, data, size);
    int problems = 0;
    {
        munch::Store st(g_dir, [&](munch::LogLevel, const std::string& msg) {
            ++problems;
            if (msg.rfind("store: ", 0) != 0) std::abort();  // every message names its subsystem
        });
        // Read everything once (a foreign file may hold any REAL, infinities included).
        volatile double sum = 0;
        for (const auto& item : st.Entries())
            sum = sum + item.intValue + static_cast<double>(item.floatValue);
        sum = sum + st.GetInt("CurrentLevel") + static_cast<double>(st.GetFloat("LastFill"));
        st.SetInt("CurrentLevel", 3);
        st.Transaction([&] {
            st.SetInt("Coins", 120);
            st.SetFloat("LastFill", 0.5f);
        });
        // Whatever the file was, the game reads back what it wrote.
        if (st.GetInt("CurrentLevel") != 3 || st.GetInt("Coins") != 120 || st.GetFloat("LastFill") != 0.5f)
            std::abort();
    }
    if (problems > 3) std::abort();  // trouble is reported once per cause, not per call
    return 0;
}
