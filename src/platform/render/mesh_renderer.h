// Mesh components. MeshFilter holds the mesh (shared primitives by default; EnsureOwnMesh makes a copy
// an object may edit). MeshRenderer holds the material: a shared one from the library, or this
// object's own copy, made on the first call of material() (changing it changes only this object).
// BlobShadow puts a soft round shadow on the ground under its object, scaled with it.
#pragma once

#include <memory>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class MeshFilter : public Component {
  public:
    static void Reflect(Reflector<MeshFilter>& r);

    Mesh* mesh() const { return mesh_; }
    // Scene files name a mesh: a primitive ("sphere", "box", "cone"...; ":smooth" for shared
    // normals) or a mesh registered under a name (RegisterNamedMesh).
    void SetMesh(MeshPtr mesh);
    // A private copy of the current mesh, made once, for per-object edits.
    Mesh& EnsureOwnMesh();

    void OnAttach() override;

  private:
    Mesh* mesh_ = nullptr;  // scene field; kept alive by owned_ or by the named-mesh registry
    MeshPtr owned_;
};

class MeshRenderer : public Component {
  public:
    static void Reflect(Reflector<MeshRenderer>& r);

    // The material drawn: this object's own copy if it has one, else the shared one.
    const Material* drawnMaterial() const { return own_ ? own_.get() : shared_; }
    Material* sharedMaterial() const { return shared_; }
    // This object's own copy of the material, made from the shared one on first use.
    Material* material();
    bool hasOwnMaterial() const { return own_ != nullptr; }
    // Swaps the material; any own copy is dropped.
    void SetSharedMaterial(Material* m);
    void SetMaterial(Material* m) { SetSharedMaterial(m); }

    void OnAttach() override;
    void OnDetach() override;

  private:
    friend class RenderSystem;
    Material* shared_ = nullptr;  // scene field "material"
    std::unique_ptr<Material> own_;
    size_t slot_ = SIZE_MAX;  // in the render system's list
};

class BlobShadow : public Component {
  public:
    static void Reflect(Reflector<BlobShadow>& r);
    float radius = 0.6f;  // world units at scale 1; follows the object's x scale
    float opacity = 0.35f;
    float groundHeight = 0.0f;  // world y of the ground the shadow lies on
    void OnAttach() override;
    void OnDetach() override;

  private:
    friend class RenderSystem;
    size_t slot_ = SIZE_MAX;  // in the render system's list
};

// Meshes scene files can name besides the primitives (merged model meshes, say). Kept for the run.
void RegisterNamedMesh(const std::string& name, MeshPtr mesh);
// "sphere", "icosphere:smooth", or a registered name; nullptr when unknown.
Mesh* FindNamedMesh(std::string_view name);
// Lets scene files name materials, meshes and sprites (idempotent; runs at start-up and whenever a
// render system is made).
void RegisterRenderAssetKinds();

}  // namespace munch
