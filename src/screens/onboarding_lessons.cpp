// The lessons step after the monsters have moved, so the pointer sits on its monster's new place.
#include "screens/onboarding_lessons.h"

#include <cmath>

#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "monsters/rival_ring.h"
#include "platform/math.h"
#include "platform/render/camera.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"

namespace munch {

// Runs the onboarding as a state machine held in lesson_, which moves only forward from Steer
// through Eat, AwaitDanger and Flee to Done. Start clears the display and grows the chosen rival;
// LateUpdate then checks each frame whether the current lesson is over. TurtleAhead and DangerNear
// pick the monster by scanning the LevelManager's containers, and Show and Hide keep target_,
// banner and pointer in step. Whatever lesson is current, the player's death or the level's
// completion ends the sequence.
void OnboardingLessons::Reflect(Reflector<OnboardingLessons>& r) {
    r.field("steerHint", &OnboardingLessons::steerHint)
        .field("banner", &OnboardingLessons::banner)
        .field("bannerText", &OnboardingLessons::bannerText)
        .field("pointer", &OnboardingLessons::pointer)
        .field("eatText", &OnboardingLessons::eatText)
        .field("fleeText", &OnboardingLessons::fleeText)
        .field("fleeRange", &OnboardingLessons::fleeRange)
        .field("fleeSeconds", &OnboardingLessons::fleeSeconds)
        .field("pointerHeight", &OnboardingLessons::pointerHeight)
        .field("bobSpeed", &OnboardingLessons::bobSpeed)
        .field("bobHeight", &OnboardingLessons::bobHeight)
        .field("bigRival", &OnboardingLessons::bigRival)
        .field("bigRivalGrowth", &OnboardingLessons::bigRivalGrowth);
}

// The other two references are optional: without steerHint the steering lesson ends at once, and
// without bigRival no monster is grown.
const char* OnboardingLessons::Validate() const {
    if (!banner || !bannerText || !pointer) return "'banner', 'bannerText' and 'pointer' must be set";
    return nullptr;
}

void OnboardingLessons::Start() {
    if (const char* problem = Validate()) {
        LogError("screens: OnboardingLessons on '" + object()->path() + "': " + problem);
        // Done makes LateUpdate return at its first check, so a missing banner, text or pointer is
        // never dereferenced there. Hide tests for null because it still runs after this failure.
        lesson_ = Lesson::Done;
    }
    Hide();
    // Real growth steps (score and size together), as a swallow gives them.
    if (bigRival != nullptr) bigRival->GrowBy(bigRivalGrowth);
}

// A null target is allowed: the banner shows alone and the pointer stays hidden.
void OnboardingLessons::Show(const std::string& text, Object* target) {
    target_ = target;
    // The eating lesson calls this every frame, so the text is set only when it differs.
    if (bannerText->text != text) bannerText->SetText(text);
    banner->SetActive(true);
    pointer->SetActive(target != nullptr);
}

void OnboardingLessons::Hide() {
    target_ = nullptr;
    if (banner) banner->SetActive(false);
    if (pointer) pointer->SetActive(false);
}

Object* OnboardingLessons::TurtleAhead(const Object& player) const {
    // The nearest turtle in front of the player (within 60 degrees of its heading), else the nearest.
    const LevelManager* lm = LevelManager::Instance;
    const Object* turtles = lm ? lm->turtleContainer() : nullptr;
    if (turtles == nullptr) return nullptr;
    const vec3 at = player.position();
    const vec3 ahead = player.rotation() * vec3(0.0f, 0.0f, 1.0f);
    Object* best = nullptr;
    // Lower is better. The 1000 added to a turtle outside the cone ranks it behind those inside
    // while distances stay below 1000: one ahead at 30 scores 30 and beats one behind at 5, which
    // scores 1005.
    float bestScore = 0.0f;
    for (Object* t : turtles->children()) {
        if (!t->activeInHierarchy()) continue;
        vec3 d = t->position() - at;
        d.y = 0.0f;
        const float dist = glm::length(d);
        // 0.5 is the cosine of 60 degrees. The distance test comes first so that a turtle on the
        // player's own spot causes no division by zero; it counts as not in front.
        const bool inFront = dist > 1e-3f && glm::dot(d / dist, ahead) > 0.5f;
        const float score = dist + (inFront ? 0.0f : 1000.0f);
        if (best == nullptr || score < bestScore) {
            best = t;
            bestScore = score;
        }
    }
    return best;
}

// Returns the first rival in child order that passes every test, not the nearest one. A rival the
// player could eat is no danger and is skipped.
Object* OnboardingLessons::DangerNear(const PlayerController& player) const {
    const LevelManager* lm = LevelManager::Instance;
    const Object* enemies = lm ? lm->enemyContainer() : nullptr;
    if (enemies == nullptr) return nullptr;
    const vec3 at = player.object()->position();
    Camera* cam = Camera::Main(world());
    for (Object* e : enemies->children()) {
        const PlayerController* pc = e->Get<PlayerController>();
        if (pc == nullptr || pc->isDead || !e->activeInHierarchy()) continue;
        if (RivalRing::Edible(pc->playerScore, player.playerScore)) continue;
        if (glm::length(e->position() - at) > fleeRange) continue;
        // On the screen, clear of its edges, so the pointer over it is seen.
        if (cam != nullptr) {
            const vec3 v = cam->WorldToViewportPoint(e->position());
            // With the margin of 0.1 a rival must lie between 0.1 and 0.9 of the picture both
            // ways, and in front of the camera. Without a main camera this test is skipped and
            // range alone decides.
            if (v.z <= 0.0f || v.x < kViewMargin || v.x > 1.0f - kViewMargin || v.y < kViewMargin ||
                v.y > 1.0f - kViewMargin)
                continue;
        }
        return e;
    }
    return nullptr;
}

void OnboardingLessons::LateUpdate() {
    const LevelManager* lm = LevelManager::Instance;
    const PlayerController* player = lm ? lm->playerObj : nullptr;
    if (lesson_ == Lesson::Done || player == nullptr || !lm->levelStarted) return;
    if (player->isDead || lm->levelCompleted) {
        Hide();
        lesson_ = Lesson::Done;
        return;
    }
    switch (lesson_) {
        case Lesson::Steer:
            // The hand teaches this one; the next lesson waits until it has gone.
            if (steerHint != nullptr && steerHint->activeSelf()) return;
            lesson_ = Lesson::Eat;
            // Kills made while steering do not count: with 2 kills here, the eating lesson ends at
            // the third. Falling through shows its banner in this same frame.
            killsBefore_ = player->kills;
            [[fallthrough]];
        case Lesson::Eat:
            if (player->kills > killsBefore_) {
                Hide();
                lesson_ = Lesson::AwaitDanger;
                return;
            }
            // The same turtle until it is gone (swallowed by someone, or out of the container).
            if (target_ == nullptr || target_->parent() != lm->turtleContainer())
                target_ = TurtleAhead(*player->object());
            Show(eatText, target_);
            break;
        case Lesson::AwaitDanger:
            if (Object* rival = DangerNear(*player)) {
                lesson_ = Lesson::Flee;
                shownSeconds_ = 0.0f;
                Show(fleeText, rival);
            }
            return;
        case Lesson::Flee: {
            shownSeconds_ += Time::deltaTime();
            const PlayerController* rival = target_ ? target_->Get<PlayerController>() : nullptr;
            // The danger also ends once the player has grown enough to eat this rival. Distance is
            // not tested again, so running out of range does not end the lesson early.
            const bool over = rival == nullptr || rival->isDead ||
                              RivalRing::Edible(rival->playerScore, player->playerScore);
            if (shownSeconds_ >= fleeSeconds || over) {
                Hide();
                lesson_ = Lesson::Done;
                return;
            }
            break;
        }
        case Lesson::Done:
            return;
    }
    if (target_ != nullptr) {
        bob_ += bobSpeed * Time::deltaTime();
        const float s = target_->lossyScale().y;
        // Only the height scales with the monster, not the bob: at scale 2 the default 3.4 becomes
        // 6.8, and the pointer swings between 6.55 and 7.05 above the root.
        pointer->setPosition(target_->position() +
                             vec3(0.0f, pointerHeight * s + bobHeight * std::sin(bob_), 0.0f));
    }
}

MUNCH_REGISTER(OnboardingLessons);

}  // namespace munch
