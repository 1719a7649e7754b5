// Primitive builders. Each shape emits vertices with analytic normals; Tri() orders the corners of a
// triangle so its face normal agrees with those normals, which keeps every shape outward-facing
// without per-shape winding bookkeeping. Flat variants are made by splitting corners afterwards.
#include "platform/render/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace munch {
namespace {

// Turns a shape description into a triangle mesh and hands out shared meshes, linked to simpler
// versions for small sizes on screen. PrimitiveMesh looks the description up in a static cache; on
// a miss, BuildPrimitive fills a Builder with vertices and triangles and moves its arrays into a
// Mesh. Coarser then derives a reduced description, PrimitiveMesh calls itself for it, and
// CoarseBelowPx supplies the screen radius for the switch. Vertices must be added before the
// triangles that use them, because Tri reads their positions and normals.
constexpr float kPi = 3.14159265358979f;

// v and n grow together, so one index names both a position and its normal; idx takes three
// entries per triangle. Vertices are not merged: where a cap meets a side wall, the rim exists
// twice with different normals, which keeps that edge sharp.
struct Builder {
    std::vector<vec3> v, n;
    std::vector<uint32_t> idx;
    uint32_t V(const vec3& p, const vec3& normal) {
        v.push_back(p);
        const float len = glm::length(normal);
        // A normal too short to divide by becomes +y, so no NaN can reach the comparison in Tri.
        n.push_back(len > 1e-12f ? normal / len : vec3(0, 1, 0));
        return static_cast<uint32_t>(v.size() - 1);
    }
    // Accepts the corners in either order. With a at the origin, b on +x and c on +z, the cross
    // product points to -y; if the vertex normals point to +y, b and c are swapped. Those normals
    // are the sole guide, so they must point outwards.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        const vec3 face = glm::cross(v[b] - v[a], v[c] - v[a]);
        // This is the squared length of the cross product, so triangles with an area below about
        // 5e-8 are dropped. They have no reliable direction to compare with the normals.
        if (glm::dot(face, face) < 1e-14f) return;  // degenerate (pole fans)
        if (glm::dot(face, n[a] + n[b] + n[c]) < 0.0f) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    }
    // The corners must follow the outline, since the split runs from a to c. At a pole two
    // neighbouring corners coincide, one half collapses and Tri drops it, leaving a single
    // triangle.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // A flat cap (disc) at height y facing `up` (+1 or -1).
    void Cap(float y, float radius, int segments, float up) {
        const uint32_t centre = V(vec3(0, y, 0), vec3(0, up, 0));
        uint32_t prev = 0;
        // Runs to segments inclusive, so the last rim vertex lies on the first and closes the
        // disc. The pass for j = 0 just sets prev.
        for (int j = 0; j <= segments; ++j) {
            const float a = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
            const uint32_t cur = V(vec3(std::cos(a) * radius, y, std::sin(a) * radius), vec3(0, up, 0));
            if (j > 0) Tri(centre, prev, cur);
            prev = cur;
        }
    }
    // Rings of a surface of revolution: profile points (radius, y) with their 2D normals.
    void Revolve(const std::vector<vec2>& profile, const std::vector<vec2>& normals2d, int segments) {
        // Offsets the indices by what the builder already holds. Both vectors must have the same
        // length, as normals2d is read with profile's index.
        const uint32_t base = static_cast<uint32_t>(v.size());
        // The extra column repeats the first angle at a full turn, so quads need no wrap-around.
        // With 16 segments a row has 17 vertices, and the first quad is 0, 17, 18, 1.
        const int cols = segments + 1;
        for (size_t i = 0; i < profile.size(); ++i) {
            for (int j = 0; j < cols; ++j) {
                const float a = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
                const float c = std::cos(a), s = std::sin(a);
                V(vec3(profile[i].x * c, profile[i].y, profile[i].x * s),
                  vec3(normals2d[i].x * c, normals2d[i].y, normals2d[i].x * s));
            }
        }
        for (size_t i = 0; i + 1 < profile.size(); ++i)
            for (int j = 0; j < segments; ++j) {
                const uint32_t a = base + static_cast<uint32_t>(i * cols + j);
                const uint32_t b = a + static_cast<uint32_t>(cols);
                Quad(a, b, b + 1, a + 1);
            }
    }
};

// The angles are radians measured from the +y pole: 0 to pi gives a whole sphere, 0 to pi/2 the
// upper half. rings must be at least 1, as it is a divisor.
void Sphere(Builder& b, int segments, int rings, float fromTheta, float toTheta) {
    std::vector<vec2> prof, nor;
    for (int i = 0; i <= rings; ++i) {
        const float t = fromTheta + (toTheta - fromTheta) * static_cast<float>(i) / static_cast<float>(rings);
        const vec2 p(std::sin(t) * 0.5f, std::cos(t) * 0.5f);
        prof.push_back(p);
        // The points lie at distance 0.5 from the centre, so doubling one gives its unit normal.
        nor.push_back(p * 2.0f);
    }
    b.Revolve(prof, nor, segments);
}

// Starts from the 12 corners and 20 faces of an icosahedron, whose coordinates use the golden
// ratio t. Face indices go to the builder without an offset, so the builder must be empty.
void Icosphere(Builder& b, int subdivisions) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<vec3> pts = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<glm::uvec3> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                     {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                     {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                     {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (vec3& p : pts) p = glm::normalize(p);
    // Each pass multiplies the faces by four: one gives 80 and the limit of five gives 20480.
    for (int s = 0; s < std::clamp(subdivisions, 0, 5); ++s) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
        auto midpoint = [&](uint32_t a, uint32_t c) {
            // Sorting the two indices makes an edge find the same entry from both of its faces, so
            // they share one midpoint. Otherwise each midpoint would be stored twice and smooth
            // shading data would be duplicated.
            auto key = std::minmax(a, c);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            pts.push_back(glm::normalize(pts[a] + pts[c]));
            const uint32_t id = static_cast<uint32_t>(pts.size() - 1);
            mid.emplace(key, id);
            return id;
        };
        std::vector<glm::uvec3> next;
        for (const auto& f : faces) {
            const uint32_t ab = midpoint(f.x, f.y), bc = midpoint(f.y, f.z), ca = midpoint(f.z, f.x);
            // Three corner triangles plus the middle one replace the face.
            next.insert(next.end(), {{f.x, ab, ca}, {f.y, bc, ab}, {f.z, ca, bc}, {ab, bc, ca}});
        }
        faces = std::move(next);
    }
    for (const vec3& p : pts) b.V(p * 0.5f, p);
    for (const auto& f : faces) b.Tri(f.x, f.y, f.z);
}

}  // namespace

// Matching is exact and case-sensitive; an unknown name gives nullopt. The spellings agree with
// PrimitiveKindName, so a new kind needs an entry in both.
std::optional<PrimitiveKind> ParsePrimitiveKind(std::string_view s) {
    static const std::pair<const char*, PrimitiveKind> names[] = {{"sphere", PrimitiveKind::Sphere},
                                                                  {"icosphere", PrimitiveKind::Icosphere},
                                                                  {"halfsphere", PrimitiveKind::HalfSphere},
                                                                  {"capsule", PrimitiveKind::Capsule},
                                                                  {"cylinder", PrimitiveKind::Cylinder},
                                                                  {"cone", PrimitiveKind::Cone},
                                                                  {"box", PrimitiveKind::Box},
                                                                  {"disc", PrimitiveKind::Disc},
                                                                  {"torus", PrimitiveKind::Torus},
                                                                  {"octahedron", PrimitiveKind::Octahedron}};
    for (const auto& [n, k] : names)
        if (s == n) return k;
    return std::nullopt;
}

const char* PrimitiveKindName(PrimitiveKind k) {
    switch (k) {
        case PrimitiveKind::Sphere:
            return "sphere";
        case PrimitiveKind::Icosphere:
            return "icosphere";
        case PrimitiveKind::HalfSphere:
            return "halfsphere";
        case PrimitiveKind::Capsule:
            return "capsule";
        case PrimitiveKind::Cylinder:
            return "cylinder";
        case PrimitiveKind::Cone:
            return "cone";
        case PrimitiveKind::Box:
            return "box";
        case PrimitiveKind::Disc:
            return "disc";
        case PrimitiveKind::Torus:
            return "torus";
        case PrimitiveKind::Octahedron:
            return "octahedron";
    }
    // Reached just for a value outside the enum.
    return "?";
}

Mesh BuildPrimitive(const PrimitiveDesc& d) {
    Builder b;
    // The clamps keep the divisors below above zero and bound the vertex count, whatever the
    // description holds.
    const int seg = std::clamp(d.segments, 3, 128);
    const int rings = std::clamp(d.rings, 2, 64);
    switch (d.kind) {
        case PrimitiveKind::Sphere:
            Sphere(b, seg, rings, 0.0f, kPi);
            break;
        case PrimitiveKind::Icosphere:
            Icosphere(b, d.subdivisions);
            break;
        case PrimitiveKind::HalfSphere:
            // Half the rings cover half the angle, so the default 10 becomes 5 steps from pole to
            // equator.
            Sphere(b, seg, std::max(1, rings / 2), 0.0f, kPi * 0.5f);
            b.Cap(0.0f, 0.5f, seg, -1.0f);
            break;
        case PrimitiveKind::Capsule: {
            // A height of 2 gives 0.5, placing the cap centres at y = +-0.5 and the tips at +-1.
            // Heights of 1 or less give 0, and the shape becomes a sphere.
            const float half = std::max(0.0f, d.height * 0.5f - 0.5f);  // half length of the straight part
            std::vector<vec2> prof, nor;
            const int hr = std::max(1, rings / 2);
            for (int i = 0; i <= hr; ++i) {  // top cap
                const float t = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(hr);
                prof.emplace_back(std::sin(t) * 0.5f, std::cos(t) * 0.5f + half);
                nor.emplace_back(std::sin(t), std::cos(t));
            }
            // The equator appears again, now at -half, and Revolve joins the two equator rows into
            // the straight wall. When half is 0 those rows coincide and Tri drops the quads
            // between them.
            for (int i = 0; i <= hr; ++i) {  // bottom cap
                const float t = 0.5f * kPi + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(hr);
                prof.emplace_back(std::sin(t) * 0.5f, std::cos(t) * 0.5f - half);
                nor.emplace_back(std::sin(t), std::cos(t));
            }
            b.Revolve(prof, nor, seg);
            break;
        }
        case PrimitiveKind::Cylinder:
            b.Revolve({{0.5f, 0.5f}, {0.5f, -0.5f}}, {{1, 0}, {1, 0}}, seg);
            b.Cap(0.5f, 0.5f, seg, 1.0f);
            b.Cap(-0.5f, 0.5f, seg, -1.0f);
            break;
        case PrimitiveKind::Cone: {
            // The side runs along (0.5, -1), and (1, 0.5) is perpendicular to it: 0.5 - 0.5 = 0.
            const vec2 slant = glm::normalize(vec2(1.0f, 0.5f));  // side normal for radius 0.5, height 1
            b.Revolve({{0.0f, 0.5f}, {0.5f, -0.5f}}, {slant, slant}, seg);
            b.Cap(-0.5f, 0.5f, seg, -1.0f);
            break;
        }
        case PrimitiveKind::Box: {
            const vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            for (int a = 0; a < 3; ++a)
                for (float s : {1.0f, -1.0f}) {
                    // The other two axes span the face. Corners run the same way for both signs of
                    // s, so on the negative faces Tri does the reversing.
                    const vec3 nrm = axes[a] * s, u = axes[(a + 1) % 3], w = axes[(a + 2) % 3];
                    const vec3 c = nrm * 0.5f;
                    const uint32_t i0 = b.V(c - u * 0.5f - w * 0.5f, nrm),
                                   i1 = b.V(c + u * 0.5f - w * 0.5f, nrm);
                    const uint32_t i2 = b.V(c + u * 0.5f + w * 0.5f, nrm),
                                   i3 = b.V(c - u * 0.5f + w * 0.5f, nrm);
                    b.Quad(i0, i1, i2, i3);
                }
            break;
        }
        case PrimitiveKind::Disc: {
            const float arc = glm::radians(std::clamp(d.arc, 1.0f, 360.0f));
            const uint32_t centre = b.V(vec3(0), vec3(0, 1, 0));
            uint32_t prev = 0;
            for (int j = 0; j <= seg; ++j) {
                const float a = arc * static_cast<float>(j) / static_cast<float>(seg);
                const uint32_t cur = b.V(vec3(std::cos(a) * 0.5f, 0, std::sin(a) * 0.5f), vec3(0, 1, 0));
                if (j > 0) b.Tri(centre, prev, cur);
                prev = cur;
            }
            // Discs (mouths, eyes' highlights) are seen from both sides: add the back face.
            const size_t front = b.idx.size();
            // The copy of vertex i lands at i + offset. Both offset and front are taken before the
            // arrays grow, so the loops cover the front side alone.
            const uint32_t offset = static_cast<uint32_t>(b.v.size());
            for (uint32_t i = 0; i < offset; ++i) {
                const vec3 p = b.v[i], n = -b.n[i];  // copies: V() grows the arrays
                b.V(p, n);
            }
            // The copied normals are negated, so Tri turns these triangles to face the other way.
            for (size_t i = 0; i < front; i += 3)
                b.Tri(b.idx[i] + offset, b.idx[i + 1] + offset, b.idx[i + 2] + offset);
            break;
        }
        case PrimitiveKind::Torus: {
            // A tube needs at least three sides to enclose any volume, hence a higher minimum than
            // for rings.
            const int sides = std::clamp(d.rings, 3, 64);
            const uint32_t base = static_cast<uint32_t>(b.v.size());
            for (int j = 0; j <= seg; ++j) {
                const float a = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(seg);
                const vec3 dir(std::cos(a), 0, std::sin(a));
                for (int i = 0; i <= sides; ++i) {
                    const float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
                    const vec3 nrm = dir * std::cos(t) + vec3(0, std::sin(t), 0);
                    b.V(dir * 0.5f + nrm * d.tube, nrm);
                }
            }
            for (int j = 0; j < seg; ++j)
                for (int i = 0; i < sides; ++i) {
                    // One step around the ring skips sides + 1 vertices, because the tube's seam
                    // is doubled like the ring's.
                    const uint32_t a0 = base + static_cast<uint32_t>(j * (sides + 1) + i);
                    const uint32_t a1 = a0 + static_cast<uint32_t>(sides + 1);
                    b.Quad(a0, a1, a1 + 1, a0 + 1);
                }
            break;
        }
        case PrimitiveKind::Octahedron: {
            const vec3 tips[2] = {{0, 0.5f, 0}, {0, -0.5f, 0}};
            const vec3 waist[4] = {{0.5f, 0, 0}, {0, 0, 0.5f}, {-0.5f, 0, 0}, {0, 0, -0.5f}};
            for (const vec3& tip : tips)
                for (int k = 0; k < 4; ++k) {
                    const vec3 w0 = waist[k], w1 = waist[(k + 1) % 4];
                    // The sum of the three corners points straight out of the face: for the first
                    // one it is (0.5, 0.5, 0.5). Corners are not shared between faces, so the
                    // facets stay flat.
                    const vec3 nrm = glm::normalize(tip + w0 + w1);
                    b.Tri(b.V(tip, nrm), b.V(w0, nrm), b.V(w1, nrm));
                }
            break;
        }
    }
    Mesh m(PrimitiveKindName(d.kind));
    // The size has to be read before b.v is moved away.
    std::vector<Color> colors(b.v.size(), d.color);
    m.Set(std::move(b.v), std::move(b.n), std::move(colors), std::move(b.idx));
    // These kinds already have one normal per face, so smooth makes no difference to their
    // geometry.
    const bool alreadyFlat =
        d.kind == PrimitiveKind::Box || d.kind == PrimitiveKind::Octahedron || d.kind == PrimitiveKind::Disc;
    if (!d.smooth && !alreadyFlat) m.MakeFlat();
    return m;
}

namespace {

// The same primitive with about half the segments and rings, when that is fewer: what the renderer
// draws while the shape is small on screen. Icospheres, boxes and octahedra have no coarser form.
std::optional<PrimitiveDesc> Coarser(const PrimitiveDesc& d) {
    switch (d.kind) {
        case PrimitiveKind::Icosphere:
        case PrimitiveKind::Box:
        case PrimitiveKind::Octahedron:
            return std::nullopt;
        default:
            break;
    }
    const bool hasRings = d.kind == PrimitiveKind::Sphere || d.kind == PrimitiveKind::HalfSphere ||
                          d.kind == PrimitiveKind::Capsule || d.kind == PrimitiveKind::Torus;
    PrimitiveDesc c = d;
    const int seg = std::clamp(d.segments, 3, 128), rings = std::clamp(d.rings, 2, 64);
    // Halves the count but stops at 6, or at the count itself if lower. The default 16 segments
    // and 10 rings become 8 and 5, then 6 and 4, where the chain ends.
    c.segments = std::max(std::min(seg, 6), seg / 2);
    c.rings = hasRings ? std::max(std::min(rings, 4), (rings + 1) / 2) : d.rings;
    // Returning nullopt when nothing shrinks is what stops the recursion in PrimitiveMesh.
    if (c.segments == seg && c.rings == d.rings) return std::nullopt;
    return c;
}

// Screen radius (pixels) below which a shape of `segments` around and `rings` from pole to pole
// departs from the finer one by at most `errorPx`: the sagitta r (1 - cos(step / 2)) of its coarsest
// step. Flat-shaded shapes show their facets, so they change only once a facet is a few pixels wide.
float CoarseBelowPx(const PrimitiveDesc& c) {
    constexpr float kErrorPx = 0.75f, kFacetPx = 3.0f;
    // A full turn split into segments steps, halved: pi / 8 for 8 segments.
    const float around = kPi / static_cast<float>(std::max(3, c.segments));  // half a step around
    float half = around;
    switch (c.kind) {
        case PrimitiveKind::Sphere:
            half = std::max(half, 0.5f * kPi / static_cast<float>(std::max(2, c.rings)));
            break;
        case PrimitiveKind::HalfSphere:
        case PrimitiveKind::Capsule:  // each cap: a quarter turn in rings / 2 steps
            // Uses the same rings / 2 as BuildPrimitive, so the angle matches the steps really
            // built.
            half = std::max(half, 0.25f * kPi / static_cast<float>(std::max(1, c.rings / 2)));
            break;
        case PrimitiveKind::Torus:  // the tube's sides
            half = std::max(half, kPi / static_cast<float>(std::max(2, c.rings)));
            break;
        default:
            break;
    }
    // Solves the sagitta for the radius. A smooth sphere with 8 segments and 5 rings has half = pi
    // / 8, giving 0.75 / 0.076, about 9.9 pixels.
    float below = kErrorPx / (1.0f - std::cos(half));
    // For small angles the sine is close to the angle itself. The same sphere with flat faces gets
    // 3 / (pi / 4), about 3.8 pixels.
    if (!c.smooth) below = std::min(below, kFacetPx / (2.0f * around));  // facet width 2 r sin(around)
    return below;
}

}  // namespace

MeshPtr PrimitiveMesh(const PrimitiveDesc& d) {
    // Weak pointers let a mesh be freed once its last user drops it; the next request finds the
    // slot expired and builds it again.
    static std::unordered_map<std::string, std::weak_ptr<Mesh>> cache;
    char key[160];
    // The key must cover each field that affects the result, so a new field in PrimitiveDesc
    // belongs here too. %g keeps six significant digits, so values that differ beyond that share a
    // mesh.
    std::snprintf(key, sizeof key, "%d/%d/%d/%d/%g/%g/%g/%d/%g,%g,%g,%g", static_cast<int>(d.kind),
                  d.segments, d.rings, d.subdivisions, d.height, d.tube, d.arc, d.smooth ? 1 : 0, d.color.x,
                  d.color.y, d.color.z, d.color.w);
    // The recursive call below may insert into the map, but references to unordered_map elements
    // survive a rehash, so slot stays valid.
    auto& slot = cache[key];
    if (auto live = slot.lock()) return live;
    auto mesh = std::make_shared<Mesh>(BuildPrimitive(d));
    if (const auto coarse = Coarser(d)) mesh->SetCoarser(PrimitiveMesh(*coarse), CoarseBelowPx(*coarse));
    slot = mesh;
    return mesh;
}

}  // namespace munch
