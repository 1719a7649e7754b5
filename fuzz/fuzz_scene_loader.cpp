// Fuzzes the scene-file loader over the game's real behaviours and engine components: any bytes
// either load or raise one SceneError (a single line naming the file); a failed load leaves the scene
// as it was. A loaded scene is thrown away with the next scene load, so every input starts clean.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/app/platform.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace {

munch::World* g_world = nullptr;
std::string g_content;

// The content folder the inputs may name templates, animation controllers and sounds from: a copy
// of MUNCH_FUZZ_CONTENT (else the source tree's small quality fixture) with an empty scene added,
// whose load clears what the previous input built.
void Setup() {
    namespace fs = std::filesystem;
    const char* env = std::getenv("MUNCH_FUZZ_CONTENT");
    const fs::path from = env && *env ? env : MUNCH_SOURCE_DIR "/tests/quality/fixtures/arena";
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path copy = base / ("munch-fuzz-scene-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(from, copy, fs::copy_options::recursive);
    fs::create_directories(copy / "scenes");
    std::ofstream(copy / "scenes" / "fuzz_empty.json") << "{\"objects\": []}";
    g_content = copy.string();
    munch::PlatformOptions p;
    p.world.contentDir = g_content;
    p.world.dataDir = "";  // the store lives in memory
    static std::unique_ptr<munch::World> world = munch::CreateWorld(p);
    world->log().echo = false;
    world->sceneList().files = {"scenes/fuzz_empty.json"};
    g_world = world.get();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    munch::World& w = *g_world;
    w.MakeCurrent();
    const size_t rootsBefore = w.roots().size();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        munch::LoadSceneText(w, text, "fuzz.json");
    } catch (const munch::SceneError& e) {
        const std::string msg = e.what();
        if (msg.rfind("scene '", 0) != 0 || msg.find('\n') != std::string::npos) std::abort();
        if (w.roots().size() != rootsBefore) std::abort();  // half-loaded
        return 0;
    }
    // Loaded: clear it again through a real scene load (of the empty scene).
    w.LoadSceneNow(0);
    return 0;
}
