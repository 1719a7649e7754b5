// Loads the render content folders once per content folder; see content_libraries.h.
#include "platform/app/content_libraries.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/render/effects.h"
#include "platform/render/material.h"
#include "platform/render/model.h"

namespace munch {

void LoadContentLibraries(const std::string& contentDir) {
    // The libraries are process-wide; parallel runs (the balance report) share them.
    static std::mutex mutex;
    static std::vector<std::string> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    if (contentDir.empty() || std::find(loaded.begin(), loaded.end(), contentDir) != loaded.end()) return;
    MaterialLibrary::main().LoadFolder(contentDir + "/materials");
    ModelLibrary::main().LoadFolder(contentDir + "/models");
    ParticleLibrary::main().LoadFolder(contentDir + "/particles");
    loaded.push_back(contentDir);
}

}  // namespace munch
