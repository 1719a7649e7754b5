// Monster controller: set-up, the per-frame step (scale easing, forward push, AI targets, joystick
// steering, the win turn), the after-frame step (arena-sphere clamp, evolution tests), the contact
// rules judged at the mouth, the swallow sequence and growth.
#include "monsters/player_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "camera/camera_controller.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "monsters/monster_holder.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/collider.h"
#include "platform/scene/input.h"
#include "platform/scene/world.h"

namespace munch {

namespace {
// Radians to degrees as the steering formula writes it.
constexpr float kRadToDeg = 57.29578f;
// Distance at which an AI monster counts as having reached its target.
constexpr float kArrivalDistance = 0.05f;
// Longest frame the steering turn takes into account, seconds: a stall does not whip the heading.
constexpr float kMaxSteerFrame = 0.04f;
// Bounds of the waypoint re-draw wait, seconds (both included).
constexpr float kRetargetMin = 4.0f;
constexpr float kRetargetMax = 10.0f;
}  // namespace

void PlayerController::Reflect(Reflector<PlayerController>& r) {
    r.enumField("monsterType", &PlayerController::monsterType, {"player", "enemyAI", "eatableMonster"});
    r.enumField("monsterColor", &PlayerController::monsterColor, {"pink", "green", "purple"});
    r.field("isAi", &PlayerController::isAi);
    r.field("isEatableMonster", &PlayerController::isEatableMonster);
    r.field("turnSpeed", &PlayerController::turnSpeed).positive();
    r.field("moveSpeed", &PlayerController::moveSpeed).positive();
    r.field("target", &PlayerController::target);
    r.field("nav", &PlayerController::nav);
    r.field("isDead", &PlayerController::isDead);
    r.field("kills", &PlayerController::kills);
    r.field("smallCharAnim", &PlayerController::smallCharAnim);
    r.field("fatCharAnim", &PlayerController::fatCharAnim);
    r.field("monsterCharAnim", &PlayerController::monsterCharAnim);
    r.field("smallToFat", &PlayerController::smallToFat);
    r.field("fatToMonster", &PlayerController::fatToMonster);
    r.field("currentEvolution", &PlayerController::currentEvolution);
    r.field("referenceTrail", &PlayerController::referenceTrail);
    r.field("iiiii", &PlayerController::iiiii);
    r.field("playerScore", &PlayerController::playerScore);
    r.field("runStarted", &PlayerController::runStarted);
    r.field("animCrRunning", &PlayerController::animCrRunning);
    r.field("monsterHolder", &PlayerController::monsterHolder);
    r.field("lastFramePos", &PlayerController::lastFramePos);
    r.field("pathOne", &PlayerController::pathOne);
    r.field("turtleAnim", &PlayerController::turtleAnim);
    r.field("sizeFacrot_Internal", &PlayerController::sizeFacrot_Internal);
    r.field("isFat", &PlayerController::isFat);
    r.field("isMonstaer", &PlayerController::isMonstaer);
    r.field("firstTraced", &PlayerController::firstTraced);
    r.field("baseScore", &PlayerController::baseScore);
    // Every monster reads the level manager from its first frame (targets, the arena, the catch).
    r.needsInScene<LevelManager>();
    r.op("LevelCompleted", &PlayerController::LevelCompleted);
    r.op("WaitPause", &PlayerController::WaitPause);
    r.op("ResetAnimLayer", &PlayerController::ResetAnimLayer);
    r.op("PlaySwallowedAnim", &PlayerController::PlaySwallowedAnim);
    r.op("DDDDD", &PlayerController::DDDDD);
}

// --- engine callbacks ---

void PlayerController::Start() {
    Object& self = *object();
    sizeFacrot_Internal = self.localScale().x;
    // A monster caught before its first per-frame step (a turtle spawned at a mouth) is frozen where
    // it stands, not at the origin.
    lastFramePos = self.position();
    playerScore = 1;
    currentEvolution = 0;

    if (monsterType != GameManager::Monster::player) {
        isEatableMonster = monsterType != GameManager::Monster::enemyAI;
        isAi = true;
        nav = self.Get<NavAgent>();
        StartCoroutine(SwitchWavepoints());
    } else {
        isAi = false;
        if (smallCharAnim) smallCharAnim->SetLayerWeight(1, 0.0f);
    }

    // Bonus levels give every AI enemy a head start: a strong score and the fat form at once.
    GameManager* gm = GameManager::Instance;
    if (gm && gm->isBonus && isAi && !isEatableMonster) {
        playerScore += 25;
        EvolveToFat();
        for (int i = 0; i < 7; ++i) IncreaseSize(false, false);
    }
}

void PlayerController::Update() {
    Object& self = *object();
    const float dt = Time::deltaTime();

    // Read before the scale write, while the matrix is likely clean: an object's world position and
    // rotation do not depend on its own scale, and reads after the write would rebuild the matrix.
    const vec3 at = self.position();
    const vec3 ahead = self.forward();
    const float s = sizeFacrot_Internal;
    const vec3& was = self.localScale();
    const vec3 eased = Lerp(was, vec3(s), dt * moveSpeed);
    // A settled scale (or one stuck an ulp away) eases to its own bits: that write changes nothing
    // unless a late pose waits on the object, so only those writes are made.
    if (self.stalePose() != nullptr || std::memcmp(&eased, &was, sizeof eased) != 0)
        self.setLocalScale(eased);

    if (!(isAi && isEatableMonster)) {
        Animator* anim = GetCurrentAnimator();
        if (anim && anim->speed == 0.0f && !animCrRunning) anim->speed = 1.0f;
    }

    lastFramePos = at;

    LevelManager* lm = LevelManager::Instance;
    if (!lm || !lm->levelStarted) return;

    if (!runStarted) {
        runStarted = true;
        SetRun_All();
    }

    if (lm->levelCompleted) {
        TurnToCamera(dt);
        return;
    }

    if (isDead) return;

    self.setPosition(at + ahead * moveSpeed * dt);

    if (isAi) {
        if (target && glm::distance(target->position(), self.position()) <= kArrivalDistance) ChooseTarget();
        if (nav && target) nav->SetDestination(target->position());
    } else if (Input::GetPointerHeld()) {
        SteerByJoystick(dt);
    }
}

void PlayerController::LateUpdate() {
    Object& self = *object();
    LevelManager* lm = LevelManager::Instance;
    if (lm) {
        // The arena is a sphere around the origin: the limit is on the full 3D position, height included.
        const vec3 p = self.position();
        const float len = glm::length(p);
        if (len > lm->clampLength) self.setPosition(p * (lm->clampLength / len));
    }

    if (!isEatableMonster) {
        if (playerScore >= smallToFat && currentEvolution == 0) EvolveToFat();
        // This test uses fatToMonster alone, unlike the growth step's smallToFat + fatToMonster.
        if (playerScore >= fatToMonster && currentEvolution == 1) EvolveToMonster();
    }
}

// --- public operations ---

void PlayerController::LevelCompleted() {
    if (Animator* anim = GetCurrentAnimator()) anim->SetTrigger("Win");
}

void PlayerController::WaitPause() {
    if (Animator* anim = GetCurrentAnimator()) anim->speed = 0.0f;
}

void PlayerController::ResetAnimLayer() {}

// --- motion ---

void PlayerController::ChooseTarget() {
    LevelManager& lm = *LevelManager::Instance;
    Object* choice = nullptr;
    if (isEatableMonster) {
        choice = lm.GetWavepoint();
    } else {
        const float draw = Random::Range(0.0f, 1.0f);
        const int level = GameManager::Instance ? GameManager::Instance->GetCurrentLevel() : 0;
        if (level == 0 || level == 1) {
            choice = lm.GetWavepoint();
        } else if (currentEvolution == 0) {
            // The level's share of small enemies that hunt a turtle: a draw above 1 - share does.
            choice = draw > 1.0f - lm.smallHuntShare ? lm.GetTurtle() : lm.GetWavepoint();
        } else if (currentEvolution == 1) {
            choice = lm.GetLessEvolutedBot();
        } else {
            choice = lm.GetBot();
        }
    }
    if (GameManager::Instance && GameManager::Instance->isBonus) choice = lm.GetTurtle();
    target = choice;
}

void PlayerController::SteerByJoystick(float dt) {
    const float h = Input::GetAxis("Horizontal");
    const float v = Input::GetAxis("Vertical");
    // A centred stick keeps the heading: with a floating stick every touch-down starts centred, and
    // turning to +x there would yank the monster sideways at each touch.
    if (h == 0.0f && v == 0.0f) return;
    const vec3 n = glm::normalize(vec3(h, v, 0.0f));
    const float a = std::atan2(n.y, n.x) * kRadToDeg - 90.0f;
    const quat goal = glm::angleAxis(glm::radians(a), vec3(0.0f, -1.0f, 0.0f));
    Object& self = *object();
    self.setRotation(Nlerp(self.rotation(), goal, turnSpeed * std::min(dt, kMaxSteerFrame)));
}

void PlayerController::TurnToCamera(float dt) {
    CameraController* cam = CameraController::Instance;
    if (!cam) return;
    Object& self = *object();
    const vec3 toCam = cam->object()->position() - self.position();
    if (glm::length(toCam) <= 0.0f) return;
    const float yaw = QuatToEuler(LookRotation(toCam, vec3(0.0f, 1.0f, 0.0f))).y;
    // Plain angle numbers, no shortest way across 0/360: 350 -> 10 turns through 180.
    const vec3 e = self.localEulerAngles();
    self.setLocalEulerAngles(Lerp(e, vec3(e.x, yaw, e.z), dt * turnSpeed));
}

void PlayerController::SetRun_All() {
    if (isAi && isEatableMonster) {
        if (turtleAnim) turtleAnim->SetTrigger("Run");
        return;
    }
    if (smallCharAnim) smallCharAnim->SetTrigger("Run");
    if (fatCharAnim) fatCharAnim->SetTrigger("Run");
    if (monsterCharAnim) monsterCharAnim->SetTrigger("Run");
}

Co PlayerController::SwitchWavepoints() {
    for (;;) {
        target = LevelManager::Instance->GetWavepoint();
        const float wait = Random::Range(kRetargetMin, kRetargetMax);
        co_await WaitForSeconds(wait);
    }
}

Animator* PlayerController::GetCurrentAnimator() {
    if (isAi && isEatableMonster) return turtleAnim;
    if (currentEvolution == 2) return monsterCharAnim;
    if (currentEvolution == 1) return fatCharAnim;
    return smallCharAnim;
}

void PlayerController::DDDDD() {
    LogError(std::to_string(static_cast<int>(iiiii)));
}

// --- contacts ---

void PlayerController::Collided_Internal(Collider& other) {
    Object* otherObj = other.object();
    if (!otherObj || otherObj->tag() != "Monster") return;
    PlayerController* v = otherObj->Get<PlayerController>();
    if (!v) return;
    PlayerController& e = *this;

    if (e.isAi) {
        if (e.isEatableMonster) return;
        if (!v->isAi) {
            // An enemy catching the player: strictly stronger only, and the level is lost in this call.
            if (!(e.playerScore > v->playerScore) || v->isDead || e.isDead) return;
            StartSwallow(*v, false);
            if (LevelManager::Instance) LevelManager::Instance->PlayerDead();
        } else if (!v->isEatableMonster) {
            if (!(e.playerScore > v->playerScore) || v->isDead || e.isDead) return;
            StartSwallow(*v, false);
        } else {
            if (v->isDead || e.isDead) return;
            StartSwallow(*v, false);
        }
        return;
    }

    // The player's monster: ties go to the player.
    if (!v->isAi) return;
    if (v->isEatableMonster) {
        if (v->isDead || e.isDead) return;
        StartSwallow(*v, true);
    } else {
        if (v->isDead || e.isDead || e.playerScore < v->playerScore) return;
        StartSwallow(*v, true);
    }
}

void PlayerController::StartSwallow(PlayerController& victim, bool increaseFOV) {
    // isDead is the lock: set before the swallow's first step so a second contact in the same
    // frame (the victim's own mouth on this monster) finds one side dead and does nothing.
    victim.isDead = true;
    StartCoroutine(EatMonster(victim.object(), increaseFOV));
}

Object* PlayerController::GetMouthPos() {
    if (!monsterHolder) return nullptr;
    switch (currentEvolution) {
        case 1:
            return monsterHolder->fatMouth;
        case 2:
            return monsterHolder->strongMouth;
        default:
            return monsterHolder->smallMouth;
    }
}

void PlayerController::PlaySwallowedAnim() {
    if (isEatableMonster) return;
    Animator* anim = currentEvolution == 2   ? monsterCharAnim
                     : currentEvolution == 1 ? fatCharAnim
                                             : smallCharAnim;
    if (anim) anim->SetTrigger("Swallowed");
}

// --- the swallow ---

namespace {
// The mouth counts as reached below this distance.
constexpr float kMouthReached = 0.05f;
// The victim has passed pathOne below this distance.
constexpr float kPathOneReached = 0.035f;
// Both legs of the pull take this long with a standing eater, seconds.
constexpr float kPullSeconds = 0.6f;

// Shrink rate of a victim on the last leg, scale units per second, by its evolution.
float ShrinkRate(int evolution) {
    if (evolution == 2) return 6.0f;
    if (evolution == 1) return 4.0f;
    return 1.0f;
}
}  // namespace

Co PlayerController::EatMonster(Object* monster, bool increaseFOV) {
    // First step: runs inside the contact call.
    animCrRunning = true;
    kills += 1;

    PlayerController* pc = monster->Get<PlayerController>();
    monster->setPosition(pc->lastFramePos);
    Body* body = monster->Get<Body>();
    if (body) body->useGravity = false;
    pc->setEnabled(false);
    if (NavAgent* agent = monster->Get<NavAgent>()) agent->setEnabled(false);
    // Leaving its container at once is what takes the victim out of the enemy and turtle counts.
    monster->SetParent(object(), true);
    if (body) body->Remove();
    monster->setPosition(pc->lastFramePos);

    Object* mouthPos = GetMouthPos();
    firstTraced = false;
    Object* rot = world().CreateObject("SwallowPivot");
    if (!isAi) {
        if (Animator* anim = GetCurrentAnimator()) {
            anim->SetLayerWeight(1, 1.0f);
            anim->Play("Swallow", 1, 0.0f);
        }
    }
    const vec3 mouthAt = mouthPos ? mouthPos->position() : object()->position();
    const vec3 pathAt = pathOne ? pathOne->position() : mouthAt;
    const float speedo =
        (glm::distance(monster->position(), pathAt) + glm::distance(mouthAt, pathAt)) / kPullSeconds;

    // Pull steps, one per frame, until the victim is within reach of the mouth anchor.
    // The victim's position is read between writes (its own and its eater's moves): only its
    // matrix's translation is computed, and the reads that follow reuse it.
    while (mouthPos &&
           glm::distance(monster->positionBetweenWrites(), mouthPos->position()) >= kMouthReached) {
        const float dt = Time::deltaTime();
        if (Animator* anim = GetCurrentAnimator()) anim->SetLayerWeight(1, 1.0f);
        const vec3 aim = GetMovePoint(monster->position(), vec3(0.0f), mouthPos->position());
        // Its world rotation, read while its matrix is clean: the position write below does not
        // change it, and a read after the write would compute it again.
        const quat was = monster->rotation();
        monster->setPosition(MoveTowards(monster->position(), aim, dt * speedo));
        const vec3 at = monster->positionBetweenWrites();
        Object* look = GeTransformPoint(monster, mouthPos);
        const quat pivot = PullPivotStep(*rot, at, look->position());
        monster->setRotation(Slerp(was, pivot, dt * speedo));
        if (firstTraced && !pc->isEatableMonster) {
            monster->setLocalScale(
                MoveTowards(monster->localScale(), vec3(0.0f), dt * ShrinkRate(pc->currentEvolution)));
        }
        co_await NextFrame();
    }
    co_await NextFrame();

    // Last step: hide the victim and pay the eater.
    if (Animator* anim = GetCurrentAnimator()) {
        anim->speed = 1.0f;
        anim->SetLayerWeight(1, 0.0f);
    }
    world().DestroyAndFree(rot);  // nobody else holds the pivot
    monster->SetActive(false);

    GameManager* gm = GameManager::Instance;
    const bool bonus = gm && gm->isBonus;
    const int worth = pc->GetRewardScore();
    playerScore += worth;
    if (bonus && !isAi) playerScore += 2 * worth;
    for (int i = 0; i < pc->GetRewardScore(); ++i) IncreaseSize(increaseFOV);
    if (bonus && !isAi) {
        for (int i = 0; i < pc->GetRewardScore(); ++i) IncreaseSize(increaseFOV);
        for (int i = 0; i < pc->GetRewardScore(); ++i) IncreaseSize(increaseFOV);
    }
    animCrRunning = false;

    if (pc->isEatableMonster && LevelManager::Instance) {
        LevelManager& lm = *LevelManager::Instance;
        if (bonus) {
            lm.InstantiateTimeMonster();
            co_return;
        }
        if (lm.VerifyInstantiation()) lm.InstantiateTimeMonster();
    }
    if (!isAi && gm) gm->VibrateWithAmountAs(25);
}

namespace {
bool FiniteNonZero(const vec3& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] == 0.0f || !std::isfinite(p[i])) return false;
    }
    return true;
}
}  // namespace

quat PullPivotStep(Object& pivot, const vec3& at, const vec3& target) {
    const vec3 up(0.0f, 1.0f, 0.0f);
    if (pivot.parent() != nullptr) {
        pivot.setPosition(at);
        pivot.LookAt(target, up);
        pivot.setLocalEulerAngles(pivot.localEulerAngles() + vec3(90.0f, 0.0f, 0.0f));
        return pivot.rotation();
    }
    pivot.setPosition(at);
    // A root's matrix adds only zero products to each coordinate of its translation, so position()
    // reads `at` back to the bit unless a coordinate is zero (its sign may flip) or not finite.
    const vec3 from = FiniteNonZero(at) ? at : pivot.position();
    const vec3 d = target - from;
    quat look = pivot.localRotation();  // LookAt leaves the rotation alone when the target is too near
    if (!(glm::length(d) < 1e-6f)) look = glm::normalize(LookRotation(d, up));  // what setRotation stores
    pivot.setLocalRotation(EulerToQuat(QuatToEuler(look) + vec3(90.0f, 0.0f, 0.0f)));
    // A root's world rotation: its local one normalised.
    return glm::normalize(pivot.localRotation());
}

vec3 PlayerController::GetMovePoint(vec3 current, vec3 /*two*/, vec3 three) {
    if (!firstTraced && pathOne && glm::distance(current, pathOne->position()) >= kPathOneReached) {
        return pathOne->position();
    }
    firstTraced = true;
    return three;
}

Object* PlayerController::GeTransformPoint(Object* current, Object* three) {
    if (firstTraced || !pathOne) return three;
    if (glm::distance(current->position(), pathOne->position()) < kPathOneReached) {
        firstTraced = true;
        return three;
    }
    return pathOne;
}

// --- growth and evolution ---

int PlayerController::GetScore() {
    return playerScore;
}

int PlayerController::GetRewardScore() {
    return isEatableMonster ? playerScore : playerScore + baseScore;
}

void PlayerController::IncreaseSize(bool increaseFOV) {
    LevelManager* lm = LevelManager::Instance;
    if (!lm) return;
    const float step = lm->GrowthStepSize(playerScore);
    if (step < 0.0f) return;
    playerScore += 1;
    GrowthStep(increaseFOV, step);
}

void PlayerController::GrowBy(int steps) {
    for (int i = 0; i < steps; ++i) IncreaseSize(false);
}

void PlayerController::IncreaseSize(bool increaseFOV, bool /*increaseScore*/) {
    LevelManager* lm = LevelManager::Instance;
    if (!lm) return;
    const float step = lm->GrowthStepSize(playerScore);
    if (step < 0.0f) return;
    GrowthStep(increaseFOV, step);
}

void PlayerController::GrowthStep(bool increaseFOV, float step) {
    sizeFacrot_Internal += step;
    if (referenceTrail && referenceTrail->alive()) {
        referenceTrail->setLocalScale(referenceTrail->localScale() + vec3(step));
    }
    if (increaseFOV && CameraController::Instance) CameraController::Instance->IncreaseCamFOV();
    if (playerScore >= smallToFat && currentEvolution == 0) EvolveToFat();
    if (playerScore >= smallToFat + fatToMonster && currentEvolution == 1) EvolveToMonster();
}

void PlayerController::EvolveToFat() {
    if (isFat) return;
    isFat = true;
    StartCoroutine(EvolveToFatCr());
}

void PlayerController::EvolveToMonster() {
    if (isMonstaer) return;
    isMonstaer = true;
    StartCoroutine(EvolveToMonsterCr());
}

Co PlayerController::EvolveToFatCr() {
    co_await WaitForSeconds(0.5f);
    Evolve(1);
}

Co PlayerController::EvolveToMonsterCr() {
    co_await WaitForSeconds(0.5f);
    Evolve(2);
}

void PlayerController::Evolve(int evolution) {
    currentEvolution = evolution;
    moveSpeed += moveSpeed * 0.5f;
    ShowForm(evolution);
    InstantiatePuff();
    if (!isAi && GameManager::Instance) GameManager::Instance->VibrateWithAmountAs(30);
}

void PlayerController::ShowForm(int evolution) {
    // Hide both others first, then show the new one, in the order the forms are listed.
    Animator* shown = evolution == 2 ? monsterCharAnim : fatCharAnim;
    Animator* hideA = smallCharAnim;
    Animator* hideB = evolution == 2 ? fatCharAnim : monsterCharAnim;
    if (hideA) hideA->object()->SetActive(false);
    if (hideB) hideB->object()->SetActive(false);
    if (shown) shown->object()->SetActive(true);
}

void PlayerController::InstantiatePuff() {
    LevelManager* lm = LevelManager::Instance;
    if (!lm) return;
    Object* tmpl = nullptr;
    switch (monsterColor) {
        case GameManager::MonsterColor::pink:
            tmpl = lm->pinkExplosionGO;
            break;
        case GameManager::MonsterColor::green:
            tmpl = lm->greenExplosionGO;
            break;
        case GameManager::MonsterColor::purple:
            tmpl = lm->purpleExplosionGO;
            break;
        default:
            break;
    }
    if (!tmpl) return;
    // A child of the monster, so the puff travels with it; nobody removes it.
    world().Instantiate(*tmpl, object()->position(), quat(1.0f, 0.0f, 0.0f, 0.0f), object());
}

Co PlayerController::ReduceSizee() {
    while (object()->activeInHierarchy()) {
        object()->setLocalScale(MoveTowards(object()->localScale(), vec3(0.0f), Time::deltaTime()));
        co_await NextFrame();
    }
}

MUNCH_REGISTER(PlayerController);

}  // namespace munch
