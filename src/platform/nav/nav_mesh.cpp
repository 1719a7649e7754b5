// Recast pipeline: rasterise the ground (walkable by slope) and the obstacle boxes (never walkable),
// filter, mark each obstacle's footprint unwalkable before eroding by the agent radius (so the radius
// is kept around obstacles too), watershed regions, contours, polygons, detail mesh, one Detour tile.
// Poly flags are set here: a filtered Detour query ignores polygons whose flags are zero.
#include "platform/nav/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/nav/corridor_shortcuts.h"

namespace munch {

namespace {

// Turns a triangle soup and oriented boxes into a Detour mesh, then answers nearest-point and
// height queries on it. Bake checks the input, merges ground and boxes into one triangle list with
// the ground first, and builds everything in locals; the members change only after the last step
// that can fail. The queries read the mesh and filter held in Impl and return false until a bake
// has succeeded. The constant below ties the two halves together: Bake writes it into the polygon
// flags and the constructor puts it in the filter.
constexpr unsigned short kWalkFlag = 1;
// Size of the query's search node pool. A path search that runs out of nodes ends with a partial
// path.
constexpr int kMaxQueryNodes = 2048;

// Recast's intermediate objects, freed on every path out of a bake.
struct RecastScratch {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    // A bake that fails early leaves later members null, which the rcFree functions accept.
    ~RecastScratch() {
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// The bits of i pick the signs: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 is (+x, -y, +z)
// before rotation. kBoxTris and the footprint order in Bake both depend on this numbering.
void BoxCorners(const NavObstacleBox& b, vec3 out[8]) {
    for (int i = 0; i < 8; ++i) {
        const vec3 s((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        out[i] = b.center + b.rotation * (s * b.halfExtents);
    }
}

}  // namespace

// Indices are offset by the vertices already present, so several shapes can share one list. With 4
// segments and empty lists the centre is vertex 0, the rim 1 to 4, and the triangles are (0,2,1),
// (0,3,2), (0,4,3) and (0,1,4).
void AppendDisc(const vec3& center, float radius, int segments, std::vector<vec3>& vertices,
                std::vector<uint32_t>& indices) {
    segments = std::max(segments, 3);
    const uint32_t c = uint32_t(vertices.size());
    vertices.push_back(center);
    for (int i = 0; i < segments; ++i) {
        const float a = 6.2831853f * float(i) / float(segments);
        vertices.push_back(center + vec3(radius * std::cos(a), 0.0f, radius * std::sin(a)));
    }
    for (int i = 0; i < segments; ++i) {
        // Centre, next, current is the winding whose normal points to +y; the modulo closes the
        // fan back onto the first rim vertex.
        indices.insert(indices.end(), {c, c + 1 + uint32_t((i + 1) % segments), c + 1 + uint32_t(i)});
    }
}

struct NavMesh::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    ~Impl() { Free(); }
    // The query goes first because it refers to the mesh. Resetting both pointers lets Bake store
    // new ones and keeps the destructor from freeing twice.
    void Free() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
    }
};

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {
    impl_->filter.setIncludeFlags(kWalkFlag);
    impl_->filter.setExcludeFlags(0);
}
// Defined here because unique_ptr needs the complete Impl to delete it.
NavMesh::~NavMesh() = default;

bool NavMesh::valid() const {
    return impl_->mesh != nullptr;
}
// Borrowed: null before the first successful bake, and freed by the next one, so a caller must
// fetch it again once version() changes. The same holds for detourQuery().
dtNavMesh* NavMesh::detourMesh() const {
    return impl_->mesh;
}
dtNavMeshQuery* NavMesh::detourQuery() const {
    return impl_->query;
}
const dtQueryFilter* NavMesh::detourFilter() const {
    return &impl_->filter;
}

bool NavMesh::Bake(const NavBakeInput& in, const NavBakeSettings& s, std::string* error) {
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    const size_t nTris = in.indices.size() / 3;
    if (in.vertices.empty() || nTris == 0) {
        return fail("no ground triangles to bake (" + std::to_string(in.vertices.size()) + " vertices, " +
                    std::to_string(in.indices.size()) + " indices)");
    }
    // The division above drops a remainder: 5 indices count as one triangle and get this far, so
    // the leftover is caught here.
    if (in.indices.size() % 3 != 0) {
        return fail("index count " + std::to_string(in.indices.size()) + " is not a multiple of 3");
    }
    // The sizes are tested as !(x > 0) so that NaN is refused along with zero and negatives; both
    // cell sizes are divisors below.
    if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f) || !(s.agentHeight > 0.0f) || s.agentRadius < 0.0f) {
        return fail("cell size, cell height and agent height must be positive and the radius not negative");
    }

    // One vertex array for ground and obstacles; ground faces turned upwards.
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    verts.reserve((in.vertices.size() + in.obstacles.size() * 8) * 3);
    for (const vec3& v : in.vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return fail("ground vertex " + std::to_string(&v - in.vertices.data()) + " is not finite");
        }
        verts.insert(verts.end(), {v.x, v.y, v.z});
    }
    size_t degenerate = 0;
    for (size_t t = 0; t < nTris; ++t) {
        uint32_t a = in.indices[3 * t], b = in.indices[3 * t + 1], c = in.indices[3 * t + 2];
        // Must come before the cross product, which reads the vertices through these indices.
        if (a >= in.vertices.size() || b >= in.vertices.size() || c >= in.vertices.size()) {
            return fail("triangle " + std::to_string(t) + " refers to vertex " +
                        std::to_string(std::max({a, b, c})) + " of " + std::to_string(in.vertices.size()));
        }
        const vec3 n = glm::cross(in.vertices[b] - in.vertices[a], in.vertices[c] - in.vertices[a]);
        // n is twice the triangle's area in length, so this drops areas below about 5e-7 square
        // units, whose normal is too unreliable to judge direction or slope.
        if (glm::dot(n, n) < 1e-12f) {
            ++degenerate;
            continue;
        }
        // Swapping two corners flips the normal. The slope test compares the signed y of the
        // normal, so a face left pointing down would count as unwalkable.
        if (n.y < 0.0f) std::swap(b, c);
        tris.insert(tris.end(), {int(a), int(b), int(c)});
    }
    if (tris.empty()) return fail("all " + std::to_string(nTris) + " ground triangles are degenerate");
    const int nGroundTris = int(tris.size() / 3);
    // Zero is RC_NULL_AREA. The slope test only raises walkable triangles, so steep ones keep this
    // value.
    areas.assign(size_t(nGroundTris), 0);

    // Two triangles per face on BoxCorners' numbering, faces in the order -z, +z, -y, +y, -x, +x.
    // The slope test doesn't see them.
    static const int kBoxTris[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const NavObstacleBox& box : in.obstacles) {
        vec3 c[8];
        BoxCorners(box, c);
        const int base = int(verts.size() / 3);
        for (const vec3& v : c) verts.insert(verts.end(), {v.x, v.y, v.z});
        for (const auto& t : kBoxTris) tris.insert(tris.end(), {base + t[0], base + t[1], base + t[2]});
    }
    const int nVerts = int(verts.size() / 3);
    const int nAllTris = int(tris.size() / 3);

    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up and climb rounds down, so whole cells never allow more than the
    // settings do. The defaults give 10 cells of height, 2 of climb and 1 of radius; a climb of
    // 0.5 would still give 2.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(s.edgeMaxLen / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    // Recast wants areas in cells, the settings hold side lengths: 8 becomes 64 cells and 20
    // becomes 400.
    cfg.minRegionArea = int(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = int(s.regionMergeSize * s.regionMergeSize);
    // The most vertices a Detour polygon can hold.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = s.detailSampleDist < 0.9f ? 0.0f : cfg.cs * s.detailSampleDist;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(verts.data(), nVerts, cfg.bmin, cfg.bmax);
    cfg.bmax[1] += s.agentHeight;  // room above the highest surface
    // A span's top is rounded up to the next cell boundary, which would lift flat ground by a whole
    // cell height: align the grid so that the lowest ground vertex sits just above a boundary (and
    // whole cells lower still if obstacles reach further down).
    float groundMinY = in.vertices[0].y;
    for (const vec3& v : in.vertices) groundMinY = std::min(groundMinY, v.y);
    // With ground at 0 and cells of 0.2 the grid starts at -0.1998, so the first boundary lies at
    // 0.0002 and flat ground rounds up by only that much.
    const float gridMinY = groundMinY - cfg.ch * 0.999f;
    // If a box reaches down to -0.5 in that example, the gap of 0.3002 rounds up to 2 cells and
    // the grid starts at -0.5998, which keeps the ground's alignment.
    cfg.bmin[1] = gridMinY - cfg.ch * std::ceil(std::max(0.0f, gridMinY - cfg.bmin[1]) / cfg.ch);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Widened before multiplying, since the product of two large int sizes could overflow.
    if (cfg.width <= 0 || cfg.height <= 0 || int64_t(cfg.width) * cfg.height > 4096ll * 4096ll) {
        return fail("ground spans " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) +
                    " cells at cell size " + std::to_string(cfg.cs) +
                    "; expected 1 to 4096 cells on each axis");
    }

    RecastScratch r;
    r.hf = rcAllocHeightfield();
    if (!r.hf ||
        !rcCreateHeightfield(&ctx, *r.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        return fail("out of memory for the height field");
    }
    // Only the leading ground triangles are passed, which is why they must precede the boxes in
    // tris.
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nVerts, tris.data(), nGroundTris,
                            areas.data());
    areas.resize(size_t(nAllTris), RC_NULL_AREA);  // obstacle faces
    if (!rcRasterizeTriangles(&ctx, verts.data(), nVerts, tris.data(), areas.data(), nAllTris, *r.hf,
                              cfg.walkableClimb)) {
        return fail("rasterising the ground failed");
    }
    // Both filters must run before the compact field is built, because that copies only spans
    // still marked walkable.
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.hf);

    r.chf = rcAllocCompactHeightfield();
    if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf, *r.chf)) {
        return fail("building the compact height field failed");
    }
    // Rasterising the boxes is not enough: when spans merge with tops within walkableClimb of each
    // other, Recast keeps the higher area id, so ground under a low box could stay walkable.
    for (const NavObstacleBox& box : in.obstacles) {
        vec3 c[8];
        BoxCorners(box, c);
        // The footprint's convex hull in x-z: for an upright box the four bottom corners; for a tilted
        // one the bounding rectangle, which only ever carves a little more.
        float lo[3] = {c[0].x, c[0].y, c[0].z}, hi[3] = {c[0].x, c[0].y, c[0].z};
        for (const vec3& v : c) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
        const vec3 up = box.rotation * vec3(0, 1, 0);
        float poly[12];
        // Within about 2.6 degrees of vertical, either way up, the box counts as upright and its
        // footprint keeps the yaw.
        if (std::fabs(up.y) > 0.999f) {
            // Must follow the outline; 0, 1, 4, 5 would cross itself and mark the wrong cells.
            const int order[4] = {0, 1, 5, 4};  // bottom face, going round
            for (int k = 0; k < 4; ++k) {
                poly[3 * k] = c[order[k]].x;
                poly[3 * k + 1] = lo[1];
                poly[3 * k + 2] = c[order[k]].z;
            }
        } else {
            const float rect[4][2] = {{lo[0], lo[2]}, {hi[0], lo[2]}, {hi[0], hi[2]}, {lo[0], hi[2]}};
            for (int k = 0; k < 4; ++k) {
                poly[3 * k] = rect[k][0];
                poly[3 * k + 1] = lo[1];
                poly[3 * k + 2] = rect[k][1];
            }
        }
        // The range starts a climb below the box, so a floor at 0 under a box bottom at 0.2 is
        // still marked with a climb of 0.4. Floors further down are left to the clearance filter.
        rcMarkConvexPolyArea(&ctx, poly, 4, lo[1] - s.agentMaxClimb, hi[1] + s.agentHeight, RC_NULL_AREA,
                             *r.chf);
    }
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf))
        return fail("eroding by the agent radius failed");
    // The watershed in rcBuildRegions reads this field. Its border size is 0 because the mesh is a
    // single tile with no neighbours.
    if (!rcBuildDistanceField(&ctx, *r.chf)) return fail("building the distance field failed");
    if (!rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("building regions failed");
    r.cset = rcAllocContourSet();
    if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset)) {
        return fail("building contours failed");
    }
    r.pmesh = rcAllocPolyMesh();
    if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh))
        return fail("building polygons failed");
    if (r.pmesh->npolys == 0) {
        return fail("no walkable area remains from " + std::to_string(nGroundTris) +
                    " ground triangles (steeper than " + std::to_string(int(s.agentMaxSlope)) +
                    " degrees, covered by obstacles or narrower than the agent)");
    }
    r.dmesh = rcAllocPolyMeshDetail();
    if (!r.dmesh || !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist,
                                           cfg.detailSampleMaxError, *r.dmesh)) {
        return fail("building the detail mesh failed");
    }
    // rcBuildPolyMesh leaves the flags at zero.
    for (int i = 0; i < r.pmesh->npolys; ++i) {
        r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    }

    // These pointers borrow from the scratch meshes; dtCreateNavMeshData copies them into its own
    // buffer, so the scratch may go when Bake returns.
    dtNavMeshCreateParams p{};
    p.verts = r.pmesh->verts;
    p.vertCount = r.pmesh->nverts;
    p.polys = r.pmesh->polys;
    p.polyAreas = r.pmesh->areas;
    p.polyFlags = r.pmesh->flags;
    p.polyCount = r.pmesh->npolys;
    p.nvp = r.pmesh->nvp;
    p.detailMeshes = r.dmesh->meshes;
    p.detailVerts = r.dmesh->verts;
    p.detailVertsCount = r.dmesh->nverts;
    p.detailTris = r.dmesh->tris;
    p.detailTriCount = r.dmesh->ntris;
    // World units here, unlike the cell counts in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    rcVcopy(p.bmin, r.pmesh->bmin);
    rcVcopy(p.bmax, r.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&p, &data, &dataSize)) {
        return fail("Detour rejected the mesh (" + std::to_string(r.pmesh->nverts) + " vertices, " +
                    std::to_string(r.pmesh->npolys) + " polygons; at most 65535 vertices)");
    }
    dtNavMesh* mesh = dtAllocNavMesh();
    // With DT_TILE_FREE_DATA the mesh owns data once init succeeds. Until then it is Bake's to
    // free, as the failure branch does; afterwards freeing the mesh is enough.
    if (!mesh || dtStatusFailed(mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);
        dtFreeNavMesh(mesh);
        return fail("initialising the Detour mesh failed");
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, kMaxQueryNodes))) {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        return fail("initialising the Detour query failed");
    }
    // Nothing below reports failure, so the old mesh can go.
    impl_->Free();
    impl_->mesh = mesh;
    impl_->query = query;
    polyCount_ = r.pmesh->npolys;
    flatHeights_.assign(size_t(polyCount_), 0.0f);
    FlatPolygonHeights(*query, flatHeights_.data(), polyCount_);
    // These are the voxel grid's bounds, so in y they reach below the lowest ground and above the
    // highest surface.
    bmin_ = vec3(r.pmesh->bmin[0], r.pmesh->bmin[1], r.pmesh->bmin[2]);
    bmax_ = vec3(r.pmesh->bmax[0], r.pmesh->bmax[1], r.pmesh->bmax[2]);
    ++version_;
    return true;
}

// Passing &p.x relies on vec3 being three consecutive floats. *out is written only on success.
bool NavMesh::NearestPoint(const vec3& p, const vec3& halfExtents, vec3* out) const {
    if (!impl_->query) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success with a zero ref when no polygon lies in the box, so both are tested.
    if (dtStatusFailed(impl_->query->findNearestPoly(&p.x, &halfExtents.x, &impl_->filter, &ref, nearest)) ||
        !ref) {
        return false;
    }
    *out = vec3(nearest[0], nearest[1], nearest[2]);
    return true;
}

bool NavMesh::HeightAt(const vec3& p, float reach, float* y) const {
    if (!impl_->query) return false;
    // A thin column: with p at (3, 1, 5) and reach 2 it spans x 2.95 to 3.05 and y -1 to 3.
    const float ext[3] = {0.05f, reach, 0.05f};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(impl_->query->findNearestPoly(&p.x, ext, &impl_->filter, &ref, nearest)) || !ref)
        return false;
    float h = 0.0f;
    // Reads the detail surface at p's own x-z. This fails when p is beside the polygon rather than
    // over it, even if the column touched its edge, and *y then stays unchanged.
    if (dtStatusFailed(impl_->query->getPolyHeight(ref, &p.x, &h))) return false;
    *y = h;
    return true;
}

}  // namespace munch
