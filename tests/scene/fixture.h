// A small headless harness for tests of any folder: a World with a private content folder, scene
// text loaded straight from a string, files written into the content folder, and frames stepped at
// the fixed frame time. The content folder is removed when the fixture goes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "support/temp_dir.h"

namespace munch::test {

class SceneFixture {
  public:
    explicit SceneFixture(WorldOptions options = {}) {
        if (options.contentDir.empty()) options.contentDir = dir_.path().string();
        world_ = std::make_unique<World>(std::move(options));
        world_->log().echo = false;
    }
    ~SceneFixture() { world_.reset(); }
    SceneFixture(const SceneFixture&) = delete;
    SceneFixture& operator=(const SceneFixture&) = delete;

    World& world() { return *world_; }
    const std::filesystem::path& contentDir() const { return dir_.path(); }

    // Writes a file into the content folder (templates, scenes, scenes.json).
    void WriteFile(const std::string& relative, const std::string& text) {
        const auto p = dir_.path() / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // Loads scene text into the world (adds to what is there). Throws SceneError.
    std::vector<Object*> Load(const std::string& text, const std::string& name = "test.json") {
        world_->MakeCurrent();
        return LoadSceneText(*world_, text, name);
    }
    // The SceneError message of loading `text`, or "" when it loads.
    std::string LoadError(const std::string& text, const std::string& name = "test.json") {
        try {
            Load(text, name);
        } catch (const SceneError& e) {
            return e.what();
        }
        return "";
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world_->Step(world_->options().fixedDeltaTime);
    }
    Object* Find(std::string_view path) const { return world_->Find(path); }
    template <class T>
    T* Get(std::string_view path) const {
        Object* o = world_->Find(path);
        return o ? o->Get<T>() : nullptr;
    }

  private:
    TempDir dir_{"munch-scene"};
    std::unique_ptr<World> world_;
};

}  // namespace munch::test
