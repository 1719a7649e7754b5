// The game's own level scene (content/scenes/level.json) loaded headless with the real platform, for
// the screen tests that check what the generated scenes hold: texts, buttons and their paths, and
// taps through the real input path. Skips when the scenes have not been generated.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/app/platform.h"
#include "platform/render/effects.h"
#include "platform/render/material.h"
#include "platform/render/model.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/ui/elements.h"
#include "platform/ui/input_driver.h"
#include "support/temp_dir.h"

namespace munch::test {

inline std::string ContentDir() {
    return std::string(MUNCH_SOURCE_DIR) + "/content";
}

class RealScene : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(ContentDir() + "/scenes/level.json"))
            GTEST_SKIP() << "content/scenes/level.json is not generated";
        static bool loaded = false;
        if (!loaded) {
            MaterialLibrary::main().LoadFolder(ContentDir() + "/materials");
            ModelLibrary::main().LoadFolder(ContentDir() + "/models");
            ParticleLibrary::main().LoadFolder(ContentDir() + "/particles");
            loaded = true;
        }
        PlatformOptions po;
        po.world.contentDir = ContentDir();
        po.world.dataDir = data_.path().string();
        world_ = std::make_unique<World>(po.world);
        world_->MakeCurrent();
        world_->log().echo = false;
        InstallPlatform(*world_, po);
        store().SetInt("CurrentLevel", 5);  // past the onboarding levels
    }
    World& world() { return *world_; }
    Store& store() { return world_->system<ServicesSystem>()->store; }
    void Load() {
        world_->LoadSceneNow(0);
        world_->Step(1.0f / 60.0f);
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) world_->Step(1.0f / 60.0f);
    }
    void Tap(const std::string& path) {
        InputDriver in(*world_);
        Object* o = world_->Find(path);
        ASSERT_NE(o, nullptr) << path;
        in.Tap(in.CenterOf(o));
    }
    bool Active(const std::string& path) {
        Object* o = world_->Find(path);
        return o != nullptr && o->activeInHierarchy();
    }
    std::string Text(const std::string& path) {
        Object* o = world_->Find(path);
        return o && o->Get<TextLabel>() ? o->Get<TextLabel>()->text : "<none>";
    }
    TempDir data_;
    std::unique_ptr<World> world_;
};

}  // namespace munch::test
