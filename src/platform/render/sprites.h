// UI sprites, all drawn at start-up into one RGBA atlas (no image files): a white square, a circle, a
// rounded rectangle (nine-sliced, so one sprite serves every panel and button size), a soft blob for
// shadows, a ring, a shine strip and an arrow. Other modules add their own generated pictures with Add.
// Sprites are drawn at 2 pixels per point so they stay crisp on high-density screens.
#pragma once

#include <cstdint>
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
    const Sprite* Find(std::string_view name) const;
    // A missing name is an error: "render/sprites: no sprite 'X' (known: ...)".
    const Sprite& Get(std::string_view name) const;
    std::vector<std::string> Names() const;

    // The atlas, rebuilt by Add; version tells the renderer to upload it again.
    int atlasWidth() const { return atlasW_; }
    int atlasHeight() const { return atlasH_; }
    const std::vector<uint8_t>& atlasPixels() const { return atlas_; }
    uint64_t version() const { return version_; }

    static SpriteLibrary& main();

  private:
    void Place(Sprite& s, int w, int h, const std::vector<uint8_t>& rgba);
    std::unordered_map<std::string, Sprite> sprites_;
    int atlasW_ = 1024, atlasH_ = 1024;
    std::vector<uint8_t> atlas_;
    int penX_ = 1, penY_ = 1, rowH_ = 0;
    uint64_t version_ = 1;
};

}  // namespace munch
