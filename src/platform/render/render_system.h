// The render system of a world: it knows the cameras, mesh renderers, shadows and effects of the
// scene, the scene's sky material and lighting, and the screen record. Every frame it advances the
// effects and builds the draw lists; with a GL renderer attached (a window), it draws them. Headless
// worlds have one too (cameras need the screen; tests read the lists), only without a renderer.
// Other modules (the ui canvas, world-space labels) add to the lists through contributors.
#pragma once

#include <functional>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/screen.h"
#include "platform/scene/world.h"

namespace munch {

class Camera;
class MeshRenderer;
class BlobShadow;
class ParticleEmitter;
class TrailRenderer;
class GlRenderer;

class RenderSystem : public Subsystem {
  public:
    RenderSystem();
    // The world's render system, added on first use.
    static RenderSystem& Of(World& world);

    // The screen record: the options' virtual screen until a window writes its real sizes here
    // (before the first frame, and whenever they change); a frame never resets it.
    Screen& screen() {
        EnsureScreen();
        return screen_;
    }
    const Screen& screen() const {
        EnsureScreen();
        return screen_;
    }
    // A canvas of this size in points and safe insets, as a window of that shape gives (a headless
    // replay of a recorded window).
    void SetCanvas(const vec2& points, const vec4& safeInsets) {
        EnsureScreen();
        screen_.sizePoints = points;
        screen_.safeInsets = safeInsets;
    }

    // --- the scene's look ---
    // The sky material ("_TopColor", "_BottomColor"); a theme swaps it.
    Material* skyMaterial() const { return sky_; }
    void SetSkyMaterial(Material* m) { sky_ = m; }
    Color ambientGround{0.55f, 0.6f, 0.45f, 1.0f};
    vec3 lightDirection = glm::normalize(vec3(-0.55f, 0.75f, -0.35f));  // towards the key light
    Color lightColor{1.0f, 0.96f, 0.88f, 1.0f};

    // --- the GL side (the app attaches the window's renderer) ---
    void SetRenderer(GlRenderer* r) { gl_ = r; }
    GlRenderer* renderer() const { return gl_; }

    // Advances effects by dt and builds both lists (Render does this, then draws).
    void BuildDrawLists(float dt);
    const SceneDrawList& sceneList() const { return scene_; }
    const CanvasDrawList& canvasList() const { return canvas_; }
    // Adds to the lists after the scene's own items; called in the order added.
    using Contributor = std::function<void(SceneDrawList&, CanvasDrawList&)>;
    void AddContributor(Contributor c) { contributors_.push_back(std::move(c)); }

    void Render() override;
    void BeginFrame() override;

    // --- registration by the components ---
    std::vector<Camera*> cameras;
    std::vector<MeshRenderer*> renderers;
    std::vector<BlobShadow*> shadows;
    std::vector<ParticleEmitter*> emitters;
    std::vector<TrailRenderer*> trails;
    // Mesh renderers and blob shadows leave by the thousand when a scene unloads: a leaving one's
    // slot goes null (no shift of the list behind it) and the lists are compacted, in order, before
    // they are next read.
    void Add(MeshRenderer& r);
    void Add(BlobShadow& s);
    void Leave(MeshRenderer& r);
    void Leave(BlobShadow& s);
    template <class T>
    static void Remove(std::vector<T*>& v, T* p) {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == p) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

  private:
    void CompactLists();
    bool listsHaveHoles_ = false;
    void AddPausedOverlay();
    void EnsureScreen() const;
    mutable Screen screen_;
    mutable bool screenSet_ = false;
    Material* sky_ = nullptr;
    GlRenderer* gl_ = nullptr;
    SceneDrawList scene_;
    CanvasDrawList canvas_;
    std::vector<Contributor> contributors_;
};

// The screen record of a world (its render system's).
Screen& ScreenOf(World& world);

}  // namespace munch
