// The black-hole material feed: once, before the first frame, the mesh on this object is measured
// against the black hole's centre and the nearest vertex, the farthest vertex and the centre go to
// this object's own copy of its material as "_NearPos", "_FarPos" and "_BlackHolePos". Vertices are
// taken at the object's position without its rotation or scale; later moves change nothing.
#pragma once

#include <cfloat>

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Object;

class BlackHoleEffeck : public Behaviour {
  public:
    static void Reflect(Reflector<BlackHoleEffeck>& r);

    Object* BlackHoleGO = nullptr;  // the black hole's centre; only its world position is used
    float nearDistance = FLT_MAX;   // smallest vertex distance found so far, world units
    float farDistance = 0.0f;       // largest vertex distance found so far, world units

    // --- engine callbacks ---
    void Start() override;

  private:
    // Despite the name it compares distances to the centre, not heights.
    void CalculateMinMaxY(vec3& nearPos, vec3& farPos);
};

}  // namespace munch
