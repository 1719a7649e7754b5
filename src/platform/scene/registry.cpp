// The registry's tables. Registration only stores a builder per C++ type; a TypeInfo is built the
// first time anyone looks it up, so no registration depends on another translation unit's static
// objects having run first. Asset kinds map a pointee type to a name and a resolver.
#include "platform/scene/registry.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/scene/component.h"
#include "platform/scene/world.h"

namespace munch {

namespace {
struct Entry {
    std::string name;
    std::function<void(TypeInfo&)> build;
    std::unique_ptr<TypeInfo> info;
    bool building = false;
};

struct AssetKind {
    std::string name;
    AssetResolver resolve;
    std::function<std::string(const void*)> namer;
};

struct Tables {
    std::unordered_map<std::type_index, Entry> byType;
    std::map<std::string, std::type_index, std::less<>> byName;
    std::unordered_map<std::type_index, AssetKind> assets;
};

Tables& T() {
    static Tables t;
    return t;
}

const TypeInfo* Build(Entry& e) {
    if (e.info) return e.info.get();
    if (e.building) return nullptr;  // a class naming itself as its base
    e.building = true;
    auto info = std::make_unique<TypeInfo>();
    e.build(*info);
    e.info = std::move(info);
    e.building = false;
    return e.info.get();
}
}  // namespace

namespace detail {
void RegisterTypeBuilder(std::type_index type, std::string name, std::function<void(TypeInfo&)> build) {
    Tables& t = T();
    t.byName.insert_or_assign(name, type);
    Entry& e = t.byType[type];
    e.name = std::move(name);
    e.build = std::move(build);
    e.info.reset();
}
}  // namespace detail

const TypeInfo* FindType(std::string_view name) {
    Tables& t = T();
    auto it = t.byName.find(name);
    if (it == t.byName.end()) return nullptr;
    return FindType(it->second);
}

const TypeInfo* FindType(std::type_index type) {
    Tables& t = T();
    auto it = t.byType.find(type);
    if (it == t.byType.end()) return nullptr;
    return Build(it->second);
}

std::vector<const TypeInfo*> AllTypes() {
    std::vector<const TypeInfo*> out;
    for (auto& [name, type] : T().byName) {
        if (const TypeInfo* info = FindType(type)) out.push_back(info);
    }
    return out;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t != nullptr; t = t->base)
        if (t == &other) return true;
    return false;
}

void TypeInfo::AllFields(std::vector<const FieldInfo*>& out) const {
    if (base) base->AllFields(out);
    for (const FieldInfo& f : fields) out.push_back(&f);
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const TypeInfo* t = this; t != nullptr; t = t->base)
        for (const FieldInfo& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (const TypeInfo* t = this; t != nullptr; t = t->base)
        for (const OpInfo& op : t->ops)
            if (op.name == n) return &op;
    return nullptr;
}

void EventBinding::Invoke() const {
    for (const OpCall& call : calls) {
        Component* target = call.target;
        if (target == nullptr && call.instanceType != nullptr && call.instanceType->instance)
            target = call.instanceType->instance();
        // A target that is gone (its scene-wide instance not created yet) is skipped, like a
        // button wired to nothing.
        if (target == nullptr || call.op == nullptr || !call.op->call) continue;
        call.op->call(target, call.arg);
    }
}

void RegisterAssetKind(std::type_index type, std::string kindName, AssetResolver resolver) {
    AssetKind& k = T().assets[type];
    k.name = std::move(kindName);
    k.resolve = std::move(resolver);
}

void RegisterAssetNamer(std::type_index type, std::function<std::string(const void*)> namer) {
    T().assets[type].namer = std::move(namer);
}

namespace detail {
// Used by the loader and the dump.
const std::string* AssetKindName(std::type_index type) {
    auto& a = T().assets;
    auto it = a.find(type);
    return it == a.end() || !it->second.resolve ? nullptr : &it->second.name;
}
void* ResolveAsset(std::type_index type, std::string_view name) {
    auto& a = T().assets;
    auto it = a.find(type);
    if (it == a.end() || !it->second.resolve) return nullptr;
    return it->second.resolve(name);
}
std::string AssetName(std::type_index type, const void* asset) {
    auto& a = T().assets;
    auto it = a.find(type);
    if (it == a.end() || !it->second.namer) return "";
    return it->second.namer(asset);
}
}  // namespace detail

}  // namespace munch
