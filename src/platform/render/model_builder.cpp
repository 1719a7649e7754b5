// Model description -> objects with mesh renderers; see model_builder.h.
#include "platform/render/model_builder.h"

#include <stdexcept>

#include "platform/render/mesh_renderer.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {

// Walks the parts in order, so a parent's object exists before its children need it. The local
// transforms nest through the object tree and give the same placement that PartMatrix computes.
void BuildModelParts(World& world, const ModelDesc& desc, Object& root, const MaterialLibrary& materials) {
    // Runs parallel to desc.parts: made[k] is set for every k below the current i.
    std::vector<Object*> made(desc.parts.size(), nullptr);
    for (size_t i = 0; i < desc.parts.size(); ++i) {
        const ModelPart& p = desc.parts[i];
        // Looked up before the part's object is created, so a missing material leaves no
        // half-built object for this part.
        Material* m = materials.Find(p.material);
        if (!m)
            throw std::runtime_error("model '" + desc.name + "' part '" + p.name + "': no material '" +
                                     p.material + "' in the material library (content/materials/)");
        Object* parent = &root;
        for (size_t k = 0; k < i && !p.parent.empty(); ++k)
            if (desc.parts[k].name == p.parent) parent = made[k];
        Object* o = world.CreateObject(p.name, parent);
        o->setLocalPosition(p.position);
        o->setLocalRotation(EulerToQuat(p.rotation));
        o->setLocalScale(p.scale);
        o->AddComponent<MeshFilter>()->SetMesh(PrimitiveMesh(p.primitive));
        // The renderer keeps a plain pointer, so the material must outlive it.
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(m);
        if (p.castsBlobShadow) o->AddComponent<BlobShadow>();
        made[i] = o;
    }
}

void Model::Reflect(Reflector<Model>& r) {
    r.field("model", &Model::model);
}

void Model::OnAttach() {
    // A copied object already carries the parts built for its original.
    const std::string marker = "Model:" + model;
    // Only direct children are checked. For "monster_pink" the holder is named
    // "Model:monster_pink", so renaming it would make the next attach build the parts again.
    for (Object* c : object()->children())
        if (c->name() == marker) return;
    // Get throws on an unknown name, before the holder exists, so no empty holder is left behind.
    const ModelDesc& desc = ModelLibrary::main().Get(model);
    Object* holder = world().CreateObject(marker, object());
    BuildModelParts(world(), desc, *holder, MaterialLibrary::main());
}

MUNCH_REGISTER(Model);

}  // namespace munch
