// Level manager: win by emptiness (no kill counter; a swallowed enemy leaves the enemy container when
// its swallow begins), the two closing sequences in game time, the AI's target pickers, and the
// tiny-monster spawner. The Space key that wins the level is a development key: it acts only in a
// world built with WorldOptions::dev (the --dev option, and tests), never in a shipped run.
#include "flow/level_manager.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_controller.h"
#include "flow/game_manager.h"
#include "monsters/player_controller.h"
#include "platform/nav/nav_agent.h"
#include "platform/render/camera.h"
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

void LevelRow::Reflect(Reflector<LevelRow>& r) {
    r.field("from", &LevelRow::from)
        .field("rivals", &LevelRow::rivals)
        .field("rivalMoveSpeed", &LevelRow::rivalMoveSpeed)
        .field("rivalNavSpeed", &LevelRow::rivalNavSpeed)
        .field("startRadius", &LevelRow::startRadius)
        .field("startArc", &LevelRow::startArc)
        .field("huntShare", &LevelRow::huntShare)
        .field("turtles", &LevelRow::turtles);
}

void LevelManager::Reflect(Reflector<LevelManager>& r) {
    r.field("levelStarted", &LevelManager::levelStarted)
        .field("levelCompleted", &LevelManager::levelCompleted)
        .field("levelFailed", &LevelManager::levelFailed)
        .field("wavepoints", &LevelManager::wavepoints)
        .atLeast(2)
        .field("enemyAIParent", &LevelManager::enemyAIParent)
        .required()
        .field("turtleAIParent", &LevelManager::turtleAIParent)
        .required()
        .field("maxSizeLevel", &LevelManager::maxSizeLevel)
        .field("sizeFactor", &LevelManager::sizeFactor)
        .positive()
        .field("sizeIncreaseFOVIncrement", &LevelManager::sizeIncreaseFOVIncrement)
        .field("pastCapGrowth", &LevelManager::pastCapGrowth)
        .field("confettiGO", &LevelManager::confettiGO)
        .field("clampLength", &LevelManager::clampLength)
        .positive()
        .field("playerObj", &LevelManager::playerObj)
        .required()
        .field("totalEnemies", &LevelManager::totalEnemies)
        .field("pinkExplosionGO", &LevelManager::pinkExplosionGO)
        .field("purpleExplosionGO", &LevelManager::purpleExplosionGO)
        .field("greenExplosionGO", &LevelManager::greenExplosionGO)
        .field("tinyMonsterPrefab", &LevelManager::tinyMonsterPrefab)
        .field("counter", &LevelManager::counter)
        .field("counter_Internal", &LevelManager::counter_Internal)
        .field("totalDivident", &LevelManager::totalDivident)
        .field("levelTable", &LevelManager::levelTable)
        .field("smallHuntShare", &LevelManager::smallHuntShare)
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
    ApplyLevelRow();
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
    // No enemy container is no level to win (a file without one is refused; one built in code is
    // not a win 2.5 s after its start).
    return enemyAIParent != nullptr && enemyAIParent->childCount() == 0;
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

float LevelManager::GrowthStepSize(int scoreBefore) const {
    if (scoreBefore < maxSizeLevel) return sizeFactor;
    if (pastCapGrowth <= 0.0f) return -1.0f;
    // The share is taken at the score the step leads to, so the first step past the cap is already
    // smaller than sizeFactor and the size law has no kink.
    const float share =
        static_cast<float>(std::max(maxSizeLevel, 1)) / static_cast<float>(std::max(scoreBefore + 1, 1));
    return sizeFactor * std::pow(share, 1.0f - std::min(pastCapGrowth, 1.0f));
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
    Camera* cam = Camera::Main(world());
    if (cam == nullptr) return w;
    const vec3 v = cam->WorldToViewportPoint(w->position());
    if (v.z <= 0.0f) return w;  // at or behind the camera
    if (v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f)
        return GetUnrenderedWavepoint(iterations + 2);
    return w;
}

// --- the difficulty curve ---

const LevelRow* LevelManager::RowFor(int level) const {
    const LevelRow* found = nullptr;
    for (const LevelRow& row : levelTable)
        if (row.from <= level) found = &row;
    return found;
}

vec3 LevelManager::RivalStart(const LevelRow& row, int k, int n, const vec3& player) {
    // Evenly over the arc about the direction away from the player (the far side of the centre).
    const vec3 flat(player.x, 0.0f, player.z);
    const float away = glm::length(flat) > 1e-3f ? std::atan2(-flat.x, -flat.z) : 0.0f;
    const float t = n > 1 ? 2.0f * (static_cast<float>(k) + 0.5f) / static_cast<float>(n) - 1.0f : 0.0f;
    const float a = away + glm::radians(row.startArc) * t;
    return vec3(row.startRadius * std::sin(a), 0.0f, row.startRadius * std::cos(a));
}

const char* LevelManager::Validate() const {
    for (size_t i = 0; i < levelTable.size(); ++i) {
        const LevelRow& r = levelTable[i];
        if (i > 0 && r.from <= levelTable[i - 1].from)
            return "flow: LevelManager levelTable expects rows in rising order of 'from'";
        if (r.rivals < 0 || r.turtles < 0)
            return "flow: LevelManager levelTable expects 'rivals' and 'turtles' of 0 or more";
        if (!(r.rivalMoveSpeed >= 0.0f) || !(r.rivalNavSpeed >= 0.0f) || !(r.startRadius >= 0.0f))
            return "flow: LevelManager levelTable expects speeds and 'startRadius' of 0 or more";
        if (!(r.huntShare >= 0.0f && r.huntShare <= 1.0f))
            return "flow: LevelManager levelTable expects 'huntShare' in [0, 1]";
    }
    return nullptr;
}

void LevelManager::ApplyLevelRow() {
    if (levelTable.empty() || GameManager::Instance == nullptr) return;
    const LevelRow* row = RowFor(GameManager::Instance->GetCurrentLevel());
    if (row == nullptr) return;
    smallHuntShare = row->huntShare;
    const vec3 player = playerObj != nullptr ? playerObj->object()->position() : vec3(0.0f);
    if (enemyAIParent != nullptr) {
        const std::vector<Object*> rivals(enemyAIParent->children().begin(), enemyAIParent->children().end());
        const int kept = std::min(row->rivals, static_cast<int>(rivals.size()));
        for (int k = 0; k < static_cast<int>(rivals.size()); ++k) {
            Object* o = rivals[static_cast<size_t>(k)];
            if (k >= kept) {
                Retire(o);
                continue;
            }
            const vec3 at = RivalStart(*row, k, kept, player);
            o->setPosition(vec3(at.x, o->position().y, at.z));
            // Facing across the arena, a little off the centre, as the scene places them.
            o->setEulerAngles(vec3(0.0f, glm::degrees(std::atan2(-at.x, -at.z)) + 40.0f, 0.0f));
            if (PlayerController* pc = o->Get<PlayerController>()) pc->moveSpeed = row->rivalMoveSpeed;
            if (NavAgent* nav = o->Get<NavAgent>()) nav->speed = row->rivalNavSpeed;
        }
    }
    if (turtleAIParent != nullptr) {
        const std::vector<Object*> turtles(turtleAIParent->children().begin(),
                                           turtleAIParent->children().end());
        for (size_t k = static_cast<size_t>(std::max(row->turtles, 0)); k < turtles.size(); ++k)
            Retire(turtles[k]);
    }
}

void LevelManager::Retire(Object* monster) {
    // Out of its container at once (the counts and pickers never see it) and gone at the frame's end;
    // marked dead so its arrow, ring and label remove themselves as for a caught monster.
    if (PlayerController* pc = monster->Get<PlayerController>()) pc->isDead = true;
    monster->SetActive(false);
    monster->SetParent(nullptr, true);
    world().Destroy(monster);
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
MUNCH_REGISTER_RECORD(LevelRow);

}  // namespace munch
