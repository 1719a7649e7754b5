// Parts of a full corridor step answered from data in hand, with the bits Detour 1.5.1 gives: on open
// ground most corridors are one polygon and most moves between two full steps stay inside the
// corridor's first polygon. Each returns "not applicable" wherever that does not hold, and the caller
// then asks dtPathCorridor.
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

// The corner count dtPathCorridor::findCorners would return (0 or 1; the one corner is the path's
// end) with the corner in `corner`, or -1 where this does not apply (longer corridor, position
// outside its polygon, bad input) and findCorners must be asked. `insideKnown`: the position is
// known to pass dtPointInPolygon for the corridor's polygon.
int SinglePolygonCorners(const dtNavMeshQuery& query, const dtPathCorridor& corridor, CornerEndCache& cache,
                         float* corner, bool insideKnown = false);

// Per polygon of a one-tile mesh, by index: the height every point inside it has (all its vertices
// and detail vertices share those bits, finite, not -0), or NaN.
void FlatPolygonHeights(const dtNavMeshQuery& query, float* heights, int count);

// dtPathCorridor::movePosition(to) for a move that ends inside the corridor's first polygon (by
// dtPointInPolygon): moveAlongSurface then returns `to` and visits that polygon alone, and the height
// is the polygon's flat height, else Detour's getPolyHeight. Returns false, the corridor untouched,
// where this does not apply. `maxPath` is the corridor's capacity, `scratch` holds as many references.
bool MoveWithinPolygon(const dtNavMeshQuery& query, dtPathCorridor& corridor, int maxPath, const float* to,
                       const float* flatHeights, int flatCount, uint32_t* scratch);

}  // namespace munch
