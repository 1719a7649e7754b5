// The one controller of every monster: the player's (joystick steering), the AI enemies (navigation
// agent towards picked targets) and the turtles (eatable wanderers). Everything alive moves forward at
// moveSpeed; the after-frame step holds it inside the arena sphere and tests evolution. Contacts are
// judged at the mouth (MouthCollider -> Collided_Internal); the swallow (EatMonster) and growth
// (IncreaseSize, EvolveTo*) live here too, because they share the monster's state.
#pragma once

#include "flow/game_manager.h"
#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/coroutine.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

class Animator;
class Collider;
class NavAgent;
class MonsterHolder;

class PlayerController : public Behaviour {
  public:
    static void Reflect(Reflector<PlayerController>& r);

    // --- tuning and scene references, in declared order ---
    GameManager::Monster monsterType = GameManager::Monster::player;           // kind of monster
    GameManager::MonsterColor monsterColor = GameManager::MonsterColor::pink;  // picks the evolution puff
    bool isAi = false;                    // enemyAI or eatableMonster; derived before the first frame
    bool isEatableMonster = false;        // eatableMonster only; derived before the first frame for AI kinds
    float turnSpeed = 2.0f;               // turn rate factor (joystick steering, win turn), 1/s
    float moveSpeed = 2.0f;               // forward speed, world units/s; also the scale easing rate
    Object* target = nullptr;             // AI: node whose position the agent is sent to
    NavAgent* nav = nullptr;              // AI: the agent on this object, fetched before the first frame
    bool isDead = false;                  // picked to be swallowed; stops all movement; never cleared
    int kills = 0;                        // swallows this monster has begun
    Animator* smallCharAnim = nullptr;    // small form's model
    Animator* fatCharAnim = nullptr;      // fat form's model
    Animator* monsterCharAnim = nullptr;  // monster form's model
    int smallToFat = 2;                   // score at which the small form turns fat
    int fatToMonster = 2;                 // score term for the monster form
    int currentEvolution = 0;             // 0 small, 1 fat, 2 monster
    Object* referenceTrail = nullptr;     // optional trail that grows with the monster
    float iiiii = 1.96f;                  // what DDDDD writes to the log
    int playerScore = 1;                  // strength and size: decides who eats whom
    bool runStarted = false;              // the "Run" triggers have been fired
    bool animCrRunning = false;           // a swallow by this monster is under way
    MonsterHolder* monsterHolder = nullptr;  // the three mouth anchors
    vec3 lastFramePos{0.0f};                 // world position at the start of the latest per-frame step
    Object* pathOne = nullptr;               // point near the mouth a swallowed monster is pulled through
    Animator* turtleAnim = nullptr;          // model of an eatable monster
    float sizeFacrot_Internal = 1.0f;        // target uniform scale
    bool isFat = false;                      // fat evolution started (guard)
    bool isMonstaer = false;                 // monster evolution started (guard)
    bool firstTraced = false;                // the monster being swallowed has passed pathOne
    int baseScore = 0;                       // extra worth when eaten, unless eatable

    // --- engine callbacks ---
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    // --- public operations ---
    // The level is complete: the current model plays "Win".
    void LevelCompleted();
    // From an animation event: freezes the current model until the per-frame step resumes it.
    void WaitPause();
    // From an animation event; the swallow resets the layer itself.
    void ResetAnimLayer();
    // The mouth was entered by `other`: the contact rules.
    void Collided_Internal(Collider& other);
    // Fires "Swallowed" on the current form's model (not for eatable monsters).
    void PlaySwallowedAnim();
    int GetScore();
    // Worth when eaten: the score, plus baseScore unless eatable.
    int GetRewardScore();
    // `steps` growth steps (a point of score and a size step each, evolving on the way), as
    // swallows give them: the onboarding's big rival starts grown this way.
    void GrowBy(int steps);

  private:
    friend struct PlayerControllerAccess;  // tests reach the private steps through it

    // --- set-up and motion ---
    void SetRun_All();
    Co SwitchWavepoints();
    Animator* GetCurrentAnimator();
    void DDDDD();
    void ChooseTarget();
    void SteerByJoystick(float dt);
    void TurnToCamera(float dt);

    // --- contacts and the swallow ---
    Object* GetMouthPos();
    Co EatMonster(Object* monster, bool increaseFOV);
    vec3 GetMovePoint(vec3 current, vec3 two, vec3 three);
    Object* GeTransformPoint(Object* current, Object* three);
    void StartSwallow(PlayerController& victim, bool increaseFOV);

    // --- growth and evolution ---
    void IncreaseSize(bool increaseFOV);
    void IncreaseSize(bool increaseFOV, bool increaseScore);
    // What both growth steps share: size and trail by `step`, camera, evolution.
    void GrowthStep(bool increaseFOV, float step);
    void EvolveToFat();
    void EvolveToMonster();
    Co EvolveToFatCr();
    Co EvolveToMonsterCr();
    void InstantiatePuff();
    Co ReduceSizee();
    void Evolve(int evolution);  // the end of an evolution sequence
    void ShowForm(int evolution);
};

// One pull step of the swallow's pivot (a root object): the pose and world rotation that
// pivot.setPosition(at); pivot.LookAt(target, world up); pivot.setLocalEulerAngles(
// pivot.localEulerAngles() + (90, 0, 0)) leave, with one write of each channel and no matrix rebuilt.
// A pivot with a parent takes those calls themselves.
quat PullPivotStep(Object& pivot, const vec3& at, const vec3& target);

}  // namespace munch
