// World::Dump: the observable state as JSON text, for tests, tools and the --dump option.
// Floats are rounded to 6 significant digits (and -0 written as 0) so dumps of two runs of the same
// input compare byte for byte even where the last bits of a sum differ in order of evaluation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/scene/component.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/world.h"
#include "platform/scene/world_internal.h"

namespace munch {

using ojson = nlohmann::ordered_json;

namespace {

// NaN and the infinities become null, since JSON has no number for them. Everything else goes to
// text and back: 0.1f widened to double is 0.10000000149, prints as "0.1" and is stored as the
// double nearest 0.1, while 1234567 is stored as 1234570.
ojson Num(double v) {
    if (!std::isfinite(v)) return nullptr;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    double d = std::strtod(buf, nullptr);
    // Not a no-op: -0.0 compares equal to 0.0, so the assignment drops the sign that strtod kept
    // from "-0".
    if (d == 0.0) d = 0.0;
    return d;
}

template <int N>
ojson Vec(const glm::vec<N, float>& v) {
    ojson a = ojson::array();
    for (int i = 0; i < N; ++i) a.push_back(Num(v[i]));
    return a;
}

struct Dumper {
    const World& world;

    // The prefix tells where a reference points. Only an object both alive and in the scene gets
    // its bare path; the others are looked up among the templates first, and what no template file
    // owns is marked as removed.
    std::string RefPath(const Object* o) const {
        if (o == nullptr) return "";
        if (o->alive() && o->inScene()) return o->path();
        if (const std::string* file = detail::WorldInternal::TemplateFileOf(world, *o))
            return "template:" + *file + o->path();
        return "(removed)" + o->path();
    }

    ojson ObjectRef(const Object* o) const { return o ? ojson(RefPath(o)) : ojson(nullptr); }

    ojson ComponentRef(const Component* c) const {
        if (c == nullptr) return nullptr;
        const std::string type = c->typeInfo() ? c->typeInfo()->name : "?";
        return RefPath(c->object()) + ":" + type;
    }

    // `v` is the untyped address of the field's storage, and `f.kind` alone picks the cast, so a
    // FieldInfo whose kind disagrees with the real member reads memory as the wrong type. Lists
    // and records recurse, so nesting goes as deep as the data does.
    ojson Value(const FieldInfo& f, void* v) const {
        switch (f.kind) {
            case FieldKind::Int:
                return *static_cast<int*>(v);
            case FieldKind::Float:
                return Num(*static_cast<float*>(v));
            case FieldKind::Bool:
                return *static_cast<bool*>(v);
            case FieldKind::String:
                return *static_cast<std::string*>(v);
            case FieldKind::Vec2:
                return Vec<2>(*static_cast<vec2*>(v));
            case FieldKind::Vec3:
                return Vec<3>(*static_cast<vec3*>(v));
            case FieldKind::Vec4:
            case FieldKind::Color:
                return Vec<4>(*static_cast<vec4*>(v));
            case FieldKind::Quat: {
                const quat& q = *static_cast<quat*>(v);
                // Named one by one, so the dump reads x, y, z, w whatever order glm stores or
                // constructs a quat in.
                return Vec<4>(vec4(q.x, q.y, q.z, q.w));
            }
            case FieldKind::Enum: {
                const int e = f.enumGet(v);
                // A value without a name is written as its number: with three names, 2 gives the
                // third name, while 3 or -1 comes out as the bare integer.
                if (e >= 0 && static_cast<size_t>(e) < f.enumInfo->names.size())
                    return f.enumInfo->names[static_cast<size_t>(e)];
                return e;
            }
            case FieldKind::ObjectRef:
                // The field itself is a pointer, so its address is an Object**; a null reference
                // becomes JSON null, not the empty string RefPath would give.
                return ObjectRef(*static_cast<Object**>(v));
            case FieldKind::ComponentRef:
                return ComponentRef(f.refGet(v));
            case FieldKind::AssetRef: {
                const void* a = f.assetGet(v);
                if (a == nullptr) return nullptr;
                return detail::AssetName(f.assetType, a);
            }
            case FieldKind::Event: {
                ojson calls = ojson::array();
                for (const OpCall& c : static_cast<EventBinding*>(v)->calls) {
                    ojson call = ojson::object();
                    if (c.instanceType) {
                        call["instance"] = c.instanceType->name;
                    } else {
                        call["target"] = ComponentRef(c.target);
                    }
                    call["op"] = c.op ? c.op->name : "";
                    // With no argument the "arg" key is left out altogether, which keeps such a
                    // call distinct from one passing false, 0 or an empty string.
                    switch (c.arg.kind) {
                        case ArgKind::None:
                            break;
                        case ArgKind::Bool:
                            call["arg"] = c.arg.b;
                            break;
                        case ArgKind::Int:
                            call["arg"] = c.arg.i;
                            break;
                        case ArgKind::Float:
                            call["arg"] = Num(c.arg.f);
                            break;
                        case ArgKind::String:
                            call["arg"] = c.arg.s;
                            break;
                    }
                    calls.push_back(std::move(call));
                }
                return calls;
            }
            case FieldKind::List: {
                ojson a = ojson::array();
                const size_t n = f.listSize(v);
                // `element` describes one item and `listAt` gives its address, so items take the
                // same path as plain fields, with the same rounding.
                for (size_t i = 0; i < n; ++i) a.push_back(Value(*f.element, f.listAt(v, i)));
                return a;
            }
            case FieldKind::Record: {
                // `targetType` is a function that yields the record's type when called; null is
                // written if there is no function or it yields nothing.
                const TypeInfo* t = f.targetType ? f.targetType() : nullptr;
                if (t == nullptr) return nullptr;
                return Fields(*t, v);
            }
        }
        // Reached only when the kind matches no case above.
        return nullptr;
    }

    // `owner` must be the address of an instance of `t`, because each field's `access` works on it
    // untyped. Keys keep the order AllFields gives them, as ordered_json does not sort.
    ojson Fields(const TypeInfo& t, void* owner) const {
        ojson out = ojson::object();
        std::vector<const FieldInfo*> fields;
        t.AllFields(fields);
        for (const FieldInfo* f : fields) out[f->name] = Value(*f, f->access(owner));
        return out;
    }
};

}  // namespace

// Keys appear in the order they are first assigned. The walk over the objects must come before the
// rules are built, because it gathers the types they cover, yet "rules" is put into the document
// ahead of "objects".
std::string World::Dump() const {
    Dumper d{*this};
    ojson doc = ojson::object();
    doc["timeScale"] = Num(time_.timeScale);
    doc["frame"] = time_.frameCount;
    ojson log = ojson::array();
    for (const LogEntry& e : log_.entries())
        log.push_back(ojson{{"level", LogLevelName(e.level)}, {"message", e.message}});
    doc["log"] = std::move(log);
    for (const auto& s : systems_) {
        const char* key = s->dumpName();
        // A subsystem without a dump name is left out. Names share the top level with the fixed
        // keys: one called "log" would replace the log, and one called "rules" or "objects" would
        // be overwritten below.
        if (key == nullptr || *key == '\0') continue;
        const std::string text = s->DumpJson();
        try {
            doc[key] = ojson::parse(text);
        } catch (const nlohmann::json::exception&) {
            doc[key] = text;  // a subsystem that wrote something other than JSON: keep it visible
        }
    }
    ojson objects = ojson::array();
    std::vector<const TypeInfo*> types;  // in the order first met, for "rules"
    ForEachObject([&](Object& o) {
        ojson jo = ojson::object();
        jo["path"] = o.path();
        jo["active"] = o.activeSelf();
        jo["activeInHierarchy"] = o.activeInHierarchy();
        jo["position"] = Vec<3>(o.position());
        jo["scale"] = Vec<3>(o.lossyScale());
        ojson comps = ojson::array();
        for (const auto& c : o.components()) {
            ojson jc = ojson::object();
            // A component without type information is still listed, with its enabled flag and an
            // empty "fields", but adds nothing to the rules.
            const TypeInfo* t = c->typeInfo();
            jc["type"] = t ? t->name : "(unregistered)";
            // The linear search keeps first-met order; a set sorted by pointer could order the
            // rules differently from run to run.
            if (t && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
            jc["enabled"] = c->enabled();
            jc["fields"] = t ? d.Fields(*t, c.get()) : ojson::object();
            comps.push_back(std::move(jc));
        }
        jo["components"] = std::move(comps);
        objects.push_back(std::move(jo));
    });
    // What a scene file must give each class shown, from the registry: the rules the loader applies.
    ojson rules = ojson::object();
    for (const TypeInfo* t : types) {
        ojson r = ojson::object();
        std::vector<const FieldInfo*> fields;
        t->AllFields(fields);
        for (const FieldInfo* f : fields)
            if (f->rule.any()) r[f->name] = RuleText(*f);
        for (const auto& needed : t->needsInScene)
            if (const TypeInfo* n = needed()) r["(in the scene)"] = "needs a " + n->name;
        // Types that demand nothing are left out.
        if (!r.empty()) rules[t->name] = std::move(r);
    }
    doc["rules"] = std::move(rules);
    doc["objects"] = std::move(objects);
    // The replace handler turns invalid UTF-8 in a name or message into U+FFFD; the default one
    // would throw and lose the whole dump.
    return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace munch
