// The screen canvas system: layout, hit-testing, button and joystick input, and the draw list.
// Each frame (input step) it walks the active canvases in draw order (canvas sort order, then the
// hierarchy depth first, later siblings on top), resolving every element's quad from its object's
// transform and rect. The topmost active raycast target under a press takes it (a hidden screen is
// not walked, so it takes nothing; a full-screen image above takes everything); the press goes to
// the nearest Button or Joystick on that object or its parents. Click = released over the same
// button (or, for a clickOnPress button, pressed: a finger that stays down goes on to the joystick
// shown under it). Buttons pressed by path (InputState::pressPaths) are pressed first.
// Keys and the gamepad: Enter and A press the focused button, else the topmost reachable default
// button; Escape and B the topmost reachable cancel button. While no joystick is shown (no level in
// play) the arrow keys and the d-pad move a visible focus between the reachable buttons. While the
// world is paused nothing reaches the screens.
// The renderer pulls the draw list (BuildDrawList) when it draws; headless runs never ask for it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"

namespace munch {

struct CanvasDrawList;
struct SceneDrawList;

// One element of the canvas in draw order, with its resolved quad (corner + edge vectors in canvas
// points, rotation and scale included), the clip rect of its masks, and what it shows.
struct UIElement {
    Object* object = nullptr;
    vec2 origin{0.0f}, axisX{0.0f}, axisY{0.0f};
    vec2 clipMin{-1e9f}, clipMax{1e9f};  // axis-aligned, from the enclosing masks
    bool clipped = false;
    int depth = 0;  // in the hierarchy below the canvas
    int maskDepth = 0;
    Image* image = nullptr;
    TextLabel* text = nullptr;
    Shadow* shadow = nullptr;
    Button* button = nullptr;
    Joystick* joystick = nullptr;
    Mask* mask = nullptr;
    bool raycastTarget = false;
    uint32_t endIndex = 0;  // one past the last element below this one (for masks)
    vec2 center() const { return origin + 0.5f * (axisX + axisY); }
    // Whether a canvas point lies in the quad (edges included) and inside the clip rect.
    bool Contains(const vec2& p) const;
};

struct Projection;

// The font size in world units a world-space label at `at` is drawn at: `worldSize`, or more where
// that would show it smaller than `minPoints` canvas points under `camera` on a canvas
// `screenHeightPoints` tall (minPoints 0: `worldSize` as it is).
float WorldSizeOnScreenAtLeast(float worldSize, float minPoints, const vec3& at, const Projection& camera,
                               float screenHeightPoints);

class UISystem : public Subsystem {
  public:
    UISystem();
    void BeginFrame() override;
    void OnSceneLoaded() override;
    void OnSceneUnload() override;
    // On resume, a pointer already held (the tap on the veil that resumed) presses nothing.
    void OnPauseChanged(bool paused) override;

    // --- screen ---
    vec2 screenSize() const { return screenSize_; }
    vec4 safeInsets() const { return safeInsets_; }
    // The app calls this when the canvas size or the safe area changes (insets in points: left,
    // bottom, right, top); every element is laid out again.
    void SetScreenSize(const vec2& points, const vec4& safeInsets = vec4(0.0f));
    void LayoutAll();
    void LayoutSubtree(Object* root);

    // --- queries (use the elements of the latest walk; Refresh() walks now) ---
    void Refresh();
    const std::vector<UIElement>& elements() const { return elements_; }
    const UIElement* Find(const Object* o) const;
    // The topmost raycast target under a canvas point, or nullptr.
    const UIElement* HitTest(const vec2& point) const;
    // What a press there would reach: a Button or Joystick component, or nullptr.
    Component* HandlerAt(const vec2& point) const;

    // --- keys and the gamepad ---
    // Whether this frame's keys toggle the player's pause: Start or Back; Escape or B when no cancel
    // button is reachable and a level is in play (a joystick is shown); while paused, any of them.
    // Walks the canvas first, so screens opened since the last walk count.
    bool PauseKeyPressed(bool paused);
    // A level is in play: the last walk met an enabled joystick.
    bool inPlay() const;
    // The button the arrow keys or the d-pad moved the focus to, while the focus is shown; when the
    // screens changed under it, the focus moves to the topmost screen's first button. nullptr while
    // the focus is not shown or no button is reachable.
    Button* focusedButton();

    // --- drawing ---
    void BuildDrawList(CanvasDrawList& out);
    // World-space labels, held at their minScreenSize against the draw list's camera and this canvas.
    void BuildWorldTexts(SceneDrawList& out) const;

    // --- registration, from the components ---
    void Register(Component* c);
    void Unregister(Component* c);
    size_t elementCount() const { return elements_.size(); }

    static UISystem& Of(World& world);

  private:
    struct Node {
        Canvas* canvas = nullptr;
        UIRect* rect = nullptr;
        Image* image = nullptr;
        TextLabel* text = nullptr;
        Shadow* shadow = nullptr;
        Button* button = nullptr;
        Joystick* joystick = nullptr;
        Mask* mask = nullptr;
        bool empty() const {
            return !canvas && !rect && !image && !text && !shadow && !button && !joystick && !mask;
        }
    };
    void Walk(Object* o, int depth, vec2 clipMin, vec2 clipMax, bool clipped, int maskDepth);
    void Layout(Object* o, const vec2& parentMin, const vec2& parentSize);
    void ParentFrame(const Object* parent, vec2& min, vec2& size) const;
    void PointerDown(const vec2& p);
    void PointerMove(const vec2& p);
    void PointerUp(const vec2& p);
    void PressKeyButton(bool cancel);
    void PressPath(const std::string& path);
    // A button a finger could press now: interactable, shown, and not under a cover.
    bool Reachable(const UIElement& e) const;
    const UIElement* ElementOf(const Button* b) const;
    // The topmost reachable button with the flag (isDefault / isCancel), or nullptr.
    Button* TopmostKeyButton(bool cancel) const;
    // Where the focus lands on a screen: its default button, else its topmost reachable button.
    Button* FirstFocus() const;
    void MoveFocus(const vec2& direction);
    void AddFocusFrame(CanvasDrawList& out, const UIElement& e) const;

    std::unordered_map<const Object*, Node> nodes_;
    std::vector<Canvas*> canvases_;
    std::vector<Canvas*> sortedCanvases_;
    std::vector<UIElement> elements_;
    std::vector<Object*> pendingLayout_;  // attached outside a frame (scene loads): laid out next frame
    void EnsureScreen();
    vec2 screenSize_{720.0f, 1280.0f};
    vec4 safeInsets_{0.0f};
    bool screenKnown_ = false;
    bool lastHeld_ = false;
    Button* pressedButton_ = nullptr;
    Joystick* activeJoystick_ = nullptr;
    Button* focused_ = nullptr;
    bool focusShown_ = false;  // the arrows or the d-pad were used since the last pointer press
};

// Whether the fill of an image covers a point given in 0..1 of its rect (origin bottom-left).
// The renderer's fill shader follows the same rule.
bool FillCovers(ImageFill method, int origin, float amount, bool clockwise, const vec2& uv);

}  // namespace munch
