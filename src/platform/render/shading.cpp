// Mirrors kMeshVs line by line; change both together (tests/render/pixel_test.cpp compares them).
#include "platform/render/shading.h"

#include <algorithm>
#include <cmath>

#include "platform/render/draw_list.h"

namespace munch {

// Computes on the CPU the colour a lit vertex gets, and measures how well two colours can be told
// apart. LightRigOf collects the light settings from a draw list, taking the sky colour
// separately, and ShadeLit applies them.
LightRig LightRigOf(const SceneDrawList& scene, const Color& skyTop) {
    LightRig rig;
    rig.lightDirection = scene.lightDirection;
    rig.lightColor = scene.lightColor;
    rig.skyColor = skyTop;
    rig.groundColor = scene.ambientGround;
    rig.rimColor = scene.rimColor;
    return rig;
}

vec3 ShadeLit(const vec3& base, const vec3& normal, const vec3& towardsCamera, const LightRig& rig) {
    // Neither the normal nor the camera direction may be zero, as normalising a zero vector gives
    // no usable direction.
    vec3 n = glm::normalize(normal);
    const vec3 v = glm::normalize(towardsCamera);
    float nv = glm::dot(n, v);
    if (nv < 0.0f) {
        n = -n;
        nv = -nv;
    }
    const vec3 l = glm::normalize(rig.lightDirection);
    const float key = std::max(glm::dot(n, l), 0.0f);
    const vec3 sky(rig.skyColor), ground(rig.groundColor), light(rig.lightColor), rim(rig.rimColor);
    const vec3 hemi = glm::mix(ground, sky, n.y * 0.5f + 0.5f);
    const vec3 ambient = glm::mix(vec3(1.0f), hemi, 0.35f) * 0.62f;
    // The rim is 0 where the surface faces the camera and grows to 0.45 at a grazing view; cubing
    // keeps it near the outline.
    const float r = 1.0f - std::min(nv, 1.0f);
    const float rimAmount = r * r * r * 0.45f;
    const vec3 c = base * (ambient + light * key * 0.5f) + rim * rimAmount * (0.4f + 0.6f * key);
    return glm::min(c, vec3(1.0f));
}

float RelativeLuminance(const vec3& srgb) {
    auto linear = [](float c) {
        c = std::clamp(c, 0.0f, 1.0f);
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(srgb.r) + 0.7152f * linear(srgb.g) + 0.0722f * linear(srgb.b);
}

float ContrastRatio(const vec3& a, const vec3& b) {
    // The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21, and equal
    // colours give 1.
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace munch
