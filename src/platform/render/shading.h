// The lit mesh shader's lighting (shaders.h, kMeshVs with MODE 0) on the CPU, and the WCAG contrast
// of two colours: what a vertex of a given colour and normal is drawn as, so tests and tools can
// judge colours as the player sees them without a GL context. A pixel test holds it to the shader.
#pragma once

#include "platform/math.h"

namespace munch {

struct SceneDrawList;

// The light a scene's lit meshes are drawn under.
struct LightRig {
    vec3 lightDirection{0.0f, 1.0f, 0.0f};  // towards the key light
    Color lightColor{1.0f};
    Color skyColor{1.0f};     // the hemisphere ambient from above: the sky material's top colour
    Color groundColor{1.0f};  // and from below
    Color rimColor{1.0f};
};

// The rig of a draw list whose sky shows `skyTop` at its top (the renderer's choice of sky colour).
LightRig LightRigOf(const SceneDrawList& scene, const Color& skyTop);

// The colour drawn for a vertex of colour `base` with `normal`, seen from `towardsCamera` (both
// world directions, normalised here), before any blending: 0..1 sRGB components.
vec3 ShadeLit(const vec3& base, const vec3& normal, const vec3& towardsCamera, const LightRig& rig);

// WCAG 2 relative luminance of an sRGB colour (components 0..1), and the contrast ratio of two
// colours, lighter over darker: (L1 + 0.05) / (L2 + 0.05), from 1 to 21.
float RelativeLuminance(const vec3& srgb);
float ContrastRatio(const vec3& a, const vec3& b);

}  // namespace munch
