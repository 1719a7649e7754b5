// Buttons that feel alive: an idle pulse around the rest scale until play begins, a press that moves
// the scale towards the pressed size while held and back to the scale it had on release, and an eased
// "wave" press on this object. Every press and release vibrates briefly through the game manager's
// gate. The scene wires the press operations to the button's down (true) and up (false) events.
// A button hidden mid-press rests at its scale from Start, and moves again when shown again.
#pragma once

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/coroutine.h"
#include "platform/scene/registry.h"

namespace munch {

class Object;

class ButtonAnimation : public Behaviour {
  public:
    static void Reflect(Reflector<ButtonAnimation>& r);

    // --- tuning ---
    static constexpr float kArrivedDistance = 0.01f;  // a press or release ends this close to its target
    static constexpr int kPressVibrationMs = 15;
    static constexpr int kWaveVibrationMs = 20;

    // --- fields, in declared order ---
    bool sizeAnimate = false;      // idle pulse on, and presses animate
    vec3 startSize{1.0f};          // rest scale; x is also the wave's rest value
    vec3 clickedSize{1.0f};        // pressed scale; x is also the wave's pressed value
    Object* buttonGO = nullptr;    // the element that pulses and is pressed (default: this object)
    vec3 currentSize{0.0f};        // scale to return to on release: the scale at the press
    float animateDistance = 0.1f;  // pulse amplitude, added to every axis
    float animateSpeed = 1.0f;     // pulse phase rate, radians per second
    float angle = 0.0f;            // pulse phase, radians, never wrapped (runtime)
    bool animating = false;        // the pulse moves the button only while set (runtime)
    float buttonMoveSpeed = 1.0f;  // press and release speed, scale units per second
    bool wave = false;             // the eased press on this object
    float lerpSpeed = 2.0f;        // the wave's blend rate, per second
    float lerpValue = 0.0f;        // the wave's uniform target scale (runtime)

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;
    void OnActiveChanged(bool activeAndEnabled) override;

    // --- operations ---
    void SetButtonClicked(bool clicked);
    void LerpButtonClicked(bool clicked);

  private:
    void Begin();  // the idle motions, set going by Start and by every later showing
    Co PulseCr();
    Co WaveCr();
    Co PressCr(bool clicked);
    // Moves the scale of buttonGO towards `target` by at most this frame's step; false once it is
    // already closer than kArrivedDistance (and then leaves it where it is).
    bool StepTowards(const vec3& target);

    vec3 restScale_{1.0f};  // buttonGO's scale at Start, restored when hidden
};

}  // namespace munch
