// The corners of a one-polygon corridor from data in hand: what dtPathCorridor::findCorners returns
// there, to the bit, without its string pulling (most corridors on open ground are one polygon).
#pragma once

#include <cstdint>

class dtNavMeshQuery;
class dtPathCorridor;

namespace munch {

// The target's closest point on a polygon's boundary (findStraightPath's end point), kept while the
// polygon and the target's bits stay the same; the mesh must not change under it (clear it then).
struct CornerEndCache {
    uint32_t ref = 0;  // 0: empty
    float target[3]{};
    float closest[3]{};
};

// The corner count findCorners would return (0 or 1; the one corner is the path's end) with the
// corner in `corner`, or -1 where this does not apply (longer corridor, position outside its
// polygon, bad input) and findCorners must be asked.
int SinglePolygonCorners(const dtNavMeshQuery& query, const dtPathCorridor& corridor, CornerEndCache& cache,
                         float* corner);

}  // namespace munch
