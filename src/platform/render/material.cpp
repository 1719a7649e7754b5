// Materials and the material library; see material.h.
#include "platform/render/material.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/render/content_file.h"

namespace munch {

// Builds materials from code or JSON and keeps the shared ones in a library keyed by name.
// LoadFolder calls LoadFile for each file, which hands the text to LoadJson; that checks every
// entry and fills a Material through its setters before passing the batch to Add. The parameter
// setters all end in SetVector, which stores a vec4 and bumps the version. For an unknown name
// Find returns null, while Get throws.
std::optional<ShaderKind> ParseShaderKind(std::string_view n) {
    if (n == "lit") return ShaderKind::Lit;
    if (n == "unlit") return ShaderKind::Unlit;
    if (n == "sky") return ShaderKind::Sky;
    if (n == "blackhole") return ShaderKind::BlackHole;
    if (n == "transparent") return ShaderKind::Transparent;
    return std::nullopt;
}

// The names must match those ParseShaderKind accepts for a kind to survive a round trip. The "?"
// is reached only by a value outside the enum.
const char* ShaderKindName(ShaderKind k) {
    switch (k) {
        case ShaderKind::Lit:
            return "lit";
        case ShaderKind::Unlit:
            return "unlit";
        case ShaderKind::Sky:
            return "sky";
        case ShaderKind::BlackHole:
            return "blackhole";
        case ShaderKind::Transparent:
            return "transparent";
    }
    return "?";
}

Material::Material(std::string name, ShaderKind kind) : name_(std::move(name)), shader_(kind) {}
Material::Material(const Material& o) : name_(o.name_), shader_(o.shader_), params_(o.params_) {}

void Material::setShader(ShaderKind k) {
    shader_ = k;
    ++version_;
}

// Overwrites in place, so names stay unique and keep their position in params(). The version rises
// even when the value is the same.
void Material::SetVector(std::string_view param, const vec4& value) {
    ++version_;
    for (Param& p : params_) {
        if (p.name == param) {
            p.value = value;
            return;
        }
    }
    // May reallocate the list, so references into params() do not outlive adding a parameter.
    params_.push_back(Param{std::string(param), value});
}

bool Material::HasProperty(std::string_view param) const {
    return std::any_of(params_.begin(), params_.end(), [&](const Param& p) { return p.name == param; });
}

vec4 Material::GetVector(std::string_view param, const vec4& fallback) const {
    for (const Param& p : params_)
        if (p.name == param) return p.value;
    return fallback;
}

std::optional<Color> ParseHexColor(std::string_view t) {
    // One '#' plus 6 or 8 digits; other lengths are rejected, which keeps the t[i + 2] below in
    // range.
    if (t.empty() || t[0] != '#' || (t.size() != 7 && t.size() != 9)) return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Alpha stays 1 when only six digits are given.
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 0; i + 1 < t.size(); i += 2) {
        const int hi = hex(t[i + 1]), lo = hex(t[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // i is 0, 2, 4 and perhaps 6, so i / 2 is the channel. In "#FF8000" the pair "80" is 8 *
        // 16 + 0 = 128, giving about 0.502 green.
        ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color(ch[0], ch[1], ch[2], ch[3]);
}

// m must not be null. Replacing a name destroys the earlier material, so pointers to it become
// invalid, while those to other materials stay good. The key is the name at this moment; a later
// setName does not move the entry.
Material* MaterialLibrary::Add(std::unique_ptr<Material> m) {
    Material* raw = m.get();
    byName_[m->name()] = std::move(m);
    return raw;
}

Material* MaterialLibrary::Create(std::string name, ShaderKind kind, const Color& color) {
    auto m = std::make_unique<Material>(std::move(name), kind);
    m->setColor(color);
    return Add(std::move(m));
}

Material* MaterialLibrary::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second.get();
}

Material& MaterialLibrary::Get(std::string_view name) const {
    if (Material* m = Find(name)) return *m;
    std::vector<std::string> names;
    for (const auto& [n, _] : byName_) names.push_back(n);
    // Hash map order is unspecified; sorting makes the message repeatable. With 15 names the first
    // 12 are listed, followed by "...".
    std::sort(names.begin(), names.end());
    std::ostringstream msg;
    msg << "render/materials: no material '" << name << "'";
    if (names.empty()) {
        msg << " (the library is empty: were content/materials/*.json loaded?)";
    } else {
        msg << " (known:";
        for (size_t i = 0; i < names.size() && i < 12; ++i) msg << ' ' << names[i];
        if (names.size() > 12) msg << " ...";
        msg << ')';
    }
    throw std::runtime_error(msg.str());
}

void MaterialLibrary::LoadJson(std::string_view text, const std::string& origin) {
    using nlohmann::json;
    json doc = detail::ParseContentJson(text, "materials", origin);
    // Always throws, so the code after each check can rely on what was checked.
    auto fail = [&](const std::string& where, const std::string& what) {
        throw std::runtime_error("materials '" + origin + "' " + where + ": " + what);
    };
    if (!doc.is_object() || !doc.contains("materials") || !doc["materials"].is_array())
        fail("/", "expects an object with an array \"materials\"");
    std::vector<std::unique_ptr<Material>> loaded;  // all or nothing
    const json& list = doc["materials"];
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = "/materials/" + std::to_string(i);
        const json& e = list[i];
        if (!e.is_object()) fail(at, "expects an object, got " + e.dump());
        if (!e.contains("name") || !e["name"].is_string()) fail(at, "field 'name' expects a string");
        const std::string shaderName = e.value("shader", std::string("lit"));
        const auto kind = ParseShaderKind(shaderName);
        if (!kind)
            fail(at + "/shader",
                 "expects one of lit, unlit, sky, blackhole, transparent, got \"" + shaderName + "\"");
        auto m = std::make_unique<Material>(e["name"].get<std::string>(), *kind);
        // Every key except name and shader becomes a parameter, so a misspelt one is stored, not
        // rejected.
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (it.key() == "name" || it.key() == "shader") continue;
            const json& v = it.value();
            const std::string where = at + "/" + it.key();
            if (v.is_string()) {
                auto c = ParseHexColor(v.get<std::string>());
                if (!c) fail(where, "expects a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + v.dump());
                m->SetColor(it.key(), *c);
            } else if (v.is_number()) {
                m->SetFloat(it.key(), v.get<float>());
            } else if (v.is_array() && !v.empty() && v.size() <= 4 &&
                       std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_number(); })) {
                // Missing components are 0, except that w is 1 for fewer than four numbers: [0.2,
                // 0.4] gives (0.2, 0.4, 0, 1). A plain number goes through SetFloat instead and
                // has w 0.
                vec4 out(0.0f, 0.0f, 0.0f, v.size() == 4 ? 0.0f : 1.0f);
                for (size_t k = 0; k < v.size(); ++k) out[static_cast<int>(k)] = v[k].get<float>();
                m->SetVector(it.key(), out);
            } else {
                fail(where,
                     "expects a colour string, a number or an array of 1 to 4 numbers, got " + v.dump());
            }
        }
        loaded.push_back(std::move(m));
    }
    // Reached only when every entry has passed. If a name occurs twice, the later entry wins.
    for (auto& m : loaded) Add(std::move(m));
}

void MaterialLibrary::LoadFile(const std::string& path) {
    LoadJson(detail::ReadContentFile(path, "materials"), path);
}

// All or nothing holds per file: an error in the second file leaves the first one's materials
// loaded and stops the rest.
void MaterialLibrary::LoadFolder(const std::string& folder) {
    for (const auto& f : detail::ContentJsonFiles(folder)) LoadFile(f.string());
}

MaterialLibrary& MaterialLibrary::main() {
    static MaterialLibrary lib;
    return lib;
}

}  // namespace munch
