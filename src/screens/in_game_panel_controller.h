// The in-game display: enemies left as "<n> PLAYERS LEFT" and a bar easing towards the share of
// enemies eaten; in a bonus level the bar shows the player's share of two score labels instead and
// the text is left alone. A level that starts with no enemy shows the bar full: nothing is left.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Image;
class TextLabel;

class InGamePanelController : public Behaviour {
  public:
    static void Reflect(Reflector<InGamePanelController>& r);

    // --- fields, in declared order ---
    Image* progressFillImage = nullptr;    // the level progress bar (fill amount 0..1)
    float progressBarLerpSpeed = 2.0f;     // easing rate of the bar, per second
    TextLabel* remainingText = nullptr;    // "<enemies left> PLAYERS LEFT"
    int totalPlayers = 0;                  // enemies when the level began, copied at opening (runtime)
    TextLabel* playerScoreText = nullptr;  // the player's score label (bonus levels)
    TextLabel* botScoreText = nullptr;     // the rival's score label (bonus levels)

    // --- engine callbacks ---
    void Start() override;
    void Update() override;

    // The bar's goal in a regular level; 1 when the level began with no enemy at all.
    static float TargetFor(int totalPlayers, int remaining);
    // A label's text as a whole decimal integer (surrounding spaces allowed); false when it is not one.
    static bool ParseScore(const TextLabel& label, int& out);

  private:
    void EaseBar(float target);
};

}  // namespace munch
