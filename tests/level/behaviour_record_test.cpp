// The game's behaviour to the bit: the autoplay bot plays three short runs headless (a fresh player
// through the onboarding, the standard level, a crowded level), and once a second of game time every
// object's local pose (position, rotation and scale, their raw bits) and active flag is folded into a
// digest. The lines must equal the committed record, so a change meant to keep behaviour (a faster
// pass, a new data layout) cannot move a single bit unnoticed. A change of behaviour made on purpose
// refreshes the record in one command: scripts/refresh-behaviour-record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "tools/bot.h"

namespace munch {
namespace {

constexpr const char* kRecordPath = MUNCH_SOURCE_DIR "/tests/level/behaviour_record.txt";

struct Run {
    uint64_t seed;
    int startLevel;  // -1: a fresh player (the onboarding first)
    int levels;
};
constexpr Run kRuns[] = {{1, -1, 2}, {2, 4, 1}, {3, 14, 1}};

class Digest {
  public:
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001b3ull;
    }
    template <class T>
    void Value(const T& v) {
        Bytes(&v, sizeof v);
    }
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

uint64_t SceneDigest(World& w, int* objects) {
    Digest d;
    *objects = 0;
    w.ForEachObject([&](Object& o) {
        if (!o.inScene()) return;
        ++*objects;
        d.Value(o.serial());
        d.Value(o.activeInHierarchy());
        d.Value(o.localPosition());
        d.Value(o.localRotation());
        d.Value(o.localScale());
    });
    return d.value();
}

std::vector<std::string> PlayRecord() {
    std::vector<std::string> lines;
    char buf[160];
    for (const Run& run : kRuns) {
        AutoplayOptions o;
        o.levels = run.levels;
        o.seed = run.seed;
        o.startLevel = run.startLevel;
        o.contentDir = MUNCH_SOURCE_DIR "/content";
        o.timeoutSeconds = 120.0;
        long frame = 0;
        o.beforeFrame = [&](World& w) {
            if (frame % 60 == 0) {
                int objects = 0;
                const uint64_t digest = SceneDigest(w, &objects);
                std::snprintf(buf, sizeof buf, "seed %llu frame %6ld objects %5d pose %016llx",
                              static_cast<unsigned long long>(run.seed), frame, objects,
                              static_cast<unsigned long long>(digest));
                lines.emplace_back(buf);
            }
            ++frame;
        };
        for (const LevelResult& r : RunAutoplay(o))
            lines.push_back("seed " + std::to_string(run.seed) + " " + FormatLevelLine(r));
    }
    return lines;
}

TEST(BehaviourRecord, AutoplayMatchesTheCommittedRecordToTheBit) {
    const std::vector<std::string> lines = PlayRecord();
    ASSERT_GT(lines.size(), 100u);
    if (const char* w = std::getenv("MUNCH_WRITE_BEHAVIOUR_RECORD"); w && *w) {
        std::ofstream out(kRecordPath, std::ios::trunc);
        for (const std::string& l : lines) out << l << "\n";
        ASSERT_TRUE(out.good()) << "cannot write " << kRecordPath;
        GTEST_SKIP() << "wrote " << lines.size() << " lines to " << kRecordPath;
    }
    std::ifstream in(kRecordPath);
    ASSERT_TRUE(in) << "no behaviour record at " << kRecordPath
                    << "; make it with scripts/refresh-behaviour-record";
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);) want.push_back(l);
    const char* hint =
        "\nIf this change of behaviour is meant, refresh the record with "
        "scripts/refresh-behaviour-record and commit it with the change.";
    for (size_t i = 0; i < std::min(want.size(), lines.size()); ++i) {
        ASSERT_EQ(lines[i], want[i]) << "first difference at line " << i + 1 << " of " << kRecordPath << hint;
    }
    ASSERT_EQ(lines.size(), want.size()) << "the record has another length" << hint;
}

}  // namespace
}  // namespace munch
