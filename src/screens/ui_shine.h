// Shine sweeps: a highlight glides along its parent's x, again and again after random pauses (the
// button variant restarts at -offset, the bar variant at its world x minus offset), or once on
// demand. Every move is a tween with a linear ease on scaled game time; the pause is the tween's
// start delay, and each sweep reads its start x when that delay is over. A screen shown again
// sweeps again; a hidden one puts its shine back where it rested.
#pragma once

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Object;

class UIShine : public Behaviour {
  public:
    static void Reflect(Reflector<UIShine>& r);

    // --- fields, in declared order ---
    Object* shine = nullptr;    // the highlight moved
    float offset = 0.0f;        // local x a sweep ends at; the button variant restarts at -offset
    float speed = 1.0f;         // duration of one sweep, seconds
    float minDelay = 0.0f;      // shortest pause before a sweep, seconds
    float maxDelay = 0.0f;      // longest pause before a sweep, seconds
    bool callAtStart = true;    // start the endless sweep before the first frame
    bool barAnimation = false;  // the bar variant instead of the button one

    // --- engine callbacks ---
    void Start() override;
    void OnActiveChanged(bool activeAndEnabled) override;

    // --- operations ---
    void AnimateButtonShineUI();

  private:
    enum class After { RestartButton, RestartBar, Stop };
    void Begin();  // what Start and every later showing set going
    void AnimateButtonShine();
    void AnimateBarShine();
    void Sweep(After after);
    void Completed(After after);

    vec3 restPosition_{0.0f};  // the shine's local position at Start, restored when hidden
};

}  // namespace munch
