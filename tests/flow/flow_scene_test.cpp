// Whole-scene tests of the game flow on the level fixture: start screen, tap to play, the win by an
// empty enemy container after the grace time, the death sequence, the restart through the transition,
// the onboarding redirect, the development key, service start-up, and progress across processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "flow/functional_script.h"
#include "flow/stored_keys.h"
#include "flow_fixture.h"
#include "monsters/player_controller.h"
#include "platform/anim/animator.h"
#include "platform/render/camera.h"
#include "support/screen_paths.h"

namespace munch {
namespace {

using test::FlowOptions;
using test::FlowWorld;
using test::kComplete;
using test::kFailed;
using test::kInGame;
using test::kJoystick;
using test::kNewSkin;
using test::kSettings;
using test::kStart;
using test::LevelScene;
using test::TempDir;

constexpr const char* kTapToPlay = "/Canvas/StartPanel/TapToPlay";

// Empties the child list but keeps the Enemies object, so the level manager's @enemies reference
// still points to a real container, one with no children.
nlohmann::json WithoutEnemies() {
    nlohmann::json s = LevelScene();
    for (auto& o : s["objects"])
        if (o["name"] == "Enemies") o["children"] = nlohmann::json::array();
    return s;
}

std::vector<int64_t> Vibrations(FlowWorld& f) {
    return f.services().vibration.requests();
}

TEST(FlowStartScreen, OpensOnTheStartScreenWithEveryCoinLabelWritten) {
    TempDir data;
    {
        // This world ends with the inner block, so the coins have to come back from the data
        // folder when the second world opens it.
        FlowWorld seed(data.path());
        seed.store().SetInt(keys::kCoins.name, 120);
    }
    FlowWorld f(data.path());
    nlohmann::json scene = LevelScene();
    for (auto& o : scene["objects"]) {
        if (o["name"] != "Canvas") continue;
        for (auto& panel : o["children"])
            if (panel["name"] == "NewSkinPanel") panel["active"] = true;  // shown by the scene: must stay so
    }
    f.LoadLevel(scene, "start_screen");
    f.Step();

    EXPECT_TRUE(f.Active(kStart));
    // The level JSON leaves these panels active, so each check shows that start-up code hid them.
    for (const char* hidden : {kInGame, kComplete, kFailed, kSettings, kJoystick}) {
        EXPECT_FALSE(f.Active(hidden)) << hidden;
    }
    EXPECT_TRUE(f.Active(kNewSkin)) << "the game manager leaves the new-skin screen as the scene has it";
    EXPECT_EQ(f.Text("/Canvas/StartPanel/Coins"), "120");
    EXPECT_EQ(f.Text("/Canvas/LevelCompletePanel/Coins"), "120")
        << "labels on hidden screens are written too";
    EXPECT_FALSE(f.Active("/Confetti"));
    EXPECT_FALSE(f.lm().levelStarted);
    EXPECT_EQ(f.lm().GetTotalPlayers(), 3);
    EXPECT_EQ(LevelManagerAccess::totalDivident(f.lm()), 4);
}

TEST(FlowTapToPlay, SendsTheStartEventSwapsScreensStartsTheLevelAndAimsTheCamera) {
    TempDir data;
    FlowWorld f(data.path());
    f.store().SetInt(keys::kCurrentLevel.name, 4);
    f.LoadLevel(LevelScene(), "tap");
    f.Step(3);
    ASSERT_TRUE(f.services().analytics.initialized()) << "GAScript starts analytics before the first event";
    EXPECT_TRUE(f.Progressions().empty());

    f.Press(kTapToPlay);

    // No Step lies between the press and these checks: the event, the screens and the start aim
    // all change inside the click.
    EXPECT_EQ(f.Progressions(), (std::vector<std::pair<std::string, std::string>>{{"start", "4"}}));
    EXPECT_FALSE(f.Active(kStart));
    EXPECT_TRUE(f.Active(kInGame));
    EXPECT_TRUE(f.Active(kJoystick));
    EXPECT_TRUE(f.lm().levelStarted);
    Object* local = f.Find("/CameraAim_Local");
    Object* aim = f.Find("/CameraAimPos");
    EXPECT_EQ(local->position(), aim->position()) << "SetCameraAim puts the start aim on the in-play pose";
    EXPECT_LT(glm::length(local->rotation() - aim->rotation()), 1e-6f);
    // The press only moves the start aim; the camera's own target changes in its next step.
    f.Step();
    EXPECT_EQ(f.camera().aimPos, aim) << "the follow step switches to cameraAimPos once started";
}

// Frames of 0.5 s: the timer reads 0.5 ... 3.0; the frame that finds 2.5 still only adds, the frame
// that finds 3.0 starts the completion. The container is empty from the start, before any tap.
TEST(FlowWin, EmptyContainerWinsAfterTheGraceTimeWithTheExactFrame) {
    TempDir data;
    FlowOptions o;
    // 0.5 has an exact binary form, so the sums reach 2.5 without rounding and the boundary frame
    // is certain; frames of 1/60 s could shift it by one.
    o.frameSeconds = 0.5f;
    FlowWorld f(data.path(), o);
    f.store().SetInt(keys::kCurrentLevel.name, 4);
    f.LoadLevel(WithoutEnemies(), "grace");

    const std::vector<float> timer = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    for (size_t i = 0; i < timer.size(); ++i) {
        f.Step();
        // Done after the first frame, before the win. Each call raises the target by 10 degrees,
        // so three take it from 60 to 90.
        if (i == 0) {
            for (int g = 0; g < 3; ++g) f.camera().IncreaseCamFOV();  // three growth steps
        }
        EXPECT_FLOAT_EQ(LevelManagerAccess::counter(f.lm()), timer[i]) << "frame " << i + 1;
        EXPECT_FALSE(f.lm().levelCompleted) << "frame " << i + 1;
    }
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), 4);
    f.Step();  // frame 7 begins past 2.5 s
    EXPECT_TRUE(f.lm().levelCompleted);
    EXPECT_FLOAT_EQ(LevelManagerAccess::counter(f.lm()), 3.0f) << "the timer stops adding once it passed";
    // Winning level 4 stores 5 as the current level, and the progress key goes from absent, read
    // as 0, to 1.
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), 5);
    EXPECT_EQ(f.store().GetInt(keys::kLevelProgress.name), 1);
    EXPECT_TRUE(f.Active("/Confetti"));
    EXPECT_EQ(Vibrations(f), (std::vector<int64_t>{35}));
    EXPECT_FLOAT_EQ(f.camera().fov_internal, 60.0f + 3 * 10.0f - 20.0f)
        << "the win zoom narrows the target by 20";
    // The Win transition in the JSON has no from list, so the trigger does not depend on Run
    // having come first.
    Animator* model = f.Find("/Player/Models/Small")->Get<Animator>();
    f.Step();  // the animation step consumes the trigger
    EXPECT_TRUE(model->IsInState("Win")) << "the player's monster plays its win animation";
    EXPECT_FALSE(f.Active(kComplete)) << "half a second after the win: still waiting";

    f.Step();  // one second of game time after the completion began
    EXPECT_TRUE(f.Active(kComplete));
    EXPECT_FALSE(f.Active(kInGame));
    EXPECT_FALSE(f.Active(kJoystick));
    // fov_internal is the target, 60 + 30 - 20 = 70; the camera's own field of view must have
    // reached it by the time the screen opens.
    EXPECT_FLOAT_EQ(f.Find("/Main Camera")->Get<Camera>()->fieldOfView, 70.0f) << "the win zoom's end state";

    // The win has already stored 5, so the event takes one off to name the level just won, 4.
    f.gm().LevelCompletedEvent();  // what the level-complete screen sends when it opens
    EXPECT_EQ(f.Progressions().back(), (std::pair<std::string, std::string>{"complete", "4"}));

    f.Step(20);
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), 5) << "a win is stored once";
    EXPECT_EQ(Vibrations(f).size(), 1u);
}

TEST(FlowWin, SwallowedEnemiesLeaveTheContainerAndTheLevelIsWonAfterTheTap) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "win_after_tap");
    f.Step();
    f.Press(kTapToPlay);
    // Five seconds, twice the grace time: with enemies in the container, time alone wins nothing.
    f.Step(300);
    EXPECT_FALSE(f.lm().levelCompleted) << "three enemies left";
    f.EmptyEnemyContainer();
    EXPECT_EQ(f.lm().GetRemainingEnemies(), 0);
    // The 300 frames before do not count, as the timer runs only while the container is empty. 150
    // frames add up to about 2.5 s; rounding decides whether a 151st is needed to pass it, and the
    // frame after that completes the level.
    const int frames = f.StepUntil([&] { return f.lm().levelCompleted; }, 400);
    // 2.5 s of 1/60 s frames, plus the frame that finds the timer past it.
    EXPECT_GE(frames, 151);
    EXPECT_LE(frames, 152);
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), 1);
    EXPECT_EQ(f.StepUntil([&] { return f.Active(kComplete); }, 120), 60);
}

TEST(FlowWin, BonusLevelStoresNothingButShowsTheSameEnd) {
    TempDir data;
    FlowOptions o;
    o.frameSeconds = 0.5f;
    FlowWorld f(data.path(), o);
    f.LoadLevel(test::BonusScene(WithoutEnemies()), "bonus");
    f.Step();
    f.Press(kTapToPlay);
    // Nine frames with the one before the tap: the timer reaches 3.0 in frame 6, the win comes in
    // frame 7 and the screen one second later in frame 9.
    f.Step(8);
    EXPECT_TRUE(f.lm().levelCompleted);
    EXPECT_TRUE(f.Active(kComplete));
    EXPECT_TRUE(f.Active("/Confetti"));
    EXPECT_EQ(Vibrations(f), (std::vector<int64_t>{35}));
    // Has is needed here, because GetInt gives 0 both for an absent key and for a stored zero.
    EXPECT_FALSE(f.store().Has(keys::kCurrentLevel.name));
    EXPECT_FALSE(f.store().Has(keys::kLevelProgress.name));
    // The level key is absent and reads as 0. The start label is that value; the complete label
    // takes one off as after a normal win, though nothing was stored here, which gives -1.
    f.gm().LevelCompletedEvent();
    EXPECT_EQ(f.Progressions(),
              (std::vector<std::pair<std::string, std::string>>{{"start", "0"}, {"complete", "-1"}}));
}

// The window pauses the world on focus loss; a pause in the middle of the slow motion must neither
// advance the death sequence nor touch the time scale, which only the retry gives back.
TEST(FlowDeath, PauseAndResumeDuringTheSlowMotionKeepTheTimeScale) {
    TempDir data;
    FlowOptions o;
    o.frameSeconds = 0.05f;
    FlowWorld f(data.path(), o);
    f.LoadLevel(LevelScene(), "death_pause");
    f.Step();
    f.Press(kTapToPlay);
    f.Step();
    f.lm().PlayerDead();
    // The slow motion begins about one second after the death, 20 frames of 0.05 s, so the limit
    // of 40 leaves room.
    f.StepUntil([&] { return f.world().time().timeScale != 1.0f; }, 40);
    ASSERT_FLOAT_EQ(f.world().time().timeScale, 0.1f);

    const double gameTimeAtPause = f.world().time().time;
    f.world().SetPaused(true);
    f.Step(200);  // ten seconds of real frames while paused
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.1f);
    EXPECT_EQ(f.world().time().time, gameTimeAtPause) << "no game time passes while paused";
    EXPECT_FALSE(f.Active(kFailed)) << "the death sequence waits while paused";

    f.world().SetPaused(false);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.1f);
    // At a tenth of the speed a frame adds 0.005 s of game time, so the 0.1 s wait takes about 20
    // frames. A wait that ran on during the pause would already be over and fail the lower bound.
    const int toFailed = f.StepUntil([&] { return f.Active(kFailed); }, 60);
    EXPECT_GE(toFailed, 15) << "the remaining slow-motion wait runs after the resume";
    EXPECT_LE(toFailed, 21);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.1f);
}

TEST(FlowDeath, PlayerDeadSlowsTimeToATenthAndShowsTheFailedScreen) {
    TempDir data;
    FlowOptions o;
    o.frameSeconds = 0.05f;
    FlowWorld f(data.path(), o);
    f.store().SetInt(keys::kCurrentLevel.name, 3);
    f.LoadLevel(LevelScene(), "death");
    f.Step();
    f.Press(kTapToPlay);
    f.Step();

    f.lm().PlayerDead();
    EXPECT_FALSE(f.Active(kJoystick));
    EXPECT_FALSE(f.Active(kInGame));
    // 19 frames of 0.05 s stop one frame short of the one-second wait; the next StepUntil then
    // allows one frame of rounding.
    f.Step(19);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 1.0f) << "0.95 s after the death";
    const int toSlow = f.StepUntil([&] { return f.world().time().timeScale != 1.0f; }, 5);
    EXPECT_LE(toSlow, 2);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.1f);
    EXPECT_FALSE(f.Active(kFailed));

    // 0.1 s of game time at a tenth of the speed: about one second of real time (20 frames).
    const int toFailed = f.StepUntil([&] { return f.Active(kFailed); }, 60);
    EXPECT_GE(toFailed, 19);
    EXPECT_LE(toFailed, 21);
    f.Step(40);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.1f) << "only the retry restores the time scale";
    EXPECT_FALSE(f.lm().levelFailed);
    EXPECT_FALSE(f.lm().levelCompleted);
    EXPECT_FALSE(f.store().Has(keys::kLevelProgress.name)) << "a lost level writes nothing";
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), 3);

    // Nothing was stored for the loss, so the fail label is the stored level itself, 3, with none
    // taken off as in the complete event.
    f.gm().LevelFailedEvent();
    EXPECT_EQ(f.Progressions(),
              (std::vector<std::pair<std::string, std::string>>{{"start", "3"}, {"fail", "3"}}));
}

TEST(FlowRestart, TheTransitionReloadsSceneZeroKeepingOnlyStoredKeysAndSurvivors) {
    TempDir data;
    FlowWorld f(data.path());
    f.SetScenes({test::WriteScene("restart_level", LevelScene()),
                 test::WriteScene("restart_other", WithoutEnemies())});
    f.LoadScene(0);
    f.Step();
    f.Press(kTapToPlay);
    f.gm().IncreaseTotalCoinsBy(75);
    // Survivor and Litter differ only in this flag besides their names, so what becomes of them
    // shows what the reload keeps.
    f.world().CreateObject("Survivor")->setKeepOnLoad(true);
    f.world().CreateObject("Litter");
    f.Step(5);
    // Kept only to be compared with the new Instance; once the scene is reloaded it points to an
    // object that is gone.
    GameManager* before = GameManager::Instance;

    f.gm().RestartGame();
    // 10 frames are about 0.17 s, well before the hook at 0.4 s. The hook comes near frame 24 of
    // the transition, so about 14 are left for the wait below and its limit of 30 has room to
    // spare.
    f.Step(10);
    EXPECT_EQ(GameManager::Instance, before) << "the reload waits for the transition's hook";
    const int frames = f.StepUntil([&] { return GameManager::Instance != before; }, 120);
    EXPECT_LE(frames, 30) << "the hook fires 0.4 s into the transition";

    EXPECT_EQ(f.world().currentScene(), 0);
    EXPECT_NE(f.world().Find("/Survivor"), nullptr);
    EXPECT_EQ(f.world().Find("/Litter"), nullptr);
    // Counts over the roots because Find would return one object and hide a duplicate. The first
    // count is taken with no Step after the reload, the second after one.
    int aims = 0;
    for (Object* r : f.world().roots()) aims += r->name() == "CameraAim_Local";
    EXPECT_EQ(aims, 1) << "the new camera makes its aim in the frame of the load, before it is drawn";
    f.Step();
    aims = 0;
    for (Object* r : f.world().roots()) aims += r->name() == "CameraAim_Local";
    EXPECT_EQ(aims, 1) << "the old scene's aim object went with the scene";
    EXPECT_TRUE(f.Active(kStart));
    EXPECT_FALSE(f.lm().levelStarted);
    EXPECT_EQ(f.Text("/Canvas/StartPanel/Coins"), "75");
    EXPECT_EQ(f.store().GetInt(keys::kCoins.name), 75);
}

// One row of the table below. name becomes the end of the test's name, so it has to be unique and
// made of letters, digits and underscores; loads says whether scene 2 must be loaded.
struct CheckLevelCase {
    const char* name;
    bool onboardingScene;
    int storedLevel;  // -1: absent
    bool loads;
};

class FlowCheckLevel : public ::testing::TestWithParam<CheckLevelCase> {};

TEST_P(FlowCheckLevel, RedirectsTheFirstTwoLevelsOutsideTheOnboardingScene) {
    const CheckLevelCase& c = GetParam();
    TempDir data;
    FlowWorld f(data.path());
    nlohmann::json onboarding = LevelScene();
    onboarding["objects"][0]["components"][0]["isOnboardingLevel"] = true;
    f.SetScenes({test::WriteScene("check_level", LevelScene()), test::WriteScene("check_other", LevelScene()),
                 test::WriteScene("check_onboarding", onboarding)});
    // -1 writes nothing, so a missing key and a stored 0 are tested apart.
    if (c.storedLevel >= 0) f.store().SetInt(keys::kCurrentLevel.name, c.storedLevel);
    const int first = c.onboardingScene ? 2 : 0;
    f.LoadScene(first);
    f.Step();
    GameManager* before = GameManager::Instance;

    f.Find("/Transition")->Get<FunctionalScript>()->CheckLevel();
    f.Step();
    // In the onboarding rows the index is 2 with or without a load, so only a new GameManager
    // would reveal an unwanted reload.
    EXPECT_EQ(GameManager::Instance != before, c.loads);
    EXPECT_EQ(f.world().currentScene(), c.loads ? 2 : first);
}

// The limit lies between 1 and 2: stored levels 0 and 1 redirect, 2 and 9 stay. In the onboarding
// scene 0 and 1 stay too, which keeps it from reloading itself.
INSTANTIATE_TEST_SUITE_P(Rows, FlowCheckLevel,
                         ::testing::Values(CheckLevelCase{"absent", false, -1, true},
                                           CheckLevelCase{"level0", false, 0, true},
                                           CheckLevelCase{"level1", false, 1, true},
                                           CheckLevelCase{"level2", false, 2, false},
                                           CheckLevelCase{"level9", false, 9, false},
                                           CheckLevelCase{"onboarding0", true, 0, false},
                                           CheckLevelCase{"onboarding1", true, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlowHooks, ReloadSceneLoadsSceneZeroInABonusLevelToo) {
    TempDir data;
    FlowWorld f(data.path());
    f.SetScenes({test::WriteScene("hook_level", LevelScene()),
                 test::WriteScene("hook_bonus", test::BonusScene(LevelScene()))});
    // Starts at index 1, so ending at 0 shows that the hook goes to the first scene and does not
    // reload the current one.
    f.LoadScene(1);
    f.Step();
    f.Find("/Transition")->Get<FunctionalScript>()->ReloadScene();
    f.Step();
    EXPECT_EQ(f.world().currentScene(), 0);
    EXPECT_FALSE(f.gm().isBonus);
}

TEST(FlowHooks, PauseAnimFreezesTheGrandparentMonsterAndSetThisInactiveHides) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "hooks");
    f.Step();
    // The script sits on Small, under Models, under Player, so the hook has to reach two parents
    // up to find the player's monster.
    Object* model = f.Find("/Player/Models/Small");
    model->Get<FunctionalScript>()->PauseAnim();
    EXPECT_EQ(model->Get<Animator>()->speed, 0.0f);
    f.Step();
    EXPECT_EQ(model->Get<Animator>()->speed, 1.0f) << "the player's step resumes it when no swallow runs";
    model->Get<FunctionalScript>()->ResetAnimLayer();  // does nothing, and must not fail
    model->Get<FunctionalScript>()->SetThisInactive();
    EXPECT_FALSE(model->activeSelf());
    f.Find("/Transition")->Get<FunctionalScript>()->DestroyThis();
    f.Step();
    // Uses world().Find because the fixture's own Find throws for a missing object.
    EXPECT_EQ(f.world().Find("/Transition"), nullptr);
}

struct DevKeyCase {
    const char* name;
    bool dev;
    bool wins;
};

class FlowDevKey : public ::testing::TestWithParam<DevKeyCase> {};

// Space makes the level manager's own node the enemy container; it has no children, so the level is
// won after the grace time. A shipped run (no --dev) ignores the key.
TEST_P(FlowDevKey, SpaceWinsOnlyInDevelopmentRuns) {
    TempDir data;
    FlowOptions o;
    o.dev = GetParam().dev;
    o.frameSeconds = 0.5f;
    FlowWorld f(data.path(), o);
    f.LoadLevel(LevelScene(), "devkey");
    f.Step();
    f.Press(kTapToPlay);
    f.world().input().TapKey(Key::Space);
    // 10 frames of 0.5 s are five seconds, enough for the 2.5 s grace time and the frame that
    // finds it over.
    f.Step(10);
    EXPECT_EQ(f.lm().levelCompleted, GetParam().wins);
    // The count follows whichever container is in use: the childless node gives 0, the original
    // one its three enemies.
    EXPECT_EQ(f.lm().GetRemainingEnemies(), GetParam().wins ? 0 : 3);
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), GetParam().wins ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FlowDevKey,
                         ::testing::Values(DevKeyCase{"dev", true, true},
                                           DevKeyCase{"shipped", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

int CountActivations(FlowWorld& f, const char* status) {
    int n = 0;
    for (const ServiceEvent& e : f.services().social.records())
        n += e.name == "activate-app" && e.status == status;
    return n;
}

TEST(FlowServices, ActivationOnInitialisationAndOnEveryResumeAfterIt) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "services");
    EXPECT_EQ(CountActivations(f, "sent"), 0) << "the SDK's completion never runs inside its Init";
    f.Step(2);
    EXPECT_TRUE(f.services().social.IsInitialized());
    EXPECT_EQ(CountActivations(f, "sent"), 1);
    const auto app = World::PauseSource::Application;
    f.world().SetPaused(true, app);
    EXPECT_EQ(CountActivations(f, "sent"), 1) << "a pause reports nothing";
    f.world().SetPaused(false, app);
    EXPECT_EQ(CountActivations(f, "sent"), 2);
    // The player's own pause (a key, the gamepad's Start) is no activation of the application.
    for (int i = 0; i < 2; ++i) {
        f.world().SetPaused(true);
        f.Step();
        f.world().SetPaused(false);
        f.Step();
    }
    EXPECT_EQ(CountActivations(f, "sent"), 2) << "two pause cycles of the player report nothing";
    // Each source holds its own pause. Both are set here, the player's is lifted first and the
    // world stays paused; lifting the application's then frees it and adds one report, from 2 to
    // 3.
    f.world().SetPaused(true);
    f.world().SetPaused(true, app);
    f.world().SetPaused(false);
    EXPECT_TRUE(f.world().paused()) << "the application's pause holds after the player resumes";
    f.world().SetPaused(false, app);
    EXPECT_FALSE(f.world().paused());
    EXPECT_EQ(CountActivations(f, "sent"), 3);
    EXPECT_EQ(f.services().app.targetFrameRate(), -1) << "the frame rate is only set on iOS";
}

TEST(FlowServices, ResumeBeforeTheSdkIsReadyReportsNothing) {
    TempDir data;
    FlowOptions o;
    o.socialInitDelayFrames = 5;
    FlowWorld f(data.path(), o);
    f.LoadLevel(LevelScene(), "services_early");
    f.Step();
    f.world().SetPaused(true, World::PauseSource::Application);
    f.world().SetPaused(false, World::PauseSource::Application);
    EXPECT_FALSE(f.services().social.IsInitialized());
    // Adding both statuses shows that no attempt was recorded at all, not only that none was sent.
    EXPECT_EQ(CountActivations(f, "sent") + CountActivations(f, "not-initialized"), 0);
    f.Step(6);
    EXPECT_EQ(CountActivations(f, "sent"), 1) << "only the initialisation's own report";
}

TEST(FlowServices, SdkCompletionAfterTheSceneWentAwayIsDropped) {
    TempDir data;
    FlowOptions o;
    o.socialInitDelayFrames = 3;
    FlowWorld f(data.path(), o);
    f.SetScenes({test::WriteScene("sdk_reload", LevelScene())});
    f.LoadScene(0);
    f.LoadScene(0);  // the first scene's Analytics is freed before its completion arrives
    // Runs past the three frames of the delay for both loads, so a completion that still reached
    // the first Analytics would have raised the count to 2.
    f.Step(5);
    EXPECT_EQ(CountActivations(f, "sent"), 1) << "one live Analytics, one report";
}

// A child process plays and wins a level, is paid, switches vibration off and ends without any
// clean-up; a new world on the same data folder sees all of it.
TEST(FlowProgress, ProgressCoinsAndSettingsSurviveANewProcess) {
    TempDir data;
    test::SharedContentDir();  // made before the fork, so this process removes it (the child never does)
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FlowOptions o;
        o.frameSeconds = 0.5f;
        FlowWorld f(data.path(), o);
        f.LoadLevel(LevelScene(), "process_a");
        f.Step();
        f.Press(kTapToPlay);
        f.EmptyEnemyContainer();
        // The container is empty from the first of these frames: six fill the timer, the seventh
        // wins and the ninth shows the screen, so 12 leave a margin of three.
        f.Step(12);
        f.gm().IncreaseTotalCoinsBy(130);
        // The last write before _exit, so it has to reach the store's file without help from a
        // destructor.
        f.store().SetInt(keys::kVibrations.name, SwitchStoredValue(false));
        // A failed expectation in the child would not reach the parent's test run, so the result
        // travels as the exit code. _exit also skips destructors and exit handlers, which would
        // delete folders that the parent still needs.
        const bool ok = f.lm().levelCompleted && f.Active(kComplete);
        ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    // Waits for the child to end, so the world below does not open the data folder while it is in
    // use.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not win its level";

    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "process_b");
    f.Step();
    EXPECT_EQ(f.gm().GetCurrentLevel(), 1);
    EXPECT_EQ(f.store().GetInt(keys::kLevelProgress.name), 1);
    EXPECT_EQ(f.gm().GetCoins(), 130);
    EXPECT_EQ(f.Text("/Canvas/StartPanel/Coins"), "130");
    f.gm().VibrateWithAmountAs(25);
    // The stored switch holds the request back before it reaches the service, so its list has no
    // entry at all.
    EXPECT_TRUE(Vibrations(f).empty()) << "vibration stays off in the new process";
    f.Press(kTapToPlay);
    EXPECT_EQ(f.Progressions().back(), (std::pair<std::string, std::string>{"start", "1"}));
}

}  // namespace
}  // namespace munch
