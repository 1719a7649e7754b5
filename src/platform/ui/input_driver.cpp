// Scripted pointer and keys for headless runs.
#include "platform/ui/input_driver.h"

#include "platform/scene/object.h"
#include "platform/ui/ui_system.h"

namespace munch {

// Writes scripted pointer and key state into the world's input and advances the world in fixed
// steps so the UI reacts to it. A press, move or release does nothing until a Step follows, so Tap
// and Drag step after each change.
void InputDriver::Press(const vec2& p) {
    world_.input().ScriptPointer(true, p);
}
void InputDriver::MoveTo(const vec2& p) {
    world_.input().pointerPosition = p;
}
void InputDriver::Release() {
    world_.input().ScriptPointer(false, world_.input().pointerPosition);
}
void InputDriver::Key(munch::Key k) {
    world_.input().TapKey(k);
}

void InputDriver::Step(int frames) {
    for (int i = 0; i < frames; ++i) world_.Step(world_.options().fixedDeltaTime);
}

void InputDriver::Tap(const vec2& p) {
    Press(p);
    Step();
    Release();
    Step();
}

vec2 InputDriver::CenterOf(const Object* o) const {
    if (UISystem* ui = world_.system<UISystem>()) {
        // Walks the canvases again so the centre matches what is shown now. A hidden object is not
        // in the walk and gets its world position.
        ui->Refresh();
        if (const UIElement* e = ui->Find(o)) return e->center();
    }
    return vec2(o->position());
}

bool InputDriver::TapObject(std::string_view path) {
    Object* o = world_.Find(path);
    if (!o) return false;
    Tap(CenterOf(o));
    return true;
}

void InputDriver::Drag(const vec2& from, const vec2& to, int frames) {
    Press(from);
    Step();
    for (int i = 1; i <= frames; ++i) {
        MoveTo(from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames)));
        Step();
    }
}

}  // namespace munch
