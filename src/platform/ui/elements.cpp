// Registration of the canvas components and their scene fields; joystick motion.
#include "platform/ui/elements.h"

#include <algorithm>

#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_system.h"

namespace munch {

// Connects canvas components to the world's UISystem, lists the fields and operations that
// reflection exposes for them, and turns joystick movement into input axes. Attaching stores the
// system in ui_ and registers the element; if no system can be had, an error is logged and ui_
// stays null, which detaching and relayout both check. A joystick gesture runs Engage, then Drag,
// then Release, sharing engaged_, base_ and axes_ and writing its result to the world's
// InputState.
void UIComponent::OnAttach() {
    World& w = object()->world();
    ui_ = w.system<UISystem>();
    // The fallback through Of is tried only outside a frame; during one, the element stays
    // unregistered.
    if (!ui_ && !w.inFrame()) ui_ = &UISystem::Of(w);
    if (!ui_) {
        w.log().Error("ui: " + std::string(typeInfo() ? typeInfo()->name : "element") + " on '" +
                      object()->path() + "' attached during a frame in a world without a UISystem");
        return;
    }
    ui_->Register(this);
}

void UIComponent::OnDetach() {
    if (ui_) ui_->Unregister(this);
    // With ui_ cleared, a later Relayout does nothing.
    ui_ = nullptr;
}

// ---------------------------------------------------------------- reflection

void Canvas::Reflect(Reflector<Canvas>& r) {
    r.field("sortOrder", &Canvas::sortOrder);
}
MUNCH_REGISTER(Canvas);

void UIRect::Reflect(Reflector<UIRect>& r) {
    r.field("anchorMin", &UIRect::anchorMin)
        .field("anchorMax", &UIRect::anchorMax)
        .field("pivot", &UIRect::pivot)
        .field("size", &UIRect::size)
        .field("anchoredPosition", &UIRect::anchoredPosition)
        .field("safeArea", &UIRect::safeArea);
}
MUNCH_REGISTER(UIRect);

void UIRect::Relayout() {
    if (ui_) ui_->LayoutSubtree(object());
}

void Image::Reflect(Reflector<Image>& r) {
    r.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .enumField("fillMethod", &Image::fillMethod, {"None", "Horizontal", "Vertical", "Radial"})
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillAmount", &Image::fillAmount)
        .field("fillClockwise", &Image::fillClockwise)
        .field("sliced", &Image::sliced)
        .field("raycastTarget", &Image::raycastTarget);
}
MUNCH_REGISTER(Image);

void Shadow::Reflect(Reflector<Shadow>& r) {
    r.field("effectColor", &Shadow::effectColor).field("effectDistance", &Shadow::effectDistance);
}
MUNCH_REGISTER(Shadow);

void TextLabel::Reflect(Reflector<TextLabel>& r) {
    r.field("text", &TextLabel::text)
        .field("fontSize", &TextLabel::fontSize)
        .field("color", &TextLabel::color)
        .enumField("alignH", &TextLabel::alignH, {"Left", "Center", "Right"})
        .enumField("alignV", &TextLabel::alignV, {"Top", "Middle", "Bottom"})
        .field("wrap", &TextLabel::wrap)
        .field("outlineColor", &TextLabel::outlineColor)
        .field("outlineWidth", &TextLabel::outlineWidth)
        .field("worldSpace", &TextLabel::worldSpace)
        .field("worldSize", &TextLabel::worldSize)
        .field("minScreenSize", &TextLabel::minScreenSize)
        .field("raycastTarget", &TextLabel::raycastTarget);
}
MUNCH_REGISTER(TextLabel);

void Button::Reflect(Reflector<Button>& r) {
    r.field("onClick", &Button::onClick)
        .field("onDown", &Button::onDown)
        .field("onUp", &Button::onUp)
        .field("interactable", &Button::interactable)
        .field("isDefault", &Button::isDefault)
        .field("isCancel", &Button::isCancel)
        .field("clickOnPress", &Button::clickOnPress)
        .field("pressedTint", &Button::pressedTint)
        .op("Press", &Button::Press);
}
MUNCH_REGISTER(Button);

// Plays a whole press in one call: onDown, onUp, then onClick. pressed_ is true only while the
// onDown handlers run. The guard is tested once, so a handler that clears interactable does not
// stop the later events.
void Button::Press() {
    if (!interactable || !isActiveAndEnabled()) return;
    pressed_ = true;
    onDown.Invoke();
    pressed_ = false;
    onUp.Invoke();
    onClick.Invoke();
}

void Mask::Reflect(Reflector<Mask>& r) {
    r.field("showMaskGraphic", &Mask::showMaskGraphic);
}
MUNCH_REGISTER(Mask);

void Joystick::Reflect(Reflector<Joystick>& r) {
    r.field("radius", &Joystick::radius)
        .field("deadZone", &Joystick::deadZone)
        .field("background", &Joystick::background)
        .field("handle", &Joystick::handle)
        .field("hideWhenReleased", &Joystick::hideWhenReleased);
}
MUNCH_REGISTER(Joystick);

// ---------------------------------------------------------------- joystick

namespace {
void PlaceAt(Object* o, const vec2& p) {
    if (!o) return;
    // Keeps the object's own z, so moving it in the plane leaves its depth alone.
    o->setPosition(vec3(p, o->position().z));
}
}  // namespace

void Joystick::Engage(const vec2& point) {
    engaged_ = true;
    // The touch point becomes the stick's centre, so the axes stay zero until Drag moves away from
    // it.
    base_ = point;
    axes_ = vec2(0.0f);
    if (background && hideWhenReleased) background->SetActive(true);
    PlaceAt(background, point);
    PlaceAt(handle, point);
    InputState& in = object()->world().input();
    in.joystickActive = true;
    in.joystickAxes = axes_;
}

// With radius 100 and deadZone 0.2, a drag of (150, 0) puts the handle at (100, 0) from the base
// and gives axes (1, 0). A drag of (10, 0) still moves the handle, but 10 is below 20, so the axes
// are zero. Values are not rescaled past the dead zone: they start at 0.2.
void Joystick::Drag(const vec2& point) {
    if (!engaged_) return;
    const vec2 d = point - base_;
    const float len = glm::length(d);
    // A zero or negative radius would break the divisions by r below.
    const float r = std::max(radius, 1e-3f);
    const vec2 clamped = len > r ? d * (r / len) : d;
    PlaceAt(handle, base_ + clamped);
    axes_ = len < deadZone * r ? vec2(0.0f) : clamped / r;
    // Absorbs rounding that could push a component just past 1.
    axes_ = glm::clamp(axes_, vec2(-1.0f), vec2(1.0f));
    InputState& in = object()->world().input();
    in.joystickActive = true;
    in.joystickAxes = axes_;
}

void Joystick::Release() {
    // Disabling an idle joystick also gets here and must not overwrite the shared input state.
    if (!engaged_) return;
    // Cleared before the background is hidden, so a nested Release returns at once.
    engaged_ = false;
    axes_ = vec2(0.0f);
    PlaceAt(handle, base_);
    if (background && hideWhenReleased) background->SetActive(false);
    InputState& in = object()->world().input();
    in.joystickActive = false;
    in.joystickAxes = vec2(0.0f);
}

// Ends a gesture cut off by disabling; otherwise the last axes would stay active in InputState.
// Enabling again needs a new Engage.
void Joystick::OnActiveChanged(bool activeAndEnabled) {
    if (!activeAndEnabled) Release();
}

}  // namespace munch
