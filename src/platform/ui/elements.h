// The screen canvas's components. A Canvas is a screen-overlay root whose rect is the screen in canvas
// points (origin bottom-left, y up); its object sits at the world origin, so an element's world
// position is its canvas point (game code tweens coin icons in world coordinates and sets z freely).
// UIRect places an element in its parent's rect by anchors, pivot, size and offset; the UISystem
// writes the resulting local position at load, when an element is created and when the screen size
// changes, never every frame, so tweens and game code can move elements. The other components are
// plain data the UISystem hit-tests and turns into the renderer's canvas draw list.
#pragma once

#include <cstdint>
#include <string>

#include "platform/math.h"
#include "platform/render/font.h"
#include "platform/render/sprites.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class UISystem;

// Registers itself with the world's UISystem (adding one outside a frame when there is none).
class UIComponent : public Component {
  public:
    void OnAttach() override;
    void OnDetach() override;

  protected:
    UISystem* ui_ = nullptr;
};

class Canvas : public UIComponent {
  public:
    int sortOrder = 0;  // canvases draw in this order (higher = on top), ties in creation order
    static void Reflect(Reflector<Canvas>& r);
};

class UIRect : public UIComponent {
  public:
    vec2 anchorMin{0.5f, 0.5f};  // in 0..1 of the parent rect
    vec2 anchorMax{0.5f, 0.5f};
    vec2 pivot{0.5f, 0.5f};       // in 0..1 of this rect; the object's position is this point
    vec2 size{100.0f, 100.0f};    // points added to the anchors' span (the whole size when they meet)
    vec2 anchoredPosition{0.0f};  // points from the anchors' reference point to the pivot
    // The anchors refer to the parent's rect less the screen's safe-area insets (a notch, rounded
    // corners): for the content of a full-screen panel, whose backdrop still covers the whole screen.
    bool safeArea = false;
    static void Reflect(Reflector<UIRect>& r);

    // The rect's size in points as of the last layout.
    vec2 rectSize() const { return rectSize_; }
    // This rect in its own object's local space (the pivot at the origin).
    vec2 localMin() const { return -pivot * rectSize_; }
    vec2 localMax() const { return (vec2(1.0f) - pivot) * rectSize_; }
    // Lays this element and its children out again (after changing the fields above).
    void Relayout();

  private:
    friend class UISystem;
    vec2 rectSize_{0.0f};
};

enum class ImageFill : uint8_t { None, Horizontal, Vertical, Radial };

class Image : public UIComponent {
  public:
    const Sprite* sprite = nullptr;  // by name; nullptr draws a plain colour rectangle
    Color color{1.0f};
    ImageFill fillMethod = ImageFill::None;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    float fillAmount = 1.0f;  // 0..1
    bool fillClockwise = true;
    bool sliced = true;         // use the sprite's nine-slice border when it has one
    bool raycastTarget = true;  // takes touches (and blocks those below), drawn or not
    static void Reflect(Reflector<Image>& r);
};

// A drop shadow under the Image or TextLabel of the same object.
class Shadow : public UIComponent {
  public:
    Color effectColor{0.0f, 0.0f, 0.0f, 0.25f};
    vec2 effectDistance{0.0f, -6.0f};  // points
    static void Reflect(Reflector<Shadow>& r);
};

class TextLabel : public UIComponent {
  public:
    std::string text;
    float fontSize = 36.0f;                     // points (screen labels)
    Color color{0.169f, 0.169f, 0.227f, 1.0f};  // #2B2B3A
    TextAlignH alignH = TextAlignH::Center;
    TextAlignV alignV = TextAlignV::Middle;
    bool wrap = false;
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    float outlineWidth = 0.0f;  // points; 0 = none
    // A label in the 3D world (above a monster) instead of on the canvas; drawn facing the camera.
    bool worldSpace = false;
    float worldSize = 0.5f;  // world-space labels: font size in world units (times the object's scale)
    // World-space labels: the smallest font size, in canvas points, they are drawn at on the screen;
    // further away they grow in the world so they stay readable (0: they shrink with distance).
    float minScreenSize = 0.0f;
    bool raycastTarget = false;
    static void Reflect(Reflector<TextLabel>& r);

    void SetText(std::string_view t) { text.assign(t.data(), t.size()); }
};

class Button : public UIComponent {
  public:
    EventBinding onClick;  // released over the same button it was pressed on
    EventBinding onDown;   // pressed
    EventBinding onUp;     // released, wherever the pointer is
    bool interactable = true;
    bool isDefault = false;  // Enter (or the gamepad's A) presses the topmost shown default button
    bool isCancel = false;   // Escape (or the gamepad's B) presses the topmost shown cancel button
    // The click comes when the finger lands, not when it lifts: a finger that stays down is handed
    // to the joystick that appears under it (tap to play, then steer without lifting).
    bool clickOnPress = false;
    Color pressedTint{0.88f, 0.88f, 0.88f, 1.0f};  // multiplies the object's image while held
    static void Reflect(Reflector<Button>& r);

    bool pressed() const { return pressed_; }
    // A whole press from code or keys: down, up and click, in that order.
    void Press();

  private:
    friend class UISystem;
    bool pressed_ = false;
};

// Clips its children (drawing and touches) to its rect.
class Mask : public UIComponent {
  public:
    bool showMaskGraphic = true;  // draw the object's own image too
    static void Reflect(Reflector<Mask>& r);
};

// A floating stick: it appears where the thumb lands inside its object's rect, and reports
// "Horizontal"/"Vertical" in [-1, 1], (0, 0) inside the dead zone, through world.input().
class Joystick : public UIComponent {
  public:
    float radius = 110.0f;         // points the knob may travel from the base
    float deadZone = 0.1f;         // fraction of the radius
    Object* background = nullptr;  // the base ring, moved to the press point
    Object* handle = nullptr;      // the knob, follows the thumb within the radius
    bool hideWhenReleased = true;  // the base and knob show only while held
    static void Reflect(Reflector<Joystick>& r);

    bool engaged() const { return engaged_; }
    vec2 axes() const { return axes_; }
    float Horizontal() const { return axes_.x; }
    float Vertical() const { return axes_.y; }
    void OnActiveChanged(bool activeAndEnabled) override;

  private:
    friend class UISystem;
    void Engage(const vec2& point);
    void Drag(const vec2& point);
    void Release();
    bool engaged_ = false;
    vec2 base_{0.0f};
    vec2 axes_{0.0f};
};

}  // namespace munch
