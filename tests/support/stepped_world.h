// The part every whole-scene test fixture shares: a headless world owned by the fixture, stepped at
// its fixed frame time, with the device services reachable. Fixtures build the world their own way
// (a few systems by hand, or the game's own assembly) and add their scene helpers on top.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/scene/world.h"
#include "platform/services/services_system.h"

namespace munch::test {

class SteppedWorld {
  public:
    World& world() { return *world_; }
    ServicesSystem& services() { return *world_->system<ServicesSystem>(); }
    Store& store() { return services().store; }

    void Step(int frames = 1) {
        world_->MakeCurrent();
        for (int i = 0; i < frames; ++i) world_->Step(frameSeconds_);
    }
    // Steps until `pred` holds or `maxFrames` ran; returns the frames stepped (maxFrames + 1: never).
    template <class Pred>
    int StepUntil(Pred pred, int maxFrames) {
        for (int i = 1; i <= maxFrames; ++i) {
            Step();
            if (pred()) return i;
        }
        return maxFrames + 1;
    }

  protected:
    explicit SteppedWorld(float frameSeconds) : frameSeconds_(frameSeconds) {}
    // A headless world over a content folder and a data folder (empty: the store lives in memory),
    // with the device services; frames up to `frameSeconds` are not capped.
    void CreateHeadless(WorldOptions wo, const ServicesOptions& so) {
        wo.headless = true;
        wo.fixedDeltaTime = frameSeconds_;
        world_ = std::make_unique<World>(wo);
        world_->time().maxDeltaTime = std::max(world_->time().maxDeltaTime, frameSeconds_);
        world_->log().echo = false;
        world_->AddSystem<ServicesSystem>(*world_, so);
    }

    float frameSeconds_;
    std::unique_ptr<World> world_;
};

}  // namespace munch::test
