// Triangle meshes as plain data, readable by game code (the black-hole feed walks the vertices).
// A mesh carries a version bumped on every change and a unique id, so the renderer uploads a mesh once
// and again only after it changed; the ids of destroyed meshes are queued for the renderer to free.
// Flat-shaded meshes keep one vertex per triangle corner with the face normal; smooth ones share them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"

namespace munch {

class Mesh {
  public:
    Mesh();
    explicit Mesh(std::string name);
    ~Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    uint64_t id() const { return id_; }
    uint64_t version() const { return version_; }

    const std::vector<vec3>& vertices() const { return vertices_; }
    const std::vector<vec3>& normals() const { return normals_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    size_t triangleCount() const { return indices_.size() / 3; }

    // Replaces the data. normals and colors may be empty (normals are then computed, colours white).
    void Set(std::vector<vec3> vertices, std::vector<vec3> normals, std::vector<Color> colors,
             std::vector<uint32_t> indices);
    void SetVertices(std::vector<vec3> vertices);
    void SetColors(std::vector<Color> colors);
    // Smooth normals from the triangles (area weighted).
    void RecalculateNormals();
    // Appends another mesh transformed by m (normals by its inverse transpose), tinted by `tint`.
    void Append(const Mesh& other, const mat4& m, const Color& tint = Color(1.0f));
    // Splits shared vertices so every triangle gets its own corners and its face normal.
    void MakeFlat();

    // Axis-aligned bounds of the vertices (zero box for an empty mesh).
    vec3 boundsMin() const { return boundsMin_; }
    vec3 boundsMax() const { return boundsMax_; }

    // A coarser stand-in the renderer draws instead while this mesh's bounding sphere covers less than
    // `belowRadiusPx` pixels of radius on screen (it may have a coarser one in turn). Any change to
    // this mesh drops it, and a copy has none: the stand-in is only valid for the data it was made for.
    void SetCoarser(std::shared_ptr<const Mesh> coarser, float belowRadiusPx);
    const Mesh* coarser() const { return coarser_.get(); }
    float coarserBelowPx() const { return coarserBelowPx_; }

    // Renderer side: ids of meshes destroyed since the last call.
    static void TakeDestroyedIds(std::vector<uint64_t>& out);

  private:
    void Touch();
    std::string name_;
    uint64_t id_;
    uint64_t version_ = 1;
    std::vector<vec3> vertices_;
    std::vector<vec3> normals_;
    std::vector<Color> colors_;
    std::vector<uint32_t> indices_;
    vec3 boundsMin_{0.0f}, boundsMax_{0.0f};
    std::shared_ptr<const Mesh> coarser_;
    float coarserBelowPx_ = 0.0f;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace munch
