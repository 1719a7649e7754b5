// Model descriptions: content/models/NAME.json lists the primitives a model is composed of, each with
// a name, a transform relative to its parent part (or the model root), a material name and primitive
// options. Parsing is plain data (headless); model_builder.h turns a description into scene objects.
// "segments" and "rings" left out follow the part's size in the model (16 x 10 at body size, fewer
// for small parts such as eyes).
//   {"name": "turtle", "parts": [{"name": "Shell", "primitive": "halfsphere", "position": [0, 0.2, 0],
//     "rotation": [0, 0, 0], "scale": [1, 0.7, 1], "material": "TurtleShell", "smooth": false}, ...]}
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/primitives.h"

namespace munch {

struct ModelPart {
    std::string name;
    std::string parent;  // name of an earlier part, empty = the model root
    PrimitiveDesc primitive;
    vec3 position{0.0f};
    vec3 rotation{0.0f};  // Euler degrees, the scene's convention
    vec3 scale{1.0f};
    std::string material;
    bool castsBlobShadow = false;  // a soft round shadow under this part
};

struct ModelDesc {
    std::string name;
    std::vector<ModelPart> parts;
    // Local matrix of part i relative to the model root (parents applied).
    mat4 PartMatrix(size_t i) const;
    // Total triangles of all parts.
    size_t TriangleCount() const;
};

// Parses a description; errors name `origin` and the JSON location.
ModelDesc ParseModel(std::string_view json, const std::string& origin);

class ModelLibrary {
  public:
    const ModelDesc& Add(ModelDesc desc);
    const ModelDesc* Find(std::string_view name) const;
    // A missing name is an error naming it and the folder models load from.
    const ModelDesc& Get(std::string_view name) const;
    void LoadFile(const std::string& path);
    void LoadFolder(const std::string& folder);  // every *.json; a missing folder is not an error
    static ModelLibrary& main();

  private:
    std::unordered_map<std::string, ModelDesc> byName_;
};

}  // namespace munch
