// Quiet frames of the standard level allocate nothing: a minute of play at 1/60 s with a thumb
// circling on the stick, every allocation inside World::Step counted (the counter replaces operator
// new in this binary), frames where something creates objects (a swallow, an evolution, a spawn)
// told apart from the rest.
#include <gtest/gtest.h>

#include <sstream>

#include "physics/alloc_counter.h"
#include "tools/steady_state.h"

namespace munch {
namespace {

TEST(QuietFrames, TheStandardLevelAllocatesNothingBetweenEvents) {
    SteadyStateOptions o;
    o.warmup = 300;
    o.frames = 1200;
    o.contentDir = MUNCH_SOURCE_DIR "/content";
    o.allocations = test::Allocations;
    const SteadyStateResult r = RunSteadyState(o);
    // The count can fail: events do allocate (objects are made), and most frames are quiet.
    EXPECT_GT(r.eventAllocs, 0);
    EXPECT_GT(r.quietFrames, 1000);
    std::ostringstream frames;
    for (int f : r.allocatingQuietFrames) frames << ' ' << f;
    EXPECT_EQ(r.quietAllocs, 0) << "quiet frames that allocated:" << frames.str()
                                << " (bench_steady_state --trap-frame K finds them)";
}

}  // namespace
}  // namespace munch
