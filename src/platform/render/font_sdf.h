// A glyph's signed distance field, the same bytes as stb_truetype's stbtt_GetGlyphSDF for the same
// arguments, made without its brute force: stb measures every pixel against every edge of the
// outline (a cubic solved per curve); here distances start at the first value that clamps, so an
// edge farther than that from a pixel is passed over, and the inside test is set up once per row.
#pragma once

#include <cstdint>
#include <vector>

struct stbtt_fontinfo;

namespace munch {

struct GlyphSdf {
    int width = 0, height = 0, xoff = 0, yoff = 0;
    std::vector<uint8_t> pixels;  // width * height, rows top down; empty for a glyph without ink
};

GlyphSdf BakeGlyphSdf(const stbtt_fontinfo& info, float scale, int glyph, int padding, uint8_t onEdge,
                      float pixelDistScale);

}  // namespace munch
