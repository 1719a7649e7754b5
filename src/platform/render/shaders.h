// GLSL sources of the renderer, written once for both OpenGL 3.3 core and OpenGL ES 3.0: each source
// is compiled after a preamble ("#version 330 core" or "#version 300 es" with float precision).
// Attribute locations are fixed in the sources, so no lookups happen per draw.
#pragma once

namespace munch::shaders {

// The black hole's reach, compiled into both mesh stages ahead of their source: the vertex stage
// pulls vertices in, the fragment stage darkens per pixel, and both must agree on where the pull
// starts and ends. HoleReach: 0 at the near ring (or closer), 1 at the far ring (or beyond); `span`
// gets the rings' gap.
inline constexpr const char* kHoleReach = R"(
uniform vec4 uNearPos;
uniform vec4 uFarPos;
uniform vec4 uHolePos;
uniform float uHoleStrength;
float HoleReach(vec3 p, out float span) {
    float nearD = distance(uNearPos.xyz, uHolePos.xyz);
    float farD = max(distance(uFarPos.xyz, uHolePos.xyz), nearD + 1e-3);
    span = farD - nearD;
    return clamp((distance(p, uHolePos.xyz) - nearD) / span, 0.0, 1.0);
}
)";

// Lit, unlit, transparent and black-hole meshes share one instanced source (after kHoleReach),
// compiled once per MODE (0 lit, 1 unlit, 2 black hole: lit, with vertices pulled towards the hole).
// A compile-time mode rather than a uniform: the software rasteriser runs every branch of a shader
// for every pixel.
// Lighting is per vertex: flat faces light the same either way, the smooth bodies are dense enough,
// and on the software rasteriser the fragment stage (one interpolated colour) is the frame's cost.
inline constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uRimColor;
out vec4 vColor;
#if MODE == 2
out vec3 vOrig;
#endif
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPos, 1.0);
    vec4 base = aColor * iColor;
#if MODE == 1
    vColor = base;
#else
    // Inverse-transpose of a rotation-scale matrix without inverse(): divide by the squared scales.
    mat3 m3 = mat3(model);
    vec3 s2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vec3 N = normalize(m3 * (aNormal / max(s2, vec3(1e-8))));
    vec3 V = normalize(uCamPos - world.xyz);
    float nv = dot(N, V);
    if (nv < 0.0) { N = -N; nv = -nv; }  // thin parts (discs, mouths) are seen from both sides
    float key = max(dot(N, uLightDir), 0.0);
    // Hemisphere ambient from the sky (above) and the ground (below), kept light so colours stay bright.
    vec3 hemi = mix(uGroundColor, uSkyColor, N.y * 0.5 + 0.5);
    vec3 ambient = mix(vec3(1.0), hemi, 0.35) * 0.62;
    float r = 1.0 - min(nv, 1.0);
    float rim = r * r * r * 0.45;
    vec3 c = base.rgb * (ambient + uLightColor * key * 0.5) + uRimColor * rim * (0.4 + 0.6 * key);
    vColor = vec4(min(c, vec3(1.0)), base.a);
#endif
#if MODE == 2
    vOrig = world.xyz;
    float span;
    float u = HoleReach(world.xyz, span);
    float pull = (1.0 - u) * (1.0 - u) * (1.0 - u) * uHoleStrength;
    world.xyz = mix(world.xyz, uHolePos.xyz, pull);
    world.y -= pull * span * 0.25;
#endif
    gl_Position = uViewProj * world;
}
)";

inline constexpr const char* kMeshFs = R"(
in vec4 vColor;
#if MODE == 2
in vec3 vOrig;
uniform vec3 uHoleColor;
#endif
layout(location = 0) out vec4 oColor;
void main() {
#if MODE == 2
    // Darkening per fragment, so a coarse ground still shows a round, smooth hole.
    float span;
    float u = HoleReach(vOrig, span);
    float k = (1.0 - u) * (1.0 - u) * (1.0 - u);
    oColor = vec4(mix(vColor.rgb, uHoleColor, clamp(k * uHoleStrength * 1.6, 0.0, 1.0)), vColor.a);
#else
    oColor = vColor;
#endif
}
)";

// Sky: one full-screen triangle, a vertical gradient in screen space.
inline constexpr const char* kSkyVs = R"(
out float vT;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vT = p.y;  // 0 at the bottom edge, 1 at the top edge (the triangle reaches 2 off screen)
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";
inline constexpr const char* kSkyFs = R"(
in float vT;
uniform vec4 uTop;
uniform vec4 uBottom;
layout(location = 0) out vec4 oColor;
void main() {
    float t = clamp(vT, 0.0, 1.0);
    oColor = vec4(mix(uBottom.rgb, uTop.rgb, t * t * (3.0 - 2.0 * t)), 1.0);
}
)";

// Blob shadows and particles: instanced quads. uKind 0 = shadow on the ground (xz plane), 1 = particle
// billboard facing the camera.
inline constexpr const char* kQuadVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec2 iRotShape;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform int uKind;
out vec2 vLocal;
out vec4 vColor;
out float vShape;
void main() {
    vLocal = aCorner;
    vColor = iColor;
    vShape = iRotShape.y;
    vec3 p;
    if (uKind == 0) {
        p = iPosSize.xyz + vec3(aCorner.x, 0.0, aCorner.y) * iPosSize.w;
    } else {
        float c = cos(iRotShape.x), s = sin(iRotShape.x);
        vec2 r = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * iPosSize.w * 0.5;
        p = iPosSize.xyz + uCamRight * r.x + uCamUp * r.y;
    }
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";
inline constexpr const char* kQuadFs = R"(
in vec2 vLocal;
in vec4 vColor;
in float vShape;
uniform int uKind;
layout(location = 0) out vec4 oColor;
void main() {
    float d = length(vLocal);
    if (uKind == 0) {
        float t = clamp(1.0 - d, 0.0, 1.0);
        oColor = vec4(vColor.rgb, vColor.a * t * t * (3.0 - 2.0 * t));
        return;
    }
    float a = vColor.a;
    if (vShape > 0.5) a *= clamp((1.0 - d) * 8.0, 0.0, 1.0);
    if (a <= 0.01) discard;
    oColor = vec4(vColor.rgb, a);
}
)";

// Canvas images, text (screen and world) and trails: pre-transformed vertices, one source compiled
// per KIND (0 sprite, 1 sprite with a fill, 2 distance-field text, 3 mask shape written to the
// stencil, clipped at half alpha) for the same reason as MODE. aMode.y: outline threshold.
// Blended kinds do not discard: a zero-alpha fragment blends to the pixel it covers anyway.
inline constexpr const char* kCanvasVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aFill;
layout(location = 5) in vec4 aMode;
layout(location = 6) in vec4 aOutline;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vFill;
out vec4 vMode;
out vec4 vOutline;
void main() {
    vUv = aUv; vColor = aColor; vLocal = aLocal; vFill = aFill; vMode = aMode; vOutline = aOutline;
    gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";
inline constexpr const char* kCanvasFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vFill;
in vec4 vMode;
in vec4 vOutline;
uniform sampler2D uSprites;
uniform sampler2D uFont;
layout(location = 0) out vec4 oColor;
const float PI = 3.14159265;
void main() {
    vec4 c;
#if KIND == 1
    // Fill: x method (1 horizontal, 2 vertical, 3 radial), y amount, z origin, w clockwise.
    int method = int(vFill.x + 0.5);
    if (method == 1) {
        float u = vFill.z > 0.5 ? 1.0 - vLocal.x : vLocal.x;
        if (u > vFill.y) discard;
    } else if (method == 2) {
        float v = vFill.z > 0.5 ? 1.0 - vLocal.y : vLocal.y;
        if (v > vFill.y) discard;
    } else if (method == 3) {
        if (vFill.y <= 0.0) discard;
        vec2 d = vLocal - 0.5;
        // Angle measured from the origin's direction, growing clockwise (or counter-clockwise).
        int o = int(vFill.z + 0.5);
        vec2 dir = o == 0 ? vec2(0.0, -1.0) : o == 1 ? vec2(1.0, 0.0) : o == 2 ? vec2(0.0, 1.0) : vec2(-1.0, 0.0);
        float a = atan(dir.x * d.y - dir.y * d.x, dot(dir, d));  // ccw angle from dir, -pi..pi
        if (vFill.w > 0.5) a = -a;
        float f = (a < 0.0 ? a + 2.0 * PI : a) / (2.0 * PI);
        if (f > vFill.y) discard;
    }
#endif
#if KIND == 2
    float dist = texture(uFont, vUv).r;
    float w = max(fwidth(dist) * 0.75, 1e-3);
    float fill = smoothstep(0.5 - w, 0.5 + w, dist);
    float t = vMode.y;
    float outline = t < 0.5 ? smoothstep(t - w, t + w, dist) : 0.0;
    c.rgb = mix(vOutline.rgb, vColor.rgb, fill);
    c.a = max(fill * vColor.a, outline * vOutline.a);
#else
    c = texture(uSprites, vUv) * vColor;
#endif
#if KIND == 3
    if (c.a < 0.5) discard;
#endif
    oColor = c;
}
)";

// Debug overlays (Dear ImGui's draw lists): 2D triangles in points with 8-bit colours, times one
// RGBA texture (the overlay's font atlas, white where shapes sample it).
inline constexpr const char* kOverlayVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPos, 0.0, 1.0);
}
)";
inline constexpr const char* kOverlayFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vColor * texture(uTexture, vUv);
}
)";

}  // namespace munch::shaders
