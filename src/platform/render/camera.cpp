// Camera component; the math lives in projection.cpp so the renderer and tests share it.
#include "platform/render/camera.h"

#include "platform/render/render_system.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {

// Exposes a world's cameras and answers view questions about them. Attaching lists a camera with
// the world's RenderSystem and detaching takes it off, and the main-camera lookup searches that
// list. Nothing derived is cached: each world or viewport conversion builds a fresh Projection
// from the object's pose, the clip fields and the screen's aspect, so changes show at once.
void Camera::Reflect(Reflector<Camera>& r) {
    r.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane);
}

void Camera::OnAttach() {
    RenderSystem::Of(world()).cameras.push_back(this);
}
void Camera::OnDetach() {
    if (RenderSystem* rs = world().system<RenderSystem>()) RenderSystem::Remove(rs->cameras, this);
}

// A tagged camera wins wherever it stands in the list; the first active one is only remembered
// until the loop ends without a tagged one.
Camera* Camera::Main(World& w) {
    RenderSystem* rs = w.system<RenderSystem>();
    if (!rs) return nullptr;
    Camera* firstActive = nullptr;
    for (Camera* c : rs->cameras) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->object()->tag() == "MainCamera") return c;
        if (!firstActive) firstActive = c;
    }
    return firstActive;
}

Camera* Camera::main() {
    World* w = World::Current();
    return w ? Main(*w) : nullptr;
}

float Camera::aspect() const {
    return ScreenOf(world()).aspect();
}

Projection Camera::projection() const {
    Projection p;
    p.position = object()->position();
    p.rotation = object()->rotation();
    p.fieldOfView = fieldOfView;
    p.nearClip = nearClipPlane;
    p.farClip = farClipPlane;
    p.aspect = aspect();
    return p;
}

vec3 Camera::WorldToViewportPoint(const vec3& w) const {
    return projection().WorldToViewport(w);
}
vec3 Camera::ViewportToWorldPoint(const vec3& v) const {
    return projection().ViewportToWorld(v);
}

vec3 Camera::ViewportToScreenPoint(const vec3& v) const {
    // On a canvas 1000 points wide, viewport x 0.25 becomes 250.
    const vec2 size = ScreenOf(world()).sizePoints;
    return vec3(v.x * size.x, v.y * size.y, v.z);
}

vec3 Camera::ScreenToViewportPoint(const vec3& s) const {
    const vec2 size = ScreenOf(world()).sizePoints;
    return vec3(s.x / size.x, s.y / size.y, s.z);
}

// Depth survives both steps, so z still tells whether the point is in front.
vec3 Camera::WorldToScreenPoint(const vec3& w) const {
    return ViewportToScreenPoint(WorldToViewportPoint(w));
}

MUNCH_REGISTER(Camera);

}  // namespace munch
