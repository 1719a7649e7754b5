// Low-poly primitive meshes the game's models are composed of. Sizes are in a unit frame centred on
// the origin unless noted; every triangle faces outwards (its corner order gives an outward normal).
// Meshes with the same description are built once and shared (PrimitiveMesh caches them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/render/mesh.h"

namespace munch {

enum class PrimitiveKind : uint8_t {
    Sphere,      // UV sphere, radius 0.5
    Icosphere,   // subdivided icosahedron, radius 0.5 (rocks: scale it unevenly)
    HalfSphere,  // dome of radius 0.5 over the y = 0 plane, closed by a flat base
    Capsule,     // radius 0.5, total height `height` (default 2) along y
    Cylinder,    // radius 0.5, height 1 along y, centred
    Cone,        // base radius 0.5 at y = -0.5, tip at y = +0.5
    Box,         // 1 x 1 x 1
    Disc,        // radius 0.5 in the xz plane facing +y; `arc` degrees (180 = half disc, from +x via +z)
    Torus,       // ring radius 0.5 in the xz plane, tube radius `tube`
    Octahedron,  // crystal: tips at y = +-0.5, waist radius 0.5
};

std::optional<PrimitiveKind> ParsePrimitiveKind(std::string_view name);
const char* PrimitiveKindName(PrimitiveKind k);

struct PrimitiveDesc {
    PrimitiveKind kind = PrimitiveKind::Sphere;
    int segments = 16;     // around the y axis (sphere, capsule, cylinder, cone, disc, torus)
    int rings = 10;        // from pole to pole (sphere, half sphere, capsule), tube sides (torus)
    int subdivisions = 1;  // icosphere
    float height = 2.0f;   // capsule total height
    float tube = 0.15f;    // torus tube radius
    float arc = 360.0f;    // disc arc, degrees
    bool smooth = false;   // shared normals (monsters) or flat faces (props)
    Color color{1.0f};     // vertex colour
};

// Builds a fresh mesh.
Mesh BuildPrimitive(const PrimitiveDesc& desc);
// The shared mesh for a description, built on first use.
MeshPtr PrimitiveMesh(const PrimitiveDesc& desc);

}  // namespace munch
