// The engine calls the monster behaviours make on components of other subsystems, gathered in one
// place: the physics volume and body, the navigation agent, the animation controller, renderers and
// text labels. Keeping them to these few calls keeps the monsters' needs of the platform visible.
#pragma once

#include <string_view>

#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/elements.h"

namespace munch {

inline Object* ColliderObject(Collider& c) {
    return c.object();
}
inline void BodySetUseGravity(Body& b, bool on) {
    b.useGravity = on;
}
// Takes the body off its object; the component is destroyed.
inline void BodyRemove(Body& b) {
    b.Remove();
}
inline void NavSetDestination(NavAgent& a, const vec3& p) {
    a.SetDestination(p);
}
inline void NavSetSpeed(NavAgent& a, float speed) {
    a.speed = speed;
}
inline void AnimSetTrigger(Animator& a, std::string_view name) {
    a.SetTrigger(name);
}
inline void AnimPlay(Animator& a, std::string_view state, int layer, float normalizedTime) {
    a.Play(state, layer, normalizedTime);
}
inline void AnimSetLayerWeight(Animator& a, int layer, float w) {
    a.SetLayerWeight(layer, w);
}
inline float AnimSpeed(const Animator& a) {
    return a.speed;
}
inline void AnimSetSpeed(Animator& a, float s) {
    a.speed = s;
}
inline void RendererSetMaterial(MeshRenderer& r, Material* m) {
    r.SetSharedMaterial(m);
}
inline void LabelSetText(TextLabel& t, std::string_view text) {
    t.SetText(text);
}

}  // namespace munch
