// Engine-internal helpers shared by the world, the scene loader and the dump: copying object trees
// and field values with references remapped, and the two phases of a scene load.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch::detail {

// Where each original object and component went in a copy.
struct CopyMap {
    std::unordered_map<const Object*, Object*> objects;
    std::unordered_map<const Component*, Component*> components;
    Object* Map(Object* o) const {
        auto it = objects.find(o);
        return it == objects.end() ? o : it->second;
    }
    Component* Map(Component* c) const {
        auto it = components.find(c);
        return it == components.end() ? c : it->second;
    }
};

// Copies `src` and its subtree into new detached objects, appended to `out` depth first (root
// first). Registered components are default-constructed and get every registered field copied,
// references into the original remapped; unregistered components are not copied. No hook runs.
Object* CopyTreeDetached(World& world, const Object& src, std::vector<std::unique_ptr<Object>>& out,
                         CopyMap& map);
// Copies one value described by `f` (dst and src point at the value itself).
void CopyValue(const FieldInfo& f, void* dst, const void* src, const CopyMap& map);

// A scene file built and resolved but not yet part of the world.
struct PreparedScene {
    std::string file;
    std::vector<std::unique_ptr<Object>> objects;  // creation order
    std::vector<Object*> roots;
};
// `replacesScene`: the load will replace the running scene (only objects kept across loads stay).
PreparedScene PrepareSceneText(World& world, const std::string& text, const std::string& name,
                               bool replacesScene = false);
PreparedScene PrepareSceneFile(World& world, const std::string& path, bool replacesScene = false);
// Hands the objects to the world: OnAttach of every component, then the roots join the scene and
// the Awakes of active objects run, in creation order.
std::vector<Object*> CommitScene(World& world, PreparedScene&& scene);

// Asset kinds (registry.cpp): the kind's name (nullptr when none is registered), a lookup by name,
// and an asset's name for dumps ("" when its owner registered no namer).
const std::string* AssetKindName(std::type_index type);
void* ResolveAsset(std::type_index type, std::string_view name);
std::string AssetName(std::type_index type, const void* asset);

// Reads a whole file; false when it cannot be opened.
bool ReadTextFile(const std::string& path, std::string& out);
// A content path made absolute against the world's content folder.
std::string ContentPath(const World& world, const std::string& relative);
// A message on one line whatever names a hostile file holds: control bytes are written as \xNN.
std::string OneLineText(const std::string& text);

}  // namespace munch::detail
