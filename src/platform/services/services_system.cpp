// ServicesSystem: construction order matters (the stand-ins hold the event log).
#include "platform/services/services_system.h"

#include <nlohmann/json.hpp>

namespace munch {

namespace {

// Builds the device services over one data folder and the world's log, drives them once per frame
// and dumps what they recorded. The store and the event log get the same folder, and analytics and
// social both append to that one event log. BeginFrame delivers pause changes before social
// completions, then checkpoints both databases if the count of ended levels has moved.
std::filesystem::path ChooseDataDir(const World& world, const ServicesOptions& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    return world.options().dataDir;
}

// Service trouble goes into the world's log, which tests and the dump read.
ServiceLogSink WorldSink(World& world) {
    // Captures the world by reference, so it must outlive every service holding this sink.
    return [&world](LogLevel level, const std::string& message) {
        switch (level) {
            case LogLevel::Info:
                world.log().Info(message);
                break;
            case LogLevel::Warning:
                world.log().Warning(message);
                break;
            case LogLevel::Error:
                world.log().Error(message);
                break;
        }
    };
}

nlohmann::json Records(const std::vector<ServiceEvent>& events) {
    nlohmann::json out = nlohmann::json::array();
    for (const ServiceEvent& e : events) {
        out.push_back({{"name", e.name}, {"status", e.status}, {"label", e.label}});
    }
    return out;
}

}  // namespace

// Members are built in the header's declaration order, so events must stay declared above
// analytics and social. For useHaptics, -1 follows the window, while 0 and 1 force off and on even
// when headless.
ServicesSystem::ServicesSystem(World& world, const ServicesOptions& options)
    : store(ChooseDataDir(world, options), WorldSink(world), options.store),
      events(ChooseDataDir(world, options), WorldSink(world)),
      vibration(options.useHaptics < 0 ? !world.options().headless : options.useHaptics != 0),
      analytics(events, WorldSink(world)),
      social(events, options.socialInitDelayFrames) {}

void ServicesSystem::BeginFrame() {
    app.Pump();
    social.Pump();
    // A level ended last frame: fold the write-ahead files into their databases while nothing moves.
    if (analytics.levelEnds() != checkpointedLevelEnds_) {
        // Comparing counts means several level ends in one frame cost a single checkpoint.
        checkpointedLevelEnds_ = analytics.levelEnds();
        store.Checkpoint();
        events.Checkpoint();
    }
}

std::string ServicesSystem::DumpJson() const {
    // Starting from an object makes an empty store dump as {} instead of null.
    nlohmann::json storeJson = nlohmann::json::object();
    for (const Store::Item& item : store.Entries()) {
        if (item.isFloat) {
            storeJson[item.key] = item.floatValue;
        } else {
            storeJson[item.key] = item.intValue;
        }
    }
    nlohmann::json out = {{"store", storeJson},
                          {"vibration", vibration.requests()},
                          {"analytics", Records(analytics.records())},
                          {"social", Records(social.records())}};
    return out.dump();
}

}  // namespace munch
