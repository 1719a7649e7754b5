// The component registry: each component class (engine piece or game behaviour) declares once, in a
// static Reflect(Reflector<T>&) function, the fields a scene file may set and the operations buttons
// and animation events may call by name; one line MUNCH_REGISTER(T) in its .cpp registers it. Records
// (plain structs held in lists, like a skin's three materials) register with MUNCH_REGISTER_RECORD.
// The scene loader, the template copier and the state dump all walk these descriptions, so nothing
// else has to be kept in sync by hand. Descriptions are built lazily, on first lookup, to avoid any
// dependence on static initialisation order.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/math.h"

namespace munch {

class Component;
class Object;
struct TypeInfo;

enum class FieldKind {
    Int,
    Float,
    Bool,
    String,
    Vec2,
    Vec3,
    Vec4,
    Color,
    Quat,
    Enum,          // an integer-backed enumeration, written by name (or number) in scene files
    ObjectRef,     // Object*: "@id", "@id/Child/Path", or {"template": "templates/x.json"}
    ComponentRef,  // T* with T a Component: "@componentId", or "@objectId" (its first T)
    AssetRef,      // pointer to a named asset (material, sprite, clip, mesh, font): "name"
    Event,         // EventBinding: a list of operation calls
    List,          // std::vector<element>
    Record,        // a registered plain struct, written as a JSON object
};

// Argument of an operation called by name; the scene gives at most one.
enum class ArgKind { None, Bool, Int, Float, String };
struct OpArg {
    ArgKind kind = ArgKind::None;
    bool b = false;
    int i = 0;
    float f = 0.0f;
    std::string s;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component* self, const OpArg& arg)> call;
};

struct EnumInfo {
    std::vector<std::string> names;  // index = value
};

// What a scene file must give a field, declared beside the field (Reflector::required, atLeast,
// positive, range). The loader refuses a file that breaks it, and the dump and the debug overlay
// show it, all from this one description.
struct FieldRule {
    bool required = false;  // a reference: not null; a list: at least one entry; a string: not empty
    size_t minCount = 0;    // a list: at least this many entries (a list of references: none null)
    bool hasMin = false, minExclusive = false, hasMax = false;
    double min = 0.0, max = 0.0;  // a number (each component of a vector)
    bool any() const { return required || minCount > 0 || hasMin || hasMax; }
};

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    FieldRule rule;
    // Address of the field inside an owner (a Component or a record).
    std::function<void*(void* owner)> access;
    std::shared_ptr<EnumInfo> enumInfo;           // Enum
    std::function<const TypeInfo*()> targetType;  // ComponentRef target class, Record type
    std::type_index assetType = typeid(void);     // AssetRef
    std::shared_ptr<FieldInfo> element;           // List: the element (its access is unused)
    // List operations on the std::vector behind the field.
    std::function<size_t(void* vec)> listSize;
    std::function<void(void* vec, size_t n)> listResize;
    std::function<void*(void* vec, size_t i)> listAt;
    // Enum storage width is the enum's underlying type, read and written through these.
    std::function<int(void* field)> enumGet;
    std::function<void(void* field, int v)> enumSet;
    // ComponentRef: stores `c` when it is of the field's class (a dynamic_cast, so unregistered
    // bases and pointer adjustments are right) and says whether it was; and reads the field.
    std::function<bool(void* field, Component* c)> refSet;
    std::function<Component*(void* field)> refGet;
    // AssetRef: the field's pointer as void*, and storing a resolver's result into it.
    std::function<void*(const void* field)> assetGet;
    std::function<void(void* field, void* asset)> assetSet;
};

struct TypeInfo {
    std::string name;
    std::type_index cppType = typeid(void);
    bool isRecord = false;
    const TypeInfo* base = nullptr;                       // registered base class whose fields come first
    std::function<Component*()> createComponent;          // components
    std::function<std::shared_ptr<void>()> createRecord;  // records (unused by the loader)
    std::vector<FieldInfo> fields;                        // own fields, after the base's
    std::vector<OpInfo> ops;
    // The scene-wide instance of this class (a manager's static Instance), for event targets by class.
    std::function<Component*()> instance;
    // Which Behaviour callbacks the class overrides; the World skips the others.
    bool hasStart = true, hasUpdate = true, hasLateUpdate = true, hasTrigger = true;
    // Classes a scene holding this one must hold too (the monsters need the level manager): a scene
    // file without one is refused.
    std::vector<std::function<const TypeInfo*()>> needsInScene;

    bool IsA(const TypeInfo& other) const;
    // Own and inherited fields, base first.
    void AllFields(std::vector<const FieldInfo*>& out) const;
    const FieldInfo* FindField(std::string_view name) const;
    const OpInfo* FindOp(std::string_view name) const;  // own or inherited
};

// One call of an operation, resolved at load: the target component (or the scene-wide instance of a
// class, looked up at call time, for targets that live outside the scene file) and the argument.
struct OpCall {
    Component* target = nullptr;
    const TypeInfo* instanceType = nullptr;
    const OpInfo* op = nullptr;
    OpArg arg;
};

// What a button event or an animation event calls, in the order listed.
struct EventBinding {
    std::vector<OpCall> calls;
    void Invoke() const;
    bool empty() const { return calls.empty(); }
};

// A field's rule in words, short ("required", "at least 2", "> 0", "in [0, 1]"; "" when none), for
// the dump and the overlay; and as what the loader says it expected ("a value > 0", ...).
std::string RuleText(const FieldInfo& f);
std::string RuleExpectation(const FieldInfo& f);
// Whether the value `v` of field `f` keeps its rule; when not, `got` says what it holds ("null",
// "1 entry", "-2", "entry 3 null").
bool KeepsRule(const FieldInfo& f, void* v, std::string* got);

// Registry lookups.
const TypeInfo* FindType(std::string_view name);
const TypeInfo* FindType(std::type_index type);
template <class T>
const TypeInfo* TypeOf() {
    return FindType(std::type_index(typeid(T)));
}
std::vector<const TypeInfo*> AllTypes();

// Assets referenced by name from scene files. Each asset kind registers a resolver, which returns
// nullptr for an unknown name (the loader then reports the name and the kind).
using AssetResolver = std::function<void*(std::string_view name)>;
void RegisterAssetKind(std::type_index type, std::string kindName, AssetResolver resolver);
template <class A>
void RegisterAssetKind(std::string kindName, std::function<A*(std::string_view)> resolver) {
    RegisterAssetKind(std::type_index(typeid(A)), std::move(kindName),
                      [r = std::move(resolver)](std::string_view n) -> void* { return r(n); });
}
// Name of an asset as its resolver knows it, for dumps ("" when unknown); set by asset owners.
void RegisterAssetNamer(std::type_index type, std::function<std::string(const void*)> namer);

namespace detail {
void RegisterTypeBuilder(std::type_index type, std::string name, std::function<void(TypeInfo&)> build);

template <class M>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
    using Element = E;
};

template <class M>
void DescribeValue(FieldInfo& f);

template <class M>
void DescribeValue(FieldInfo& f) {
    if constexpr (std::is_same_v<M, int>) {
        f.kind = FieldKind::Int;
    } else if constexpr (std::is_same_v<M, float>) {
        f.kind = FieldKind::Float;
    } else if constexpr (std::is_same_v<M, bool>) {
        f.kind = FieldKind::Bool;
    } else if constexpr (std::is_same_v<M, std::string>) {
        f.kind = FieldKind::String;
    } else if constexpr (std::is_same_v<M, vec2>) {
        f.kind = FieldKind::Vec2;
    } else if constexpr (std::is_same_v<M, vec3>) {
        f.kind = FieldKind::Vec3;
    } else if constexpr (std::is_same_v<M, vec4>) {
        f.kind = FieldKind::Color;  // vec4 fields are colours in scene files
    } else if constexpr (std::is_same_v<M, quat>) {
        f.kind = FieldKind::Quat;
    } else if constexpr (std::is_same_v<M, EventBinding>) {
        f.kind = FieldKind::Event;
    } else if constexpr (std::is_same_v<M, Object*>) {
        f.kind = FieldKind::ObjectRef;
    } else if constexpr (std::is_pointer_v<M>) {
        using P = std::remove_cv_t<std::remove_pointer_t<M>>;
        if constexpr (std::is_base_of_v<Component, P>) {
            f.kind = FieldKind::ComponentRef;
            f.targetType = [] { return TypeOf<P>(); };
            f.refSet = [](void* field, Component* c) {
                if (c == nullptr) {
                    *static_cast<M*>(field) = nullptr;
                    return true;
                }
                P* p = dynamic_cast<P*>(c);
                if (p == nullptr) return false;
                *static_cast<M*>(field) = p;
                return true;
            };
            f.refGet = [](void* field) -> Component* { return const_cast<P*>(*static_cast<M*>(field)); };
        } else {
            f.kind = FieldKind::AssetRef;
            f.assetType = std::type_index(typeid(P));
            f.assetGet = [](const void* field) -> void* {
                return const_cast<void*>(static_cast<const void*>(*static_cast<const M*>(field)));
            };
            f.assetSet = [](void* field, void* a) { *static_cast<M*>(field) = static_cast<M>(a); };
        }
    } else if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Element;
        f.kind = FieldKind::List;
        f.element = std::make_shared<FieldInfo>();
        f.element->name = f.name;
        DescribeValue<E>(*f.element);
        f.listSize = [](void* v) { return static_cast<M*>(v)->size(); };
        f.listResize = [](void* v, size_t n) { static_cast<M*>(v)->resize(n); };
        f.listAt = [](void* v, size_t i) -> void* { return &(*static_cast<M*>(v))[i]; };
    } else if constexpr (std::is_enum_v<M>) {
        static_assert(sizeof(M) == 0, "enum fields are declared with Reflector::enumField");
    } else if constexpr (std::is_class_v<M>) {
        f.kind = FieldKind::Record;
        f.targetType = [] { return TypeOf<M>(); };
    } else {
        static_assert(sizeof(M) == 0, "unsupported field type");
    }
}

template <class M>
void DescribeEnum(FieldInfo& f, std::vector<std::string> names) {
    f.kind = FieldKind::Enum;
    f.enumInfo = std::make_shared<EnumInfo>();
    f.enumInfo->names = std::move(names);
    f.enumGet = [](void* p) { return static_cast<int>(*static_cast<M*>(p)); };
    f.enumSet = [](void* p, int v) { *static_cast<M*>(p) = static_cast<M>(v); };
}

template <class A>
struct ArgOf {
    static constexpr ArgKind kind = ArgKind::None;
};
template <>
struct ArgOf<bool> {
    static constexpr ArgKind kind = ArgKind::Bool;
    static bool get(const OpArg& a) { return a.b; }
};
template <>
struct ArgOf<int> {
    static constexpr ArgKind kind = ArgKind::Int;
    static int get(const OpArg& a) { return a.i; }
};
template <>
struct ArgOf<float> {
    static constexpr ArgKind kind = ArgKind::Float;
    static float get(const OpArg& a) { return a.f; }
};
template <>
struct ArgOf<std::string> {
    static constexpr ArgKind kind = ArgKind::String;
    static const std::string& get(const OpArg& a) { return a.s; }
};
}  // namespace detail

template <class T>
class Reflector {
  public:
    explicit Reflector(TypeInfo& info) : info_(info) {}

    // A field a scene may set: int, float, bool, std::string, vec2/vec3/vec4 (colour)/quat,
    // Object*, pointers to components or assets, EventBinding, records, and std::vectors of those.
    template <class M>
    Reflector& field(const char* name, M T::*member) {
        FieldInfo f;
        f.name = name;
        f.access = [member](void* owner) -> void* { return &(static_cast<T*>(owner)->*member); };
        detail::DescribeValue<M>(f);
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // An enumeration field, with the names of its values in order (value = index).
    template <class M>
    Reflector& enumField(const char* name, M T::*member, std::vector<std::string> names) {
        FieldInfo f;
        f.name = name;
        f.access = [member](void* owner) -> void* { return &(static_cast<T*>(owner)->*member); };
        detail::DescribeEnum<M>(f, std::move(names));
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // An operation callable by name: void T::op() or void T::op(A) with A bool, int, float,
    // std::string or const std::string&.
    Reflector& op(const char* name, void (T::*method)()) {
        info_.ops.push_back(OpInfo{
            name, ArgKind::None, [method](Component* c, const OpArg&) { (static_cast<T*>(c)->*method)(); }});
        return *this;
    }
    template <class A>
    Reflector& op(const char* name, void (T::*method)(A)) {
        using Arg = std::remove_cv_t<std::remove_reference_t<A>>;
        using Get = detail::ArgOf<Arg>;
        static_assert(Get::kind != ArgKind::None, "operation argument must be bool, int, float or string");
        info_.ops.push_back(OpInfo{name, Get::kind, [method](Component* c, const OpArg& a) {
                                       (static_cast<T*>(c)->*method)(Get::get(a));
                                   }});
        return *this;
    }
    // Operations whose result the caller ignores (IsPlaying called from an event, say).
    template <class R, class A>
    Reflector& op(const char* name, R (T::*method)(A)) {
        using Arg = std::remove_cv_t<std::remove_reference_t<A>>;
        using Get = detail::ArgOf<Arg>;
        static_assert(Get::kind != ArgKind::None, "operation argument must be bool, int, float or string");
        info_.ops.push_back(OpInfo{name, Get::kind, [method](Component* c, const OpArg& a) {
                                       (void)(static_cast<T*>(c)->*method)(Get::get(a));
                                   }});
        return *this;
    }

    // The class's scene-wide instance slot, so events can target it by class name.
    Reflector& instance(T** slot) {
        info_.instance = [slot]() -> Component* { return *slot; };
        return *this;
    }

    // Rules of the field declared last (see FieldRule), so a file that cannot run is refused at load.
    Reflector& required() {
        last().rule.required = true;
        return *this;
    }
    Reflector& atLeast(size_t entries) {
        last().rule.minCount = entries;
        return *this;
    }
    Reflector& positive() {
        FieldRule& r = last().rule;
        r.hasMin = r.minExclusive = true;
        r.min = 0.0;
        return *this;
    }
    Reflector& range(double min, double max) {
        FieldRule& r = last().rule;
        r.hasMin = r.hasMax = true;
        r.minExclusive = false;
        r.min = min;
        r.max = max;
        return *this;
    }
    // A class a scene holding this one must hold too.
    template <class U>
    Reflector& needsInScene() {
        info_.needsInScene.push_back([] { return TypeOf<U>(); });
        return *this;
    }

    // Inherit the fields and operations of a registered base class.
    template <class B>
    Reflector& base() {
        static_assert(std::is_base_of_v<B, T>);
        info_.base = TypeOf<B>();
        return *this;
    }

  private:
    FieldInfo& last() {
        if (info_.fields.empty()) throw std::logic_error("registry: a field rule comes after its field");
        return info_.fields.back();
    }
    TypeInfo& info_;
};

namespace detail {
template <class T>
struct Registrar {
    explicit Registrar(const char* name) {
        RegisterTypeBuilder(std::type_index(typeid(T)), name, [name](TypeInfo& info) {
            info.name = name;
            info.cppType = std::type_index(typeid(T));
            if constexpr (std::is_base_of_v<Component, T>) {
                info.isRecord = false;
                if constexpr (!std::is_abstract_v<T>) info.createComponent = [] { return new T(); };
                DetectCallbacks(info);
            } else {
                info.isRecord = true;
                info.createRecord = [] { return std::make_shared<T>(); };
            }
            Reflector<T> r(info);
            T::Reflect(r);
        });
    }
    static void DetectCallbacks(TypeInfo& info);
};
}  // namespace detail

}  // namespace munch

// Registers a component class (engine component or behaviour) under its C++ name.
#define MUNCH_REGISTER(T) static const ::munch::detail::Registrar<T> munch_registrar_##T(#T)
// Registers a plain record type (a struct with a static Reflect) used inside lists of records.
#define MUNCH_REGISTER_RECORD(T) static const ::munch::detail::Registrar<T> munch_registrar_##T(#T)

// Registers a class under another name (nested types: MUNCH_REGISTER_NAMED(Outer::Skin, SkinDetails)).
#define MUNCH_REGISTER_NAMED(T, Name) static const ::munch::detail::Registrar<T> munch_registrar_##Name(#Name)

#include "platform/scene/registry_inl.h"
