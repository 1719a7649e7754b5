// The corridor shortcuts against Detour's own steps, to the bit. Corners: every polygon of an arena
// with an obstacle, positions inside, on edges, on vertices and outside, targets inside, on the
// boundary, outside, on the position, a hair and a centimetre from it, with the end cache cold, warm
// and left over from another target. Moves: from inside every polygon of a flat, a raised and a
// sloped arena towards its vertices and edges, short of them, on them and beyond, with corridors of
// one polygon, of a planned path and with the first polygon repeated.
#include "platform/nav/corridor_shortcuts.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "nav/nav_fixture.h"

namespace munch {
namespace {

using test::Arena;

struct CornerCase {
    vec3 pos, target;
};

// A polygon's vertices, and their mean in *centre.
std::vector<vec3> PolygonCorners(const dtMeshTile& tile, const dtPoly& poly, vec3* centre) {
    std::vector<vec3> corners;
    *centre = vec3(0.0f);
    for (int i = 0; i < poly.vertCount; ++i) {
        const float* v = &tile.verts[poly.verts[i] * 3];
        corners.emplace_back(v[0], v[1], v[2]);
        *centre += corners.back();
    }
    *centre /= float(poly.vertCount);
    return corners;
}

// Inside, on the boundary and outside of one polygon, and targets near each position.
std::vector<CornerCase> CasesFor(const dtMeshTile& tile, const dtPoly& poly) {
    vec3 centre;
    const std::vector<vec3> corners = PolygonCorners(tile, poly, &centre);
    std::vector<vec3> positions{centre}, targets{centre};
    for (size_t i = 0; i < corners.size(); ++i) {
        const vec3 mid = 0.5f * (corners[i] + corners[(i + 1) % corners.size()]);
        positions.insert(positions.end(),
                         {glm::mix(corners[i], centre, 0.01f), mid, corners[i], mid + 0.5f * (mid - centre)});
        targets.insert(targets.end(),
                       {corners[i], mid, mid + 2.0f * (mid - centre), glm::mix(mid, centre, 0.3f)});
    }
    std::vector<CornerCase> cases;
    for (const vec3& p : positions) {
        for (const vec3& t : targets) cases.push_back({p, t});
        for (const vec3& d :
             {vec3(0.0f), vec3(0.005f, 0, 0), vec3(0, 0, 0.0101f), vec3(0, 0.5f, 0), vec3(0.00001f, 0, 0)})
            cases.push_back({p, p + d});
    }
    return cases;
}

TEST(SinglePolygonCorners, MatchDetourFindCornersToTheBit) {
    Arena arena(10.0f);
    arena.AddBox(vec3(2, 1, 1), vec3(2, 2, 3), 30.0f);
    NavMesh mesh;
    std::string error;
    ASSERT_TRUE(arena.Bake(mesh, &error)) << error;
    const dtNavMesh& nav = *mesh.detourMesh();
    dtNavMeshQuery& query = *mesh.detourQuery();
    const dtMeshTile& tile = *nav.getTile(0);
    ASSERT_NE(tile.header, nullptr);
    dtPathCorridor corridor;
    ASSERT_TRUE(corridor.init(8));
    CornerEndCache cache;
    int shortcut = 0, asked = 0, ended = 0;
    for (int ip = 0; ip < tile.header->polyCount; ++ip) {
        const dtPolyRef ref = nav.getPolyRefBase(&tile) | dtPolyRef(ip);
        for (const CornerCase& k : CasesFor(tile, tile.polys[ip])) {
            corridor.reset(ref, &k.pos.x);
            corridor.setCorridor(&k.target.x, &ref, 1);
            float want[9];
            unsigned char flags[3];
            dtPolyRef polys[3];
            const int n = corridor.findCorners(want, flags, polys, 3, &query, mesh.detourFilter());
            for (int pass = 0; pass < 2; ++pass) {  // the second pass finds the end in the cache
                float got[3];
                const int m = SinglePolygonCorners(query, corridor, cache, got);
                if (m < 0) {
                    ++asked;
                    continue;
                }
                ++shortcut;
                ASSERT_EQ(m, n) << "polygon " << ip << " pos " << k.pos.x << "," << k.pos.z << " target "
                                << k.target.x << "," << k.target.z;
                if (n == 1) {
                    ++ended;
                    EXPECT_EQ(flags[0], DT_STRAIGHTPATH_END);
                    EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << "polygon " << ip;
                }
            }
        }
    }
    // Both ways were taken, and the shortcut produced corners as well as empty lists.
    EXPECT_GT(asked, 0);
    EXPECT_GT(ended, 0);
    EXPECT_GT(shortcut, ended);

    // A corridor of two polygons, or a position off the numbers, is left to Detour.
    const dtPolyRef two[2] = {nav.getPolyRefBase(&tile), nav.getPolyRefBase(&tile) | 1u};
    const vec3 p(tile.verts[0], tile.verts[1], tile.verts[2]);
    corridor.reset(two[0], &p.x);
    corridor.setCorridor(&p.x, two, 2);
    float corner[3];
    EXPECT_EQ(SinglePolygonCorners(query, corridor, cache, corner), -1);
    const vec3 nan(std::nanf(""), 0.0f, 0.0f);
    corridor.reset(two[0], &nan.x);
    EXPECT_EQ(SinglePolygonCorners(query, corridor, cache, corner), -1);
}

struct Corridor {
    vec3 pos, target;
    std::vector<dtPolyRef> path;

    static Corridor Of(const dtPathCorridor& c) {
        const float* p = c.getPos();
        const float* t = c.getTarget();
        return {
            vec3(p[0], p[1], p[2]), vec3(t[0], t[1], t[2]), {c.getPath(), c.getPath() + c.getPathCount()}};
    }
    void Into(dtPathCorridor& c) const {
        c.reset(path[0], &pos.x);
        c.setCorridor(&target.x, path.data(), int(path.size()));
    }
    bool operator==(const Corridor& o) const {
        return std::memcmp(&pos, &o.pos, sizeof pos) == 0 &&
               std::memcmp(&target, &o.target, sizeof target) == 0 && path == o.path;
    }
};

TEST(MoveWithinPolygon, MatchesDetourMovePositionToTheBit) {
    constexpr int kMaxPath = 64;
    struct Ground {
        const char* name;
        float (*height)(const vec3&);
        bool flat;
    };
    // The bump lifts the inside of polygons whose corners stay on flat ground (their detail mesh
    // follows it), so the flat test must look at the detail vertices too.
    const Ground grounds[] = {
        {"flat", [](const vec3&) { return 0.0f; }, true},
        {"raised", [](const vec3&) { return 2.5f; }, true},
        {"sloped", [](const vec3& v) { return 0.15f * v.x + 0.05f * v.z; }, false},
        {"bump",
         [](const vec3& v) {
             return 0.8f * std::exp(-2.0f * glm::dot(vec2(v.x + 4, v.z + 4), vec2(v.x + 4, v.z + 4)));
         },
         false},
    };
    for (const Ground& g : grounds) {
        SCOPED_TRACE(g.name);
        Arena arena(8.0f);
        // A grid of quads over the disc's square, so the ground can take any height field.
        arena.verts.clear();
        arena.indices.clear();
        constexpr int kCells = 32;
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x) {
                vec3 v(-8.0f + 16.0f * float(x) / kCells, 0.0f, -8.0f + 16.0f * float(z) / kCells);
                v.y = g.height(v);
                arena.verts.push_back(v);
            }
        for (uint32_t z = 0; z < kCells; ++z)
            for (uint32_t x = 0; x < kCells; ++x) {
                const uint32_t i = z * (kCells + 1) + x;
                arena.indices.insert(arena.indices.end(),
                                     {i, i + kCells + 1, i + 1, i + 1, i + kCells + 1, i + kCells + 2});
            }
        arena.AddBox(vec3(2, g.height(vec3(2, 0, 1)) + 1, 1), vec3(2, 2, 3), 30.0f);
        NavMesh mesh;
        std::string error;
        ASSERT_TRUE(arena.Bake(mesh, &error)) << error;
        const dtNavMesh& nav = *mesh.detourMesh();
        dtNavMeshQuery& query = *mesh.detourQuery();
        const dtQueryFilter* filter = mesh.detourFilter();
        const dtMeshTile& tile = *nav.getTile(0);
        const std::vector<float>& flat = mesh.flatHeights();
        ASSERT_EQ(int(flat.size()), tile.header->polyCount);
        int flatCount = 0, levelCorners = 0;
        for (int ip = 0; ip < tile.header->polyCount; ++ip) {
            flatCount += !std::isnan(flat[size_t(ip)]);
            const dtPoly& poly = tile.polys[ip];
            bool level = true;
            for (int k = 1; k < poly.vertCount; ++k)
                level &= tile.verts[poly.verts[k] * 3 + 1] == tile.verts[poly.verts[0] * 3 + 1];
            levelCorners += level && std::isnan(flat[size_t(ip)]);
        }
        if (g.flat) {
            EXPECT_EQ(flatCount, tile.header->polyCount);
        } else {
            EXPECT_LT(flatCount, tile.header->polyCount);
        }
        if (std::string(g.name) == "bump") {
            EXPECT_GT(flatCount, 0);
            EXPECT_GT(levelCorners, 0) << "no polygon with level corners over the bump";
        }

        dtPathCorridor detour, ours;
        ASSERT_TRUE(detour.init(kMaxPath));
        ASSERT_TRUE(ours.init(kMaxPath));
        std::vector<uint32_t> scratch(kMaxPath);
        int moved = 0, declined = 0;
        const dtPolyRef base = nav.getPolyRefBase(&tile);
        for (int ip = 0; ip < tile.header->polyCount; ++ip) {
            const dtPolyRef ref = base | dtPolyRef(ip);
            vec3 centre;
            const std::vector<vec3> corners = PolygonCorners(tile, tile.polys[ip], &centre);
            // Corridors from the centre: the polygon alone, a planned path to the far side, and the
            // polygon repeated further on (the merge then drops what lies between).
            const vec3 far(-centre.x * 0.9f, g.height(-centre), -centre.z * 0.9f);
            dtPolyRef farRef = 0;
            float farPos[3];
            const float ext[3] = {2, 4, 2};
            query.findNearestPoly(&far.x, ext, filter, &farRef, farPos);
            std::vector<dtPolyRef> planned(kMaxPath - 1);
            int np = 0;
            if (farRef)
                query.findPath(ref, farRef, &centre.x, farPos, filter, planned.data(), &np, kMaxPath - 1);
            planned.resize(size_t(np));
            std::vector<std::vector<dtPolyRef>> paths{{ref}};
            if (np > 1) {
                paths.push_back(planned);
                paths.push_back({ref, planned[1], ref, planned.back()});
            }
            for (const std::vector<dtPolyRef>& path : paths) {
                for (const vec3& c : corners) {
                    const vec3 mid = 0.5f * (c + corners[(&c - corners.data() + 1) % corners.size()]);
                    for (const vec3& aim : {c, mid}) {
                        for (float f : {0.3f, 0.99f, 1.0f, 1.3f, 3.0f}) {
                            const vec3 to = glm::mix(centre, aim, f) + vec3(0, 0.01f * f, 0);
                            const Corridor before{centre, vec3(farPos[0], farPos[1], farPos[2]), path};
                            before.Into(detour);
                            before.Into(ours);
                            ASSERT_TRUE(detour.movePosition(&to.x, &query, filter));
                            if (!MoveWithinPolygon(query, ours, kMaxPath, &to.x, flat.data(),
                                                   int(flat.size()), scratch.data())) {
                                ++declined;
                                EXPECT_TRUE(Corridor::Of(ours) == before)
                                    << "a declined move changed the corridor";
                                continue;
                            }
                            ++moved;
                            ASSERT_TRUE(Corridor::Of(ours) == Corridor::Of(detour))
                                << "polygon " << ip << " path of " << path.size() << " to " << to.x << ","
                                << to.y << "," << to.z;
                        }
                    }
                }
            }
        }
        EXPECT_GT(moved, 0);
        EXPECT_GT(declined, 0);
    }
}

}  // namespace
}  // namespace munch
