// A navigation mesh baked with Recast from a walkable triangle soup and obstacle boxes, held as one
// Detour tile with its query object. A bake is synchronous and all-or-nothing: on failure the previous
// mesh stays and the error says what was wrong with the input. Detour types stay out of this header.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/math.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace munch {

struct NavBakeSettings {
    float cellSize = 0.3f;        // horizontal voxel size, world units
    float cellHeight = 0.2f;      // vertical voxel size, world units
    float agentHeight = 2.0f;     // clearance an agent needs, world units
    float agentRadius = 0.3f;     // walls and obstacles are kept this far from the mesh edge
    float agentMaxClimb = 0.4f;   // step height an agent walks over, world units
    float agentMaxSlope = 45.0f;  // steepest walkable slope, degrees
    float regionMinSize = 8.0f;   // islands smaller than this many cells (squared) are dropped
    float regionMergeSize = 20.0f;
    float edgeMaxLen = 12.0f;           // world units
    float edgeMaxError = 1.3f;          // cells
    float detailSampleDist = 6.0f;      // cells
    float detailSampleMaxError = 1.0f;  // cell heights
};

// An obstacle: an oriented box the mesh is carved around (its top is never walkable).
struct NavObstacleBox {
    vec3 center{0.0f};
    quat rotation{1, 0, 0, 0};
    vec3 halfExtents{0.5f};
};

struct NavBakeInput {
    std::span<const vec3> vertices;     // world space
    std::span<const uint32_t> indices;  // three per triangle; either winding, faces are taken upwards
    std::span<const NavObstacleBox> obstacles;
};

// Appends a flat disc (a triangle fan facing up) to a triangle list: the arena ground's shape.
void AppendDisc(const vec3& center, float radius, int segments, std::vector<vec3>& vertices,
                std::vector<uint32_t>& indices);

class NavMesh {
  public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Replaces the mesh. On failure returns false, fills *error and keeps the previous mesh.
    bool Bake(const NavBakeInput& input, const NavBakeSettings& settings, std::string* error);
    bool valid() const;
    // Bumped by every successful bake; agents compare it to notice a new mesh.
    uint32_t version() const { return version_; }
    int polyCount() const { return polyCount_; }
    vec3 boundsMin() const { return bmin_; }
    vec3 boundsMax() const { return bmax_; }

    // Nearest point of the mesh within a box of the given half extents around p.
    bool NearestPoint(const vec3& p, const vec3& halfExtents, vec3* out) const;
    // Height of the mesh under (or nearest above/below within `reach`) p.
    bool HeightAt(const vec3& p, float reach, float* y) const;

    // For the agents, which work on Detour directly.
    // Per polygon index, the height of a flat polygon or NaN (FlatPolygonHeights), for the agents.
    const std::vector<float>& flatHeights() const { return flatHeights_; }
    dtNavMesh* detourMesh() const;
    dtNavMeshQuery* detourQuery() const;
    const dtQueryFilter* detourFilter() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint32_t version_ = 0;
    int polyCount_ = 0;
    std::vector<float> flatHeights_;
    vec3 bmin_{0.0f}, bmax_{0.0f};
};

}  // namespace munch
