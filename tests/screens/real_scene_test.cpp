// The screens in the game's own level scene (content/scenes/level.json), headless: the start screen's
// texts, the touch path into play, and a double tap on the new-skin claim and on the retry, which the
// transition's full-screen blocker turns into one claim and one restart. Skips when the scenes have
// not been generated.
#include <gtest/gtest.h>

#include <filesystem>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/app/platform.h"
#include "platform/render/effects.h"
#include "platform/render/material.h"
#include "platform/render/model.h"
#include "platform/services/services_system.h"
#include "platform/ui/elements.h"
#include "platform/ui/input_driver.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

std::string ContentDir() {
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

TEST_F(RealScene, StartScreenAndTheTouchIntoPlay) {
    Load();
    EXPECT_EQ(Text("/Canvas/StartPanel/Level"), "LEVEL 5");
    EXPECT_EQ(Text("/Canvas/StartPanel/TopBar/Wallet/Coins"), "0");
    EXPECT_FALSE(Active("/Canvas/InGamePanel"));
    Tap("/Canvas/StartPanel/PlayButton");
    Step();
    EXPECT_TRUE(LevelManager::Instance->levelStarted);
    EXPECT_FALSE(Active("/Canvas/StartPanel"));
    EXPECT_TRUE(Active("/Canvas/InGamePanel"));
    const int enemies = LevelManager::Instance->GetRemainingEnemies();
    ASSERT_GT(enemies, 0);
    EXPECT_EQ(Text("/Canvas/InGamePanel/Remaining"), std::to_string(enemies) + " PLAYERS LEFT");
}

TEST_F(RealScene, DoubleTapOnTheNewSkinClaimClaimsOnce) {
    store().SetFloat("LastFill", 0.8f);
    Load();
    GameManager::Instance->newSkinPanel->SetActive(true);
    for (int i = 0; i < 400 && !Active("/Canvas/NewSkinPanel/Card/ClaimButton"); ++i) Step();
    ASSERT_TRUE(Active("/Canvas/NewSkinPanel/Card/ClaimButton"));
    Tap("/Canvas/NewSkinPanel/Card/ClaimButton");
    Tap("/Canvas/NewSkinPanel/Card/ClaimButton");
    EXPECT_EQ(store().GetInt("LastSkin"), 1);
    EXPECT_EQ(store().GetFloat("LastFill"), 0.0f);
}

TEST_F(RealScene, DoubleTapOnRetryRestartsOnce) {
    Load();
    Tap("/Canvas/StartPanel/PlayButton");
    Step();
    LevelManager::Instance->PlayerDead();
    for (int i = 0; i < 400 && !Active("/Canvas/LevelFailedPanel"); ++i) Step();
    ASSERT_TRUE(Active("/Canvas/LevelFailedPanel"));
    Step();
    auto& vib = world_->system<ServicesSystem>()->vibration;
    vib.ClearRequests();
    Tap("/Canvas/LevelFailedPanel/Card/RetryButton");
    Tap("/Canvas/LevelFailedPanel/Card/RetryButton");
    // Press and release vibrate 15 ms each through the button animation; the retry itself 25 ms, once.
    EXPECT_EQ(std::count(vib.requests().begin(), vib.requests().end(), 25), 1);
    EXPECT_FLOAT_EQ(world_->time().timeScale, 1.0f);
}

}  // namespace
}  // namespace munch::test
