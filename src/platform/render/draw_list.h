// What one frame draws, as plain data: the 3D scene seen from one camera and the screen canvas.
// Scene systems and the ui module fill these lists; the GL renderer only reads them, and headless
// runs simply never hand them to a renderer. Lists keep their storage between frames (Clear keeps
// capacity), so steady play does not allocate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/font.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/projection.h"
#include "platform/render/sprites.h"

namespace munch {

// ---------------------------------------------------------------- 3D scene
struct DrawItem {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    mat4 model{1.0f};
};

struct BlobShadowItem {
    vec3 position{0.0f};  // centre on the ground, world units
    float radius = 0.5f;
    float opacity = 0.35f;
};

enum class ParticleShape : uint8_t { Square, Circle };

struct ParticleItem {
    vec3 position{0.0f};
    float size = 0.1f;      // world units, edge length / diameter
    float rotation = 0.0f;  // radians about the view axis
    Color color{1.0f};
    ParticleShape shape = ParticleShape::Square;
};

// A ribbon: `count` consecutive points of SceneDrawList::trailPoints, oldest first.
struct TrailPoint {
    vec3 position{0.0f};
    float width = 0.2f;
    Color color{1.0f};
};
struct TrailRange {
    uint32_t first = 0, count = 0;
};

// A label in the world, turned to face the camera.
struct WorldTextItem {
    vec3 position{0.0f};  // centre of the label's box
    std::string text;
    float worldSize = 0.5f;  // font size in world units
    Color color{1.0f};
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    float outlineWidth = 0.0f;   // in font points at size 1 em = worldSize; 0 = none (fraction of size)
    const Font* font = nullptr;  // nullptr = Font::Default()
};

struct SceneDrawList {
    bool hasCamera = false;
    Projection camera;
    Color clearColor{0.5f, 0.7f, 0.9f, 1.0f};                           // shown when there is no sky
    const Material* sky = nullptr;                                      // "_TopColor", "_BottomColor"
    Color ambientGround{0.55f, 0.6f, 0.45f, 1.0f};                      // hemisphere ambient, lower half
    vec3 lightDirection = glm::normalize(vec3(-0.55f, 0.75f, -0.35f));  // towards the key light
    Color lightColor{1.0f, 0.96f, 0.88f, 1.0f};                         // warm key
    Color rimColor{1.0f, 1.0f, 1.0f, 1.0f};
    float time = 0.0f;  // seconds, for animated effects

    std::vector<DrawItem> items;
    std::vector<BlobShadowItem> shadows;
    std::vector<ParticleItem> particles;
    std::vector<TrailPoint> trailPoints;
    std::vector<TrailRange> trails;
    std::vector<WorldTextItem> texts;
    size_t textCount = 0;  // texts[0, textCount) are live; the rest keep their string storage

    void Clear() {
        hasCamera = false;
        sky = nullptr;
        items.clear();
        shadows.clear();
        particles.clear();
        trailPoints.clear();
        trails.clear();
        textCount = 0;
    }
    WorldTextItem& AddText() {
        if (textCount == texts.size()) texts.emplace_back();
        return texts[textCount++];
    }
};

// ---------------------------------------------------------------- screen canvas
// Quads are given by a corner and two edge vectors in canvas points (origin bottom-left, y up):
// corners origin, origin + axisX, origin + axisX + axisY, origin + axisY. Rotation and scale of the
// element are already in the vectors.
enum class FillMethod : uint8_t { None, Horizontal, Vertical, Radial360 };
// Horizontal: 0 = from the left, 1 = from the right. Vertical: 0 = bottom, 1 = top.
// Radial360: where the fill starts: 0 = bottom, 1 = right, 2 = top, 3 = left.

struct CanvasImage {
    vec2 origin{0.0f}, axisX{100.0f, 0.0f}, axisY{0.0f, 100.0f};
    const Sprite* sprite = nullptr;  // nullptr = plain colour
    Color color{1.0f};
    bool sliced = true;  // use the sprite's nine-slice border when it has one
    FillMethod fill = FillMethod::None;
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool shadow = false;  // drop shadow: the same shape, offset, in shadowColor, drawn first
    vec2 shadowOffset{0.0f, -6.0f};
    Color shadowColor{0.0f, 0.0f, 0.0f, 0.25f};
};

struct CanvasText {
    vec2 origin{0.0f}, axisX{100.0f, 0.0f}, axisY{0.0f, 40.0f};  // the label's box
    std::string text;
    float size = 36.0f;  // points
    Color color{1.0f};
    TextAlignH alignH = TextAlignH::Center;
    TextAlignV alignV = TextAlignV::Middle;
    bool wrap = false;
    float outlineWidth = 0.0f;  // points; 0 = none
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    const Font* font = nullptr;  // nullptr = Font::Default()
};

enum class CanvasOp : uint8_t { Image, Text, PushMask, PopMask };
struct CanvasCommand {
    CanvasOp op;
    uint32_t index;  // into images (Image, PushMask) or texts (Text)
};

// Draw order is command order (later = on top). PushMask clips everything until the matching PopMask
// to the mask image's shape (its sprite's alpha above one half); masks nest.
struct CanvasDrawList {
    std::vector<CanvasImage> images;
    std::vector<CanvasText> texts;
    size_t textCount = 0;
    std::vector<CanvasCommand> commands;
    std::vector<uint32_t> maskStack;

    void Clear() {
        images.clear();
        textCount = 0;
        commands.clear();
        maskStack.clear();
    }
    CanvasImage& AddImage() {
        commands.push_back({CanvasOp::Image, static_cast<uint32_t>(images.size())});
        return images.emplace_back();
    }
    CanvasText& AddText() {
        commands.push_back({CanvasOp::Text, static_cast<uint32_t>(textCount)});
        if (textCount == texts.size()) texts.emplace_back();
        return texts[textCount++];
    }
    // The mask shape itself is not drawn; add it as an image first when it should show.
    CanvasImage& PushMask() {
        const uint32_t i = static_cast<uint32_t>(images.size());
        commands.push_back({CanvasOp::PushMask, i});
        maskStack.push_back(i);
        return images.emplace_back();
    }
    void PopMask() {
        if (maskStack.empty()) return;
        commands.push_back({CanvasOp::PopMask, maskStack.back()});
        maskStack.pop_back();
    }
};

}  // namespace munch
