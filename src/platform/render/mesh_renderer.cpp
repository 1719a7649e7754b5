// Mesh components and the asset kinds scene files name (materials, meshes, sprites). The asset kinds
// are registered here because any scene with a renderer links this file.
#include "platform/render/mesh_renderer.h"

#include <unordered_map>

#include "platform/render/primitives.h"
#include "platform/render/render_system.h"
#include "platform/render/sprites.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

std::unordered_map<std::string, MeshPtr>& NamedMeshes() {
    static std::unordered_map<std::string, MeshPtr> m;
    return m;
}

struct RenderAssetKinds {
    RenderAssetKinds() { RegisterRenderAssetKinds(); }
};
const RenderAssetKinds g_assetKinds;

}  // namespace

// Sprites are resolved by the canvas module (ui/ui_sprites.cpp), which runs the game's sprite painters
// into the same library first: one owner, so the result cannot hang on static-initialiser order.
void RegisterRenderAssetKinds() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterAssetKind<Material>("material",
                                [](std::string_view n) { return MaterialLibrary::main().Find(n); });
    RegisterAssetKind<Mesh>("mesh", [](std::string_view n) { return FindNamedMesh(n); });
    RegisterAssetNamer(typeid(Material),
                       [](const void* p) { return static_cast<const Material*>(p)->name(); });
    RegisterAssetNamer(typeid(Mesh), [](const void* p) { return static_cast<const Mesh*>(p)->name(); });
}

void RegisterNamedMesh(const std::string& name, MeshPtr mesh) {
    mesh->setName(name);
    NamedMeshes()[name] = std::move(mesh);
}

Mesh* FindNamedMesh(std::string_view name) {
    auto& named = NamedMeshes();
    if (auto it = named.find(std::string(name)); it != named.end()) return it->second.get();
    // Primitives by name, built on first use and kept for the run.
    const size_t colon = name.find(':');
    const auto kind = ParsePrimitiveKind(name.substr(0, colon));
    if (!kind) return nullptr;
    PrimitiveDesc d;
    d.kind = *kind;
    if (colon != std::string_view::npos) {
        if (name.substr(colon + 1) != "smooth") return nullptr;
        d.smooth = true;
    }
    MeshPtr m = PrimitiveMesh(d);
    Mesh* raw = m.get();
    named.emplace(std::string(name), std::move(m));
    return raw;
}

// ---------------------------------------------------------------- MeshFilter
void MeshFilter::Reflect(Reflector<MeshFilter>& r) {
    r.field("mesh", &MeshFilter::mesh_);
}

void MeshFilter::SetMesh(MeshPtr mesh) {
    owned_ = std::move(mesh);
    mesh_ = owned_.get();
}

Mesh& MeshFilter::EnsureOwnMesh() {
    if (!owned_ || owned_.use_count() > 1) {
        owned_ = mesh_ ? std::make_shared<Mesh>(*mesh_) : std::make_shared<Mesh>();
        mesh_ = owned_.get();
    }
    return *owned_;
}

void MeshFilter::OnAttach() {}

// ---------------------------------------------------------------- MeshRenderer
void MeshRenderer::Reflect(Reflector<MeshRenderer>& r) {
    r.field("material", &MeshRenderer::shared_);
}

Material* MeshRenderer::material() {
    if (!own_) {
        own_ = shared_ ? std::make_unique<Material>(*shared_)
                       : std::make_unique<Material>("(own)", ShaderKind::Lit);
        own_->setName(own_->name() + " (instance)");
    }
    return own_.get();
}

void MeshRenderer::SetSharedMaterial(Material* m) {
    shared_ = m;
    own_.reset();
}

void MeshRenderer::OnAttach() {
    RenderSystem::Of(world()).Add(*this);
}
void MeshRenderer::OnDetach() {
    if (RenderSystem* rs = world().system<RenderSystem>()) rs->Leave(*this);
}

// ---------------------------------------------------------------- BlobShadow
void BlobShadow::Reflect(Reflector<BlobShadow>& r) {
    r.field("radius", &BlobShadow::radius)
        .field("opacity", &BlobShadow::opacity)
        .field("groundHeight", &BlobShadow::groundHeight);
}
void BlobShadow::OnAttach() {
    RenderSystem::Of(world()).Add(*this);
}
void BlobShadow::OnDetach() {
    if (RenderSystem* rs = world().system<RenderSystem>()) rs->Leave(*this);
}

MUNCH_REGISTER(MeshFilter);
MUNCH_REGISTER(MeshRenderer);
MUNCH_REGISTER(BlobShadow);

}  // namespace munch
