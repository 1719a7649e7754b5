// Model description parsing; see model.h. A description is validated whole before it is returned.
#include "platform/render/model.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/render/content_file.h"
#include "platform/render/material.h"

namespace munch {

using nlohmann::json;

// Builds translate * rotate * scale for part i, then puts the parent's whole matrix on the left by
// calling itself for the parent. No result is cached, so a part deep in a chain walks its
// ancestors on each call. The index is not checked; i must be below parts.size().
mat4 ModelDesc::PartMatrix(size_t i) const {
    const ModelPart& p = parts[i];
    mat4 local = glm::translate(mat4(1.0f), p.position) * glm::mat4_cast(EulerToQuat(p.rotation)) *
                 glm::scale(mat4(1.0f), p.scale);
    if (p.parent.empty()) return local;
    // Only parts before i are searched, so every recursive call gets a smaller index and the
    // recursion must end. Example: a part at y 1 under a root-level parent at y 2 with scale 2 and
    // no rotation ends up at y 2 + 2 * 1 = 4.
    for (size_t k = 0; k < i; ++k)
        if (parts[k].name == p.parent) return PartMatrix(k) * local;
    // Reached when no earlier part has the parent's name; the part then counts as sitting on the
    // model root. ParseModel rejects such a description, so this concerns only descriptions put
    // together in code.
    return local;
}

// Counts from the actual meshes, so the tessellation in each part's PrimitiveDesc must be final.
// Two parts with the same primitive count twice.
size_t ModelDesc::TriangleCount() const {
    size_t n = 0;
    for (const ModelPart& p : parts) n += PrimitiveMesh(p.primitive)->triangleCount();
    return n;
}

ModelDesc ParseModel(std::string_view text, const std::string& origin) {
    json doc = detail::ParseContentJson(text, "model", origin);
    // Always throws. The checks below have no else branch and rely on that: the reads after them
    // assume the type has been verified.
    auto fail = [&](const std::string& where, const std::string& what) {
        throw std::runtime_error("model '" + origin + "' " + where + ": " + what);
    };
    if (!doc.is_object()) fail("/", "expects an object");
    ModelDesc desc;
    if (!doc.contains("name") || !doc["name"].is_string()) fail("/name", "expects a string");
    desc.name = doc["name"].get<std::string>();
    if (!doc.contains("parts") || !doc["parts"].is_array()) fail("/parts", "expects an array of parts");
    // A missing key gives the default, and a single number fills all three components: "scale": 2
    // becomes (2, 2, 2). The same shorthand holds for position and rotation.
    auto readVec3 = [&](const json& e, const char* key, vec3 def, const std::string& at) {
        if (!e.contains(key)) return def;
        const json& v = e[key];
        if (v.is_number()) return vec3(v.get<float>());
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            fail(at + "/" + key, "expects an array of 3 numbers, got " + v.dump());
        return vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    };
    auto readNum = [&](const json& e, const char* key, float def, const std::string& at) {
        if (!e.contains(key)) return def;
        if (!e[key].is_number()) fail(at + "/" + key, "expects a number, got " + e[key].dump());
        return e[key].get<float>();
    };
    const json& parts = doc["parts"];
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string at = "/parts/" + std::to_string(i);
        const json& e = parts[i];
        if (!e.is_object()) fail(at, "expects an object, got " + e.dump());
        ModelPart p;
        p.name = e.value("name", "Part" + std::to_string(i));
        if (e.contains("parent")) {
            if (!e["parent"].is_string()) fail(at + "/parent", "expects a part name");
            p.parent = e["parent"].get<std::string>();
            // desc.parts holds only the parts read so far, so a part can name neither itself nor a
            // later one as its parent. PartMatrix and BuildModelParts depend on this order.
            const bool known = std::any_of(desc.parts.begin(), desc.parts.end(),
                                           [&](const ModelPart& q) { return q.name == p.parent; });
            if (!known) fail(at + "/parent", "names no earlier part: \"" + p.parent + "\"");
        }
        if (!e.contains("primitive") || !e["primitive"].is_string())
            fail(at + "/primitive", "expects a primitive name");
        const std::string prim = e["primitive"].get<std::string>();
        auto kind = ParsePrimitiveKind(prim);
        if (!kind)
            fail(at + "/primitive",
                 "expects one of sphere, icosphere, halfsphere, capsule, cylinder, cone, "
                 "box, disc, torus, octahedron, got \"" +
                     prim + "\"");
        p.primitive.kind = *kind;
        // The cast drops the fraction, so 8.7 gives 8 and 0.5 gives 0, which counts as left out.
        p.primitive.segments = static_cast<int>(readNum(e, "segments", 0, at));  // 0: from the size, below
        p.primitive.rings = static_cast<int>(readNum(e, "rings", 0, at));
        p.primitive.subdivisions = static_cast<int>(readNum(e, "subdivisions", 1, at));
        p.primitive.height = readNum(e, "height", 2.0f, at);
        p.primitive.tube = readNum(e, "tube", 0.15f, at);
        p.primitive.arc = readNum(e, "arc", 360.0f, at);
        if (e.contains("smooth")) {
            if (!e["smooth"].is_boolean()) fail(at + "/smooth", "expects true or false");
            p.primitive.smooth = e["smooth"].get<bool>();
        }
        if (e.contains("blobShadow")) {
            if (!e["blobShadow"].is_boolean()) fail(at + "/blobShadow", "expects true or false");
            p.castsBlobShadow = e["blobShadow"].get<bool>();
        }
        p.position = readVec3(e, "position", vec3(0.0f), at);
        p.rotation = readVec3(e, "rotation", vec3(0.0f), at);
        p.scale = readVec3(e, "scale", vec3(1.0f), at);
        if (!e.contains("material") || !e["material"].is_string())
            fail(at + "/material", "expects a material name");
        p.material = e["material"].get<std::string>();
        desc.parts.push_back(std::move(p));
    }
    // Parts that leave their tessellation out get it from their size in the model (parents applied):
    // a pupil a tenth of the body's size looks as round with a fraction of the body's triangles,
    // and on a software rasteriser every triangle costs, however few pixels it covers.
    for (size_t i = 0; i < desc.parts.size(); ++i) {
        PrimitiveDesc& prim = desc.parts[i].primitive;
        // The matrix includes the parents' scales, and the length of each of its first three
        // columns is the part's stretch along that local axis. The largest one decides, so a long
        // thin part is tessellated for its long side.
        const mat4 m = desc.PartMatrix(i);
        const float size =
            std::max({glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2]))});
        // Grows with the square root of the size and reaches the full 16 at 0.8. Size 0.2 gives 16
        // * sqrt(0.25) = 8; size 0.05 gives 4, raised to the minimum of 6.
        const int segments = std::clamp(static_cast<int>(std::lround(16.0f * std::sqrt(size / 0.8f))), 6, 16);
        if (prim.segments <= 0) prim.segments = segments;
        // Follows the segment count, including one set in the file, at a ratio of 10 to 16 with
        // rounding: 16 segments give 168 / 16 = 10 rings, 8 give 88 / 16 = 5. An explicit 32 would
        // give 20 and is held at 10.
        if (prim.rings <= 0) prim.rings = std::clamp((prim.segments * 10 + 8) / 16, 4, 10);
    }
    return desc;
}

// A description with the same name is replaced in place. References into an unordered_map survive
// rehashing, so pointers handed out earlier stay valid but then show the new content.
const ModelDesc& ModelLibrary::Add(ModelDesc desc) {
    std::string key = desc.name;
    return byName_[key] = std::move(desc);
}

const ModelDesc* ModelLibrary::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &it->second;
}

// For callers that cannot go on without the model; Find is the variant that reports a missing name
// as nullptr.
const ModelDesc& ModelLibrary::Get(std::string_view name) const {
    if (const ModelDesc* d = Find(name)) return *d;
    throw std::runtime_error("render/models: no model '" + std::string(name) +
                             "' (models load from content/models/*.json; " + std::to_string(byName_.size()) +
                             " loaded)");
}

// The path serves as the origin in parse errors. The library key is the "name" inside the JSON,
// not the file name.
void ModelLibrary::LoadFile(const std::string& path) {
    Add(ParseModel(detail::ReadContentFile(path, "model"), path));
}

// An exception from one file ends the loop; models added before it stay in the library.
void ModelLibrary::LoadFolder(const std::string& folder) {
    for (const auto& f : detail::ContentJsonFiles(folder)) LoadFile(f.string());
}

// Built on the first call, so it can be used from other static initialisers whatever their order.
ModelLibrary& ModelLibrary::main() {
    static ModelLibrary lib;
    return lib;
}

}  // namespace munch
