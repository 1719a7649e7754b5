// Built-in sprites drawn with analytic coverage (distance to the shape edge, one pixel of smoothing).
#include "platform/render/sprites.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace munch {
namespace {

using Image = std::vector<uint8_t>;

// Rasterises the built-in shapes and packs them, with any sprites added later, into one RGBA atlas
// looked up by name. Add checks the pixels, reserves a place and copies them at once. AddPainted
// only reserves the place and queues the painter, which runs when atlasPixels is next called. Both
// raise version_, and both depend on Place, which fills rows from left to right and doubles the
// atlas height when a sprite does not fit.
uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// White picture whose alpha is `coverage(x, y)` at pixel centres (y measured from the top).
template <class F>
Image Draw(int w, int h, F coverage) {
    Image img(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = ToByte(coverage(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
        }
    return img;
}

// Turns a distance in pixels, negative inside the shape, into coverage: 0.5 on the edge itself, 1
// from half a pixel inside and 0 from half a pixel outside.
float Edge(float signedDistance) {
    return std::clamp(0.5f - signedDistance, 0.0f, 1.0f);
}

// Measures from the inner box left after shrinking the rectangle by r, then subtracts r to round
// the corners. For the 112 px square with r = 48, the pixel centre (56, 0.5) gives 47.5 - 48 =
// -0.5, so it is fully covered.
float RoundedRectDistance(float x, float y, float w, float h, float r) {
    const float qx = std::fabs(x - w * 0.5f) - (w * 0.5f - r);
    const float qy = std::fabs(y - h * 0.5f) - (h * 0.5f - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

SpriteLibrary::SpriteLibrary() {
    atlas_.assign(static_cast<size_t>(atlasW_) * atlasH_ * 4, 0);
    Add("white", 8, 8, Draw(8, 8, [](float, float) { return 1.0f; }), vec4(3.0f));
    Add("circle", 128, 128,
        Draw(128, 128, [](float x, float y) { return Edge(std::hypot(x - 64.0f, y - 64.0f) - 63.0f); }));
    // 24-point corners at 2 px per point; the slice keeps them round at any size.
    Add("rounded", 112, 112,
        Draw(112, 112,
             [](float x, float y) { return Edge(RoundedRectDistance(x, y, 112.0f, 112.0f, 48.0f)); }),
        vec4(50.0f));
    Add("rounded_small", 56, 56,
        Draw(56, 56, [](float x, float y) { return Edge(RoundedRectDistance(x, y, 56.0f, 56.0f, 24.0f)); }),
        vec4(26.0f));
    Add("blob", 128, 128, Draw(128, 128, [](float x, float y) {
            const float d = std::hypot(x - 64.0f, y - 64.0f) / 64.0f;
            const float t = std::clamp(1.0f - d, 0.0f, 1.0f);
            return t * t * (3.0f - 2.0f * t);  // soft falloff, no hard rim
        }));
    Add("ring", 128, 128, Draw(128, 128, [](float x, float y) {
            const float d = std::hypot(x - 64.0f, y - 64.0f);
            // The smaller coverage is the overlap of "inside radius 63" and "outside radius 47", a
            // band 16 px wide.
            return std::min(Edge(d - 63.0f), Edge(47.0f - d));
        }));
    // A slanted soft strip: the shine swept across buttons (clipped to the button by its mask).
    Add("shine", 64, 128, Draw(64, 128, [](float x, float y) {
            // u is 0 on the strip's centre line and reaches 1 at 16 px to either side, where alpha
            // ends. The centre line moves from x = 48 at the top to x = 16 at the bottom.
            const float u = (x - 32.0f + (y - 64.0f) * 0.25f) / 16.0f;
            return std::clamp(1.0f - u * u, 0.0f, 1.0f) * 0.85f;
        }));
    // Upward-pointing arrow head (the off-screen pointer).
    Add("arrow", 96, 96, Draw(96, 96, [](float x, float y) {
            const float cx = std::fabs(x - 48.0f);
            const float yy = y - 8.0f;  // from the tip down
            // The half-width grows by 0.55 px per row, from 0 at the tip (y = 8) to 44 at the base
            // (y = 88).
            const float d = std::max(cx - yy * 0.55f, yy - 80.0f);
            return Edge(d);
        }));
}

glm::ivec2 SpriteLibrary::Place(Sprite& s, int w, int h) {
    // The next row starts below the tallest sprite of the current one, plus a gap.
    if (penX_ + w + 1 > atlasW_) {
        penX_ = 1;
        penY_ += rowH_ + 2;
        rowH_ = 0;
    }
    // The width never changes, so existing rows keep their byte offsets and only v must be
    // rescaled: 0.5 in a 256 px high atlas is row 128, and 0.25 of 512 is the same row. The new
    // sprite `s` is not in the map yet and gets its UVs below, from the final height.
    while (penY_ + h + 1 > atlasH_) {  // grow downwards, keeping what is there
        atlas_.resize(static_cast<size_t>(atlasW_) * atlasH_ * 2 * 4, 0);
        atlasH_ *= 2;
        for (auto& [_, other] : sprites_) {
            other.uvMin.y *= 0.5f;
            other.uvMax.y *= 0.5f;
        }
    }
    const glm::ivec2 at(penX_, penY_);
    // Half a texel inside the picture so bilinear filtering never reads a neighbour.
    s.uvMin = (vec2(penX_, penY_) + 0.5f) / vec2(atlasW_, atlasH_);
    s.uvMax = (vec2(penX_ + w, penY_ + h) - 0.5f) / vec2(atlasW_, atlasH_);
    penX_ += w + 2;
    rowH_ = std::max(rowH_, h);
    return at;
}

// Copies row by row because the atlas rows are atlasW_ wide, not w. The caller must have checked
// that `rgba` holds w * h * 4 bytes.
void SpriteLibrary::Blit(glm::ivec2 at, int w, int h, const std::vector<uint8_t>& rgba) const {
    for (int r = 0; r < h; ++r)
        std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(r) * w * 4, w * 4,
                    atlas_.begin() + (static_cast<ptrdiff_t>(at.y + r) * atlasW_ + at.x) * 4);
}

namespace {
void CheckPixels(const std::string& name, int w, int h, size_t bytes) {
    // The sign tests come first, so a negative size never reaches the conversion to size_t.
    // Surplus bytes pass and are ignored.
    if (w <= 0 || h <= 0 || bytes < static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
        throw std::runtime_error("render/sprites '" + name + "': expects " + std::to_string(w) + "x" +
                                 std::to_string(h) + " RGBA pixels, got " + std::to_string(bytes) + " bytes");
}
}  // namespace

const Sprite& SpriteLibrary::Add(std::string name, int w, int h, const std::vector<uint8_t>& rgba,
                                 const glm::vec4& border, float ppp) {
    // Checked before Place, so a refused picture takes up no atlas room.
    CheckPixels(name, w, h, rgba.size());
    Sprite s;
    s.name = name;
    s.pixelSize = {w, h};
    s.pixelsPerPoint = ppp;
    s.border = border;
    Blit(Place(s, w, h), w, h, rgba);
    ++version_;
    // A repeated name replaces the old entry, but the old picture's atlas area is not reused.
    return sprites_[std::move(name)] = std::move(s);
}

const Sprite& SpriteLibrary::AddPainted(const std::string& name, int w, int h, Painter paint,
                                        const glm::vec4& border, float ppp) {
    // No pixels exist yet, so the byte count is derived from the size itself and only a zero or
    // negative size can fail here.
    CheckPixels(name, w, h, static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4);
    Sprite s;
    s.name = name;
    s.pixelSize = {w, h};
    s.pixelsPerPoint = ppp;
    s.border = border;
    // The position is kept in texels rather than UVs, so it stays right if the atlas grows before
    // the painter runs.
    pending_.push_back(Pending{name, Place(s, w, h), {w, h}, std::move(paint)});
    ++version_;
    return sprites_[name] = s;
}

const std::vector<uint8_t>& SpriteLibrary::atlasPixels() const {
    if (!pending_.empty()) {
        std::vector<Pending> todo;
        // Emptying pending_ first means a sprite queued by a painter does not disturb this loop;
        // it is painted on the next call.
        todo.swap(pending_);
        std::vector<uint8_t> rgba;
        for (const Pending& p : todo) {
            rgba.clear();
            p.paint(rgba);
            // The painter's output can only be checked now, before Blit reads it.
            CheckPixels(p.name, p.size.x, p.size.y, rgba.size());
            Blit(p.at, p.size.x, p.size.y, rgba);
        }
    }
    return atlas_;
}

const Sprite* SpriteLibrary::Find(std::string_view name) const {
    auto it = sprites_.find(std::string(name));
    return it == sprites_.end() ? nullptr : &it->second;
}

std::vector<std::string> SpriteLibrary::Names() const {
    std::vector<std::string> n;
    for (const auto& [k, _] : sprites_) n.push_back(k);
    std::sort(n.begin(), n.end());
    return n;
}

// Unlike Find, which returns null for an unknown name, this throws and lists the known names in
// sorted order.
const Sprite& SpriteLibrary::Get(std::string_view name) const {
    if (const Sprite* s = Find(name)) return *s;
    std::string known;
    for (const std::string& n : Names()) known += (known.empty() ? "" : " ") + n;
    throw std::runtime_error("render/sprites: no sprite '" + std::string(name) + "' (known: " + known + ")");
}

// NOLINTNEXTLINE(bugprone-exception-escape): a member named main, not the program's entry point.
SpriteLibrary& SpriteLibrary::main() {
    static SpriteLibrary lib;
    return lib;
}

}  // namespace munch
