// Screen record: the reference canvas scaled to fit whole, the other dimension gaining points.
#include "platform/render/screen.h"

#include <algorithm>

namespace munch {

namespace {
// Pixels per point that fit the whole reference canvas inside `px`.
float FitScale(const vec2& px) {
    return std::max(1e-4f, std::min(px.x / Screen::kReferenceWidth, px.y / Screen::kReferenceHeight));
}
}  // namespace

vec2 CanvasPointsFor(const vec2& pixels) {
    const vec2 px = glm::max(pixels, vec2(1.0f));
    return px / FitScale(px);
}

void Screen::SetVirtual(const vec2& pixels) {
    SetFromWindow(glm::ivec2(pixels), glm::ivec2(pixels));
}

void Screen::SetFromWindow(glm::ivec2 windowSize, glm::ivec2 drawableSize) {
    windowCoords = glm::max(windowSize, glm::ivec2(1));
    drawablePixels = glm::max(drawableSize, glm::ivec2(1));
    const vec2 px(drawablePixels);
    pixelsPerPoint = FitScale(px);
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
