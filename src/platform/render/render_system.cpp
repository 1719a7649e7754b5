// Render system: gathers the scene's drawables into the draw lists each frame; see render_system.h.
#include "platform/render/render_system.h"

#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/object.h"

namespace munch {

// Each frame, Render makes sure the screen record exists, rebuilds both draw lists from the
// registered components and hands them to the GL renderer if one is attached. Components are held
// as raw pointers, so they must leave before they are destroyed. A mesh renderer or blob shadow
// remembers its index in slot_, which lets Leave clear its entry without a search. The holes this
// makes are closed at the start of the next BuildDrawLists.
RenderSystem::RenderSystem() {
    RegisterRenderAssetKinds();
}

RenderSystem& RenderSystem::Of(World& w) {
    if (RenderSystem* rs = w.system<RenderSystem>()) return *rs;
    return w.AddSystem<RenderSystem>();
}

Screen& ScreenOf(World& w) {
    return RenderSystem::Of(w).screen();
}

// Copies the virtual size once, on the first screen() access or frame, so sizes a window writes
// later are not overwritten. It is const because the const screen() calls it too, hence the
// mutable members.
void RenderSystem::EnsureScreen() const {
    if (screenSet_) return;
    screenSet_ = true;
    screen_.SetVirtual(world().options().screenSize);
}

void RenderSystem::BeginFrame() {
    EnsureScreen();
}

void RenderSystem::Add(MeshRenderer& r) {
    r.slot_ = renderers.size();
    renderers.push_back(&r);
}
void RenderSystem::Add(BlobShadow& s) {
    s.slot_ = shadows.size();
    shadows.push_back(&s);
}
void RenderSystem::Leave(MeshRenderer& r) {
    // Both tests are needed: SIZE_MAX, set by an earlier Leave, fails the bound, and the pointer
    // comparison keeps a stale index from clearing another renderer's entry.
    if (r.slot_ < renderers.size() && renderers[r.slot_] == &r) {
        renderers[r.slot_] = nullptr;
        listsHaveHoles_ = true;
    }
    r.slot_ = SIZE_MAX;
}
void RenderSystem::Leave(BlobShadow& s) {
    if (s.slot_ < shadows.size() && shadows[s.slot_] == &s) {
        shadows[s.slot_] = nullptr;
        listsHaveHoles_ = true;
    }
    s.slot_ = SIZE_MAX;
}

void RenderSystem::CompactLists() {
    if (!listsHaveHoles_) return;
    listsHaveHoles_ = false;
    // Works in place, since `out` never passes the read position. [A, null, B] becomes [A, B] with
    // B's slot_ changed from 2 to 1, so a later Leave still finds it.
    auto compact = [](auto& list) {
        size_t out = 0;
        for (auto* item : list) {
            if (item == nullptr) continue;
            item->slot_ = out;
            list[out++] = item;
        }
        list.resize(out);
    };
    compact(renderers);
    compact(shadows);
}

void RenderSystem::BuildDrawLists(float dt) {
    // Must come first: the loops below dereference the entries without a null check.
    CompactLists();
    scene_.Clear();
    canvas_.Clear();
    scene_.sky = sky_;
    scene_.ambientGround = ambientGround;
    scene_.lightDirection = lightDirection;
    scene_.lightColor = lightColor;
    scene_.time = static_cast<float>(world().time().time);
    if (Camera* cam = Camera::Main(world())) {
        scene_.hasCamera = true;
        scene_.camera = cam->projection();
    }
    for (MeshRenderer* r : renderers) {
        if (!r->isActiveAndEnabled()) continue;
        const MeshFilter* f = r->object()->Get<MeshFilter>();
        if (!f || !f->mesh() || !r->drawnMaterial()) continue;
        scene_.items.push_back(DrawItem{f->mesh(), r->drawnMaterial(), r->object()->localToWorld()});
    }
    for (BlobShadow* s : shadows) {
        if (!s->isActiveAndEnabled()) continue;
        const vec3 p = s->object()->position();
        const float scale = s->object()->lossyScale().x;
        scene_.shadows.push_back(
            BlobShadowItem{vec3(p.x, s->groundHeight, p.z), s->radius * scale, s->opacity});
    }
    for (ParticleEmitter* e : emitters) {
        // A dt of 0, which Render passes while paused, freezes effects but still lists them.
        // Emitters advance even when not drawn, whereas a disabled trail is skipped entirely.
        if (dt > 0.0f) e->Simulate(dt);
        if (e->drawn()) e->AppendTo(scene_.particles);
    }
    for (TrailRenderer* t : trails) {
        if (!t->isActiveAndEnabled()) continue;
        if (dt > 0.0f) t->Simulate(dt);
        t->AppendTo(scene_.trailPoints, scene_.trails);
    }
    for (auto& c : contributors_) c(scene_, canvas_);
    // Added after the contributors so that the veil and its text come last in the canvas list.
    if (world().paused()) AddPausedOverlay();
}

void RenderSystem::AddPausedOverlay() {
    // Drawn over the frozen frame while the game is paused (the player's pause, focus lost,
    // minimised, background), with how to go on.
    const vec2 size = screen_.sizePoints;
    CanvasImage& veil = canvas_.AddImage();
    veil.origin = vec2(0.0f);
    veil.axisX = vec2(size.x, 0.0f);
    veil.axisY = vec2(0.0f, size.y);
    veil.color = Color(0.1f, 0.08f, 0.2f, 0.45f);
    // One white outlined line across the width, its box's origin `beforeMiddle` points before the
    // screen's middle.
    auto line = [&](const char* text, float beforeMiddle, float height, float fontSize, float outline) {
        CanvasText& t = canvas_.AddText();
        t.origin = vec2(0.0f, size.y * 0.5f - beforeMiddle);
        t.axisX = vec2(size.x, 0.0f);
        t.axisY = vec2(0.0f, height);
        t.text = text;
        t.size = fontSize;
        t.color = Color(1.0f);
        t.outlineWidth = outline;
        t.outlineColor = Color(0.17f, 0.17f, 0.23f, 1.0f);
    };
    // On a canvas 1280 points high this box runs from 580 to 700, centred on 640. The next line's
    // runs from 490 to 570, below it because y points up.
    line("PAUSED", 60.0f, 120.0f, 72.0f, 4.0f);
    line("TAP TO RESUME", 150.0f, 80.0f, 44.0f, 3.0f);
}

void RenderSystem::Render() {
    BeginFrame();  // the screen record exists even when the loop skipped step 1
    BuildDrawLists(world().paused() ? 0.0f : world().time().deltaTime);
    if (!gl_) return;
    gl_->BeginFrame(screen_.drawablePixels);
    gl_->DrawScene(scene_);
    gl_->DrawCanvas(canvas_, screen_);
}

}  // namespace munch
