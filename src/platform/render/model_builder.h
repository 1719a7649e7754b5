// Turns a model description into scene objects: one child object per part (parts nest under their
// parent part), each with a MeshFilter and a MeshRenderer using the named library material. The
// Model component does this for scene files: {"type": "Model", "model": "monster_pink"}.
#pragma once

#include <string>

#include "platform/render/material.h"
#include "platform/render/model.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Object;
class World;

// Builds the parts under `root`. A missing material is an error naming the model, the part and it.
void BuildModelParts(World& world, const ModelDesc& desc, Object& root, const MaterialLibrary& materials);

class Model : public Component {
  public:
    static void Reflect(Reflector<Model>& r);
    std::string model;  // name in the model library
    void OnAttach() override;
};

}  // namespace munch
