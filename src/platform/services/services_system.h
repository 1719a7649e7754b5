// The device services as one subsystem of the World, so game code reaches them as
// world.system<ServicesSystem>()->vibration.Vibrate(25). It owns the store, the event log and the
// stand-ins, reports their trouble into the world's log, and at the start of each frame delivers
// what was buffered: pause/resume changes and the social SDK's completions; after a level ended it
// checkpoints the store's and the event log's write-ahead files.
#pragma once

#include <filesystem>
#include <string>

#include "platform/scene/world.h"
#include "platform/services/analytics.h"
#include "platform/services/application.h"
#include "platform/services/event_log.h"
#include "platform/services/social_sdk.h"
#include "platform/services/store.h"
#include "platform/services/vibration.h"

namespace munch {

struct ServicesOptions {
    // Folder of the store and the event log. Empty: WorldOptions::dataDir; if that is empty too,
    // everything stays in memory (tests), never the player's real folder by accident.
    std::filesystem::path dataDir;
    int useHaptics = -1;            // -1: on in a window, off headless
    int socialInitDelayFrames = 1;  // frames until the social SDK's completion arrives
    StoreOptions store;
};

class ServicesSystem : public Subsystem {
  public:
    explicit ServicesSystem(World& world, const ServicesOptions& options = {});

    void BeginFrame() override;
    const char* dumpName() const override { return "services"; }
    // {"store":{key:value...},"vibration":[ms...],"analytics":[...],"social":[...]}; wall-clock
    // times and the run id are left out so equal runs dump equal text.
    std::string DumpJson() const override;

    Store store;
    EventLog events;
    Vibration vibration;
    AnalyticsService analytics;
    SocialSdk social;
    Application app;

  private:
    int checkpointedLevelEnds_ = 0;
};

}  // namespace munch
