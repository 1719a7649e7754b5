// The game's own UI pictures, drawn on the CPU at start-up into the renderer's sprite atlas, next to
// its built-in shapes (white, circle, rounded, rounded_small, blob, ring, shine, arrow): a soft panel
// shadow, the coin, a star, a hand for the onboarding hint, a gear, a marker dot, radial rays, and a
// picture per environment theme ("theme_meadow" ...) and per skin ("skin_0" ...). docs/sprites.md
// lists every name with what it shows. Scene files name sprites through the "sprite" asset kind.
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/render/sprites.h"

namespace munch {

struct ThemeArt {
    const char* name;  // sprite "theme_<name>"
    Color skyTop, skyBottom, ground;
};
struct SkinArt {
    Color body, belly;  // sprite "skin_<index>"
};
const std::vector<ThemeArt>& ThemeArtTable();
const std::vector<SkinArt>& SkinArtTable();

// Adds the game's pictures to `lib` (once per library); returns the names added. Registered as a
// painter of the main library (platform/ui/ui_sprites.h), which runs it on first use.
std::vector<std::string> AddGameSprites(SpriteLibrary& lib);

}  // namespace munch
