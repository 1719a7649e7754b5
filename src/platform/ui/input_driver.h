// Headless touches for tests, bots and scripts: presses, drags and releases the primary pointer at
// canvas points through world.input(), stepping the world between the phases a real finger would
// take one frame each for, and taps keys. Nothing here knows about SDL.
#pragma once

#include <string_view>

#include "platform/math.h"
#include "platform/scene/world.h"

namespace munch {

class InputDriver {
  public:
    explicit InputDriver(World& world) : world_(world) {}

    // State changes only (the next Step sees them).
    void Press(const vec2& point);
    void MoveTo(const vec2& point);
    void Release();
    void Key(Key key);  // down this frame, up again before the next

    // Runs frames at the world's fixed frame time.
    void Step(int frames = 1);
    // Press, one frame, release, one frame.
    void Tap(const vec2& point);
    // The centre of an element as the canvas last laid it out (its object's UI quad); falls back to
    // the object's world position for objects that are not canvas elements.
    vec2 CenterOf(const Object* object) const;
    // Tap on the centre of the object at `path` (World::Find); false when it does not exist.
    bool TapObject(std::string_view path);
    // Press at `from`, one frame, then move to `to` in `frames` equal steps, one frame each; stays held.
    void Drag(const vec2& from, const vec2& to, int frames = 4);

  private:
    World& world_;
};

}  // namespace munch
