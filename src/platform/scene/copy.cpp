// Copying object trees (Instantiate and scene-file includes). All objects and components of the
// copy are made first, so a reference to anything inside the original, earlier or later in the
// tree, can be pointed at its copy; references to the outside are kept as they are.
#include <cstring>

#include "platform/scene/component.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/world.h"
#include "platform/scene/world_internal.h"

namespace munch::detail {

namespace {
// Makes the copy of src and then, depth first, of its children, so a parent enters out before its
// descendants. Ownership goes to out; the returned pointer and the pointers in map only refer to
// it. Component fields keep their constructed values here, because a reference may lead to an
// object that has no copy yet.
Object* MakeObjects(World& world, const Object& src, std::vector<std::unique_ptr<Object>>& out, CopyMap& map,
                    Object* parent) {
    auto u = detail::Internals(world).NewObject(src.name());
    Object* o = u.get();
    out.push_back(std::move(u));
    map.objects[&src] = o;
    o->setTag(src.tag());
    o->setKeepOnLoad(src.keepOnLoad());
    if (!src.activeSelf()) o->SetActive(false);  // detached: no callbacks run
    o->setLocalPosition(src.localPosition());
    o->setLocalRotation(src.localRotation());
    o->setLocalScale(src.localScale());
    if (parent != nullptr) o->SetParent(parent, false);
    for (const auto& c : src.components()) {
        const TypeInfo* t = c->typeInfo();
        // A skipped component gets no entry in map.components, so every entry made here has a type
        // the field pass can use without a null check.
        if (t == nullptr || !t->createComponent) continue;  // unregistered: nothing to copy it with
        Component* copy =
            detail::Internals(world).AttachQuiet(*o, std::unique_ptr<Component>(t->createComponent()), t);
        // A component starts enabled, so normally only a disabled source changes anything here,
        // and disabling never queues Start.
        copy->setEnabled(c->enabled());
        map.components[c.get()] = copy;
    }
    for (const Object* child : src.children()) MakeObjects(world, *child, out, map, o);
    return o;
}
}  // namespace

// Both pointers address the field's own storage, and f.kind alone decides the type they are cast
// to, so it must match the real member. Lists and records recurse with the same map, so references
// nested inside them are redirected too.
void CopyValue(const FieldInfo& f, void* dst, const void* src, const CopyMap& map) {
    switch (f.kind) {
        case FieldKind::Int:
            *static_cast<int*>(dst) = *static_cast<const int*>(src);
            break;
        case FieldKind::Float:
            *static_cast<float*>(dst) = *static_cast<const float*>(src);
            break;
        case FieldKind::Bool:
            *static_cast<bool*>(dst) = *static_cast<const bool*>(src);
            break;
        case FieldKind::String:
            *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src);
            break;
        case FieldKind::Vec2:
            *static_cast<vec2*>(dst) = *static_cast<const vec2*>(src);
            break;
        case FieldKind::Vec3:
            *static_cast<vec3*>(dst) = *static_cast<const vec3*>(src);
            break;
        case FieldKind::Vec4:
        case FieldKind::Color:
            *static_cast<vec4*>(dst) = *static_cast<const vec4*>(src);
            break;
        case FieldKind::Quat:
            *static_cast<quat*>(dst) = *static_cast<const quat*>(src);
            break;
        case FieldKind::Enum:
            f.enumSet(dst, f.enumGet(const_cast<void*>(src)));
            break;
        case FieldKind::ObjectRef:
            *static_cast<Object**>(dst) = map.Map(*static_cast<Object* const*>(src));
            break;
        case FieldKind::ComponentRef: {
            Component* c = map.Map(f.refGet(const_cast<void*>(src)));
            // If refSet refuses the component, the field becomes null instead of keeping its
            // earlier value.
            if (!f.refSet(dst, c)) f.refSet(dst, nullptr);
            break;
        }
        case FieldKind::AssetRef:
            f.assetSet(dst, f.assetGet(src));
            break;
        case FieldKind::Event: {
            auto& d = *static_cast<EventBinding*>(dst);
            d = *static_cast<const EventBinding*>(src);
            // The assignment above also copied the original's targets; without this step a copied
            // button would still call into the tree it was copied from.
            for (OpCall& call : d.calls) call.target = map.Map(call.target);
            break;
        }
        case FieldKind::List: {
            void* s = const_cast<void*>(src);
            const size_t n = f.listSize(s);
            // Resizing first gives every index below n an element to write to. It also drops
            // surplus defaults: with 3 source elements and 5 in the new component, 3 remain, and
            // an empty source empties the list.
            f.listResize(dst, n);
            for (size_t i = 0; i < n; ++i) CopyValue(*f.element, f.listAt(dst, i), f.listAt(s, i), map);
            break;
        }
        case FieldKind::Record: {
            const TypeInfo* t = f.targetType ? f.targetType() : nullptr;
            // A record without a known type has no field list to walk, so the destination stays as
            // constructed.
            if (t == nullptr) break;
            std::vector<const FieldInfo*> fields;
            t->AllFields(fields);
            for (const FieldInfo* rf : fields)
                CopyValue(*rf, rf->access(dst), rf->access(const_cast<void*>(src)), map);
            break;
        }
    }
}

// Works in two passes: MakeObjects fills map for the whole tree, then each component's fields are
// copied through it. The second pass walks all of map.components, so entries left from an earlier
// copy would have their fields overwritten again. The returned root has no parent and is owned by
// out.
Object* CopyTreeDetached(World& world, const Object& src, std::vector<std::unique_ptr<Object>>& out,
                         CopyMap& map) {
    const size_t first = out.size();
    Object* root = MakeObjects(world, src, out, map, nullptr);
    std::vector<const FieldInfo*> fields;
    for (const auto& [from, to] : map.components) {
        const TypeInfo* t = from->typeInfo();
        // The vector is reused between components; a field left over from another type would be
        // accessed on the wrong class.
        fields.clear();
        t->AllFields(fields);
        for (const FieldInfo* f : fields)
            CopyValue(*f, f->access(to), f->access(const_cast<Component*>(from)), map);
    }
    (void)first;
    return root;
}

}  // namespace munch::detail
