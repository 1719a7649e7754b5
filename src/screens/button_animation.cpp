// The three motions are timed sequences of one step per frame on scaled frame time. Press and release
// sequences are not cancelled by each other: a release during a press pulls against it at the same
// speed until one of them arrives.
#include "screens/button_animation.h"

#include <algorithm>
#include <cmath>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {

void ButtonAnimation::Reflect(Reflector<ButtonAnimation>& r) {
    r.field("sizeAnimate", &ButtonAnimation::sizeAnimate)
        .field("startSize", &ButtonAnimation::startSize)
        .field("clickedSize", &ButtonAnimation::clickedSize)
        .field("buttonGO", &ButtonAnimation::buttonGO)
        .field("currentSize", &ButtonAnimation::currentSize)
        .field("animateDistance", &ButtonAnimation::animateDistance)
        .field("animateSpeed", &ButtonAnimation::animateSpeed)
        .field("buttonMoveSpeed", &ButtonAnimation::buttonMoveSpeed)
        .field("wave", &ButtonAnimation::wave)
        .field("lerpSpeed", &ButtonAnimation::lerpSpeed);
    r.op("SetButtonClicked", &ButtonAnimation::SetButtonClicked)
        .op("LerpButtonClicked", &ButtonAnimation::LerpButtonClicked);
}

// --- engine callbacks ---

void ButtonAnimation::Awake() {
    // A button can be pressed in the frame it was shown, before its Start: it needs its target now.
    if (buttonGO == nullptr) buttonGO = object();
}

void ButtonAnimation::Start() {
    if (buttonGO == nullptr) buttonGO = object();
    restScale_ = buttonGO->localScale();
    Begin();
}

void ButtonAnimation::Begin() {
    if (sizeAnimate) {
        animating = true;
        StartCoroutine(PulseCr());
    }
    if (wave) {
        lerpValue = startSize.x;
        StartCoroutine(WaveCr());
    }
}

void ButtonAnimation::OnActiveChanged(bool activeAndEnabled) {
    // The first showing is Start's. Hiding stops the sequences (a press may be half way): the button
    // rests at its scale from Start until it is shown again, and then pulses again.
    if (!startCalled()) return;
    if (activeAndEnabled) {
        Begin();
        return;
    }
    buttonGO->setLocalScale(restScale_);
    currentSize = restScale_;
    animating = sizeAnimate;
    angle = 0.0f;
    lerpValue = startSize.x;
}

// --- operations ---

void ButtonAnimation::SetButtonClicked(bool clicked) {
    if (sizeAnimate)
        StartCoroutine(PressCr(clicked));
    else
        buttonGO->setLocalScale(clicked ? clickedSize : startSize);
    GameManager::Instance->VibrateWithAmountAs(kPressVibrationMs);
}

void ButtonAnimation::LerpButtonClicked(bool clicked) {
    GameManager::Instance->VibrateWithAmountAs(kWaveVibrationMs);
    lerpValue = clicked ? clickedSize.x : startSize.x;
}

// --- timed sequences ---

Co ButtonAnimation::PulseCr() {
    const vec3 base = buttonGO->localScale();
    while (!LevelManager::Instance->levelStarted) {
        if (animating) {
            buttonGO->setLocalScale(base + vec3(std::sin(angle) * animateDistance));
            angle += Time::deltaTime() * animateSpeed;
            currentSize = buttonGO->localScale();
        }
        co_await NextFrame();
    }
    co_await NextFrame();
}

Co ButtonAnimation::WaveCr() {
    while (object()->activeInHierarchy()) {
        const float t = std::clamp(Time::deltaTime() * lerpSpeed, 0.0f, 1.0f);
        const vec3 s = object()->localScale();
        object()->setLocalScale(s + (vec3(lerpValue) - s) * t);
        co_await NextFrame();
    }
}

bool ButtonAnimation::StepTowards(const vec3& target) {
    const vec3 s = buttonGO->localScale();
    const float d = glm::distance(s, target);
    if (d < kArrivedDistance) return false;
    const float step = Time::deltaTime() * buttonMoveSpeed;
    buttonGO->setLocalScale(d <= step ? target : s + (target - s) * (step / d));
    return true;
}

Co ButtonAnimation::PressCr(bool clicked) {
    if (clicked) {
        animating = false;
        currentSize = buttonGO->localScale();
        while (StepTowards(clickedSize)) {
            co_await NextFrame();
        }
        co_await NextFrame();
    } else {
        while (StepTowards(currentSize)) {
            co_await NextFrame();
        }
        co_await NextFrame();
        animating = true;
    }
}

MUNCH_REGISTER(ButtonAnimation);

}  // namespace munch
