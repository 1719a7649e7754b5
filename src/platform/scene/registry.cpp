// The registry's tables. Registration only stores a builder per C++ type; a TypeInfo is built the
// first time anyone looks it up, so no registration depends on another translation unit's static
// objects having run first. Asset kinds map a pointee type to a name and a resolver.
#include "platform/scene/registry.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "platform/scene/component.h"
#include "platform/scene/world.h"

namespace munch {

namespace {
// Keeps the tables that turn a C++ type or a name into a TypeInfo, check field values against
// their rules, and resolve or name assets. Registration fills the tables, and the first lookup of
// a type runs its builder and caches the result in the entry. Field rules are worded and checked
// by separate functions that share the same bound and count helpers, so messages and checks agree.
// Event bindings run the operations found through these types.
struct Entry {
    std::string name;
    std::function<void(TypeInfo&)> build;
    std::unique_ptr<TypeInfo> info;
    bool building = false;
};

// The resolver and the namer are registered separately, so either may be empty; lookups test the
// one they need.
struct AssetKind {
    std::string name;
    AssetResolver resolve;
    std::function<std::string(const void*)> namer;
};

struct Tables {
    std::unordered_map<std::type_index, Entry> byType;
    // The transparent comparator lets a string_view be looked up without building a string.
    std::map<std::string, std::type_index, std::less<>> byName;
    std::unordered_map<std::type_index, AssetKind> assets;
};

Tables& T() {
    // Constructed on first use, so registrations running from static initialisers in any order
    // find the tables ready.
    static Tables t;
    return t;
}

// The entry owns the TypeInfo through a pointer, so the address returned stays the same on later
// lookups until the type is registered again. IsA depends on that, as it compares addresses.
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
    // The name is copied here because it is moved into the entry below. Registering a name again
    // points it at the newer type.
    t.byName.insert_or_assign(name, type);
    Entry& e = t.byType[type];
    e.name = std::move(name);
    e.build = std::move(build);
    // Drops a TypeInfo built by an earlier builder, which ends the life of pointers to it; the
    // next lookup builds a new one.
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
    // Walks the name table, so the result is sorted by name, and every type not built yet is built
    // on the way.
    for (auto& [name, type] : T().byName) {
        if (const TypeInfo* info = FindType(type)) out.push_back(info);
    }
    return out;
}

// --- field rules ---

namespace {

std::string Number(double v) {
    char buf[32];
    // Six significant digits without trailing zeros: 0.5 gives "0.5" and 1234567 gives
    // "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool IsReference(FieldKind k) {
    return k == FieldKind::ObjectRef || k == FieldKind::ComponentRef || k == FieldKind::AssetRef;
}

// Here v is the address of the field itself, not the reference it holds. Kinds that are not
// references never count as null.
bool IsNull(const FieldInfo& f, void* v) {
    switch (f.kind) {
        case FieldKind::ObjectRef:
            return *static_cast<Object**>(v) == nullptr;
        case FieldKind::ComponentRef:
            return f.refGet(v) == nullptr;
        case FieldKind::AssetRef:
            return f.assetGet(v) == nullptr;
        default:
            return false;
    }
}

std::string Bounds(const FieldRule& r) {
    if (r.hasMin && r.hasMax) return "in [" + Number(r.min) + ", " + Number(r.max) + "]";
    if (r.hasMin) return (r.minExclusive ? "> " : ">= ") + Number(r.min);
    if (r.hasMax) return "<= " + Number(r.max);
    return "";
}

bool InBounds(const FieldRule& r, double x) {
    if (!(x == x)) return false;  // NaN keeps no bound
    // An exclusive minimum rejects the bound itself: with min 0, x = 0 fails when minExclusive is
    // set and passes otherwise. The maximum is always inclusive.
    if (r.hasMin && (r.minExclusive ? x <= r.min : x < r.min)) return false;
    return !(r.hasMax && x > r.max);
}

size_t MinEntries(const FieldRule& r) {
    // A required list needs one entry even when minCount is 0; a larger minCount wins, so required
    // with minCount 3 gives 3.
    return std::max<size_t>(r.minCount, r.required ? 1 : 0);
}

}  // namespace

// The short form of a rule, empty when the field has none. RuleExpectation words the same rule as
// a phrase and does not test for a missing rule, so it suits fields known to have one.
std::string RuleText(const FieldInfo& f) {
    const FieldRule& r = f.rule;
    if (!r.any()) return "";
    if (f.kind == FieldKind::List) {
        std::string t = "at least " + std::to_string(MinEntries(r));
        if (f.element && IsReference(f.element->kind)) t += ", none null";
        return t;
    }
    if (r.hasMin || r.hasMax) return Bounds(r);
    return "required";
}

std::string RuleExpectation(const FieldInfo& f) {
    const FieldRule& r = f.rule;
    if (f.kind == FieldKind::List) {
        const size_t n = MinEntries(r);
        std::string t = "at least " + std::to_string(n) + (n == 1 ? " entry" : " entries");
        if (f.element && IsReference(f.element->kind)) t += ", none null";
        return t;
    }
    // Bounds take precedence over the required flag. A Vec3 bounded by 0 and 1 reads "components
    // in [0, 1]".
    if (r.hasMin || r.hasMax)
        return (f.kind == FieldKind::Vec2 || f.kind == FieldKind::Vec3 ? "components " : "a value ") +
               Bounds(r);
    if (f.kind == FieldKind::String) return "a non-empty string";
    return "a reference (it is required)";
}

// Here got may be null and is written only when the rule is broken, with a description of the
// offending value.
bool KeepsRule(const FieldInfo& f, void* v, std::string* got) {
    const FieldRule& r = f.rule;
    // Returns false so that each check can end in "|| say(...)", which records the text and fails
    // in one expression.
    auto say = [&](const std::string& text) {
        if (got) *got = text;
        return false;
    };
    if (!r.any()) return true;
    switch (f.kind) {
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
        case FieldKind::AssetRef:
            return !(r.required && IsNull(f, v)) || say("null");
        case FieldKind::String:
            return !(r.required && static_cast<std::string*>(v)->empty()) || say("\"\"");
        case FieldKind::Int: {
            const int x = *static_cast<int*>(v);
            return InBounds(r, x) || say(std::to_string(x));
        }
        case FieldKind::Float: {
            const float x = *static_cast<float*>(v);
            return InBounds(r, x) || say(Number(x));
        }
        case FieldKind::Vec2:
        case FieldKind::Vec3: {
            const int n = f.kind == FieldKind::Vec2 ? 2 : 3;
            const float* x = static_cast<float*>(v);
            // Reads the vector as consecutive floats and stops at the first one out of bounds: (1,
            // -2, -3) with min 0 reports "component 1 -2".
            for (int i = 0; i < n; ++i)
                if (!InBounds(r, x[i])) return say("component " + std::to_string(i) + " " + Number(x[i]));
            return true;
        }
        case FieldKind::List: {
            const size_t n = f.listSize(v);
            // The count is checked before the entries, so a list that is too short is reported as
            // such even if it also holds nulls.
            if (n < MinEntries(r)) return say(std::to_string(n) + (n == 1 ? " entry" : " entries"));
            if (f.element && IsReference(f.element->kind))
                for (size_t i = 0; i < n; ++i)
                    if (IsNull(*f.element, f.listAt(v, i)))
                        return say("entry " + std::to_string(i) + " null");
            return true;
        }
        default:
            return true;
    }
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    // The walk starts at this type, so a type counts as being itself.
    for (const TypeInfo* t = this; t != nullptr; t = t->base)
        if (t == &other) return true;
    return false;
}

void TypeInfo::AllFields(std::vector<const FieldInfo*>& out) const {
    // Base fields come first, from the root of the chain down to this type.
    if (base) base->AllFields(out);
    for (const FieldInfo& f : fields) out.push_back(&f);
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    // Searches from the derived type towards the base, so a field declared here hides one of the
    // same name in a base.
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
        // An explicit target wins; otherwise the instance is asked for at each invocation, so one
        // created after the binding was set up is still found.
        if (target == nullptr && call.instanceType != nullptr && call.instanceType->instance)
            target = call.instanceType->instance();
        // A target that is gone (its scene-wide instance not created yet) is skipped, like a
        // button wired to nothing.
        if (target == nullptr || call.op == nullptr || !call.op->call) continue;
        call.op->call(target, call.arg);
    }
}

void RegisterAssetKind(std::type_index type, std::string kindName, AssetResolver resolver) {
    // Touches only the name and the resolver, so a namer registered earlier for this type is kept,
    // and the two registrations can come in either order.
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
    // An entry holding only a namer has no kind name yet, so it is treated as unknown, as
    // ResolveAsset does.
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
    // Without a namer the result is an empty string, even for a kind that can be resolved.
    if (it == a.end() || !it->second.namer) return "";
    return it->second.namer(asset);
}
}  // namespace detail

}  // namespace munch
