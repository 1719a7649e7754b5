// Pictures drawn with signed distances (one pixel of smoothing) and "over" compositing, at 2 pixels
// per point like the renderer's built-ins. Everything is computed per pixel once; no files.
#include "screens/sprite_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/ui/ui_sprites.h"

namespace munch {
namespace {

// Paints small pictures into RGBA byte buffers from distance functions. The distance helpers tell
// how far a pixel lies from a shape, negative inside; PaintBuffer turns that into coverage and
// blends a colour over what is already there, so within a picture the later shapes cover the
// earlier ones. One painter per picture stacks such shapes, some taking their colours from the two
// static tables. AddGameSprites registers the painters with a sprite library and returns the
// names; the painting runs later, through callbacks that each fill a fresh buffer and hand over
// its bytes.
constexpr float kPi = 3.14159265f;

// Takes 0xRRGGBB, with alpha apart. 0xFFD23F gives 255, 210 and 63, so about 1.0, 0.82 and 0.25;
// the bytes are scaled linearly, with no gamma step.
Color Hex(uint32_t rgb, float a = 1.0f) {
    return Color(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a);
}

// The ramp is one pixel wide and centred on the outline: d = -0.5 gives 1, d = 0 gives 0.5 and d =
// 0.5 gives 0. This holds only for distances measured in pixels, so a function that grows slower
// than the pixel distance gets a softer edge.
float Edge(float d) {
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}  // coverage from a signed distance (px)
float Circle(vec2 p, vec2 c, float r) {
    return glm::length(p - c) - r;
}
// Rounded box. `half` is the full half-size with the corners included: the box is shrunk by r and
// then grown back by it. With r equal to the smaller half-size the ends become half circles, which
// is how the fingers of the hand are made.
float Box(vec2 p, vec2 c, vec2 half, float r) {
    const vec2 q = glm::abs(p - c) - (half - vec2(r));
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
// Exact along the short axis and too small outside along the long one. With radii (10, 5), the
// point 1 px beyond the long end has k = 1.1 and so d = 0.5, which makes the edge there about 2 px
// wide. Erring low outside suits the tile skip in Shade, which would drop pixels if the distance
// came out too large. Both radii must be above zero.
float Ellipse(vec2 p, vec2 c, vec2 r) {  // approximate distance, good enough for soft edges
    const vec2 q = (p - c) / r;
    const float k = glm::length(q);
    return (k - 1.0f) * std::min(r.x, r.y);
}
// The corners may come in either winding, but must be distinct, since each edge is divided by its
// squared length.
float Triangle(vec2 p, vec2 a, vec2 b, vec2 c) {  // signed distance to a triangle
    const vec2 e0 = b - a, e1 = c - b, e2 = a - c;
    const vec2 v0 = p - a, v1 = p - b, v2 = p - c;
    // Nearest point on each edge: the projection is clamped to 0..1, so beyond an end the corner
    // itself counts.
    const vec2 pq0 = v0 - e0 * std::clamp(glm::dot(v0, e0) / glm::dot(e0, e0), 0.0f, 1.0f);
    const vec2 pq1 = v1 - e1 * std::clamp(glm::dot(v1, e1) / glm::dot(e1, e1), 0.0f, 1.0f);
    const vec2 pq2 = v2 - e2 * std::clamp(glm::dot(v2, e2) / glm::dot(e2, e2), 0.0f, 1.0f);
    // The sign of the triangle's area turns the three side tests below the same way for both
    // windings.
    const float s = (e0.x * e2.y - e0.y * e2.x) > 0 ? 1.0f : -1.0f;
    // A componentwise minimum: x collects the smallest squared distance to an edge, y the smallest
    // side value. y is positive only when the point is on the inner side of all three edges, and
    // the result is then negative.
    const vec2 d = glm::min(glm::min(vec2(glm::dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                                     vec2(glm::dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                            vec2(glm::dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -std::sqrt(d.x) * (d.y > 0 ? 1.0f : -1.0f);
}

// A picture being painted: premultiplied accumulation, written out straight.
struct PaintBuffer {
    int w, h;
    std::vector<float> px;  // rgba premultiplied
    PaintBuffer(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_ * h_ * 4), 0.0f) {}
    // Takes a straight colour and premultiplies it here. x and y are not checked; y counts from
    // the top row, unlike the points handed to the shape functions. Half-covered white over opaque
    // black gives 0.5 in each colour channel and alpha 0.5 + 1 * 0.5 = 1.
    void Over(int x, int y, const Color& c, float coverage) {
        const float a = c.w * coverage;
        if (a <= 0.0f) return;
        float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = c.x * a + p[0] * (1 - a);
        p[1] = c.y * a + p[1] * (1 - a);
        p[2] = c.z * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }
    // Paints `color(p)` where `dist(p)` < 0; p in pixels with y up (0 at the bottom row). Tiles whose
    // centre lies well outside the shape are skipped: the distances are (close to) Euclidean, so
    // nothing in a tile can be nearer than its centre minus the tile's radius.
    template <class F, class G>
    void Shade(F dist, G color) {
        constexpr int kTile = 8;
        // 8 * 0.7072 is half a tile's diagonal, about 5.66 px. The factor 1.5 leaves room for
        // distances that change somewhat faster than one per pixel, and the extra 1 covers the
        // half pixel of soft edge. The limit is about 9.5 px; a new shape whose distance climbs
        // much faster can lose whole tiles.
        constexpr float kSkip = kTile * 0.7072f * 1.5f + 1.0f;
        for (int ty = 0; ty < h; ty += kTile)
            for (int tx = 0; tx < w; tx += kTile) {
                const int x1 = std::min(tx + kTile, w), y1 = std::min(ty + kTile, h);
                // Uses the clipped tile's centre, flipped to y up like the pixel points below.
                const vec2 c((tx + x1) * 0.5f, h - (ty + y1) * 0.5f);
                if (dist(c) > kSkip) continue;
                for (int y = ty; y < y1; ++y)
                    for (int x = tx; x < x1; ++x) {
                        // Samples the pixel's centre. In a 96 px high picture row 0 has p.y = 95.5
                        // and row 95 has 0.5.
                        const vec2 p(x + 0.5f, h - y - 0.5f);
                        const float d = dist(p);
                        // 0.5 is where Edge reaches zero, so the colour is not worked out for
                        // pixels that would get nothing.
                        if (d < 0.5f) Over(x, y, color(p), Edge(d));
                    }
            }
    }
    template <class F>
    void Fill(const Color& color, F dist) {
        Shade(dist, [&color](vec2) { return color; });
    }
    // Converts to straight alpha, 8 bits a channel, top row first.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            const float a = px[i * 4 + 3];
            // Undoes the premultiplication. An untouched pixel has alpha 0 and becomes transparent
            // black instead of a division by zero.
            const float inv = a > 0.0f ? 1.0f / a : 0.0f;
            for (int k = 0; k < 3; ++k)
                out[i * 4 + k] =
                    static_cast<uint8_t>(std::clamp(px[i * 4 + k] * inv, 0.0f, 1.0f) * 255.0f + 0.5f);
            out[i * 4 + 3] = static_cast<uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
        return out;
    }
};

const Color kWhite(1.0f);

// Sized from the width: at 96 px r is 47. The darker disc goes first and remains as the rim around
// the lighter one of 0.80 r.
void Coin(PaintBuffer& c) {
    const vec2 m(c.w * 0.5f, c.h * 0.5f);
    const float r = c.w * 0.5f - 1.0f;
    c.Fill(Hex(0xE8A317), [&](vec2 p) { return Circle(p, m, r); });
    c.Fill(Hex(0xFFD23F), [&](vec2 p) { return Circle(p, m + vec2(0, r * 0.04f), r * 0.80f); });
    c.Fill(Hex(0xE8A317, 0.55f), [&](vec2 p) {  // an embossed inner ring
        const float d = glm::length(p - m);
        // The absolute value turns a circle into a band: at r = 47 it is centred on radius 27.3
        // and reaches 2.35 px to each side.
        return std::fabs(d - r * 0.58f) - r * 0.05f;
    });
    c.Fill(Hex(0xFFF3B0, 0.85f),
           [&](vec2 p) { return Ellipse(p, m + vec2(-r * 0.32f, r * 0.36f), vec2(r * 0.16f, r * 0.10f)); });
}

// Signed distance to a simple polygon (negative inside).
float Polygon(vec2 p, const vec2* v, int n) {
    // Holds the squared distance until the return, so the root is taken once.
    float d = 1e9f;
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is included.
    // Neighbouring points must differ, as the edge's squared length is a divisor.
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const vec2 e = v[i] - v[j], w = p - v[j];
        const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // Even-odd test: each edge crossed by a ray going right from p flips `inside`. The first
        // condition also keeps horizontal edges away from the division by their height.
        if ((v[i].y > p.y) != (v[j].y > p.y) &&
            p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside ? -std::sqrt(d) : std::sqrt(d);
}

void Star(PaintBuffer& c) {
    // Set below the middle because the top tip rises a full radius while the two lowest tips reach
    // down only about 0.81 of it.
    const vec2 m(c.w * 0.5f, c.h * 0.47f);
    const float r = c.w * 0.5f - 2.0f;
    vec2 v[10];
    for (int i = 0; i < 10; ++i) {
        // Starts at 90 degrees, the top tip, and steps by 36. Even points lie on the outer radius,
        // odd ones at 0.48 of it: 46 and about 22 px in a 96 px picture.
        const float a = kPi * 0.5f + i * kPi / 5.0f;
        const float rr = (i % 2 == 0) ? r : r * 0.48f;
        v[i] = m + rr * vec2(std::cos(a), std::sin(a));
    }
    c.Fill(kWhite, [&](vec2 p) { return Polygon(p, v, 10); });
}

void Hand(PaintBuffer& c) {
    // A pointing hand (white, drawn with a grey outline so it reads on white panels).
    const Color outline = Hex(0x2B2B3A);
    // The union of the parts is the smallest of their distances. Subtracting `grow` moves the
    // joint outline outward, so the 3 px border follows the whole hand and leaves no lines between
    // the fingers.
    auto shape = [&](vec2 p, float grow) {
        float d = Box(p, vec2(c.w * 0.52f, c.h * 0.30f), vec2(c.w * 0.24f, c.h * 0.20f), c.w * 0.10f);
        d = std::min(d, Box(p, vec2(c.w * 0.42f, c.h * 0.62f), vec2(c.w * 0.07f, c.h * 0.24f),
                            c.w * 0.07f));  // index finger
        d = std::min(d, Box(p, vec2(c.w * 0.57f, c.h * 0.47f), vec2(c.w * 0.06f, c.h * 0.10f), c.w * 0.06f));
        d = std::min(d, Box(p, vec2(c.w * 0.70f, c.h * 0.44f), vec2(c.w * 0.06f, c.h * 0.09f), c.w * 0.06f));
        d = std::min(
            d, Box(p, vec2(c.w * 0.27f, c.h * 0.36f), vec2(c.w * 0.06f, c.h * 0.12f), c.w * 0.06f));  // thumb
        return d - grow;
    };
    // Must come before the white fill, which covers all but the outer border.
    c.Fill(outline, [&](vec2 p) { return shape(p, 3.0f); });
    c.Fill(kWhite, [&](vec2 p) { return shape(p, 0.0f); });
}

void Gear(PaintBuffer& c) {
    const vec2 m(c.w * 0.5f, c.h * 0.5f);
    const float r = c.w * 0.5f - 2.0f;
    c.Fill(kWhite, [&](vec2 p) {
        const vec2 q = p - m;
        const float a = std::atan2(q.y, q.x);
        // cos(8a) gives eight teeth. Tripling and clamping it flattens peaks and valleys, and the
        // result runs from 0 to 1; the outer radius therefore swings between 0.78 r and r.
        const float teeth = std::clamp(std::cos(a * 8.0f) * 3.0f, -1.0f, 1.0f) * 0.5f + 0.5f;  // flat-topped
        const float outer = r * (0.78f + 0.22f * teeth);
        const float d = glm::length(q);
        // The larger distance intersects the two conditions: within the toothed outline and
        // outside the hole of 0.30 r.
        return std::max(d - outer, r * 0.30f - d);  // a hole in the middle
    });
}

void Rays(PaintBuffer& c) {
    const vec2 m(c.w * 0.5f, c.h * 0.5f);
    const float r = c.w * 0.5f;
    c.Shade(
        [&](vec2 p) {
            const vec2 q = p - m;
            const float a = std::atan2(q.y, q.x);
            // Each of 12 sectors is half ray, half gap: a fraction between 0.25 and 0.75 makes the
            // wedge negative. The angle term runs from -6 to 6, so adding 100.25 keeps fmod's
            // input positive; the whole number of rays makes both sides of the jump at 180 degrees
            // meet.
            const float wedge =
                std::fabs(std::fmod(a * 12.0f / (2 * kPi) + 100.25f, 1.0f) - 0.5f) - 0.25f;  // 12 rays
            // Times the radius and 0.5, the angular fraction becomes roughly pixels, since 12 / (2
            // pi) * 0.5 is about 0.95. Without it the ray edges would blur more towards the rim.
            return std::max(wedge * glm::length(q) * 0.5f, glm::length(q) - r);
        },
        [&](vec2 p) {
            // Alpha falls from 1 at the centre to 0.2 at the rim; halfway out k is 0.5 and alpha
            // 0.4.
            const float k = 1.0f - std::clamp(glm::length(p - m) / r, 0.0f, 1.0f);
            return Color(1, 1, 1, 0.2f + 0.8f * k * k);
        });
}

void PanelShadow(PaintBuffer& c) {
    // Soft rounded-rectangle shadow, nine-sliced: the blur lives in the border.
    const vec2 m(c.w * 0.5f, c.h * 0.5f);
    // This box merely bounds the painted area; the visible fade comes from the alpha below.
    c.Shade([&](vec2 p) { return Box(p, m, vec2(c.w * 0.5f - 1), 4.0f); },
            [&](vec2 p) {
                // At 112 px the inner box has a half-size of 32, and the fade spans the next 24
                // px: 32 + 24 = 56 reaches the picture's edge, where alpha has dropped to almost
                // nothing.
                const float d = Box(p, m, vec2(c.w * 0.5f - 24.0f), 40.0f);
                const float t = std::clamp(1.0f - d / 24.0f, 0.0f, 1.0f);
                // Smoothstep: the fade starts and ends with zero slope, so no crease shows at
                // either end.
                return Color(0, 0, 0, t * t * (3 - 2 * t));
            });
}

void Dot(PaintBuffer& c) {
    const vec2 m(c.w * 0.5f, c.h * 0.5f);
    c.Fill(kWhite, [&](vec2 p) { return Circle(p, m, c.w * 0.5f - 1.0f); });
}

// `base` is the foot of the prop, in pixels with y up, and `s` its scale in pixels. The drawing is
// not masked by the card, so the caller has to place it well inside. A theme name without a branch
// of its own gets the crystal.
void Prop(PaintBuffer& c, std::string_view theme, vec2 base, float s) {
    auto tree = [&](Color leaf) {
        c.Fill(Hex(0x7A5230),
               [&](vec2 p) { return Box(p, base + vec2(0, s * 0.15f), vec2(s * 0.06f, s * 0.15f), 1.0f); });
        c.Fill(leaf, [&](vec2 p) {
            return Triangle(p, base + vec2(-s * 0.28f, s * 0.22f), base + vec2(s * 0.28f, s * 0.22f),
                            base + vec2(0, s * 0.95f));
        });
    };
    if (theme == "meadow")
        tree(Hex(0x3E9E4F));
    else if (theme == "jungle")
        tree(Hex(0x2D7A3A));
    else if (theme == "desert") {  // cactus
        const Color g = Hex(0x5FA85A);
        c.Fill(g, [&](vec2 p) {
            float d = Box(p, base + vec2(0, s * 0.40f), vec2(s * 0.09f, s * 0.40f), s * 0.09f);
            d = std::min(d, Box(p, base + vec2(-s * 0.2f, s * 0.50f), vec2(s * 0.06f, s * 0.16f), s * 0.06f));
            return std::min(d,
                            Box(p, base + vec2(s * 0.2f, s * 0.58f), vec2(s * 0.06f, s * 0.14f), s * 0.06f));
        });
    } else if (theme == "ice") {  // ice block
        c.Fill(Hex(0xBFE6FF), [&](vec2 p) {
            return Box(p, base + vec2(0, s * 0.25f), vec2(s * 0.30f, s * 0.25f), s * 0.05f);
        });
        c.Fill(Hex(0xFFFFFF, 0.7f), [&](vec2 p) {
            return Box(p, base + vec2(-s * 0.12f, s * 0.36f), vec2(s * 0.06f, s * 0.08f), 1.0f);
        });
    } else if (theme == "candy") {  // lollipop
        c.Fill(Hex(0xFFFFFF),
               [&](vec2 p) { return Box(p, base + vec2(0, s * 0.3f), vec2(s * 0.03f, s * 0.3f), 1.0f); });
        c.Fill(Hex(0xFF5FA8), [&](vec2 p) { return Circle(p, base + vec2(0, s * 0.72f), s * 0.22f); });
        c.Fill(Hex(0xFFFFFF, 0.6f), [&](vec2 p) {
            return std::fabs(Circle(p, base + vec2(0, s * 0.72f), s * 0.11f)) - s * 0.025f;
        });
    } else if (theme == "volcano") {
        c.Fill(Hex(0x4A3535), [&](vec2 p) {
            return Triangle(p, base + vec2(-s * 0.45f, 0), base + vec2(s * 0.45f, 0),
                            base + vec2(0, s * 0.8f));
        });
        c.Fill(Hex(0xFF7A2E), [&](vec2 p) {
            return Triangle(p, base + vec2(-s * 0.12f, s * 0.62f), base + vec2(s * 0.12f, s * 0.62f),
                            base + vec2(0, s * 0.8f));
        });
    } else if (theme == "night") {  // mushroom
        c.Fill(Hex(0xF2E8D8), [&](vec2 p) {
            return Box(p, base + vec2(0, s * 0.18f), vec2(s * 0.07f, s * 0.18f), s * 0.04f);
        });
        c.Fill(Hex(0x8E7CFF), [&](vec2 p) {
            // The second term keeps what lies above base.y + 0.34 s, which cuts the ellipse into a
            // flat-bottomed cap.
            return std::max(Ellipse(p, base + vec2(0, s * 0.36f), vec2(s * 0.3f, s * 0.24f)),
                            base.y + s * 0.34f - p.y);
        });
    } else {  // space: a crystal
        c.Fill(Hex(0xB48CFF), [&](vec2 p) {
            return Triangle(p, base + vec2(-s * 0.16f, 0), base + vec2(s * 0.16f, 0),
                            base + vec2(0, s * 0.85f));
        });
        c.Fill(Hex(0xE3D4FF, 0.8f), [&](vec2 p) {
            return Triangle(p, base + vec2(-s * 0.04f, s * 0.1f), base + vec2(s * 0.06f, s * 0.1f),
                            base + vec2(0, s * 0.7f));
        });
    }
}

void Theme(PaintBuffer& c, const ThemeArt& t) {
    const float W = static_cast<float>(c.w), H = static_cast<float>(c.h);
    const vec2 m(W * 0.5f, H * 0.5f);
    // Used both to paint the sky and, through max, to keep the stars and the island within the
    // rounded card.
    auto card = [&](vec2 p) { return Box(p, m, vec2(W * 0.5f - 1), W * 0.18f); };
    c.Shade(card, [&](vec2 p) { return glm::mix(t.skyBottom, t.skyTop, p.y / H); });
    const std::string_view name = t.name;
    if (name == "night" || name == "space") {  // stars
        for (int i = 0; i < 7; ++i) {
            // The sine scatters the heights between 0.62 and 0.87 of the picture, the same way at
            // each painting. The first star has sine 0 and sits at 0.62.
            const vec2 s(W * (0.15f + 0.11f * i), H * (0.62f + 0.25f * std::fabs(std::sin(i * 2.3f))));
            c.Fill(Color(1, 1, 1, 0.85f),
                   [&](vec2 p) { return std::max(Circle(p, s, W * 0.012f + 0.6f), card(p)); });
        }
    }
    // The island: a ground ellipse with a darker rim below.
    const Color rim = t.ground * vec4(0.72f, 0.72f, 0.72f, 1.0f);
    // Reaches down to 0.12 H while the ground painted over it ends at 0.17 H, so about 6 px of rim
    // show at 128 px.
    c.Fill(rim, [&](vec2 p) {
        return std::max(Ellipse(p, vec2(m.x, H * 0.27f), vec2(W * 0.40f, H * 0.15f)), card(p));
    });
    c.Fill(t.ground, [&](vec2 p) {
        return std::max(Ellipse(p, vec2(m.x, H * 0.31f), vec2(W * 0.40f, H * 0.14f)), card(p));
    });
    Prop(c, name, vec2(W * 0.36f, H * 0.30f), W * 0.40f);
    Prop(c, name, vec2(W * 0.66f, H * 0.33f), W * 0.28f);
}

// Everything is measured from the width, the vertical offsets too, so the picture has to be
// square.
void Skin(PaintBuffer& c, const SkinArt& s) {
    const float W = static_cast<float>(c.w);
    const vec2 m(W * 0.5f, W * 0.46f);
    const Color pupil = Hex(0x1E1B2E), mouth = Hex(0x3A1030);
    // Painted before the body, which hides their upper part; they stick out below it by roughly
    // 0.045 W, near 6 px at 128.
    c.Fill(s.body * vec4(0.8f, 0.8f, 0.8f, 1.0f), [&](vec2 p) {  // feet
        return std::min(Ellipse(p, m + vec2(-W * 0.18f, -W * 0.30f), vec2(W * 0.11f, W * 0.07f)),
                        Ellipse(p, m + vec2(W * 0.18f, -W * 0.30f), vec2(W * 0.11f, W * 0.07f)));
    });
    c.Fill(s.body, [&](vec2 p) { return Ellipse(p, m, vec2(W * 0.42f, W * 0.36f)); });
    c.Fill(s.belly, [&](vec2 p) { return Ellipse(p, m + vec2(0, -W * 0.12f), vec2(W * 0.24f, W * 0.18f)); });
    for (float side : {-1.0f, 1.0f}) {
        const vec2 e = m + vec2(side * W * 0.15f, W * 0.12f);
        c.Fill(kWhite, [&](vec2 p) { return Circle(p, e, W * 0.11f); });
        // The offset is mirrored with `side`, so the pupils point slightly outward; the highlight
        // below is not, so the light falls from the same side in both eyes.
        c.Fill(pupil, [&](vec2 p) { return Circle(p, e + vec2(side * W * 0.015f, -W * 0.01f), W * 0.06f); });
        c.Fill(kWhite, [&](vec2 p) { return Circle(p, e + vec2(W * 0.02f, W * 0.03f), W * 0.018f); });
    }
    c.Fill(mouth, [&](vec2 p) {  // a half-disc mouth
        // max with the half-plane keeps the part of the circle below its centre.
        return std::max(Circle(p, m + vec2(0, -W * 0.02f), W * 0.12f), p.y - (m.y - W * 0.02f));
    });
}

}  // namespace

// Built on the first call and kept until the program ends; AddGameSprites leaves references to its
// entries in callbacks, so the entries must stay in place. The colours come in the order sky top,
// sky bottom, ground, and each name must match a branch in Prop to get its own scenery.
const std::vector<ThemeArt>& ThemeArtTable() {
    static const std::vector<ThemeArt> t = {
        {"meadow", Hex(0x7EC8FF), Hex(0xD8F1FF), Hex(0x22472A)},
        {"desert", Hex(0xFFB36B), Hex(0xFFE3B8), Hex(0x4E321E)},
        {"ice", Hex(0x9FD8FF), Hex(0xF0FAFF), Hex(0x1B3850)},
        {"candy", Hex(0xFF9AD5), Hex(0xFFE0F2), Hex(0x4B2C27)},
        {"volcano", Hex(0x5A2A4A), Hex(0xFF7A59), Hex(0x3A2424)},
        {"night", Hex(0x1B2A5A), Hex(0x4D6BB5), Hex(0x1C2A44)},
        {"jungle", Hex(0x48B28A), Hex(0xC7F2DD), Hex(0x163A2E)},
        {"space", Hex(0x0D0B26), Hex(0x3A2D7A), Hex(0x2A2250)},
    };
    return t;
}

// The position is the skin's identity: entry 3 becomes "skin_3". Inserting or reordering entries
// gives existing names other colours, so a new skin belongs at the end.
const std::vector<SkinArt>& SkinArtTable() {
    static const std::vector<SkinArt> s = {
        {Hex(0xFF7DBE), Hex(0xFFC8E3)},  // 0 pink, the starting skin
        {Hex(0xFF9F43), Hex(0xFFD9A8)},  // 1 orange
        {Hex(0x4FC3F7), Hex(0xBDEBFF)},  // 2 sky blue
        {Hex(0xFFD23F), Hex(0xFFF0B3)},  // 3 sunny yellow
        {Hex(0x3DDCB4), Hex(0xB8F5E4)},  // 4 mint
        {Hex(0xFF7A7E), Hex(0xFFC8CA)},  // 5 cherry red
        {Hex(0xC99AFF), Hex(0xEDE0FF)},  // 6 lilac
        {Hex(0xEEF2FF), Hex(0xC8D4F2)},  // 7 snow
    };
    return s;
}

// Names come back in the order added: seven fixed pictures, then the themes, then the skins.
std::vector<std::string> AddGameSprites(SpriteLibrary& lib) {
    std::vector<std::string> names;
    // The pictures are painted when a window first draws the atlas; headless runs never paint them.
    auto add = [&](const std::string& name, int w, int h, void (*paint)(PaintBuffer&),
                   vec4 border = vec4(0.0f)) {
        lib.AddPainted(
            name, w, h,
            [w, h, paint](std::vector<uint8_t>& rgba) {
                PaintBuffer c(w, h);
                paint(c);
                rgba = c.Bytes();
            },
            border);
        names.push_back(name);
    };
    add("coin", 96, 96, Coin);
    add("star", 96, 96, Star);
    add("hand", 128, 128, Hand);
    add("gear", 96, 96, Gear);
    add("dot", 48, 48, Dot);
    add("rays", 256, 256, Rays);
    // A 54 px border on each side of 112 leaves a 4 px middle to stretch, so the fade keeps its
    // width at any panel size.
    add("shadow", 112, 112, PanelShadow, vec4(54.0f));
    for (const ThemeArt& t : ThemeArtTable()) {
        const std::string name = std::string("theme_") + t.name;
        // Keeps a reference to the table entry, valid later because the table is static; a
        // reference to a local copy would dangle.
        lib.AddPainted(name, 128, 128, [&t](std::vector<uint8_t>& rgba) {
            PaintBuffer c(128, 128);
            Theme(c, t);
            rgba = c.Bytes();
        });
        names.push_back(name);
    }
    for (size_t i = 0; i < SkinArtTable().size(); ++i) {
        const std::string name = "skin_" + std::to_string(i);
        // The index is copied, since the loop variable changes and ends before the painting.
        lib.AddPainted(name, 128, 128, [i](std::vector<uint8_t>& rgba) {
            PaintBuffer c(128, 128);
            Skin(c, SkinArtTable()[i]);
            rgba = c.Bytes();
        });
        names.push_back(name);
    }
    return names;
}

namespace {
// The main sprite library paints these on its first use.
const bool kPainterAdded = (AddSpritePainter(AddGameSprites), true);
}  // namespace

}  // namespace munch
