// Game manager and its companions. Progress and balance are read-modify-write on the store at the
// moment they are needed; writes that belong together (the win's two keys) go in one transaction,
// so a process killed between them cannot keep half of a win.
#include "flow/game_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "flow/level_manager.h"
#include "flow/stored_keys.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/ui/elements.h"

namespace munch {

namespace {

void Show(Object* o, bool visible) {
    if (o != nullptr) o->SetActive(visible);
}

// Balances are 32-bit in the store; sums are formed wide and held inside that range.
int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

GameManager* GameManager::Instance = nullptr;

void GameManager::Reflect(Reflector<GameManager>& r) {
    r.field("navMeshSurface", &GameManager::navMeshSurface)
        .field("levelLoader", &GameManager::levelLoader)
        .field("groundGO", &GameManager::groundGO)
        .field("isOnboardingLevel", &GameManager::isOnboardingLevel)
        .field("startPanel", &GameManager::startPanel)
        .field("inGamePanel", &GameManager::inGamePanel)
        .field("levelCompletePanel", &GameManager::levelCompletePanel)
        .field("levelFailedPanel", &GameManager::levelFailedPanel)
        .field("joystickPanelGO", &GameManager::joystickPanelGO)
        .field("newSkinPanel", &GameManager::newSkinPanel)
        .field("settingsPanel", &GameManager::settingsPanel)
        .field("joystick", &GameManager::joystick)
        .field("coinsTexts", &GameManager::coinsTexts)
        .field("isBonus", &GameManager::isBonus)
        .field("forAds", &GameManager::forAds);
    r.op("CurrentLevelComplete", &GameManager::CurrentLevelComplete)
        .op("IncreaseTotalCoinsBy", &GameManager::IncreaseTotalCoinsBy)
        .op("DecreaseTotalCoinsBy", &GameManager::DecreaseTotalCoinsBy)
        .op("SetCoinsText", &GameManager::SetCoinsText)
        .op("VibrateWithAmountAs", &GameManager::VibrateWithAmountAs)
        .op("RestartGame", &GameManager::RestartGame)
        .op("TapToPlay", &GameManager::TapToPlay)
        .op("LevelStartedEvent", &GameManager::LevelStartedEvent)
        .op("LevelFailedEvent", &GameManager::LevelFailedEvent)
        .op("LevelCompletedEvent", &GameManager::LevelCompletedEvent);
    r.instance(&GameManager::Instance);
}

GameManager::~GameManager() {
    if (Instance == this) Instance = nullptr;
}

// --- engine callbacks ---

void GameManager::Awake() {
    Instance = this;
}

void GameManager::Start() {
    // The new-skin screen is left alone: the scene holds it hidden.
    Show(startPanel, true);
    Show(inGamePanel, false);
    Show(levelCompletePanel, false);
    Show(levelFailedPanel, false);
    Show(settingsPanel, false);
    Show(joystickPanelGO, false);
    SetCoinsText();
}

// --- progress and coins ---

int GameManager::GetCurrentLevel() {
    return ReadStored(GameStore(world()), keys::kCurrentLevel);
}

void GameManager::CurrentLevelComplete() {
    Store& store = GameStore(world());
    store.Transaction([&] {
        AddStored(store, keys::kCurrentLevel, 1);
        AddStored(store, keys::kLevelProgress, 1);
        // The bonus schedule counts in the same commit: a kill cannot keep the win and lose the count.
        WriteStored(store, keys::kWinsSinceBonus, NextWinsSinceBonus(ReadWinsSinceBonus(store)));
    });
}

int GameManager::GetCoins() {
    return ReadStored(GameStore(world()), keys::kCoins);
}

// One write of the sum held in 0..INT_MAX either way: a balance is never stored negative, not even
// for a moment, and a negative amount cannot take an increase below 0.
void GameManager::IncreaseTotalCoinsBy(int amount) {
    AddStored(GameStore(world()), keys::kCoins, amount);
    SetCoinsText();
}

void GameManager::DecreaseTotalCoinsBy(int amount) {
    AddStored(GameStore(world()), keys::kCoins, -int64_t{amount});
    SetCoinsText();
}

void GameManager::SetCoinsText() {
    const std::string text = std::to_string(GetCoins());
    for (TextLabel* label : coinsTexts) {
        if (label != nullptr) label->SetText(text);
    }
}

// --- the one vibration gate ---

void GameManager::VibrateWithAmountAs(int amount) {
    ServicesSystem& services = GameServices(world());
    if (!ReadStored(services.store, keys::kVibrations)) return;
    services.vibration.Vibrate(static_cast<int64_t>(amount));
}

// --- flow ---

void GameManager::RestartGame() {
    if (levelLoader == nullptr) {
        LogError("flow: GameManager on '" + object()->path() +
                 "': RestartGame expects a levelLoader (the transition), the scene gives none");
        return;
    }
    levelLoader->RestartGame();
}

void GameManager::TapToPlay() {
    LevelStartedEvent();
    Show(startPanel, false);
    Show(inGamePanel, true);
    Show(joystickPanelGO, true);
    if (LevelManager* lm = LevelManager::Instance) {
        lm->levelStarted = true;
        lm->GameStarted();
    }
}

// --- analytics progression events ---

void GameManager::LevelStartedEvent() {
    GameServices(world()).analytics.ProgressionEvent(ProgressionStatus::Start,
                                                     std::to_string(GetCurrentLevel()));
}

void GameManager::LevelFailedEvent() {
    GameServices(world()).analytics.ProgressionEvent(ProgressionStatus::Fail,
                                                     std::to_string(GetCurrentLevel()));
}

void GameManager::LevelCompletedEvent() {
    // Sent when the win screen opens, after a regular win already stored the next level: minus one
    // names the level just won (and, in a bonus level, one less than its start event).
    const int label = ClampToInt(int64_t{GetCurrentLevel()} - 1);
    GameServices(world()).analytics.ProgressionEvent(ProgressionStatus::Complete, std::to_string(label));
}

// --- LevelLoader ---

void LevelLoader::Reflect(Reflector<LevelLoader>& r) {
    r.field("transition", &LevelLoader::transition);
    r.op("RestartGame", &LevelLoader::RestartGame);
}

void LevelLoader::RestartGame() {
    // The reload itself is the transition animation's ReloadScene hook, once it covers the screen.
    if (transition == nullptr) {
        LogError("flow: LevelLoader on '" + object()->path() +
                 "': RestartGame expects a transition animator, the scene gives none");
        return;
    }
    transition->SetTrigger("Start");
}

// --- GAScript ---

void GAScript::Reflect(Reflector<GAScript>&) {}

void GAScript::Awake() {
    GameServices(world()).analytics.Initialize();
}

// --- Analytics ---

void Analytics::Reflect(Reflector<Analytics>& r) {
    r.op("FBInitCallBack", &Analytics::FBInitCallBack);
}

Analytics::~Analytics() {
    if (alive_) *alive_ = false;
}

void Analytics::Awake() {
    ServicesSystem& services = GameServices(world());
    if (services.app.IsIOS()) services.app.setTargetFrameRate(60);
    // The completion may arrive after a scene reload freed this behaviour: it checks the flag first.
    alive_ = std::make_shared<bool>(true);
    services.social.Init([this, alive = alive_] {
        if (*alive) FBInitCallBack();
    });
}

void Analytics::OnApplicationPause(bool paused) {
    if (paused) return;
    SocialSdk& social = GameServices(world()).social;
    if (social.IsInitialized()) social.ActivateApp();
}

void Analytics::FBInitCallBack() {
    SocialSdk& social = GameServices(world()).social;
    if (social.IsInitialized()) social.ActivateApp();
}

MUNCH_REGISTER(GameManager);
MUNCH_REGISTER(LevelLoader);
MUNCH_REGISTER(GAScript);
MUNCH_REGISTER(Analytics);

}  // namespace munch
