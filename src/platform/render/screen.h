// The screen as the engine sees it: the canvas size in points (origin bottom-left, y up), the drawable
// size in pixels and the pixels per point. The canvas keeps the 720 x 1280 reference whole and scales
// it by min(width / 720, height / 1280): the other dimension gains points, so layouts anchored to
// edges use the extra room at any aspect and no screen is cut. The safe area (a notch, rounded
// corners) is an inset in points that layouts may keep their content out of.
#pragma once

#include "platform/math.h"

namespace munch {

struct Screen {
    static constexpr float kReferenceWidth = 720.0f, kReferenceHeight = 1280.0f;
    vec2 sizePoints{720.0f, 1280.0f};      // canvas size in points
    glm::ivec2 drawablePixels{720, 1280};  // GL framebuffer size
    glm::ivec2 windowCoords{720, 1280};    // SDL window coordinates (mouse events use these)
    float pixelsPerPoint = 1.0f;
    vec4 safeInsets{0.0f};  // points kept clear at the left, bottom, right and top edges

    float aspect() const { return sizePoints.x / sizePoints.y; }
    float width() const { return sizePoints.x; }
    float height() const { return sizePoints.y; }

    // Headless: a virtual screen of `pixels` (window coordinates equal to pixels).
    void SetVirtual(const vec2& pixels);
    // Window: recomputes points and scale from the window and drawable sizes.
    void SetFromWindow(glm::ivec2 windowSize, glm::ivec2 drawableSize);
    // SDL window coordinates (origin top-left, y down) to canvas points (origin bottom-left, y up).
    vec2 WindowToPoints(const vec2& windowCoord) const;
    // Normalised window position (0..1 from top-left, as SDL's touch events give) to canvas points.
    vec2 NormalizedToPoints(const vec2& normalizedTopLeft) const;
    // Canvas points to pixels of the drawable (origin bottom-left).
    vec2 PointsToPixels(const vec2& points) const { return points * pixelsPerPoint; }
};

// The canvas size in points of a screen of `pixels`.
vec2 CanvasPointsFor(const vec2& pixels);

}  // namespace munch
