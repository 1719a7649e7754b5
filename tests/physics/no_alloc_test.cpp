// Steady play allocates nothing: once the scratch arrays have grown, stepping a world of moving
// volumes (with pairs coming and going every frame) makes no heap allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/alloc_counter.h"
#include "platform/physics/trigger_world.h"

namespace munch {
namespace {

TEST(TriggerWorldSteadyState, StepAllocatesNothing) {
    for (int n : {60, 600}) {  // the small-count sweep and the grid
        TriggerWorld w;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(0, 1);
        const float R = 5.0f * std::sqrt(float(n) / 60.0f);
        std::vector<VolumeId> ids;
        std::vector<vec3> pos, vel;
        for (int i = 0; i < n; ++i) {
            ShapeDesc d;
            d.kind = ShapeKind(i % 3);
            d.radius = i % 9 == 0 ? 0.8f : 0.25f;
            ids.push_back(w.Add(d, true));
            const float a = 6.28f * u(rng), r = R * std::sqrt(u(rng));
            pos.emplace_back(r * std::cos(a), 0.0f, r * std::sin(a));
            vel.emplace_back(std::cos(a * 3.0f), 0.0f, std::sin(a * 3.0f));
        }
        auto frame = [&] {
            for (size_t i = 0; i < ids.size(); ++i) {
                pos[i] += vel[i] * 0.05f;
                if (glm::dot(pos[i], pos[i]) > R * R) vel[i] = -vel[i];
                w.SetPose(ids[i], pos[i], quat(1, 0, 0, 0), vec3(1));
            }
            w.Step();
        };
        for (int i = 0; i < 600; ++i) frame();  // grow every scratch array to its working size
        size_t enters = 0;
        const long before = test::Allocations();
        for (int i = 0; i < 100; ++i) {
            frame();
            enters += w.enters().size();
        }
        EXPECT_EQ(test::Allocations() - before, 0) << n << " volumes";
        EXPECT_GT(enters, 0u);  // the frames did see pairs begin
    }
}

}  // namespace
}  // namespace munch
