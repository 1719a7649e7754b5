// The arithmetic repeats stb_truetype's SDF code operation for operation, in the same float and
// double types (its C calls sqrt, pow, acos, cos and fmod in double), so every byte is the same:
// - a pixel's distance starts at kCap, the first distance whose byte clamps inside and outside alike,
//   not at stb's 999999; while stb's running minimum is above kCap the byte clamps either way, and
//   below it both take the same candidates in the same order;
// - a pixel's search starts a margin above the nearest of the candidates stb takes without a cubic
//   (edge points, line feet), which bounds stb's minimum from above;
// - an edge farther than the running minimum (plus a margin far above rounding) is passed over: none
//   of its candidates could be taken. For a line its box tells; a curve lies within half its
//   control's offset of its chord, and stb's own box test follows;
// - the crossing counts of the inside test depend on the pixel's x only through a last comparison,
//   so each row computes the rest once.
#include "platform/render/font_sdf.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>

namespace munch {

namespace {

constexpr float kMargin = 0.05f;  // pixels; rounding in these sums is below 1e-4

float Sqrtf(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

float CubeRoot(float x) {
    const double third = static_cast<double>(1.0f / 3.0f);
    if (x < 0) return -static_cast<float>(std::pow(static_cast<double>(-x), third));
    return static_cast<float>(std::pow(static_cast<double>(x), third));
}

// x^3 + a*x^2 + b*x + c = 0
int SolveCubic(float a, float b, float c, float* r) {
    const float s = -a / 3;
    const float p = b - a * a / 3;
    const float q = a * (2 * a * a - 9 * b) / 27 + c;
    const float p3 = p * p * p;
    const float d = q * q + 4 * p3 / 27;
    if (d >= 0) {
        const float z = Sqrtf(d);
        float u = (-q + z) / 2;
        float v = (-q - z) / 2;
        u = CubeRoot(u);
        v = CubeRoot(v);
        r[0] = s + u + v;
        return 1;
    }
    const float u = Sqrtf(-p / 3);
    const float v = static_cast<float>(
                        std::acos(-std::sqrt(static_cast<double>(-27 / p3)) * static_cast<double>(q) / 2)) /
                    3;
    const float m = static_cast<float>(std::cos(static_cast<double>(v)));
    const float n = static_cast<float>(std::cos(static_cast<double>(v) - 3.141592 / 2)) * 1.732050808f;
    r[0] = s + u * 2 * m;
    r[1] = s - u * (m + n);
    r[2] = s - u * (m - n);
    return 3;
}

// One edge's share of a row's crossing count: winding += dir when the pixel's x passes the tests.
struct Crossing {
    enum Kind : uint8_t { Line, Curve } kind;
    int minX;       // x > minX (glyph units, integers as stb has them)
    float xInter;   // Line: x_inter < x
    float q0d = 0;  // Curve: ((q0d - rod) + t1) + t2 < 0 for each hit
    float t1[2] = {0, 0}, t2[2] = {0, 0};
    int dir[2] = {0, 0};
    int hits = 0;
};

// The row's part of stb's ray-against-bezier test (the ray is (1, 0); only the hit's distance along
// it depends on the pixel's x).
bool CurveRow(float y, const float q0[2], const float q1[2], const float q2[2], Crossing& out) {
    const float ray[2] = {1, 0};
    const float q0perp = q0[1] * ray[0] - q0[0] * ray[1];
    const float q1perp = q1[1] * ray[0] - q1[0] * ray[1];
    const float q2perp = q2[1] * ray[0] - q2[0] * ray[1];
    // orig[1] * ray[0] - orig[0] * ray[1]: y, as y is never zero here (rows sit between integers)
    const float roperp = y * ray[0] - 0.0f;
    const float a = q0perp - 2 * q1perp + q2perp;
    const float b = q1perp - q0perp;
    const float c = q0perp - roperp;
    float s0 = 0., s1 = 0.;
    int num_s = 0;
    if (a != 0.0) {
        const float discr = b * b - a * c;
        if (discr > 0.0) {
            const float rcpna = -1 / a;
            const float d = Sqrtf(discr);
            s0 = (b + d) * rcpna;
            s1 = (b - d) * rcpna;
            if (s0 >= 0.0 && s0 <= 1.0) num_s = 1;
            if (d > 0.0 && s1 >= 0.0 && s1 <= 1.0) {
                if (num_s == 0) s0 = s1;
                ++num_s;
            }
        }
    } else {
        s0 = c / (-2 * b);
        if (s0 >= 0.0 && s0 <= 1.0) num_s = 1;
    }
    if (num_s == 0) return false;
    const float rcp_len2 = 1 / (ray[0] * ray[0] + ray[1] * ray[1]);
    const float rayn_x = ray[0] * rcp_len2, rayn_y = ray[1] * rcp_len2;
    const float q0d = q0[0] * rayn_x + q0[1] * rayn_y;
    const float q1d = q1[0] * rayn_x + q1[1] * rayn_y;
    const float q2d = q2[0] * rayn_x + q2[1] * rayn_y;
    const float q10d = q1d - q0d;
    const float q20d = q2d - q0d;
    out.kind = Crossing::Curve;
    out.q0d = q0d;
    const float s[2] = {s0, s1};
    out.hits = num_s > 1 ? 2 : 1;
    for (int k = 0; k < out.hits; ++k) {
        out.t1[k] = s[k] * (2.0f - 2.0f * s[k]) * q10d;
        out.t2[k] = s[k] * s[k] * q20d;
        out.dir[k] = (a * s[k] + b) < 0 ? -1 : 1;
    }
    return true;
}

int Winding(const std::vector<Crossing>& row, float x, float y) {
    // orig[0] * rayn_x + orig[1] * rayn_y with the ray (1, 0)
    const float rod = x * 1.0f + y * 0.0f;
    int winding = 0;
    for (const Crossing& c : row) {
        if (!(x > static_cast<float>(c.minX))) continue;
        if (c.kind == Crossing::Line) {
            if (c.xInter < x) winding += c.dir[0];
            continue;
        }
        const float q0rd = c.q0d - rod;
        for (int k = 0; k < c.hits; ++k)
            if (q0rd + c.t1[k] + c.t2[k] < 0) winding += c.dir[k];
    }
    return winding;
}

// stb's line test of the crossing count, set up for a row (y fixed); false when the row misses it.
bool LineRow(float y, int x0, int y0, int x1, int y1, int minX, Crossing& out) {
    if (!(y > static_cast<float>(std::min(y0, y1)) && y < static_cast<float>(std::max(y0, y1)))) return false;
    out.kind = Crossing::Line;
    out.minX = std::max(minX, std::min(x0, x1));
    out.xInter = (y - static_cast<float>(y0)) / static_cast<float>(y1 - y0) * static_cast<float>(x1 - x0) +
                 static_cast<float>(x0);
    out.dir[0] = (y0 < y1) ? 1 : -1;
    return true;
}

struct Edge {
    int i;                     // vertex index
    float bx0, by0, bx1, by1;  // box of its points, pixel space
    float bend = 0.0f;         // a curve: farthest it strays from its chord (half the control's offset)
};

// Distance from (x, y) to the segment a-b.
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay, px = x - ax, py = y - ay;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0.0f ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    const float ex = px - t * dx, ey = py - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

GlyphSdf BakeGlyphSdf(const stbtt_fontinfo& info, float scale, int glyph, int padding, uint8_t onEdge,
                      float pixelDistScale) {
    GlyphSdf out;
    if (scale == 0) return out;
    const float scale_x = scale, scale_y = -scale;  // y downwards in the bitmap
    int ix0, iy0, ix1, iy1;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0.0f, 0.0f, &ix0, &iy0, &ix1, &iy1);
    if (ix0 == ix1 || iy0 == iy1) return out;
    ix0 -= padding;
    iy0 -= padding;
    ix1 += padding;
    iy1 += padding;
    const int w = ix1 - ix0, h = iy1 - iy0;
    out.width = w;
    out.height = h;
    out.xoff = ix0;
    out.yoff = iy0;
    out.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);

    stbtt_vertex* verts = nullptr;
    const int n = stbtt_GetGlyphShape(&info, glyph, &verts);
    std::vector<float> vx(static_cast<size_t>(n)), vy(static_cast<size_t>(n)), cx(static_cast<size_t>(n)),
        cy(static_cast<size_t>(n)), precompute(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        vx[i] = verts[i].x * scale_x;
        vy[i] = verts[i].y * scale_y;
        cx[i] = verts[i].cx * scale_x;
        cy[i] = verts[i].cy * scale_y;
    }
    std::vector<Edge> edges;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        if (verts[i].type == STBTT_vline) {
            const float x0 = vx[i], y0 = vy[i], x1 = vx[j], y1 = vy[j];
            const float dist = Sqrtf((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
            precompute[i] = (dist == 0) ? 0.0f : 1.0f / dist;
            if (precompute[i] != 0.0f && i > 0)
                edges.push_back({i, std::min(x0, vx[i - 1]), std::min(y0, vy[i - 1]), std::max(x0, vx[i - 1]),
                                 std::max(y0, vy[i - 1])});
        } else if (verts[i].type == STBTT_vcurve) {
            const float x2 = vx[j], y2 = vy[j];
            const float x1 = cx[i], y1 = cy[i];
            const float x0 = vx[i], y0 = vy[i];
            const float bx = x0 - 2 * x1 + x2, by = y0 - 2 * y1 + y2;
            const float len2 = bx * bx + by * by;
            precompute[i] = len2 != 0.0f ? 1.0f / (bx * bx + by * by) : 0.0f;
            if (i > 0) {
                const float px = vx[i - 1], py = vy[i - 1];
                // B(t) = chord(t) + 2t(1-t)(control - chord's middle): within half that offset of it
                const float ox = x1 - (x0 + px) * 0.5f, oy = y1 - (y0 + py) * 0.5f;
                edges.push_back({i, std::min(std::min(x0, x1), px), std::min(std::min(y0, y1), py),
                                 std::max(std::max(x0, x1), px), std::max(std::max(y0, y1), py),
                                 0.5f * std::sqrt(ox * ox + oy * oy)});
            }
        }
    }

    // Beyond kCap pixels the byte is 0 outside and 255 inside whatever the distance.
    const double clampAt = std::max(static_cast<double>(onEdge), 255.0 - static_cast<double>(onEdge));
    const float kCap = pixelDistScale > 0.0f
                           ? static_cast<float>(clampAt / static_cast<double>(pixelDistScale)) + 0.01f
                           : 999999.0f;

    std::vector<Crossing> crossings;
    constexpr int kRun = 4;
    std::vector<std::vector<const Edge*>> runs(static_cast<size_t>((w + kRun - 1) / kRun));
    for (int y = iy0; y < iy1; ++y) {
        const float sy = static_cast<float>(y) + 0.5f;
        float y_gspace = sy / scale_y;
        // stb: make sure y never passes through a vertex of the shape
        const float y_frac = static_cast<float>(std::fmod(static_cast<double>(y_gspace), 1.0));
        if (y_frac < 0.01f) {
            y_gspace += 0.01f;
        } else if (y_frac > 0.99f) {
            y_gspace -= 0.01f;
        }
        crossings.clear();
        for (int i = 0; i < n; ++i) {
            Crossing c{};
            if (verts[i].type == STBTT_vline) {
                if (LineRow(y_gspace, verts[i - 1].x, verts[i - 1].y, verts[i].x, verts[i].y, INT32_MIN, c))
                    crossings.push_back(c);
            } else if (verts[i].type == STBTT_vcurve) {
                const int x0 = verts[i - 1].x, y0 = verts[i - 1].y;
                const int x1 = verts[i].cx, y1 = verts[i].cy;
                const int x2 = verts[i].x, y2 = verts[i].y;
                const int ax = std::min(x0, std::min(x1, x2)), ay = std::min(y0, std::min(y1, y2));
                const int by = std::max(y0, std::max(y1, y2));
                if (!(y_gspace > static_cast<float>(ay) && y_gspace < static_cast<float>(by))) continue;
                const float q0[2] = {static_cast<float>(x0), static_cast<float>(y0)};
                const float q1[2] = {static_cast<float>(x1), static_cast<float>(y1)};
                const float q2[2] = {static_cast<float>(x2), static_cast<float>(y2)};
                const bool degenerate =
                    (q0[0] == q1[0] && q0[1] == q1[1]) || (q1[0] == q2[0] && q1[1] == q2[1]);
                if (degenerate) {
                    if (LineRow(y_gspace, x0, y0, x2, y2, ax, c)) crossings.push_back(c);
                } else if (CurveRow(y_gspace, q0, q1, q2, c)) {
                    c.minX = ax;
                    crossings.push_back(c);
                }
            }
        }
        // The edges within reach of each run of kRun pixels of the row, in outline order.
        const float reach = kCap + kMargin;
        for (auto& list : runs) list.clear();
        for (const Edge& e : edges) {
            if (!(sy >= e.by0 - reach && sy <= e.by1 + reach)) continue;
            const int first = std::max(0, static_cast<int>(std::floor(e.bx0 - reach - 0.5f)) - ix0) / kRun;
            const int last = std::min(w - 1, static_cast<int>(std::ceil(e.bx1 + reach)) - ix0) / kRun;
            for (int r = first; r <= last; ++r) runs[static_cast<size_t>(r)].push_back(&e);
        }

        for (int x = ix0; x < ix1; ++x) {
            const std::vector<const Edge*>& near = runs[static_cast<size_t>((x - ix0) / kRun)];
            const float sx = static_cast<float>(x) + 0.5f;
            const float x_gspace = sx / scale_x;
            const int winding = Winding(crossings, x_gspace, y_gspace);
            // A start below kCap: the nearest of the candidates stb takes without solving a cubic (the
            // edges' first points, the lines' feet). stb's minimum is at most that, so starting a
            // margin above it changes nothing but the edges passed over.
            float first = kCap * kCap, foot = kCap;
            for (const Edge* e : near) {
                const int i = e->i;
                const float x0 = vx[i], y0 = vy[i];
                first = std::min(first, (x0 - sx) * (x0 - sx) + (y0 - sy) * (y0 - sy));
                if (verts[i].type != STBTT_vline) continue;
                const float x1 = vx[i - 1], y1 = vy[i - 1];
                const float dist = std::fabs((x1 - x0) * (y0 - sy) - (y1 - y0) * (x0 - sx)) * precompute[i];
                if (dist < foot) {
                    const float dx = x1 - x0, dy = y1 - y0;
                    const float px = x0 - sx, py = y0 - sy;
                    const float t = -(px * dx + py * dy) / (dx * dx + dy * dy);
                    if (t >= 0.0f && t <= 1.0f) foot = dist;
                }
            }
            float min_dist = std::min(kCap, std::min(std::sqrt(first), foot) + kMargin);
            for (const Edge* e : near) {
                const int i = e->i;
                const float x0 = vx[i], y0 = vy[i];
                if (verts[i].type == STBTT_vline) {
                    const float lim = min_dist + kMargin;
                    if (sx < e->bx0 - lim || sx > e->bx1 + lim || sy < e->by0 - lim || sy > e->by1 + lim)
                        continue;
                    const float x1 = vx[i - 1], y1 = vy[i - 1];
                    const float dist2 = (x0 - sx) * (x0 - sx) + (y0 - sy) * (y0 - sy);
                    if (dist2 < min_dist * min_dist) min_dist = Sqrtf(dist2);
                    const float dist =
                        std::fabs((x1 - x0) * (y0 - sy) - (y1 - y0) * (x0 - sx)) * precompute[i];
                    if (dist < min_dist) {
                        const float dx = x1 - x0, dy = y1 - y0;
                        const float px = x0 - sx, py = y0 - sy;
                        const float t = -(px * dx + py * dy) / (dx * dx + dy * dy);
                        if (t >= 0.0f && t <= 1.0f) min_dist = dist;
                    }
                    continue;
                }
                const float x2 = vx[i - 1], y2 = vy[i - 1];
                const float x1 = cx[i], y1 = cy[i];
                const float box_x0 = std::min(std::min(x0, x1), x2);
                const float box_y0 = std::min(std::min(y0, y1), y2);
                const float box_x1 = std::max(std::max(x0, x1), x2);
                const float box_y1 = std::max(std::max(y0, y1), y2);
                if (!(sx > box_x0 - min_dist && sx < box_x1 + min_dist && sy > box_y0 - min_dist &&
                      sy < box_y1 + min_dist))
                    continue;
                if (SegmentDistance(sx, sy, x0, y0, x2, y2) - e->bend > min_dist + kMargin) continue;
                int num = 0;
                const float ax = x1 - x0, ay = y1 - y0;
                const float bx = x0 - 2 * x1 + x2, by = y0 - 2 * y1 + y2;
                const float mx = x0 - sx, my = y0 - sy;
                float res[3] = {0.f, 0.f, 0.f};
                const float a_inv = precompute[i];
                if (a_inv == 0.0) {  // 2nd degree: the quadratic formula
                    const float a = 3 * (ax * bx + ay * by);
                    const float b = 2 * (ax * ax + ay * ay) + (mx * bx + my * by);
                    const float c = mx * ax + my * ay;
                    if (a == 0.0) {  // linear
                        if (b != 0.0) res[num++] = -c / b;
                    } else {
                        const float discriminant = b * b - 4 * a * c;
                        if (discriminant < 0) {
                            num = 0;
                        } else {
                            const float root = Sqrtf(discriminant);
                            res[0] = (-b - root) / (2 * a);
                            res[1] = (-b + root) / (2 * a);
                            num = 2;
                        }
                    }
                } else {
                    const float b = 3 * (ax * bx + ay * by) * a_inv;
                    const float c = (2 * (ax * ax + ay * ay) + (mx * bx + my * by)) * a_inv;
                    const float d = (mx * ax + my * ay) * a_inv;
                    num = SolveCubic(b, c, d, res);
                }
                float dist2 = (x0 - sx) * (x0 - sx) + (y0 - sy) * (y0 - sy);
                if (dist2 < min_dist * min_dist) min_dist = Sqrtf(dist2);
                for (int k = 0; k < num; ++k) {
                    if (!(res[k] >= 0.0f && res[k] <= 1.0f)) continue;
                    const float t = res[k], it = 1.0f - t;
                    const float px = it * it * x0 + 2 * t * it * x1 + t * t * x2;
                    const float py = it * it * y0 + 2 * t * it * y1 + t * t * y2;
                    dist2 = (px - sx) * (px - sx) + (py - sy) * (py - sy);
                    if (dist2 < min_dist * min_dist) min_dist = Sqrtf(dist2);
                }
            }
            if (winding == 0) min_dist = -min_dist;  // outside the shape: negative
            float val = static_cast<float>(onEdge) + pixelDistScale * min_dist;
            if (val < 0) {
                val = 0;
            } else if (val > 255) {
                val = 255;
            }
            out.pixels[static_cast<size_t>(y - iy0) * static_cast<size_t>(w) + static_cast<size_t>(x - ix0)] =
                static_cast<uint8_t>(val);
        }
    }
    stbtt_FreeShape(&info, verts);
    return out;
}

}  // namespace munch
