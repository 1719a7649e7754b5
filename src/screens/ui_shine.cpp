// The completion callbacks hold this behaviour's address: tweens on the shine are dropped with their
// callbacks when the shine is removed or hidden, and every tween goes at scene unload, before the
// behaviour itself is freed. Hiding the shine's owner stops the sweep and puts the shine back where
// it rested at Start; showing it again starts the sweep again.
#include "screens/ui_shine.h"

#include "platform/anim/tween.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {

void UIShine::Reflect(Reflector<UIShine>& r) {
    r.field("shine", &UIShine::shine)
        .field("offset", &UIShine::offset)
        .field("speed", &UIShine::speed)
        .field("minDelay", &UIShine::minDelay)
        .field("maxDelay", &UIShine::maxDelay)
        .field("callAtStart", &UIShine::callAtStart)
        .field("barAnimation", &UIShine::barAnimation);
    r.op("AnimateButtonShineUI", &UIShine::AnimateButtonShineUI);
}

void UIShine::Start() {
    if (shine != nullptr) restPosition_ = shine->localPosition();
    Begin();
}

void UIShine::Begin() {
    if (!callAtStart || shine == nullptr) return;
    if (barAnimation)
        AnimateBarShine();
    else
        AnimateButtonShine();
}

void UIShine::OnActiveChanged(bool activeAndEnabled) {
    // The first showing is Start's; a screen shown again sweeps again, and a hidden one rests.
    if (!startCalled() || shine == nullptr) return;
    if (activeAndEnabled) {
        Begin();
        return;
    }
    if (TweenSystem* tweens = world().system<TweenSystem>()) tweens->KillAll(shine);
    shine->setLocalPosition(restPosition_);
}

void UIShine::AnimateButtonShine() {
    Sweep(After::RestartButton);
}
void UIShine::AnimateBarShine() {
    Sweep(After::RestartBar);
}
void UIShine::AnimateButtonShineUI() {
    Sweep(After::Stop);
}

void UIShine::Sweep(After after) {
    const float delay = Random::Range(minDelay, maxDelay);
    Tweens::Sequence(shine)
        .Delay(delay)
        .MoveLocalX(offset, speed, Ease::Linear)
        .OnComplete([this, after] { Completed(after); })
        .Start();
}

void UIShine::Completed(After after) {
    vec3 p = shine->localPosition();
    switch (after) {
        case After::RestartButton:
            p.x = -offset;
            shine->setLocalPosition(p);
            AnimateButtonShine();
            break;
        case After::RestartBar:
            // World x on purpose: where the bar shine restarts depends on the bar's place and the canvas.
            p.x = shine->position().x - offset;
            shine->setLocalPosition(p);
            AnimateBarShine();
            break;
        case After::Stop:
            p.x = -offset;
            shine->setLocalPosition(p);
            break;
    }
}

MUNCH_REGISTER(UIShine);

}  // namespace munch
