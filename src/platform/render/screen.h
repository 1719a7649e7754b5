// The screen as the engine sees it: the canvas size in points (origin bottom-left, y up), the drawable
// size in pixels and the pixels per point. The canvas keeps the reference size (--size, default
// 720x1280) in its tighter dimension and grows in the other, so layouts anchored to edges fit any aspect
// and UI stays crisp at any density. Headless runs use the reference size at scale 1.
#pragma once

#include "platform/math.h"

namespace munch {

struct Screen {
    vec2 referencePoints{720.0f, 1280.0f};  // the --size the app asked for
    vec2 sizePoints{720.0f, 1280.0f};       // canvas size in points
    glm::ivec2 drawablePixels{720, 1280};   // GL framebuffer size
    glm::ivec2 windowCoords{720, 1280};     // SDL window coordinates (mouse events use these)
    float pixelsPerPoint = 1.0f;

    float aspect() const { return sizePoints.x / sizePoints.y; }
    float width() const { return sizePoints.x; }
    float height() const { return sizePoints.y; }

    // Headless: a virtual screen of the reference size at scale 1.
    void SetVirtual(const vec2& reference);
    // Window: recomputes points and scale from the window and drawable sizes.
    void SetFromWindow(const vec2& reference, glm::ivec2 windowSize, glm::ivec2 drawableSize);
    // SDL window coordinates (origin top-left, y down) to canvas points (origin bottom-left, y up).
    vec2 WindowToPoints(const vec2& windowCoord) const;
    // Normalised window position (0..1 from top-left, as SDL's touch events give) to canvas points.
    vec2 NormalizedToPoints(const vec2& normalizedTopLeft) const;
};

}  // namespace munch
