// The screens in the game's own level scene (content/scenes/level.json), headless: the start screen's
// texts, the touch path into play, and a double tap on the new-skin claim and on the retry, which the
// transition's full-screen blocker turns into one claim and one restart. Skips when the scenes have
// not been generated.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "real_scene_fixture.h"

namespace munch::test {
namespace {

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

// The fields a check reads from the dump: the start screen's place in the theme and the one it hands
// to the level-complete screen; a theme's last level has been won at 3, so the start screen takes
// the theme step (stores 0 and the next theme) and both show 0.
TEST_F(RealScene, TheDumpShowsTheProgressBothScreensKeep) {
    const struct {
        int stored, shown, storedAfter, themeAfter;
    } rows[] = {{0, 0, 0, 0}, {2, 2, 2, 0}, {3, 0, 0, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE("LevelProgress " + std::to_string(row.stored));
        store().SetInt("LevelProgress", row.stored);
        store().SetInt("EnvironmentProgress", 0);
        Load();
        std::map<std::string, nlohmann::json> fields;
        const nlohmann::json dump = nlohmann::json::parse(world().Dump());
        for (const auto& o : dump.at("objects"))
            for (const auto& c : o.at("components")) fields[c.at("type")] = c.at("fields");
        EXPECT_EQ(fields["StartPanelController"].value("progress", -1), row.shown);
        EXPECT_EQ(fields["LevelCompletePanelController"].value("currentProgress", -1), row.shown);
        EXPECT_EQ(store().GetInt("LevelProgress"), row.storedAfter);
        EXPECT_EQ(store().GetInt("EnvironmentProgress"), row.themeAfter);
    }
}

}  // namespace
}  // namespace munch::test
