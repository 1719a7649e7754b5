// Corridor shortcuts. Each follows Detour 1.5.1's own order of checks (its input validation included)
// and takes only the branch it can show Detour would take; the unit tests compare the results with
// Detour's bit for bit.
#include "platform/nav/corridor_shortcuts.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace munch {

namespace {

// The corridor's first polygon and its vertices, gathered as Detour gathers them.
struct FirstPolygon {
    dtPolyRef ref = 0;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    float verts[DT_VERTS_PER_POLYGON * 3];
    int count = 0;

    bool Load(const dtNavMeshQuery& query, dtPolyRef r) {
        ref = r;
        if (dtStatusFailed(query.getAttachedNavMesh()->getTileAndPolyByRef(ref, &tile, &poly))) return false;
        count = poly->vertCount;
        for (int i = 0; i < count; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
        return true;
    }
    bool Contains(const float* p) const { return dtPointInPolygon(p, verts, count); }
};

}  // namespace

// findCorners of a one-polygon corridor is findStraightPath's [start, end], less the points within
// 0.01 of the position. Its start is closestPointOnPolyBoundary(polygon, position), which returns a
// position inside the polygon unchanged (its inside test is dtPointInPolygon's, operation for
// operation), so the start is the position itself and is always dropped; its end depends only on the
// polygon and the target.
int SinglePolygonCorners(const dtNavMeshQuery& query, const dtPathCorridor& corridor, CornerEndCache& cache,
                         float* corner, bool insideKnown) {
    if (corridor.getPathCount() != 1) return -1;
    const float* pos = corridor.getPos();
    const float* target = corridor.getTarget();
    if (!dtVisfinite(pos) || !dtVisfinite(target)) return -1;
    const dtPolyRef ref = corridor.getFirstPoly();
    if (!insideKnown) {
        FirstPolygon first;
        if (!first.Load(query, ref) || !first.Contains(pos)) return -1;
    }
    if (cache.ref != ref || std::memcmp(cache.target, target, sizeof cache.target) != 0) {
        cache.ref = 0;
        if (dtStatusFailed(query.closestPointOnPolyBoundary(ref, target, cache.closest))) return -1;
        cache.ref = ref;
        std::memcpy(cache.target, target, sizeof cache.target);
    }
    dtVcopy(corner, cache.closest);
    // An end that appendVertex folds into the start (dtVequal) lies within 0.01 too: dropped either way.
    return dtVdist2DSqr(cache.closest, pos) > dtSqr(0.01f) ? 1 : 0;
}

// dtNavMesh::getPolyHeight interpolates inside the first detail triangle containing the point,
// a[1] + ((c[1] - a[1]) * u + (b[1] - a[1]) * v) / denom, or along the nearest detail edge,
// a[1] + (b[1] - a[1]) * t: with every height the same finite y that is y + (+-0), y itself unless y
// is -0. Coordinates are bounded so that u, v and t stay finite.
void FlatPolygonHeights(const dtNavMeshQuery& query, float* heights, int count) {
    const float none = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < count; ++i) heights[i] = none;
    const dtNavMesh* nav = query.getAttachedNavMesh();
    if (nav == nullptr || nav->getMaxTiles() != 1) return;
    const dtMeshTile* tile = nav->getTile(0);
    if (tile == nullptr || tile->header == nullptr || tile->detailMeshes == nullptr) return;
    constexpr float kBound = 1e15f;
    auto same = [](const float* v, float y) {
        return std::memcmp(&v[1], &y, sizeof y) == 0 && std::fabs(v[0]) < kBound && std::fabs(v[2]) < kBound;
    };
    for (int ip = 0; ip < tile->header->polyCount && ip < count; ++ip) {
        const dtPoly& poly = tile->polys[ip];
        const dtPolyDetail& detail = tile->detailMeshes[ip];
        if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount == 0 || detail.triCount == 0) continue;
        const float y = tile->verts[poly.verts[0] * 3 + 1];
        if (!(std::fabs(y) < kBound) || std::signbit(y)) continue;
        bool flat = true;
        for (int k = 0; k < poly.vertCount && flat; ++k) flat = same(&tile->verts[poly.verts[k] * 3], y);
        for (int k = 0; k < detail.vertCount && flat; ++k)
            flat = same(&tile->detailVerts[(detail.vertBase + k) * 3], y);
        if (flat) heights[ip] = y;
    }
}

// movePosition is moveAlongSurface(first polygon, position, to), which for a `to` inside its start
// polygon returns `to` with that polygon the only one visited; dtMergeCorridorStartMoved of that,
// then getPolyHeight(first polygon, to) with the old height as the default.
bool MoveWithinPolygon(const dtNavMeshQuery& query, dtPathCorridor& corridor, int maxPath, const float* to,
                       const float* flatHeights, int flatCount, uint32_t* scratch) {
    const int n = corridor.getPathCount();
    if (n <= 0 || n > maxPath) return false;
    const float* pos = corridor.getPos();
    if (!dtVisfinite(pos) || !dtVisfinite(to)) return false;
    FirstPolygon first;
    if (!first.Load(query, corridor.getFirstPoly()) || !first.Contains(to)) return false;
    // With one polygon the merge keeps it: no call needed.
    std::memcpy(scratch, corridor.getPath(), sizeof(dtPolyRef) * size_t(n));
    const dtPolyRef visited[1] = {first.ref};
    const int merged = n == 1 ? 1 : dtMergeCorridorStartMoved(scratch, n, maxPath, visited, 1);
    if (merged >= maxPath) return false;  // setCorridor takes fewer than its capacity
    float moved[3] = {to[0], to[1], to[2]};
    float h = pos[1];
    const int ip = int(first.poly - first.tile->polys);
    if (first.tile == query.getAttachedNavMesh()->getTile(0) && ip < flatCount &&
        !std::isnan(flatHeights[ip])) {
        h = flatHeights[ip];
    } else {
        query.getPolyHeight(scratch[0], moved, &h);
    }
    moved[1] = h;
    float target[3];
    dtVcopy(target, corridor.getTarget());
    corridor.reset(scratch[0], moved);
    corridor.setCorridor(target, scratch, merged);
    return true;
}

}  // namespace munch
