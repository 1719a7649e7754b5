// Canvas walk, layout, hit-testing, pointer and key dispatch to buttons and joysticks, draw lists.
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/render/draw_list.h"
#include "platform/render/screen.h"
#include "platform/scene/object.h"

namespace munch {

namespace {
// Keeps one node per object for the UI components attached to it, lays rects out from those nodes,
// and flattens the active canvases into elements_, a depth-first list in paint order. Hit-testing
// reads that list backwards, so what is painted last wins, and BuildDrawList reads it forwards.
// BeginFrame settles pending layouts, renews the list, then turns the pointer, paths and keys into
// calls on buttons and joysticks; pressedButton_ and activeJoystick_ carry a press from frame to
// frame. Refresh rebuilds the list, so no UIElement pointer may be kept across it.
float Cross(const vec2& a, const vec2& b) {
    return a.x * b.y - a.y * b.x;
}
constexpr float kEdgeEps = 1e-4f;
}  // namespace

// Solves p = origin + a * axisX + b * axisY, so rotated and skewed quads work too; p is inside
// when a and b both lie in 0..1. With origin (10, 10), axes (100, 0) and (0, 50) and p (60, 35),
// det is 5000 and a = b = 0.5.
bool UIElement::Contains(const vec2& p) const {
    if (clipped && (p.x < clipMin.x || p.y < clipMin.y || p.x > clipMax.x || p.y > clipMax.y)) return false;
    const float det = Cross(axisX, axisY);
    // A quad without area has no solution, and dividing by its determinant would give infinities
    // or NaN; it is never hit.
    if (std::fabs(det) < 1e-9f) return false;
    const vec2 d = p - origin;
    const float a = Cross(d, axisY) / det;
    const float b = Cross(axisX, d) / det;
    return a >= -kEdgeEps && a <= 1.0f + kEdgeEps && b >= -kEdgeEps && b <= 1.0f + kEdgeEps;
}

// Tells whether the filled part of an image includes uv, where (0, 0) is the bottom left. For a
// clockwise radial fill of 0.3 from the bottom, the left edge's middle is a quarter turn on and
// covered; the right edge's middle is three quarters on and not.
bool FillCovers(ImageFill method, int origin, float amount, bool clockwise, const vec2& uv) {
    if (method == ImageFill::None || amount >= 1.0f) return true;
    if (amount <= 0.0f) return false;
    switch (method) {
        case ImageFill::Horizontal:
            return origin == 1 ? uv.x >= 1.0f - amount : uv.x <= amount;
        case ImageFill::Vertical:
            return origin == 1 ? uv.y >= 1.0f - amount : uv.y <= amount;
        case ImageFill::Radial: {
            static const vec2 kStart[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // bottom, right, top, left
            // The double modulo keeps the index in 0..3 for negative origins as well: -1 becomes
            // 3, and 5 becomes 1.
            const vec2 s = kStart[((origin % 4) + 4) % 4];
            const vec2 d = uv - vec2(0.5f);
            // The centre has no angle, so it counts as covered by any fill above zero.
            if (d == vec2(0.0f)) return true;
            float a = std::atan2(Cross(s, d), glm::dot(s, d));  // counter-clockwise from the start
            if (clockwise) a = -a;
            if (a < 0.0f) a += 6.28318530718f;
            return a <= amount * 6.28318530718f;
        }
        case ImageFill::None:
            break;
    }
    return true;
}

// ---------------------------------------------------------------- registration

UISystem::UISystem() {
    elements_.reserve(256);
    canvases_.reserve(8);
    sortedCanvases_.reserve(8);
    pendingLayout_.reserve(256);
}

UISystem& UISystem::Of(World& world) {
    if (UISystem* s = world.system<UISystem>()) return *s;
    if (world.inFrame())
        throw std::logic_error("ui: no UISystem in this world, and one cannot be added during a frame");
    return world.AddSystem<UISystem>();
}

// Takes the size from the world's options once. SetScreenSize calls this first, so that a later
// call cannot put the starting size back over the one it was given.
void UISystem::EnsureScreen() {
    if (screenKnown_) return;
    screenKnown_ = true;
    screenSize_ = CanvasPointsFor(world().options().screenSize);
}

// An object has one slot per component type, so a second component of the same type takes the slot
// over. Only a canvas or a rect changes the frame that children are laid out in, so only those two
// start a layout.
void UISystem::Register(Component* c) {
    EnsureScreen();
    Object* o = c->object();
    Node& n = nodes_[o];
    bool layout = false;
    if (auto* x = dynamic_cast<Canvas*>(c)) {
        n.canvas = x;
        canvases_.push_back(x);
        layout = true;
    } else if (auto* x = dynamic_cast<UIRect*>(c)) {
        n.rect = x;
        layout = true;
    } else if (auto* x = dynamic_cast<Image*>(c)) {
        n.image = x;
    } else if (auto* x = dynamic_cast<TextLabel*>(c)) {
        n.text = x;
    } else if (auto* x = dynamic_cast<Shadow*>(c)) {
        n.shadow = x;
    } else if (auto* x = dynamic_cast<Button*>(c)) {
        n.button = x;
    } else if (auto* x = dynamic_cast<Mask*>(c)) {
        n.mask = x;
    } else if (auto* x = dynamic_cast<Joystick*>(c)) {
        n.joystick = x;
        if (x->hideWhenReleased && x->background) x->background->SetActive(false);
    }
    if (layout) {
        LayoutSubtree(o);
        // During a load the parents' rects may attach after their children: lay out once more
        // before the first frame. Elements created during play keep the position set right after.
        if (!world().inFrame()) pendingLayout_.push_back(o);
    }
}

// Each slot is compared with c before it is cleared, so removing a component whose slot was taken
// over by another leaves the other in place. The press and joystick pointers go too, or the next
// move or release would use a detached component.
void UISystem::Unregister(Component* c) {
    Object* o = c->object();
    auto it = nodes_.find(o);
    if (it == nodes_.end()) return;
    Node& n = it->second;
    if (n.canvas == c) {
        n.canvas = nullptr;
        canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
    }
    if (n.rect == c) n.rect = nullptr;
    if (n.image == c) n.image = nullptr;
    if (n.text == c) n.text = nullptr;
    if (n.shadow == c) n.shadow = nullptr;
    if (n.button == c) n.button = nullptr;
    if (n.mask == c) n.mask = nullptr;
    if (n.joystick == c) {
        n.joystick->Release();
        n.joystick = nullptr;
    }
    if (pressedButton_ == c) pressedButton_ = nullptr;
    if (activeJoystick_ == c) activeJoystick_ = nullptr;
    // Entries are blanked in place, not erased, so the others keep their indices and addresses.
    // HitTest passes over an entry with a null object.
    for (UIElement& e : elements_)
        if (e.object == o) e = UIElement{};  // stale until the next walk
    // The last UI component is gone, so the object must leave pendingLayout_ as well: BeginFrame
    // dereferences what it finds there.
    if (n.empty()) {
        nodes_.erase(it);
        pendingLayout_.erase(std::remove(pendingLayout_.begin(), pendingLayout_.end(), o),
                             pendingLayout_.end());
    }
}

// ---------------------------------------------------------------- layout

void UISystem::SetScreenSize(const vec2& points, const vec4& safeInsets) {
    EnsureScreen();
    // An unchanged size must not lay anything out, since that would overwrite positions that
    // tweens or game code have set since.
    if (points == screenSize_ && safeInsets == safeInsets_) return;
    screenSize_ = points;
    safeInsets_ = safeInsets;
    LayoutAll();
}

// Gives the frame that a child's anchors refer to, in the parent's local space. A canvas spans
// from (0, 0) to the screen size, while a rect starts at minus its pivot's share of its size. Any
// other parent gives an empty frame at its origin.
void UISystem::ParentFrame(const Object* parent, vec2& min, vec2& size) const {
    min = vec2(0.0f);
    size = vec2(0.0f);
    if (!parent) return;
    auto it = nodes_.find(parent);
    if (it == nodes_.end()) return;
    if (it->second.canvas) {
        size = screenSize_;
    } else if (const UIRect* r = it->second.rect) {
        min = r->localMin();
        size = r->rectSize_;
    }
}

// In a 1000 x 500 frame at (0, 0), a rect with both anchors and the pivot at (0.5, 1), size (200,
// 80) and offset (0, -20) has no span, so it is 200 x 80 and sits at (500, 480). With x anchors 0
// and 1 and a width of -40, the span is 1000 and the width 960.
void UISystem::Layout(Object* o, const vec2& parentMin, const vec2& parentSize) {
    // An object with neither canvas nor rect leaves these at zero, so the anchors of its children
    // all collapse onto its origin.
    vec2 childMin(0.0f), childSize(0.0f);
    auto it = nodes_.find(o);
    if (it != nodes_.end() && it->second.canvas) {
        childSize = screenSize_;
    } else if (it != nodes_.end() && it->second.rect) {
        UIRect& r = *it->second.rect;
        vec2 frameMin = parentMin, frameSize = parentSize;
        // The insets are left, bottom, right and top in x, y, z and w: the first two move the
        // frame's corner, and both sides come off its size. The result stops at zero when the
        // insets exceed the frame.
        if (r.safeArea) {
            frameMin += vec2(safeInsets_.x, safeInsets_.y);
            frameSize = glm::max(
                frameSize - vec2(safeInsets_.x + safeInsets_.z, safeInsets_.y + safeInsets_.w), vec2(0.0f));
        }
        const vec2 span = (r.anchorMax - r.anchorMin) * frameSize;
        r.rectSize_ = glm::max(span + r.size, vec2(0.0f));
        const vec2 anchorLo = frameMin + r.anchorMin * frameSize;
        const vec2 ref = anchorLo + r.pivot * span;
        const vec2 p = ref + r.anchoredPosition;
        // Only x and y belong to the layout; z is carried over because game code sets it.
        o->setLocalPosition(vec3(p, o->localPosition().z));
        childMin = r.localMin();
        childSize = r.rectSize_;
    }
    for (Object* ch : o->children()) Layout(ch, childMin, childSize);
}

// Reads the parent's rect as it was last computed, so the parent has to be laid out before this
// subtree, or the subtree is placed against an old size.
void UISystem::LayoutSubtree(Object* root) {
    if (!root) return;
    EnsureScreen();
    vec2 min, size;
    ParentFrame(root->parent(), min, size);
    Layout(root, min, size);
}

void UISystem::LayoutAll() {
    EnsureScreen();
    // A canvas inside another is laid out twice, with the same result, since layout works from the
    // fields and not from the previous position.
    for (Canvas* c : canvases_) LayoutSubtree(c->object());
}

void UISystem::OnSceneLoaded() {
    pendingLayout_.clear();
    LayoutAll();
}

void UISystem::OnSceneUnload() {
    // A press in progress is dropped without onUp or onClick, and the walk is emptied because its
    // entries point at objects of the scene being unloaded.
    pressedButton_ = nullptr;
    if (activeJoystick_) activeJoystick_->Release();
    activeJoystick_ = nullptr;
    elements_.clear();
}

// ---------------------------------------------------------------- walk

void UISystem::Refresh() {
    // Clearing keeps the capacity, so a walk of similar size does not allocate again.
    elements_.clear();
    sortedCanvases_.assign(canvases_.begin(), canvases_.end());
    // Ties are broken by the unique creation serial, so a plain sort gives the stable order without
    // the temporary buffer std::stable_sort allocates on every frame.
    std::sort(sortedCanvases_.begin(), sortedCanvases_.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
        return a->object()->serial() < b->object()->serial();
    });
    for (Canvas* c : sortedCanvases_) {
        Object* o = c->object();
        if (!o->alive() || !o->activeInHierarchy() || !c->enabled()) continue;
        // A canvas nested in another canvas's tree is drawn with that tree, not twice.
        bool nested = false;
        // Looks at all ancestors and not just the parent, since plain objects may lie between two
        // canvases. The outer canvas need not be enabled to count, so a canvas inside a disabled
        // one is not drawn either.
        for (Object* p = o->parent(); p && !nested; p = p->parent()) {
            auto it = nodes_.find(p);
            nested = it != nodes_.end() && it->second.canvas;
        }
        if (!nested) Walk(o, 0, vec2(-1e9f), vec2(1e9f), false, 0);
    }
}

// The clip arguments are passed by value: a mask narrows them for its own children, and its
// siblings still get the wider ones.
void UISystem::Walk(Object* o, int depth, vec2 clipMin, vec2 clipMax, bool clipped, int maskDepth) {
    if (!o->activeInHierarchy()) return;
    auto it = nodes_.find(o);
    size_t index = SIZE_MAX;
    if (it != nodes_.end()) {
        const Node& n = it->second;
        // A canvas or a shadow alone makes no element; its children are still visited.
        if (n.rect || n.image || n.text || n.button || n.joystick || n.mask) {
            UIElement e;
            e.object = o;
            e.depth = depth;
            e.clipMin = clipMin;
            e.clipMax = clipMax;
            e.clipped = clipped;
            e.maskDepth = maskDepth;
            e.image = n.image && n.image->enabled() ? n.image : nullptr;
            e.text = n.text && n.text->enabled() && !n.text->worldSpace ? n.text : nullptr;
            e.shadow = n.shadow && n.shadow->enabled() ? n.shadow : nullptr;
            e.button = n.button && n.button->enabled() ? n.button : nullptr;
            e.joystick = n.joystick && n.joystick->enabled() ? n.joystick : nullptr;
            e.mask = n.mask && n.mask->enabled() ? n.mask : nullptr;
            vec2 mn(0.0f), mx(0.0f);
            // Without a rect, the sprite's own size is centred on the object. With neither, the
            // quad has no area, so the element can carry a button but is not hit itself.
            if (n.rect) {
                mn = n.rect->localMin();
                mx = n.rect->localMax();
            } else if (e.image && e.image->sprite) {
                mx = e.image->sprite->sizePoints() * 0.5f;
                mn = -mx;
            }
            const mat4& m = o->localToWorld();
            // The corner is a point and takes the matrix's translation (w = 1); the axes are
            // directions and must not (w = 0).
            e.origin = vec2(m * vec4(mn, 0.0f, 1.0f));
            e.axisX = vec2(m * vec4(mx.x - mn.x, 0.0f, 0.0f, 0.0f));
            e.axisY = vec2(m * vec4(0.0f, mx.y - mn.y, 0.0f, 0.0f));
            // A button is no target by itself: it needs an image or label, its own or a
            // descendant's, to catch the touch that HandlerAt then carries up to it. The image's
            // colour is not looked at, so a transparent one still blocks what lies below.
            e.raycastTarget =
                (e.image && e.image->raycastTarget) || (e.text && e.text->raycastTarget) || e.joystick;
            index = elements_.size();
            elements_.push_back(e);
            // Touch clipping uses the upright box around the mask's quad, cut with the clip it
            // inherited: 0..100 and 60..150 leave 60..100. The mask's own entry was stored above,
            // so it keeps the outer clip.
            if (e.mask) {
                const vec2 c0 = e.origin, c1 = e.origin + e.axisX, c2 = e.origin + e.axisY, c3 = c1 + e.axisY;
                const vec2 lo = glm::min(glm::min(c0, c1), glm::min(c2, c3));
                const vec2 hi = glm::max(glm::max(c0, c1), glm::max(c2, c3));
                clipMin = glm::max(clipMin, lo);
                clipMax = glm::min(clipMax, hi);
                clipped = true;
                ++maskDepth;
            }
        }
    }
    for (Object* ch : o->children()) Walk(ch, depth + 1, clipMin, clipMax, clipped, maskDepth);
    // The element's subtree is now exactly the range from index to endIndex, which BuildDrawList
    // uses to end a mask. It goes by index because the children's push_back may have moved the
    // storage.
    if (index != SIZE_MAX) elements_[index].endIndex = static_cast<uint32_t>(elements_.size());
}

const UIElement* UISystem::Find(const Object* o) const {
    for (const UIElement& e : elements_)
        if (e.object == o) return &e;
    return nullptr;
}

const UIElement* UISystem::HitTest(const vec2& p) const {
    for (size_t i = elements_.size(); i-- > 0;) {
        const UIElement& e = elements_[i];
        if (e.object && e.raycastTarget && e.Contains(p)) return &e;
    }
    return nullptr;
}

// Returns the button or joystick that answers for p. A topmost target with no handler above it
// gives null, which is how a plain panel blocks the buttons under it. A disabled handler is passed
// over, but one that is merely not interactable is returned and so swallows the press. The climb
// ends at the nearest canvas.
Component* UISystem::HandlerAt(const vec2& p) const {
    const UIElement* hit = HitTest(p);
    if (!hit) return nullptr;
    // The press bubbles up to the nearest handler (a button's label or icon is usually the hit).
    for (Object* o = hit->object; o; o = o->parent()) {
        auto it = nodes_.find(o);
        if (it == nodes_.end()) continue;
        const Node& n = it->second;
        if (n.button && n.button->enabled()) return n.button;
        if (n.joystick && n.joystick->enabled()) return n.joystick;
        if (n.canvas) break;
    }
    return nullptr;
}

// ---------------------------------------------------------------- input

void UISystem::BeginFrame() {
    EnsureScreen();
    // Must precede the walk, which copies positions into elements_.
    if (!pendingLayout_.empty()) {
        for (Object* o : pendingLayout_) LayoutSubtree(o);
        pendingLayout_.clear();
    }
    // A joystick that let go outside PointerUp is forgotten here, or PointerMove would keep
    // dragging it while the finger is down.
    if (activeJoystick_ && !activeJoystick_->engaged()) activeJoystick_ = nullptr;
    Refresh();
    if (world().paused()) return;  // the veil covers everything: nothing reaches the screens

    const InputState& in = world().input();
    if (!in.pressPaths.empty()) {
        for (const std::string& path : in.pressPaths) PressPath(path);
        Refresh();  // the presses may have changed the screens the pointer and keys meet
    }
    const bool held = in.pointerHeld;
    const vec2 p = in.pointerPosition;
    // An edge counts if its flag is set or if held differs from the last frame handled, so a
    // finger lifted during a pause still gives its release on the first frame after it.
    const bool down = in.pointerDown || (held && !lastHeld_);
    const bool up = in.pointerUp || (!held && lastHeld_);
    if (down) focusShown_ = false;  // a finger or the mouse: the keyboard focus steps aside
    if (held) {
        if (lastHeld_ && in.pointerUp && in.pointerDown)
            PointerUp(p);  // lifted and pressed again in one frame
        if (down)
            PointerDown(p);
        else
            PointerMove(p);
    } else {
        // With down and up both set and nothing held before, the button gets its press and its
        // release in this one frame. If the pointer was already held, only the release of the
        // earlier press is delivered.
        if (down && !lastHeld_) PointerDown(p);  // a tap within one frame
        if (up || down) PointerUp(p);
    }
    lastHeld_ = held;

    // Arrows and the d-pad move the focus while no level is in play (in play the arrows steer).
    vec2 nav(0.0f);
    if (in.GetKeyDown(Key::Left) || in.GetPadDown(PadButton::DpadLeft)) nav.x -= 1.0f;
    if (in.GetKeyDown(Key::Right) || in.GetPadDown(PadButton::DpadRight)) nav.x += 1.0f;
    if (in.GetKeyDown(Key::Down) || in.GetPadDown(PadButton::DpadDown)) nav.y -= 1.0f;
    if (in.GetKeyDown(Key::Up) || in.GetPadDown(PadButton::DpadUp)) nav.y += 1.0f;
    const UIElement* focusedElement = ElementOf(focused_);
    const bool focusReachable = focusedElement != nullptr && Reachable(*focusedElement);
    // Opposite keys cancel out to zero and move nothing.
    if (nav != vec2(0.0f) && !inPlay()) {
        // The first arrow only brings the focus up on a starting button; the following ones move
        // it. The same happens when the focused button can no longer be reached.
        if (focusShown_ && focusReachable) {
            MoveFocus(nav);
        } else {
            focused_ = FirstFocus();
            focusShown_ = true;
        }
    }

    if (in.GetKeyDown(Key::Enter) || in.GetPadDown(PadButton::A)) {
        // A shown focus takes Enter ahead of the default button. Without one, focusedButton
        // returns null and the default button is pressed.
        if (Button* f = focusedButton()) {
            f->Press();
        } else {
            PressKeyButton(false);
        }
    }
    if (in.GetKeyDown(Key::Escape) || in.GetPadDown(PadButton::B)) PressKeyButton(true);
}

// A finger that is down at the resume must not press what appears under it. With pointerDown
// cleared and lastHeld_ set, BeginFrame finds no down edge and calls PointerMove instead.
void UISystem::OnPauseChanged(bool paused) {
    if (paused) return;
    InputState& in = world().input();
    in.pointerDown = false;
    if (in.pointerHeld) lastHeld_ = true;  // held through the resume: it moves, it does not press
}

// Unlike the keys, a press by path does not go through Reachable, so an element covering the
// button does not stop it. A failed lookup is only logged, and the remaining paths still run.
void UISystem::PressPath(const std::string& path) {
    Object* o = world().Find(path);
    Button* b = o != nullptr && o->activeInHierarchy() ? o->Get<Button>() : nullptr;
    if (b == nullptr || !b->isActiveAndEnabled() || !b->interactable) {
        world().log().Warning("ui: a press by path found no active button at '" + path + "'");
        return;
    }
    b->Press();
}

void UISystem::PointerDown(const vec2& p) {
    Component* h = HandlerAt(p);
    if (auto* b = dynamic_cast<Button*>(h)) {
        if (!b->interactable) return;
        pressedButton_ = b;
        b->pressed_ = true;
        b->onDown.Invoke();
        // onDown may have hidden the button or made it not interactable, so both are tested again
        // before the click.
        if (b->clickOnPress && b->isActiveAndEnabled() && b->interactable) b->onClick.Invoke();
    } else if (auto* j = dynamic_cast<Joystick*>(h)) {
        activeJoystick_ = j;
        j->Engage(p);
    }
}

void UISystem::PointerMove(const vec2& p) {
    // Once engaged, the joystick gets all movement, even outside its rect, until the pointer
    // lifts.
    if (activeJoystick_) {
        activeJoystick_->Drag(p);
        return;
    }
    // A button that acted on the press and went away with its screen (the tap to play): the finger
    // still down goes on to the joystick now shown under it, and steers without lifting.
    Button* b = pressedButton_;
    if (b == nullptr || !b->clickOnPress || b->isActiveAndEnabled()) return;
    // The press ends here without onUp. Since pressedButton_ is cleared whether or not a joystick
    // is found, the hand-over is tried only once, on the first move after the button went away.
    b->pressed_ = false;
    pressedButton_ = nullptr;
    if (auto* j = dynamic_cast<Joystick*>(HandlerAt(p))) {
        activeJoystick_ = j;
        j->Engage(p);
    }
}

void UISystem::PointerUp(const vec2& p) {
    if (activeJoystick_) {
        activeJoystick_->Release();
        activeJoystick_ = nullptr;
    }
    Button* b = pressedButton_;
    // Cleared before the callbacks run, so a handler that unloads the scene or starts something
    // new finds no press pending.
    pressedButton_ = nullptr;
    if (!b) return;
    b->pressed_ = false;
    if (!b->isActiveAndEnabled()) return;  // hidden while held: no release, no click
    b->onUp.Invoke();
    // The walk is from this frame's start; onUp may have hidden things, so test the button again.
    if (!b->clickOnPress && b->isActiveAndEnabled() && b->interactable && HandlerAt(p) == b)
        b->onClick.Invoke();
}

bool UISystem::Reachable(const UIElement& e) const {
    // The test is made at the quad's centre alone, so a button whose centre is covered or clipped
    // away by a mask counts as out of reach, even if an edge of it shows.
    Button* b = e.button;
    // Only a button a finger could reach: a cover above it takes the key press too.
    return b != nullptr && b->interactable && b->isActiveAndEnabled() && HandlerAt(e.center()) == b;
}

const UIElement* UISystem::ElementOf(const Button* b) const {
    if (b == nullptr) return nullptr;
    for (const UIElement& e : elements_)
        if (e.button == b) return &e;
    return nullptr;
}

Button* UISystem::TopmostKeyButton(bool cancel) const {
    for (size_t i = elements_.size(); i-- > 0;) {
        const UIElement& e = elements_[i];
        if (e.button && (cancel ? e.button->isCancel : e.button->isDefault) && Reachable(e)) return e.button;
    }
    return nullptr;
}

void UISystem::PressKeyButton(bool cancel) {
    if (Button* b = TopmostKeyButton(cancel)) b->Press();
}

// Prefers the topmost default button, then the topmost reachable one of any kind; null when the
// screens have none.
Button* UISystem::FirstFocus() const {
    if (Button* b = TopmostKeyButton(false)) return b;
    for (size_t i = elements_.size(); i-- > 0;)
        if (Reachable(elements_[i])) return elements_[i].button;
    return nullptr;
}

// The direction must not be zero, as it is normalised. Going right from (0, 0), a button at (100,
// 0) scores 100 and one at (60, 30) scores 60 + 2 * 30 = 120, so the first wins. Buttons behind or
// level with the focus are skipped, and with none ahead the focus stays.
void UISystem::MoveFocus(const vec2& direction) {
    const UIElement* from = ElementOf(focused_);
    if (from == nullptr) return;
    const vec2 d = glm::normalize(direction);
    const vec2 c0 = from->center();
    // The nearest reachable button ahead, a sideways offset counting double.
    Button* best = nullptr;
    float bestScore = 1e30f;
    for (const UIElement& e : elements_) {
        if (e.button == nullptr || e.button == focused_ || !Reachable(e)) continue;
        const vec2 v = e.center() - c0;
        const float ahead = glm::dot(v, d);
        if (ahead <= 1.0f) continue;
        const float side = std::fabs(v.x * d.y - v.y * d.x);
        const float score = ahead + 2.0f * side;
        if (score < bestScore) {
            bestScore = score;
            best = e.button;
        }
    }
    if (best != nullptr) focused_ = best;
}

// Calls Refresh, so element pointers obtained earlier are no longer valid after it. The result may
// be null while the focus is shown, when no button can be reached.
Button* UISystem::focusedButton() {
    if (!focusShown_) return nullptr;
    Refresh();  // the screens as they are now: a press may have opened one since the last walk
    const UIElement* e = ElementOf(focused_);
    // The screen changed under the focus: it moves to the new one.
    if (e == nullptr || !Reachable(*e)) focused_ = FirstFocus();
    return focused_;
}

// A joystick in the last walk, held or not, is what counts as a level in play.
bool UISystem::inPlay() const {
    for (const UIElement& e : elements_)
        if (e.joystick != nullptr) return true;
    return false;
}

bool UISystem::PauseKeyPressed(bool paused) {
    const InputState& in = world().input();
    const bool startOrBack = in.GetPadDown(PadButton::Start) || in.GetPadDown(PadButton::Back);
    const bool escapeOrB = in.GetKeyDown(Key::Escape) || in.GetPadDown(PadButton::B);
    // While paused, any of the four keys answers true. Otherwise Start and Back always do, and
    // Escape or B only when no reachable cancel button would take the key and a joystick is shown.
    if (paused || startOrBack) return startOrBack || escapeOrB;
    if (!escapeOrB) return false;
    Refresh();
    return TopmostKeyButton(true) == nullptr && inPlay();
}

// ---------------------------------------------------------------- drawing

void UISystem::BuildDrawList(CanvasDrawList& out) {
    Refresh();
    out.Clear();
    uint32_t maskEnds[32];
    int maskTop = 0;
    for (size_t i = 0; i < elements_.size(); ++i) {
        // Closes masks whose subtree has ended before this element is drawn: one with endIndex 5
        // still covers element 4 and is popped at 5. Inner masks end no later than outer ones, so
        // looking at the top is enough.
        while (maskTop > 0 && maskEnds[maskTop - 1] <= i) {
            out.PopMask();
            --maskTop;
        }
        const UIElement& e = elements_[i];
        if (!e.object) continue;
        auto fillImage = [&](CanvasImage& ci, const Image* img) {
            ci.origin = e.origin;
            ci.axisX = e.axisX;
            ci.axisY = e.axisY;
            ci.sprite = img ? img->sprite : nullptr;
            ci.color = img ? img->color : Color(1.0f);
            if (img && e.button && e.button->pressed()) ci.color *= e.button->pressedTint;
            ci.sliced = img ? img->sliced : false;
            if (img) {
                switch (img->fillMethod) {
                    case ImageFill::None:
                        ci.fill = FillMethod::None;
                        break;
                    case ImageFill::Horizontal:
                        ci.fill = FillMethod::Horizontal;
                        break;
                    case ImageFill::Vertical:
                        ci.fill = FillMethod::Vertical;
                        break;
                    case ImageFill::Radial:
                        ci.fill = FillMethod::Radial360;
                        break;
                }
                ci.fillAmount = std::clamp(img->fillAmount, 0.0f, 1.0f);
                ci.fillOrigin = img->fillOrigin;
                ci.fillClockwise = img->fillClockwise;
            }
            if (e.shadow) {
                ci.shadow = true;
                ci.shadowOffset = e.shadow->effectDistance;
                ci.shadowColor = e.shadow->effectColor;
            }
        };
        // A fully transparent image is still added when it has a shadow to cast.
        const bool showImage =
            e.image && (e.image->color.w > 0.0f || e.shadow) && (!e.mask || e.mask->showMaskGraphic);
        if (showImage) fillImage(out.AddImage(), e.image);
        if (e.text && !e.text->text.empty()) {
            const float rectH = glm::length(e.axisY);
            auto it = nodes_.find(e.object);
            const float localH =
                (it != nodes_.end() && it->second.rect) ? it->second.rect->rectSize().y : 0.0f;
            // rectH is the height on the canvas and localH the unscaled one, so their ratio is the
            // scale of the object and its parents. A rect 80 high that covers 120 points gives
            // 1.5, and a 36 point font becomes 54.
            const float scale = localH > 0.0f ? rectH / localH : e.object->lossyScale().y;
            auto addText = [&](const vec2& offset, const Color& color, float outline) {
                CanvasText& t = out.AddText();
                t.origin = e.origin + offset;
                t.axisX = e.axisX;
                t.axisY = e.axisY;
                t.text = e.text->text;  // assignment keeps the list's string storage
                t.size = e.text->fontSize * scale;
                t.color = color;
                t.alignH = e.text->alignH;
                t.alignV = e.text->alignV;
                t.wrap = e.text->wrap;
                t.outlineWidth = outline;
                t.outlineColor = e.text->outlineColor;
                t.font = nullptr;
            };
            // Added before the label so that it lies underneath. When the object also has an
            // image, the shadow belongs to that image and the text gets none.
            if (e.shadow && !e.image) addText(e.shadow->effectDistance, e.shadow->effectColor, 0.0f);
            addText(vec2(0.0f), e.text->color, e.text->outlineWidth * scale);
        }
        // The bound keeps maskEnds within its 32 entries; a mask nested deeper is not pushed, and
        // its children are drawn under the outer masks only.
        if (e.mask && maskTop < 32) {
            CanvasImage& m = out.PushMask();
            // A mask without an enabled image passes null here and clips with a plain quad. Any
            // shadow is then switched off, leaving the quad alone as the mask's shape.
            fillImage(m, e.image);
            m.shadow = false;
            maskEnds[maskTop++] = e.endIndex;
        }
    }
    while (maskTop-- > 0) out.PopMask();
    // Has to follow the loop, because focusedButton rebuilds elements_, and the last PopMask, so
    // that no mask cuts the frame. The button it returns is in the new walk, so ElementOf finds
    // it.
    if (Button* f = focusedButton()) AddFocusFrame(out, *ElementOf(f));
}

void UISystem::AddFocusFrame(CanvasDrawList& out, const UIElement& e) const {
    // Four bars around the button's quad, over everything: where Enter and A will press.
    constexpr float kGap = 10.0f, kWidth = 7.0f;
    // The lengths turn the axes into unit vectors, so the frame follows a rotated button while its
    // gap and thickness stay in points. A quad too thin to divide by gets no frame.
    const float w = glm::length(e.axisX), h = glm::length(e.axisY);
    if (w < 1e-3f || h < 1e-3f) return;
    const vec2 ux = e.axisX / w, uy = e.axisY / h;
    const vec2 o = e.origin - kGap * (ux + uy);
    const float W = w + 2.0f * kGap, H = h + 2.0f * kGap;
    auto bar = [&](const vec2& at, const vec2& ax, const vec2& ay) {
        CanvasImage& i = out.AddImage();
        i.origin = at;
        i.axisX = ax;
        i.axisY = ay;
        i.sprite = nullptr;
        i.color = Color(1.0f);
        i.shadow = true;
        i.shadowOffset = vec2(0.0f, -3.0f);
        i.shadowColor = Color(0.17f, 0.17f, 0.23f, 0.8f);
    };
    // For a 200 x 80 button the outer size is 220 x 100: two bars of 220 x 7 at heights 0 and 93,
    // then two of 7 x 86 between them, so the corners are not drawn twice.
    bar(o, ux * W, uy * kWidth);
    bar(o + uy * (H - kWidth), ux * W, uy * kWidth);
    bar(o + uy * kWidth, ux * kWidth, uy * (H - 2.0f * kWidth));
    bar(o + ux * (W - kWidth) + uy * kWidth, ux * kWidth, uy * (H - 2.0f * kWidth));
}

// With a 60 degree field of view and a screen 1000 points high, a point covers about 0.0115 world
// units at depth 10, so a minimum of 30 points needs 0.35 and a size of 0.5 stays. At depth 20 it
// needs 0.69, and the text grows to that.
float WorldSizeOnScreenAtLeast(float worldSize, float minPoints, const vec3& at, const Projection& camera,
                               float screenHeightPoints) {
    if (minPoints <= 0.0f || screenHeightPoints <= 0.0f) return worldSize;
    // Depth is measured along the camera's forward axis, not as straight distance, so labels at
    // the screen's edge get the same size as those in the middle.
    const float depth = glm::dot(at - camera.position, camera.rotation * vec3(0.0f, 0.0f, 1.0f));
    if (depth <= camera.nearClip) return worldSize;
    // World units per canvas point at that depth, across the picture's height.
    const float perPoint =
        2.0f * depth * std::tan(glm::radians(camera.ClampedFieldOfView()) * 0.5f) / screenHeightPoints;
    return std::max(worldSize, minPoints * perPoint);
}

void UISystem::BuildWorldTexts(SceneDrawList& out) const {
    // Goes over the nodes and not the walk, so a world-space label needs no canvas above it. The
    // minimum screen size applies only when the draw list has a camera.
    for (const auto& [o, n] : nodes_) {
        const TextLabel* t = n.text;
        if (!t || !t->worldSpace || !t->isActiveAndEnabled() || t->text.empty()) continue;
        WorldTextItem& w = out.AddText();
        w.position = o->position();
        w.text = t->text;
        w.worldSize = t->worldSize * o->lossyScale().y;
        if (out.hasCamera)
            w.worldSize = WorldSizeOnScreenAtLeast(w.worldSize, t->minScreenSize, w.position, out.camera,
                                                   screenSize_.y);
        w.color = t->color;
        w.outlineColor = t->outlineColor;
        w.outlineWidth = t->outlineWidth;
        w.font = nullptr;
    }
}

}  // namespace munch
