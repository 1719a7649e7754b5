// The onboarding's lessons, one at a time and each once per play: steer (the sliding hand over the
// stick, until the first move), eat a smaller one (a banner, and a pointer over a turtle ahead of the
// player until the player has swallowed something), flee a bigger one (a banner, and the pointer
// over a rival whose ring shows danger when one comes near, for a few seconds). Lessons only show
// things: they never pause or slow time, hold no button and take no touch, and point at the scene's
// own monsters; they run once the level has started. So that a bigger rival exists to flee, the
// scene names one that starts grown by a few growth steps (the bonus level's head start, smaller).
#pragma once

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Object;
class PlayerController;
class TextLabel;

class OnboardingLessons : public Behaviour {
  public:
    static void Reflect(Reflector<OnboardingLessons>& r);

    enum class Lesson { Steer, Eat, AwaitDanger, Flee, Done };
    static constexpr float kViewMargin = 0.1f;  // of the picture, around a rival the flee lesson shows

    // --- fields ---
    Object* steerHint = nullptr;  // the sliding hand; the steering lesson lasts while it is shown
    Object* banner = nullptr;     // the lesson's text panel
    TextLabel* bannerText = nullptr;
    Object* pointer = nullptr;  // a marker floated over the monster a lesson is about
    std::string eatText = "EAT THE SMALLER ONES, LIKE THIS!";
    std::string fleeText = "RED RING: IT'S BIGGER. RUN AWAY!";
    float fleeRange = 12.0f;     // a dangerous rival this near the player, on screen, starts the flee lesson
    float fleeSeconds = 4.0f;    // how long it shows, unless the danger is over sooner
    float pointerHeight = 3.4f;  // above the monster's root, times its scale (clear of its label)
    float bobSpeed = 5.0f;       // radians per second of the pointer's bob
    float bobHeight = 0.25f;     // world units
    PlayerController* bigRival = nullptr;  // grown at the start by bigRivalGrowth steps
    int bigRivalGrowth = 0;

    // --- engine callbacks ---
    void Start() override;
    void LateUpdate() override;
    const char* Validate() const override;

    Lesson lesson() const { return lesson_; }
    // The monster the pointer floats over, or nullptr.
    Object* pointedAt() const { return target_; }

  private:
    Object* TurtleAhead(const Object& player) const;
    Object* DangerNear(const PlayerController& player) const;
    void Show(const std::string& text, Object* target);
    void Hide();

    Lesson lesson_ = Lesson::Steer;
    Object* target_ = nullptr;
    int killsBefore_ = 0;
    float shownSeconds_ = 0.0f;
    float bob_ = 0.0f;
};

}  // namespace munch
