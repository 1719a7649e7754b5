// The game's pictures, painted into the main sprite library through its registered painter.
#include "screens/sprite_art.h"

#include <gtest/gtest.h>

#include "platform/ui/ui_sprites.h"

namespace munch {
namespace {

TEST(SpriteArt, GameSpritesExistWithPixels) {
    SpriteLibrary& lib = UISprites();
    for (const char* n : {"coin", "star", "hand", "gear", "dot", "rays", "shadow", "theme_meadow",
                          "theme_space", "skin_0", "skin_7", "rounded", "circle", "ring", "arrow", "shine"}) {
        const Sprite* s = lib.Find(n);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_GT(s->pixelSize.x, 0) << n;
    }
    // The coin's centre is its face colour (#FFD23F), opaque.
    const Sprite& coin = *lib.Find("coin");
    const glm::ivec2 px =
        glm::ivec2((coin.uvMin + coin.uvMax) * 0.5f * vec2(lib.atlasWidth(), lib.atlasHeight()));
    const uint8_t* p = &lib.atlasPixels()[(static_cast<size_t>(px.y) * lib.atlasWidth() + px.x) * 4];
    EXPECT_NEAR(p[0], 0xFF, 3);
    EXPECT_NEAR(p[1], 0xD2, 3);
    EXPECT_NEAR(p[2], 0x3F, 3);
    EXPECT_EQ(p[3], 255);
}

}  // namespace
}  // namespace munch
