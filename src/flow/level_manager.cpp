// Level manager: win by emptiness (no kill counter; a swallowed enemy leaves the enemy container when
// its swallow begins), the two closing sequences in game time, the AI's target pickers, and the
// tiny-monster spawner. The Space key that wins the level is a development key: it acts only in a
// world built with WorldOptions::dev (the --dev option, and tests), never in a shipped run.
#include "flow/level_manager.h"

#include "camera/camera_controller.h"
#include "flow/flow_platform.h"
#include "flow/game_manager.h"
#include "monsters/player_controller.h"
#include "platform/scene/input.h"
#include "platform/scene/world.h"

namespace munch {

namespace {

void Show(Object* o, bool visible) {
    if (o != nullptr) o->SetActive(visible);
}

size_t ChildCount(const Object* o) {
    return o != nullptr ? o->childCount() : 0;
}

}  // namespace

LevelManager* LevelManager::Instance = nullptr;

void LevelManager::Reflect(Reflector<LevelManager>& r) {
    r.field("levelStarted", &LevelManager::levelStarted)
        .field("levelCompleted", &LevelManager::levelCompleted)
        .field("levelFailed", &LevelManager::levelFailed)
        .field("wavepoints", &LevelManager::wavepoints)
        .field("enemyAIParent", &LevelManager::enemyAIParent)
        .field("turtleAIParent", &LevelManager::turtleAIParent)
        .field("maxSizeLevel", &LevelManager::maxSizeLevel)
        .field("sizeFactor", &LevelManager::sizeFactor)
        .field("sizeIncreaseFOVIncrement", &LevelManager::sizeIncreaseFOVIncrement)
        .field("confettiGO", &LevelManager::confettiGO)
        .field("clampLength", &LevelManager::clampLength)
        .field("playerObj", &LevelManager::playerObj)
        .field("totalEnemies", &LevelManager::totalEnemies)
        .field("pinkExplosionGO", &LevelManager::pinkExplosionGO)
        .field("purpleExplosionGO", &LevelManager::purpleExplosionGO)
        .field("greenExplosionGO", &LevelManager::greenExplosionGO)
        .field("tinyMonsterPrefab", &LevelManager::tinyMonsterPrefab)
        .field("counter", &LevelManager::counter)
        .field("counter_Internal", &LevelManager::counter_Internal)
        .field("totalDivident", &LevelManager::totalDivident)
        .field("benchRespawn", &LevelManager::benchRespawn);
    r.op("GameStarted", &LevelManager::GameStarted)
        .op("PlayerDead", &LevelManager::PlayerDead)
        .op("InstantiateTimeMonster", &LevelManager::InstantiateTimeMonster);
    r.instance(&LevelManager::Instance);
}

LevelManager::~LevelManager() {
    if (Instance == this) Instance = nullptr;
}

// --- engine callbacks ---

void LevelManager::Awake() {
    Instance = this;
}

void LevelManager::Start() {
    totalEnemies = static_cast<int>(ChildCount(enemyAIParent));
    Show(confettiGO, false);
    totalDivident = static_cast<int>(ChildCount(turtleAIParent));
}

void LevelManager::Update() {
    if (world().options().dev && Input::GetKeyDown(Key::Space)) enemyAIParent = object();

    if (!IsLevelCompleted()) return;
    // The timer adds while it is at most the grace time, so the completion starts in the first frame
    // that begins past it; it runs from the scene's first frame, tap to play or not.
    if (counter <= kGraceSeconds) {
        counter += Time::deltaTime();
        return;
    }
    if (levelCompleted) return;
    levelCompleted = true;
    if (playerObj != nullptr) playerObj->LevelCompleted();
    StartCoroutine(LevelCompleteCr());
}

// --- flow ---

void LevelManager::GameStarted() {
    if (CameraController::Instance != nullptr) CameraController::Instance->SetCameraAim();
}

int LevelManager::GetTotalPlayers() {
    return totalEnemies;
}

int LevelManager::GetRemainingEnemies() {
    return static_cast<int>(ChildCount(enemyAIParent));
}

void LevelManager::PlayerDead() {
    if (benchRespawn) return;
    StartCoroutine(PlayerDeadCr());
}

bool LevelManager::IsLevelCompleted() {
    return ChildCount(enemyAIParent) == 0;
}

// --- target pickers ---

Object* LevelManager::GetWavepoint() {
    if (wavepoints.empty()) return nullptr;
    return wavepoints[static_cast<size_t>(Random::Range(0, static_cast<int>(wavepoints.size())))];
}

Object* LevelManager::GetBot() {
    const size_t n = ChildCount(enemyAIParent);
    if (n == 0) return GetWavepoint();
    return enemyAIParent->child(static_cast<size_t>(Random::Range(0, static_cast<int>(n))));
}

Object* LevelManager::GetTurtle() {
    const size_t n = ChildCount(turtleAIParent);
    if (n == 0) return GetWavepoint();
    return turtleAIParent->child(static_cast<size_t>(Random::Range(0, static_cast<int>(n))));
}

Object* LevelManager::GetLessEvolutedBot() {
    // Up to three draws for an enemy below the top stage; a waypoint (no controller) passes at once.
    for (int draw = 0; draw < 2; ++draw) {
        Object* b = GetBot();
        PlayerController* pc = b != nullptr ? b->Get<PlayerController>() : nullptr;
        if (pc == nullptr || pc->currentEvolution != 2) return b;
    }
    return GetBot();
}

// --- tiny-monster spawner ---

int LevelManager::CadenceModulus(int level) {
    if (level <= 1) return 3;  // the first two levels feed as fast as the last ones
    if (level <= 3) return 14;
    if (level <= 5) return 12;
    if (level <= 9) return 10;
    if (level <= 13) return 9;
    if (level <= 17) return 8;
    if (level <= 19) return 7;
    if (level <= 21) return 5;
    if (level <= 23) return 4;
    return 3;
}

bool LevelManager::VerifyInstantiation() {
    if (benchRespawn) return false;
    ++counter_Internal;  // every consultation counts, before any test
    const int level = GameManager::Instance != nullptr ? GameManager::Instance->GetCurrentLevel() : 0;
    if (ChildCount(turtleAIParent) < static_cast<size_t>(kTinyMonsterFloor)) return true;
    return counter_Internal % CadenceModulus(level) == 0;
}

void LevelManager::InstantiateTimeMonster() {
    if (tinyMonsterPrefab == nullptr) {
        LogError("flow: LevelManager on '" + object()->path() +
                 "': InstantiateTimeMonster expects a tinyMonsterPrefab, the scene gives none");
        return;
    }
    Object* w = GetUnrenderedWavepoint(0);
    const vec3 at = w != nullptr ? w->position() : vec3(0.0f);
    world().Instantiate(*tinyMonsterPrefab, at, quat(1.0f, 0.0f, 0.0f, 0.0f), turtleAIParent);
}

Object* LevelManager::GetUnrenderedWavepoint(int iterations) {
    // Steps go 0, 2, 4, 6, 8: four waypoints are tested, the fifth draw is taken as it comes. Only
    // the waypoint's point is tested, not the size of the monster that will stand on it.
    Object* w = GetWavepoint();
    if (iterations >= kUnrenderedLastStep || w == nullptr) return w;
    Camera* cam = MainCamera(world());
    if (cam == nullptr) return w;
    const vec3 v = CameraWorldToViewport(*cam, w->position());
    if (v.z <= 0.0f) return w;  // at or behind the camera
    if (v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f)
        return GetUnrenderedWavepoint(iterations + 2);
    return w;
}

// --- timed sequences ---

Co LevelManager::LevelCompleteCr() {
    GameManager* gm = GameManager::Instance;
    if (gm != nullptr && !gm->isBonus) gm->CurrentLevelComplete();
    Show(confettiGO, true);
    if (gm != nullptr) gm->VibrateWithAmountAs(35);
    if (CameraController::Instance != nullptr) CameraController::Instance->GameCompleteZoom(-20.0f);
    co_await WaitForSeconds(1.0f);
    gm = GameManager::Instance;
    if (gm != nullptr) {
        Show(gm->joystickPanelGO, false);
        Show(gm->inGamePanel, false);
        Show(gm->levelCompletePanel, true);
    }
}

Co LevelManager::PlayerDeadCr() {
    GameManager* gm = GameManager::Instance;
    if (gm != nullptr) {
        Show(gm->joystickPanelGO, false);
        Show(gm->inGamePanel, false);
    }
    co_await WaitForSeconds(1.0f);
    Time::SetTimeScale(0.1f);
    // 0.1 s of game time at scale 0.1: one second of real time. The retry restores the scale.
    co_await WaitForSeconds(0.1f);
    gm = GameManager::Instance;
    if (gm != nullptr) Show(gm->levelFailedPanel, true);
}

MUNCH_REGISTER(LevelManager);

}  // namespace munch
