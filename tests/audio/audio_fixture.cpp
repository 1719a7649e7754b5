// Content folder, fixture files and the headless world of the audio tests.
#include "audio_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/app/platform.h"
#include "platform/scene/registry.h"
#include "platform/sound/audio_source.h"
#include "platform/ui/elements.h"
#if __has_include("platform/app/content_libraries.h")
#include "platform/app/content_libraries.h"
// Set only where the header exists, so the SoundWorld constructor calls LoadContentLibraries only
// in builds that have it.
#define MUNCH_HAVE_CONTENT_LIBRARIES 1
#endif

namespace munch::test {

namespace fs = std::filesystem;

std::string RepoContentDir() {
    return std::string(MUNCH_SOURCE_DIR) + "/content";
}

// Both the scene list and the level itself must be there; a content folder with just one of them
// counts as having no real level.
bool HaveRealLevel() {
    return fs::exists(fs::path(RepoContentDir()) / "scenes.json") &&
           fs::exists(fs::path(RepoContentDir()) / "scenes" / "level.json");
}

namespace {
// Creates missing parent folders and replaces an existing file. The one check after the write also
// catches a failed open, since a stream that failed to open stays failed.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("audio tests: cannot write " + p.string());
}
}  // namespace

// Worked out once per process, then shared. `linked` is declared before `dir` because the lambda
// that fills `dir` may use its path.
const std::string& AudioContentDir() {
    static TempDir linked;
    static const std::string dir = [] {
        const fs::path repo = RepoContentDir();
        if (fs::exists(repo / "scenes.json")) return repo.string();
        // Without a scene list, a temporary folder stands in: links to the top-level entries of
        // the repo's content, plus an empty scenes.json. That file is new there, so the repo's
        // folder is not written to.
        for (const auto& e : fs::directory_iterator(repo))
            fs::create_symlink(e.path(), linked.path() / e.path().filename());
        WriteFile(linked.path() / "scenes.json", R"({"scenes": []})");
        return linked.path().string();
    }();
    return dir;
}

nlohmann::json ReadJsonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("audio tests: cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
}

nlohmann::json SettingsFixture() {
    return ReadJsonFile(std::string(MUNCH_SOURCE_DIR) + "/tests/audio/fixtures/settings_scene.json");
}

// Returns a copy, as the parsed scene is local. An object without an id reads as "" and is passed
// over.
nlohmann::json SoundManagerObject() {
    const nlohmann::json scene = SettingsFixture();
    for (const auto& o : scene["objects"])
        if (o.value("id", "") == "soundManager") return o;
    throw std::runtime_error(
        "audio tests: the settings fixture has no sound manager (rerun tools/scenegen/audio.py)");
}

SoundWorld::SoundWorld(const fs::path& dataDir) {
    PlatformOptions options;
    options.world.contentDir = AudioContentDir();
    options.world.dataDir = dataDir.string();
    options.world.headless = true;
#ifdef MUNCH_HAVE_CONTENT_LIBRARIES
    // Models, materials and particles the real scenes name (the platform assembly does not load them).
    LoadContentLibraries(options.world.contentDir);
#endif
    world_ = CreateWorld(options);
    world_->log().echo = false;
}

// The position in `scenes` becomes both the file number and the index Reload takes: the second
// scene is scene1.json, index 1. The first one is loaded before this returns, without a step.
void SoundWorld::LoadScenes(const fs::path& folder, const std::vector<nlohmann::json>& scenes) {
    std::vector<std::string> files;
    for (size_t i = 0; i < scenes.size(); ++i) {
        const fs::path p = folder / ("scene" + std::to_string(i) + ".json");
        WriteFile(p, scenes[i].dump(1));
        files.push_back(p.string());
    }
    world_->sceneList().files = files;
    world_->MakeCurrent();
    world_->LoadSceneNow(0);
}

void SoundWorld::Reload(int index) {
    world_->MakeCurrent();
    world_->LoadScene(index);
    Step();
}

// Each frame advances by the world's fixed step, so the simulated time depends on the frame count
// and not on the real clock.
void SoundWorld::Step(int frames) {
    world_->MakeCurrent();
    for (int i = 0; i < frames; ++i) world_->Step(world_->options().fixedDeltaTime);
}

// Throws rather than returning null, which lets Text and Press use the result unchecked.
Object* SoundWorld::Find(const std::string& path) const {
    Object* o = world_->Find(path);
    if (o == nullptr) throw std::runtime_error("audio tests: no object at '" + path + "'");
    return o;
}

std::string SoundWorld::Text(const std::string& path) const {
    TextLabel* t = Find(path)->Get<TextLabel>();
    if (t == nullptr) throw std::runtime_error("audio tests: no TextLabel on '" + path + "'");
    return t->text;
}

// Both lookups come before MakeCurrent, so a wrong path throws without changing the current world.
void SoundWorld::Press(const std::string& path) {
    Button* b = Find(path)->Get<Button>();
    if (b == nullptr) throw std::runtime_error("audio tests: no Button on '" + path + "'");
    world_->MakeCurrent();
    b->Press();
}

// The visitor cannot end the walk, so once a button is found it skips the remaining objects: the
// first match in visiting order wins. Calls with no op bound are passed over.
Object* SoundWorld::ButtonCalling(const std::string& op) const {
    Object* found = nullptr;
    world_->ForEachObject([&](Object& o) {
        if (found) return;
        if (Button* b = o.Get<Button>())
            for (const OpCall& c : b->onClick.calls)
                if (c.op && c.op->name == op) found = &o;
    });
    if (found == nullptr) throw std::runtime_error("audio tests: no button calls '" + op + "'");
    return found;
}

// Clip names from play number `fromCount` on, oldest first; empty when nothing has played since.
std::vector<std::string> SoundWorld::PlaysSince(uint64_t fromCount) const {
    const AudioSystem& a = *world_->system<AudioSystem>();
    const std::vector<PlayRecord> recent = a.recentPlays();
    // The number of the oldest play still held. With 10 plays counted and 4 held, first is 6:
    // asking from 8 gives recent[2] and recent[3], asking from 5 throws instead of returning a
    // shortened list.
    const uint64_t first = a.playCount() - recent.size();
    if (fromCount < first)
        throw std::runtime_error("audio tests: the play log no longer holds the plays asked for");
    std::vector<std::string> out;
    for (uint64_t i = fromCount; i < a.playCount(); ++i) out.push_back(recent[size_t(i - first)].clip);
    return out;
}

// Looks in the manager the static instance points to, not through world_. The first record with
// the name wins.
AudioSource* SoundWorld::Source(const std::string& name) const {
    AudioManager* m = AudioManager::instance;
    if (m == nullptr) throw std::runtime_error("audio tests: no sound manager");
    for (AudioManager::Sound& s : AudioManagerAccess::sounds(*m))
        if (s.name == name) return s.source;
    throw std::runtime_error("audio tests: the sound manager has no record '" + name + "'");
}

}  // namespace munch::test
