// The one-polygon corner shortcut against Detour's own findCorners, to the bit: every polygon of an
// arena with an obstacle, positions inside, on edges, on vertices and outside, targets inside, on the
// boundary, outside, on the position, a hair and a centimetre from it, with the end cache cold, warm
// and left over from another target.
#include "platform/nav/corridor_corners.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <gtest/gtest.h>

#include <cstring>

#include "nav/nav_fixture.h"

namespace munch {
namespace {

using test::Arena;

struct CornerCase {
    vec3 pos, target;
};

// Inside, on the boundary and outside of one polygon, and targets near each position.
std::vector<CornerCase> CasesFor(const dtMeshTile& tile, const dtPoly& poly) {
    std::vector<vec3> corners;
    vec3 centre(0.0f);
    for (int i = 0; i < poly.vertCount; ++i) {
        const float* v = &tile.verts[poly.verts[i] * 3];
        corners.emplace_back(v[0], v[1], v[2]);
        centre += corners.back();
    }
    centre /= float(poly.vertCount);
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

}  // namespace
}  // namespace munch
