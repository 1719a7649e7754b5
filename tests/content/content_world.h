// The game's generated content (content/) in a headless world with the whole platform, for the tests
// that check what the scenes hold; each test binary of this folder shares it.
#pragma once

#include <memory>
#include <string>

#include "platform/app/content_libraries.h"
#include "platform/app/platform.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"

namespace munch::test {

inline const std::string& ContentFolder() {
    static const std::string dir = std::string(MUNCH_SOURCE_DIR) + "/content";
    return dir;
}

// A world over the content and `dataDir` (empty: the store in memory), current, log not echoed.
inline std::unique_ptr<World> ContentWorld(const std::string& dataDir = {}) {
    LoadContentLibraries(ContentFolder());
    PlatformOptions po;
    po.world.contentDir = ContentFolder();
    po.world.dataDir = dataDir;
    auto w = CreateWorld(po);
    w->log().echo = false;
    w->MakeCurrent();
    return w;
}

// The same, with "CurrentLevel" stored first, and scene `scene` loaded.
inline std::unique_ptr<World> ContentWorldAt(int scene, int level, const std::string& dataDir = {}) {
    auto w = ContentWorld(dataDir);
    w->system<ServicesSystem>()->store.SetInt("CurrentLevel", level);
    w->LoadSceneNow(scene);
    return w;
}

}  // namespace munch::test
