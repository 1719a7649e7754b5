// The game flow on scene 0 itself rather than on a small fixture: the start screen with every coin
// label written, the tap to play and its start event, the restart through the transition keeping
// only the stored keys and the objects marked to survive loads, and progress, coins and a settings
// switch read back by a new process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "audio/audio_manager.h"
#include "flow/stored_keys.h"
#include "level_fixture.h"
#include "platform/ui/elements.h"
#include "platform/ui/input_driver.h"

namespace munch {
namespace {

using test::kFramesPerSecond;
using test::LevelWorld;
using test::TempDir;
using Progression = std::pair<std::string, std::string>;

#define SKIP_WITHOUT_SCENE_ZERO()                                                                   \
    do {                                                                                            \
        if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated"; \
    } while (0)

TEST(LevelFlow, OpensOnTheStartScreenWithEveryCoinLabelWritten) {
    SKIP_WITHOUT_SCENE_ZERO();
    TempDir data;
    {
        LevelWorld earlier(data.path());
        earlier.store().SetInt(keys::kCoins.name, 120);
        earlier.store().SetInt(keys::kCurrentLevel.name, 7);
    }
    LevelWorld f(data.path());
    f.Load();
    EXPECT_TRUE(f.Active(test::kStart));
    for (const char* hidden :
         {test::kInGame, test::kJoystick, test::kComplete, test::kFailed, test::kNewSkin, test::kSettings})
        EXPECT_FALSE(f.Active(hidden)) << hidden;
    EXPECT_FALSE(f.lm().levelStarted);
    EXPECT_EQ(f.Text(test::kStartLevel), "LEVEL 7");

    const std::vector<TextLabel*>& labels = GameManagerAccess::coinsTexts(f.gm());
    ASSERT_GE(labels.size(), 2u) << "the start screen's wallet and the level-complete screen's";
    for (TextLabel* label : labels) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, "120") << label->object()->path();
    }
    EXPECT_EQ(f.Text(test::kStartCoins), "120");
    EXPECT_EQ(f.Text(test::kCompleteCoins), "120") << "written at start, though its screen is hidden";
    EXPECT_TRUE(f.Progressions().empty()) << "nothing is sent before the tap to play";
}

struct TapCase {
    const char* name;
    int storedLevel;  // "CurrentLevel" before the load
    const char* label;
};

void PrintTo(const TapCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelTapToPlay : public ::testing::TestWithParam<TapCase> {};

// Levels 0 and 1 are played in the onboarding scene, so scene 0 starts from level 2 here. A second
// tap on the same spot in the next frames finds the start screen gone: one start event.
TEST_P(LevelTapToPlay, TheTapSendsTheStartEventWithTheStoredLevelAndSwapsTheScreens) {
    SKIP_WITHOUT_SCENE_ZERO();
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt(keys::kCurrentLevel.name, GetParam().storedLevel);
    f.Load();
    f.Step(kFramesPerSecond / 2);
    ASSERT_EQ(f.world().currentScene(), 0);
    InputDriver in(f.world());
    const vec2 play = in.CenterOf(f.Find(test::kPlayButton));
    in.Tap(play);

    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", GetParam().label}}));
    EXPECT_TRUE(f.lm().levelStarted);
    EXPECT_FALSE(f.Active(test::kStart));
    EXPECT_TRUE(f.Active(test::kInGame));
    EXPECT_TRUE(f.Active(test::kJoystick));
    in.Tap(play);
    in.Tap(play);
    EXPECT_EQ(f.Progressions().size(), 1u);
    EXPECT_TRUE(f.lm().levelStarted);
}

INSTANTIATE_TEST_SUITE_P(Rows, LevelTapToPlay,
                         ::testing::Values(TapCase{"level2", 2, "2"}, TapCase{"level5", 5, "5"},
                                           TapCase{"level31", 31, "31"}),
                         [](const auto& info) { return std::string(info.param.name); });

int CountRoots(World& w, const std::string& name) {
    int n = 0;
    for (Object* r : w.roots()) n += r->name() == name;
    return n;
}

TEST(LevelFlow, TheRestartReloadsSceneZeroKeepingOnlyStoredKeysAndSurvivors) {
    SKIP_WITHOUT_SCENE_ZERO();
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt(keys::kCurrentLevel.name, 4);
    f.Load();
    const vec3 playerStart = f.player().object()->position();
    const int enemies = f.lm().GetRemainingEnemies();
    f.Step(kFramesPerSecond / 2);
    f.Press(test::kPlayButton);
    f.Step(3 * kFramesPerSecond);  // the monsters have moved off their places
    ASSERT_NE(f.player().object()->position(), playerStart);

    f.gm().IncreaseTotalCoinsBy(75);
    f.store().SetInt(keys::kLastSkin.name, 2);
    Object* survivor = f.world().CreateObject("Survivor");
    survivor->setKeepOnLoad(true);
    f.world().CreateObject("Litter");
    ASSERT_NE(AudioManager::instance, nullptr) << "scene 0 has its sound manager";
    AudioManager* sound = AudioManager::instance;
    ASSERT_EQ(CountRoots(f.world(), "SoundManager"), 1);

    GameManager* before = &f.gm();
    f.gm().RestartGame();
    f.Step(5);
    EXPECT_EQ(GameManager::Instance, before) << "the reload waits for the transition to cover the screen";
    const int frames = f.StepUntil([&] { return GameManager::Instance != before; }, 2 * kFramesPerSecond);
    EXPECT_LE(frames, kFramesPerSecond);
    ASSERT_NE(GameManager::Instance, nullptr);
    f.Step();

    EXPECT_EQ(f.world().currentScene(), 0);
    EXPECT_EQ(f.world().Find("/Survivor"), survivor);
    EXPECT_EQ(f.world().Find("/Litter"), nullptr);
    EXPECT_EQ(AudioManager::instance, sound) << "the first sound manager survives the load";
    EXPECT_EQ(CountRoots(f.world(), "SoundManager"), 1) << "the scene's copy removed itself";
    EXPECT_EQ(CountRoots(f.world(), "CameraAim_Local"), 1) << "the old camera's aim went with its scene";
    // Scene state is the scene file's again; stored keys are what the store holds.
    EXPECT_TRUE(f.Active(test::kStart));
    EXPECT_FALSE(f.lm().levelStarted);
    EXPECT_EQ(f.player().object()->position(), playerStart);
    EXPECT_EQ(f.lm().GetRemainingEnemies(), enemies);
    EXPECT_EQ(f.Text(test::kStartCoins), "75");
    EXPECT_EQ(f.Text(test::kStartLevel), "LEVEL 4");
    EXPECT_EQ(f.store().GetInt(keys::kLastSkin.name), 2);

    const std::vector<std::string> problems = f.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " warnings or errors, first: " << problems.front();
}

// The child: switches vibration off on the settings screen, wins the level (the enemies are taken
// out of their container, as swallows do), claims the reward and ends without any clean-up.
int ChildWinsAndExits(const std::filesystem::path& data) {
    LevelWorld f(data);
    f.store().SetInt(keys::kCurrentLevel.name, 5);
    f.Load();
    f.Step(kFramesPerSecond / 2);
    f.Press("/Canvas/StartPanel/TopBar/SettingsButton");
    f.Step(kFramesPerSecond / 2);
    f.Press("/Canvas/SettingsPanel/Card/Rows/VibrationsRow/VibrationsButton");
    f.Step(kFramesPerSecond / 4);
    f.Press("/Canvas/SettingsPanel/Card/CloseButton");
    f.Step(kFramesPerSecond / 2);
    f.Press(test::kPlayButton);
    Object* belly = f.world().CreateObject("Belly");
    belly->SetActive(false);
    while (f.enemies()->childCount() > 0) f.enemies()->child(0)->SetParent(belly);
    if (f.StepUntil([&] { return f.Active(test::kComplete); }, 6 * kFramesPerSecond) > 6 * kFramesPerSecond)
        return 3;
    f.Step(kFramesPerSecond);
    f.Press("/Canvas/LevelCompletePanel/Card/ClaimButton");
    // The reward the screen shows (it counts every swallow, turtles too); the parent reads it here.
    const int paid = std::stoi(f.Text(test::kCompleteReward));
    std::ofstream(data / "paid.txt") << paid;
    return f.store().GetInt(keys::kCoins.name) == paid && !ReadStored(f.store(), keys::kVibrations) ? 0 : 4;
}

TEST(LevelFlow, ProgressCoinsAndSettingsSurviveANewProcess) {
    SKIP_WITHOUT_SCENE_ZERO();
    TempDir data;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 5;
        try {
            code = ChildWinsAndExits(data.path());
        } catch (...) {
            code = 6;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not win, claim and switch vibration off (3: no win, "
                                         "4: coins or switch wrong, 6: an exception)";

    int paid = -1;
    std::ifstream(data.path() / "paid.txt") >> paid;
    ASSERT_GE(paid, 100);
    LevelWorld f(data.path());
    f.Load();
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), 6);
    EXPECT_EQ(f.store().GetInt(keys::kLevelProgress.name), 1);
    EXPECT_EQ(f.Text(test::kStartLevel), "LEVEL 6");
    EXPECT_EQ(f.store().GetInt(keys::kCoins.name), paid);
    EXPECT_EQ(f.Text(test::kStartCoins), std::to_string(paid));
    EXPECT_FALSE(ReadStored(f.store(), keys::kVibrations));
    f.services().vibration.ClearRequests();
    f.gm().VibrateWithAmountAs(25);
    EXPECT_TRUE(f.services().vibration.requests().empty()) << "vibration stays off in the new process";
    f.Step(kFramesPerSecond / 2);
    f.Press(test::kPlayButton);
    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", "6"}}));
}

}  // namespace
}  // namespace munch
