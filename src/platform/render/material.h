// Materials: a shader kind plus named parameters (vectors, colours and floats all stored as vec4, so
// "_Color", "_NearPos" or "_Strength" are looked up the same way). Materials live in a library
// addressed by name from scene files; renderers point at a shared one or own a per-object copy.
// The version is bumped on every change, so the renderer re-reads only materials that changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math.h"

namespace munch {

enum class ShaderKind : uint8_t { Lit, Unlit, Sky, BlackHole, Transparent };

// "lit", "unlit", "sky", "blackhole", "transparent"; nullopt for anything else.
std::optional<ShaderKind> ParseShaderKind(std::string_view name);
const char* ShaderKindName(ShaderKind kind);

class Material {
  public:
    Material(std::string name, ShaderKind kind);
    Material(const Material& other);  // copies parameters; the copy gets a fresh version counter
    Material& operator=(const Material&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    ShaderKind shader() const { return shader_; }
    void setShader(ShaderKind k);
    uint64_t version() const { return version_; }

    void SetVector(std::string_view param, const vec4& value);
    void SetColor(std::string_view param, const Color& value) { SetVector(param, value); }
    void SetFloat(std::string_view param, float value) { SetVector(param, vec4(value, 0, 0, 0)); }
    bool HasProperty(std::string_view param) const;
    // Value of a parameter, or `fallback` when the material does not have it.
    vec4 GetVector(std::string_view param, const vec4& fallback = vec4(0.0f)) const;
    Color GetColor(std::string_view param, const Color& fallback = Color(1.0f)) const {
        return GetVector(param, fallback);
    }
    float GetFloat(std::string_view param, float fallback = 0.0f) const {
        return GetVector(param, vec4(fallback)).x;
    }

    // Shorthand for the main colour "_Color".
    Color color() const { return GetColor("_Color"); }
    void setColor(const Color& c) { SetColor("_Color", c); }

    struct Param {
        std::string name;
        vec4 value;
    };
    const std::vector<Param>& params() const { return params_; }

  private:
    std::string name_;
    ShaderKind shader_;
    uint64_t version_ = 1;
    std::vector<Param> params_;  // few per material: a linear scan beats hashing
};

// Owns the shared materials of the game by name. Scene files refer to them by name; content files
// (content/materials/*.json) define them.
class MaterialLibrary {
  public:
    // Adds or replaces a material; returns the library's instance.
    Material* Add(std::unique_ptr<Material> m);
    Material* Create(std::string name, ShaderKind kind, const Color& color = Color(1.0f));
    Material* Find(std::string_view name) const;
    // Like Find, but a missing name is an error: "render/materials: no material 'X' (known: ...)".
    Material& Get(std::string_view name) const;
    size_t size() const { return byName_.size(); }

    // Loads one file: {"materials": [{"name": "...", "shader": "lit", "_Color": "#FF6FB5", ...}]}.
    // Parameter values are a colour string "#RRGGBB[AA]", a number, or an array of 1 to 4 numbers.
    // Errors name the file and the JSON location.
    void LoadFile(const std::string& path);
    // Loads every *.json of a folder in name order; a missing folder is not an error.
    void LoadFolder(const std::string& folder);
    // Parses JSON text (`origin` names it in errors).
    void LoadJson(std::string_view text, const std::string& origin);

    // The game's library (content is loaded into it by the app).
    static MaterialLibrary& main();

  private:
    std::unordered_map<std::string, std::unique_ptr<Material>> byName_;
};

// "#RRGGBB" / "#RRGGBBAA" to a colour; nullopt when malformed.
std::optional<Color> ParseHexColor(std::string_view text);

}  // namespace munch
