// The OpenGL renderer: draws a SceneDrawList (sky, opaque meshes instanced per mesh, blob shadows,
// transparent meshes back to front, particles, trails, world text) and a CanvasDrawList (images,
// nine-slices, fills, drop shadows, stencil masks, distance-field text) into the current context.
// It needs a current GL 3.3 core or GLES 3.0 context (the Window makes one); all GL calls go through
// libepoxy. Meshes and atlases are uploaded once and again only when their version changes.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/screen.h"

namespace munch {

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int meshUploads = 0;     // meshes uploaded this frame
    int textureUploads = 0;  // atlases uploaded this frame
};

// A debug overlay's geometry (Dear ImGui's draw lists, whose vertex layout this matches): triangles
// in points from the top-left, an RGBA colour as four bytes, texture coordinates into the overlay's
// one texture. Each run draws `indexCount` indices from `firstIndex`, clipped to `clip` (x0, y0, x1,
// y1 in points).
struct OverlayVertex {
    float x, y, u, v;
    uint32_t rgba;
};
struct OverlayRun {
    uint32_t firstIndex = 0, indexCount = 0;
    vec4 clip{0.0f};
};

class GlRenderer {
  public:
    // Compiles the shaders for the current context. Throws naming the stage and the GL log on failure.
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Starts a frame of `drawablePixels`: on the multisampled target when one is set, else on the
    // default framebuffer.
    void BeginFrame(glm::ivec2 drawablePixels);
    void DrawScene(const SceneDrawList& scene);
    // Canvas points are mapped onto the drawable by the screen's pixels per point.
    void DrawCanvas(const CanvasDrawList& canvas, const Screen& screen);
    // Overlays over the finished frame: `pointsSize` points cover the whole drawable. The texture is
    // replaced by SetOverlayTexture (RGBA rows from the top); DrawOverlay blends one list of triangles
    // with 16-bit indices, run by run, and leaves the renderer's own state as it found it.
    void SetOverlayTexture(const uint8_t* rgba, int width, int height);
    void DrawOverlay(const OverlayVertex* vertices, size_t vertexCount, const uint16_t* indices,
                     size_t indexCount, const OverlayRun* runs, size_t runCount, vec2 pointsSize);
    // Copies the multisampled frame into the default framebuffer (the window's back buffer); later
    // drawing goes there directly. Nothing to do without multisampling or when already done.
    void ResolveFrame();
    // Reads the frame (before the swap; resolved first): RGBA rows from the top, width*height*4 bytes.
    void ReadPixels(std::vector<uint8_t>& rgba, glm::ivec2& size);

    // Multisample anti-aliasing: 0 or 1 is off; more is clamped to what the context offers
    // (GL_MAX_SAMPLES). Returns the samples in use (0 when the context offers none).
    int SetMultisample(int samples);
    int multisample() const { return samples_; }
    // Whether the context is a software rasteriser (llvmpipe, softpipe, SwiftShader).
    bool isSoftware() const;

    // Called after each swap: a fence marks the frame's end, and once `maxFramesInFlight` fences
    // are pending the oldest is waited for, so a driver that does not throttle its swaps cannot queue
    // frames (and their memory) without bound when the machine falls behind.
    void EndFrameAfterSwap(int maxFramesInFlight = 2);
    int framesInFlight() const { return fenceCount_; }

    const RenderStats& stats() const { return stats_; }
    double shaderCompileSeconds() const { return shaderSeconds_; }
    bool isGles() const { return gles_; }
    std::string glVersion() const;
    std::string glRenderer() const;

  private:
    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
        uint64_t version = 0;
        uint32_t lastUsedFrame = 0;
        uint32_t sizeFrame = 0;  // frame of worldSize
        float worldSize = 0.0f;  // largest world radius among this frame's instances (draw order)
    };
    struct SortKey {
        uint32_t item = 0;
        bool transparent = false;
        int mode = 0;
        float depth = 0.0f;          // along the view axis
        const Mesh* mesh = nullptr;  // the item's mesh or the coarser stand-in drawn for it
        GpuMesh* gpu = nullptr;
    };
    struct CanvasVertex {
        vec3 pos;
        vec2 uv;
        Color color;
        vec2 local;
        vec4 fill;
        vec4 mode;
        Color outline;
    };
    struct Instance {
        vec4 m0, m1, m2, m3;
        Color color;
    };

    // Each stage compiles the version preamble, `defines`, `shared` (GLSL both stages use), its source.
    unsigned Program(const char* vs, const char* fs, const char* name, const char* defines,
                     const char* shared = "");
    void UseMeshProgram(int mode, const SceneDrawList& scene, const Color& skyTop);
    struct Stream {
        unsigned vao = 0, vbo = 0;
        size_t capacity = 0;  // bytes
    };
    // A run of canvasVerts_ drawn with one program; stencil +1/-1 writes a mask shape (push/pop).
    struct Batch {
        int kind = 0;
        int stencil = 0;
        uint32_t first = 0, count = 0;
    };
    // Closes the open batch and opens one of `kind` (the same kind with no stencil op keeps growing).
    void BatchKind(int kind, int stencil = 0);
    // Uploads canvasVerts_ once into `stream` and draws its batches; empties both.
    void SubmitBatches(Stream& stream, const mat4& matrix);
    GpuMesh& Upload(const Mesh& mesh);
    void FreeDestroyedMeshes();
    void DrawMeshRun(const GpuMesh& gm, size_t firstInstance, size_t count);
    void UploadTextures();
    void EmitImage(const CanvasImage& img, const vec4& mode, std::vector<CanvasVertex>& out,
                   const Color& color, const vec2& offset) const;
    void EmitText(const CanvasText& t, std::vector<CanvasVertex>& out);
    void EmitWorldText(const WorldTextItem& t, const vec3& right, const vec3& up,
                       std::vector<CanvasVertex>& out);

    void ReleaseMultisampleTarget();

    bool gles_ = false;
    int samples_ = 0;
    unsigned msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
    glm::ivec2 msaaSize_{0, 0};
    bool resolvePending_ = false;
    bool resolveChecked_ = false;  // the first resolve of this target has been checked for errors
    static constexpr int kMaxFences = 4;
    void* fences_[kMaxFences] = {};  // GLsync, oldest first
    int fenceCount_ = 0;
    double shaderSeconds_ = 0.0;
    RenderStats stats_;
    uint32_t frame_ = 0;
    glm::ivec2 drawable_{1, 1};
    bool colorPending_ = true;  // the frame's colour buffer has not been cleared or covered yet
    bool stencilClean_ = true;  // the stencil holds zeros (cleared, or every mask popped)

    unsigned skyProg_ = 0, quadProg_ = 0;
    struct MeshUniforms {
        int viewProj, nearPos, farPos, holePos, holeStrength, camPos, lightDir, lightColor, skyColor,
            groundColor, rimColor, holeColor;
    };
    unsigned meshProg_[3] = {0, 0, 0};  // lit, unlit, black hole
    MeshUniforms mu_[3]{};
    static constexpr int kCanvasKinds = 4;
    unsigned canvasProg_[kCanvasKinds] = {0, 0, 0, 0};  // sprite, sprite with fill, text, mask shape
    int canvasMatrixLoc_[kCanvasKinds] = {-1, -1, -1, -1};
    int skyTop_ = -1, skyBottom_ = -1;
    int quadViewProj_ = -1, quadRight_ = -1, quadUp_ = -1, quadKind_ = -1;

    unsigned emptyVao_ = 0;
    unsigned instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;
    unsigned quadVao_ = 0, quadCornerVbo_ = 0, quadInstanceVbo_ = 0;
    size_t quadInstanceCapacity_ = 0;
    Stream sceneStream_, canvasStream_;
    unsigned spriteTex_ = 0, fontTex_ = 0;
    // The overlay's program, geometry (buffers that only grow) and texture; made on first use.
    unsigned overlayProg_ = 0, overlayVao_ = 0, overlayVbo_ = 0, overlayIbo_ = 0, overlayTex_ = 0;
    int overlayMatrixLoc_ = -1;
    size_t overlayVboCapacity_ = 0, overlayIboCapacity_ = 0;
    uint64_t spriteVersion_ = 0;
    const Font* fontUploaded_ = nullptr;

    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::vector<uint64_t> destroyed_;
    // Per-frame scratch, kept to avoid allocation in steady play.
    std::vector<uint32_t> order_;
    std::vector<SortKey> sortKeys_;
    std::vector<Instance> instances_;
    std::vector<float> quadInstances_;
    std::vector<CanvasVertex> canvasVerts_;
    std::vector<Batch> batches_;
    TextLayout layout_;
    mat4 viewProj_{1.0f};
};

}  // namespace munch
