// The sprites scene files name through the "sprite" asset kind: the renderer's built-in shapes
// (white, circle, rounded, rounded_small, blob, ring, shine, arrow) and the pictures a game paints
// into the same atlas through a painter it registers from a static object.
#pragma once

#include <string>
#include <vector>

#include "platform/render/sprites.h"

namespace munch {

// Adds pictures to `lib`; returns the names added.
using SpritePainter = std::vector<std::string> (*)(SpriteLibrary& lib);
// Registers a painter; the main library runs each once, on its first use through UISprites().
void AddSpritePainter(SpritePainter painter);
// The main library with every registered painter's pictures.
SpriteLibrary& UISprites();

}  // namespace munch
