// The feed runs once; strict comparisons keep the first vertex in mesh order among equal distances,
// and a vertex on the centre can be the near point but never the far one (0 is not above 0).
#include "camera/black_hole_effeck.h"

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/object.h"

namespace munch {

void BlackHoleEffeck::Reflect(Reflector<BlackHoleEffeck>& r) {
    r.field("BlackHoleGO", &BlackHoleEffeck::BlackHoleGO)
        .field("nearDistance", &BlackHoleEffeck::nearDistance)
        .field("farDistance", &BlackHoleEffeck::farDistance);
}

void BlackHoleEffeck::Start() {
    // This object's own copy, so other users of the shared material keep their values.
    Material* m = object()->Get<MeshRenderer>()->material();
    vec3 nearPos(0.0f), farPos(0.0f);
    CalculateMinMaxY(nearPos, farPos);
    m->SetVector("_NearPos", vec4(nearPos, 0.0f));
    m->SetVector("_FarPos", vec4(farPos, 0.0f));
    m->SetVector("_BlackHolePos", vec4(BlackHoleGO->position(), 0.0f));
}

void BlackHoleEffeck::CalculateMinMaxY(vec3& nearPos, vec3& farPos) {
    nearPos = vec3(0.0f);
    farPos = vec3(0.0f);
    const Mesh* mesh = object()->Get<MeshFilter>()->mesh();
    if (mesh == nullptr) return;
    const vec3 origin = object()->position();
    for (const vec3& v : mesh->vertices()) {
        const vec3 p = origin + v;
        const float d = glm::distance(p, BlackHoleGO->position());
        if (d < nearDistance) {
            nearDistance = d;
            nearPos = p;
        }
        if (d > farDistance) {
            farDistance = d;
            farPos = p;
        }
    }
}

MUNCH_REGISTER(BlackHoleEffeck);

}  // namespace munch
