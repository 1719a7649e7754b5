// UI sprites in one RGBA atlas, all generated (no image files): a white square, a circle, a
// rounded rectangle (nine-sliced, so one sprite serves every panel and button size), a soft blob for
// shadows, a ring, a shine strip and an arrow. Other modules add their own generated pictures with Add.
// Sprites are drawn at 2 pixels per point so they stay crisp on high-density screens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math.h"

namespace munch {

struct Sprite {
    std::string name;
    glm::ivec2 pixelSize{0};
    float pixelsPerPoint = 2.0f;
    // Nine-slice insets in sprite pixels (left, bottom, right, top); all zero = stretch the whole picture.
    glm::vec4 border{0.0f};
    vec2 uvMin{0.0f}, uvMax{0.0f};  // in the atlas, v down
    vec2 sizePoints() const { return vec2(pixelSize) / pixelsPerPoint; }
    bool sliced() const { return border != glm::vec4(0.0f); }
};

class SpriteLibrary {
  public:
    SpriteLibrary();  // generates the built-in sprites
    // Adds an RGBA picture (rows top to bottom, straight alpha). Replaces a sprite of the same name.
    const Sprite& Add(std::string name, int width, int height, const std::vector<uint8_t>& rgba,
                      const glm::vec4& border = glm::vec4(0.0f), float pixelsPerPoint = 2.0f);
    // The same, painted only when the atlas's pixels are first asked for after it (a world without a
    // window never asks, so it never paints): `paint` fills width*height RGBA pixels as Add takes them.
    using Painter = std::function<void(std::vector<uint8_t>& rgba)>;
    const Sprite& AddPainted(const std::string& name, int width, int height, Painter paint,
                             const glm::vec4& border = glm::vec4(0.0f), float pixelsPerPoint = 2.0f);
    const Sprite* Find(std::string_view name) const;
    // A missing name is an error: "render/sprites: no sprite 'X' (known: ...)".
    const Sprite& Get(std::string_view name) const;
    std::vector<std::string> Names() const;

    // The atlas, rebuilt by Add; version tells the renderer to upload it again.
    int atlasWidth() const { return atlasW_; }
    int atlasHeight() const { return atlasH_; }
    const std::vector<uint8_t>& atlasPixels() const;
    uint64_t version() const { return version_; }

    // NOLINTNEXTLINE(bugprone-exception-escape): a member named main, not the program's entry point.
    static SpriteLibrary& main();

  private:
    // Finds the picture's place in the atlas (growing it) and sets the sprite's coordinates there.
    glm::ivec2 Place(Sprite& s, int w, int h);
    void Blit(glm::ivec2 at, int w, int h, const std::vector<uint8_t>& rgba) const;
    struct Pending {
        std::string name;
        glm::ivec2 at{0}, size{0};
        Painter paint;
    };
    mutable std::vector<Pending> pending_;  // painted, in the order added, at the next atlasPixels()
    std::unordered_map<std::string, Sprite> sprites_;
    int atlasW_ = 1024, atlasH_ = 1024;
    mutable std::vector<uint8_t> atlas_;
    int penX_ = 1, penY_ = 1, rowH_ = 0;
    uint64_t version_ = 1;
};

}  // namespace munch
