// Mesh data; see mesh.h. Destroyed ids are queued globally: the game runs on one thread.
#include "platform/render/mesh.h"

#include <utility>

namespace munch {
namespace {
uint64_t g_nextMeshId = 1;
// Never destroyed: meshes held by other statics (the named-mesh table) die at exit after it would.
std::vector<uint64_t>& DestroyedIds() {
    static auto* ids = new std::vector<uint64_t>();
    return *ids;
}
}  // namespace

Mesh::Mesh() : id_(g_nextMeshId++) {}
Mesh::Mesh(std::string name) : name_(std::move(name)), id_(g_nextMeshId++) {}
// The version restarts at 1, which cannot be confused with the source's because the id is new.
Mesh::Mesh(const Mesh& o)
    : name_(o.name_),
      id_(g_nextMeshId++),
      vertices_(o.vertices_),
      normals_(o.normals_),
      colors_(o.colors_),
      indices_(o.indices_),
      boundsMin_(o.boundsMin_),
      boundsMax_(o.boundsMax_) {}
Mesh::~Mesh() {
    DestroyedIds().push_back(id_);
}

// Adds to whatever `out` already holds, then clears the queue so each id is delivered once.
void Mesh::TakeDestroyedIds(std::vector<uint64_t>& out) {
    out.insert(out.end(), DestroyedIds().begin(), DestroyedIds().end());
    DestroyedIds().clear();
}

void Mesh::SetCoarser(std::shared_ptr<const Mesh> coarser, float belowRadiusPx) {
    coarser_ = std::move(coarser);
    coarserBelowPx_ = coarser_ ? belowRadiusPx : 0.0f;
}

void Mesh::Touch() {
    ++version_;
    coarser_.reset();
    coarserBelowPx_ = 0.0f;
    if (vertices_.empty()) {
        boundsMin_ = boundsMax_ = vec3(0.0f);
        return;
    }
    // Starting from a real vertex matters: with x from 5 to 7, starting at zero would stretch the
    // box to 0 to 7.
    boundsMin_ = boundsMax_ = vertices_[0];
    for (const vec3& v : vertices_) {
        boundsMin_ = glm::min(boundsMin_, v);
        boundsMax_ = glm::max(boundsMax_, v);
    }
}

void Mesh::Set(std::vector<vec3> vertices, std::vector<vec3> normals, std::vector<Color> colors,
               std::vector<uint32_t> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    colors_ = std::move(colors);
    // A colour list of the wrong length is discarded whole, not padded as in SetColors.
    if (colors_.size() != vertices_.size()) colors_.assign(vertices_.size(), Color(1.0f));
    normals_ = std::move(normals);
    // Needs the new vertices and indices in place, so this comes after both moves.
    if (normals_.size() != vertices_.size()) RecalculateNormals();
    Touch();
}

// Indices are kept and must still fit the new vertices. With an equal count the normals are kept
// too, so call RecalculateNormals if the shape changed.
void Mesh::SetVertices(std::vector<vec3> vertices) {
    const bool sameCount = vertices.size() == vertices_.size();
    vertices_ = std::move(vertices);
    if (!sameCount) {
        colors_.assign(vertices_.size(), Color(1.0f));
        normals_.assign(vertices_.size(), vec3(0, 1, 0));
    }
    Touch();
}

void Mesh::SetColors(std::vector<Color> colors) {
    colors_ = std::move(colors);
    colors_.resize(vertices_.size(), Color(1.0f));
    Touch();
}

void Mesh::RecalculateNormals() {
    normals_.assign(vertices_.size(), vec3(0.0f));
    for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
        const uint32_t a = indices_[i], b = indices_[i + 1], c = indices_[i + 2];
        if (a >= vertices_.size() || b >= vertices_.size() || c >= vertices_.size()) continue;
        // The cross product's length is twice the triangle's area, so larger faces weigh more in
        // the sum: legs of 2 and 3 at a right angle add a length of 6.
        const vec3 n = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        normals_[a] += n;
        normals_[b] += n;
        normals_[c] += n;
    }
    for (vec3& n : normals_) {
        const float len = glm::length(n);
        // Unused vertices and zero-area triangles leave no direction to normalise, so they point
        // up instead of dividing by zero.
        n = len > 1e-12f ? n / len : vec3(0, 1, 0);
    }
    ++version_;
}

void Mesh::Append(const Mesh& other, const mat4& m, const Color& tint) {
    // Taken before anything is added: with 4 vertices here, the other mesh's index 0 becomes 4.
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    // Keeps normals perpendicular under uneven scale: stretching x by 2 halves the normal's x
    // before normalising. m needs an inverse, so no axis may be scaled to zero.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    // A mirroring transform flips the winding; swap two corners so faces keep pointing outwards.
    const bool mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
    for (size_t i = 0; i < other.vertices_.size(); ++i) {
        vertices_.push_back(vec3(m * vec4(other.vertices_[i], 1.0f)));
        normals_.push_back(glm::normalize(nm * other.normals_[i]));
        colors_.push_back(other.colors_[i] * tint);
    }
    for (size_t i = 0; i + 2 < other.indices_.size(); i += 3) {
        indices_.push_back(base + other.indices_[i]);
        indices_.push_back(base + other.indices_[i + (mirrored ? 2 : 1)]);
        indices_.push_back(base + other.indices_[i + (mirrored ? 1 : 2)]);
    }
    Touch();
}

// Builds new arrays because the old ones are read until the last triangle. A cube with 8 shared
// vertices and 12 triangles ends up with 36 vertices, indexed 0 to 35 in order. Every index must
// be in range, as none is checked here.
void Mesh::MakeFlat() {
    std::vector<vec3> v, n;
    std::vector<Color> c;
    std::vector<uint32_t> idx;
    v.reserve(indices_.size());
    n.reserve(indices_.size());
    c.reserve(indices_.size());
    idx.reserve(indices_.size());
    for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
        const vec3 a = vertices_[indices_[i]], b = vertices_[indices_[i + 1]], d = vertices_[indices_[i + 2]];
        vec3 fn = glm::cross(b - a, d - a);
        const float len = glm::length(fn);
        fn = len > 1e-12f ? fn / len : vec3(0, 1, 0);
        for (int k = 0; k < 3; ++k) {
            const uint32_t src = indices_[i + k];
            idx.push_back(static_cast<uint32_t>(v.size()));
            v.push_back(vertices_[src]);
            n.push_back(fn);
            c.push_back(colors_[src]);
        }
    }
    vertices_ = std::move(v);
    normals_ = std::move(n);
    colors_ = std::move(c);
    indices_ = std::move(idx);
    Touch();
}

}  // namespace munch
