// A score label floating above a monster: faces its target (the camera) after every monster has
// moved, shows the monster's score as a plain decimal integer, and removes itself when the monster
// is caught. The in-game display of bonus levels reads the text back as a number. A scene may keep
// the labels off the start screen's overview, where they would hide the far, small monsters.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

class PlayerController;
class TextLabel;

class FaceToCam : public Behaviour {
  public:
    static void Reflect(Reflector<FaceToCam>& r);

    Object* target = nullptr;                      // what the label faces (the camera)
    TextLabel* scoreTxt = nullptr;                 // world-space label showing the score
    PlayerController* playerController = nullptr;  // the monster whose score is shown
    // The label is drawn only from the tap to play on (the level manager's levelStarted); its text
    // is written all the same. Off: drawn from the first frame.
    bool hideBeforeStart = false;

    void LateUpdate() override;
};

}  // namespace munch
