// Screen record: the canvas keeps the reference size in its tighter dimension ("expand" scaling).
#include "platform/render/screen.h"

#include <algorithm>

namespace munch {

void Screen::SetVirtual(const vec2& reference) {
    referencePoints = reference;
    sizePoints = reference;
    drawablePixels = glm::ivec2(reference);
    windowCoords = glm::ivec2(reference);
    pixelsPerPoint = 1.0f;
}

void Screen::SetFromWindow(const vec2& reference, glm::ivec2 windowSize, glm::ivec2 drawableSize) {
    referencePoints = reference;
    windowCoords = glm::max(windowSize, glm::ivec2(1));
    drawablePixels = glm::max(drawableSize, glm::ivec2(1));
    const vec2 px(drawablePixels);
    // The scale that fits the reference inside the drawable; the other dimension gets extra points.
    pixelsPerPoint = std::max(1e-4f, std::min(px.x / reference.x, px.y / reference.y));
    sizePoints = px / pixelsPerPoint;
}

vec2 Screen::WindowToPoints(const vec2& windowCoord) const {
    const vec2 n = windowCoord / vec2(windowCoords);
    return NormalizedToPoints(n);
}

vec2 Screen::NormalizedToPoints(const vec2& n) const {
    return vec2(n.x * sizePoints.x, (1.0f - n.y) * sizePoints.y);
}

}  // namespace munch
