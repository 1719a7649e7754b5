// A small headless harness for tests of any folder: a World with a private content folder, scene
// text loaded straight from a string, files written into the content folder, and frames stepped at
// the fixed frame time. The content folder is removed when the fixture goes.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace munch::test {

class SceneFixture {
  public:
    explicit SceneFixture(WorldOptions options = {}) {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("munch-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        if (options.contentDir.empty()) options.contentDir = dir_.string();
        world_ = std::make_unique<World>(std::move(options));
        world_->log().echo = false;
    }
    ~SceneFixture() {
        world_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SceneFixture(const SceneFixture&) = delete;
    SceneFixture& operator=(const SceneFixture&) = delete;

    World& world() { return *world_; }
    const std::filesystem::path& contentDir() const { return dir_; }

    // Writes a file into the content folder (templates, scenes, scenes.json).
    void WriteFile(const std::string& relative, const std::string& text) {
        const auto p = dir_ / relative;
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
    std::filesystem::path dir_;
    std::unique_ptr<World> world_;
};

}  // namespace munch::test
