// The scene's own sky: a scene names its sky material on an object, and while that object is shown
// the render system draws that sky. A start screen that applies a theme replaces it afterwards; a
// scene that applies none (a bonus level) keeps the one it names instead of whatever the last scene
// left behind.
#pragma once

#include "platform/render/material.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class SceneSky : public Component {
  public:
    static void Reflect(Reflector<SceneSky>& r);

    Material* material = nullptr;  // a "sky" material ("_TopColor", "_BottomColor")

    void OnActiveChanged(bool active) override;
};

}  // namespace munch
