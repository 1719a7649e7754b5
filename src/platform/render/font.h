// Fonts and text layout. A TrueType face from a Debian font package is baked once into a signed
// distance field atlas (stb_truetype), so one atlas draws crisp text at any size and outlines come
// from the same field. Metrics and layout need no GL: the ui module measures text headless.
// Sizes are in canvas points; a size is the height from the deepest descender to the tallest ascender.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace munch {

enum class TextAlignH : uint8_t { Left, Center, Right };
enum class TextAlignV : uint8_t { Top, Middle, Bottom };

// One glyph of laid-out text: a quad in points relative to the box's bottom-left, and its atlas uv.
struct GlyphQuad {
    vec2 min, max;      // points, y up
    vec2 uvMin, uvMax;  // atlas, v down (row 0 at the top)
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    vec2 size{0.0f};  // width of the widest line, height of all lines, in points
    int lines = 0;
    void Clear() {
        quads.clear();
        size = vec2(0.0f);
        lines = 0;
    }
};

class Font {
  public:
    // Loads and bakes a TTF file; throws naming the file when it cannot be read or parsed.
    static std::unique_ptr<Font> Load(const std::string& path);
    // The game's face: Comfortaa Bold (fonts-comfortaa), else DejaVu Sans Bold (fonts-dejavu-core).
    // Missing both is one error naming both packages. Loaded on first use.
    static Font& Default();
    // Starts baking the default face on a background thread (the window calls it before making its
    // context, which takes about as long); Default() then waits for it. Safe to call more than once.
    static void PreloadDefault();
    // The candidate paths Default() tries, in order, with their packages.
    struct Candidate {
        const char* path;
        const char* package;
    };
    static const std::vector<Candidate>& DefaultCandidates();
    // The first candidate whose file exists; none is one error naming every path and package.
    static std::unique_ptr<Font> LoadFirst(const std::vector<Candidate>& candidates);

    ~Font();
    const std::string& path() const { return path_; }

    // Metrics at a size in points.
    float LineHeight(float size) const { return lineHeightEm_ * size; }
    float Ascent(float size) const { return ascentEm_ * size; }
    float Advance(uint32_t codepoint, float size) const;
    // Width of one line (no wrapping), in points.
    float MeasureWidth(std::string_view utf8, float size) const;

    // Lays `utf8` out inside a box of `boxSize` points. wrapWidth > 0 breaks lines at spaces to fit.
    // '\n' starts a new line. Reuses `out`'s storage (no allocation once it is big enough).
    void Layout(std::string_view utf8, float size, const vec2& boxSize, TextAlignH h, TextAlignV v, bool wrap,
                TextLayout& out) const;

    // The distance field atlas: one byte per texel, 128 = the glyph's edge, +-kSdfRangePx texels of
    // range at the bake size.
    int atlasWidth() const { return atlasW_; }
    int atlasHeight() const { return atlasH_; }
    const std::vector<uint8_t>& atlasPixels() const { return atlas_; }
    // Distance field range in em units: one em = the bake size. Shaders scale edge softness by it.
    float sdfRangeEm() const;

    static constexpr int kBakePx = 40;
    static constexpr int kSdfPaddingPx = 7;
    static constexpr uint8_t kSdfOnEdge = 128;

  private:
    Font() = default;
    struct Glyph {
        float advanceEm = 0;
        vec2 offsetEm{0.0f};  // quad top-left relative to the pen, y up
        vec2 sizeEm{0.0f};
        vec2 uvMin{0.0f}, uvMax{0.0f};
        bool present = false;
    };
    const Glyph& GlyphFor(uint32_t cp) const;
    float Kern(uint32_t a, uint32_t b) const;

    std::string path_;
    std::vector<uint8_t> ttf_;
    struct Info;
    std::unique_ptr<Info> info_;
    float scaleEmPerUnit_ = 0;
    float ascentEm_ = 0, descentEm_ = 0, lineHeightEm_ = 0;
    std::vector<Glyph> glyphs_;  // indexed by codepoint, 0..kMaxCodepoint
    int atlasW_ = 0, atlasH_ = 0;
    std::vector<uint8_t> atlas_;
};

// Next codepoint of a UTF-8 string (advances i); malformed bytes give U+FFFD.
uint32_t DecodeUtf8(std::string_view s, size_t& i);

}  // namespace munch
