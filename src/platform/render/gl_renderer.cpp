// GL renderer; see gl_renderer.h. Frame order: sky, opaque meshes (sorted by mode and mesh, one
// instanced draw per run), blob shadows, transparent meshes far to near, particles, trails, world text;
// the canvas follows in command order with stencil masks. Triangles face outwards by their corner
// order; seen through the left-handed projection that order is clockwise on screen, hence GL_CW.
#include "platform/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <glm/gtc/matrix_access.hpp>
#include <stdexcept>

#include "platform/render/shaders.h"

namespace munch {
namespace {

// The values are used as numbers, not just labels: they index meshProg_ and mu_, equal the MODE
// define compiled into the program at that index, and set the order in which opaque modes are
// drawn. Renumbering one means changing the constructor's meshModes array with it.
enum MeshMode { kLit = 0, kUnlit = 1, kBlackHole = 2 };

// Transparent and other kinds fall through to kLit here. For a transparent item that is only a
// placeholder in the sort key: DrawScene picks its real mode later from the material's "_Unlit"
// value.
int ModeOf(ShaderKind k) {
    switch (k) {
        case ShaderKind::Unlit:
            return kUnlit;
        case ShaderKind::BlackHole:
            return kBlackHole;
        default:
            return kLit;
    }
}

vec3 Rgb(const Color& c) {
    return vec3(c);
}

}  // namespace

// Builds one program from four source pieces joined in a fixed order: the version preamble, the
// variant's defines, the shared code, then the stage's own source. The #version line has to come
// first in GLSL, and the defines must precede the code that tests them. A compile or link error
// throws std::runtime_error carrying the stage, the program's name and the driver's log.
unsigned GlRenderer::Program(const char* vs, const char* fs, const char* name, const char* defines,
                             const char* shared) {
    // GLES has no default float precision in fragment shaders, so the preamble sets one for both
    // stages; the desktop variant needs none.
    const char* preamble =
        gles_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    auto compile = [&](GLenum type, const char* src, const char* stage) {
        const GLuint sh = glCreateShader(type);
        const char* parts[4] = {preamble, defines, shared, src};
        // The null length array tells GL that each part is a zero-terminated string, so an unused
        // part must be an empty string and not a null pointer.
        glShaderSource(sh, 4, parts, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {0};
            glGetShaderInfoLog(sh, sizeof log, nullptr, log);
            throw std::runtime_error(std::string("render/gl: the ") + stage + " shader of '" + name +
                                     "' does not compile: " + log);
        }
        return sh;
    };
    const GLuint v = compile(GL_VERTEX_SHADER, vs, "vertex");
    const GLuint f = compile(GL_FRAGMENT_SHADER, fs, "fragment");
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it when the program that holds it is
    // deleted, so the linked program stays usable.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        throw std::runtime_error(std::string("render/gl: program '") + name + "' does not link: " + log);
    }
    return p;
}

// Needs a current GL context, since it compiles shaders and creates buffers, vertex arrays and
// textures at once. The multisample target, the overlay's objects and the per-mesh buffers are
// left out: they are made on first use by BeginFrame, DrawOverlay and Upload.
GlRenderer::GlRenderer() {
    // Must be settled before the first Program call, which reads gles_ to choose the version line.
    gles_ = !epoxy_is_desktop_gl();
    const auto t0 = std::chrono::steady_clock::now();
    const char* meshModes[3] = {"#define MODE 0\n", "#define MODE 1\n", "#define MODE 2\n"};
    const char* canvasKinds[kCanvasKinds] = {"#define KIND 0\n", "#define KIND 1\n", "#define KIND 2\n",
                                             "#define KIND 3\n"};
    for (int i = 0; i < 3; ++i)
        meshProg_[i] = Program(shaders::kMeshVs, shaders::kMeshFs, "mesh", meshModes[i], shaders::kHoleReach);
    for (int i = 0; i < kCanvasKinds; ++i)
        canvasProg_[i] = Program(shaders::kCanvasVs, shaders::kCanvasFs, "canvas", canvasKinds[i]);
    skyProg_ = Program(shaders::kSkyVs, shaders::kSkyFs, "sky", "");
    quadProg_ = Program(shaders::kQuadVs, shaders::kQuadFs, "quad", "");
    auto U = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    for (int i = 0; i < 3; ++i) {
        const GLuint m = meshProg_[i];
        // The initialisers fill MeshUniforms by position, so this order must match the order of
        // its fields. A uniform a variant does not use gets location -1, and glUniform calls
        // silently ignore -1, which lets UseMeshProgram set the same list for every mode.
        mu_[i] = {U(m, "uViewProj"),     U(m, "uNearPos"),     U(m, "uFarPos"),   U(m, "uHolePos"),
                  U(m, "uHoleStrength"), U(m, "uCamPos"),      U(m, "uLightDir"), U(m, "uLightColor"),
                  U(m, "uSkyColor"),     U(m, "uGroundColor"), U(m, "uRimColor"), U(m, "uHoleColor")};
    }
    for (int i = 0; i < kCanvasKinds; ++i) {
        canvasMatrixLoc_[i] = U(canvasProg_[i], "uMatrix");
        // Sampler uniforms belong to the program and keep their value, so the texture units are
        // assigned once here: sprites on unit 0, font on unit 1. UploadTextures binds the textures
        // to those same units. glUniform acts on the program in use, hence the glUseProgram first.
        glUseProgram(canvasProg_[i]);
        glUniform1i(U(canvasProg_[i], "uSprites"), 0);
        glUniform1i(U(canvasProg_[i], "uFont"), 1);
    }
    glUseProgram(0);
    // Linking is lazy on some drivers: the first uses above fall inside the timing.
    shaderSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    skyTop_ = U(skyProg_, "uTop");
    skyBottom_ = U(skyProg_, "uBottom");
    quadViewProj_ = U(quadProg_, "uViewProj");
    quadRight_ = U(quadProg_, "uCamRight");
    quadUp_ = U(quadProg_, "uCamUp");
    quadKind_ = U(quadProg_, "uKind");

    // The sky draws three vertices without any attributes, but a core profile still refuses to
    // draw unless a vertex array is bound.
    glGenVertexArrays(1, &emptyVao_);
    glGenBuffers(1, &instanceVbo_);

    // Instanced quads: four corners, then per-instance data.
    const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &quadVao_);
    glBindVertexArray(quadVao_);
    glGenBuffers(1, &quadCornerVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadCornerVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glGenBuffers(1, &quadInstanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadInstanceVbo_);
    // One instance is ten floats, 40 bytes: a vec4 at byte 0, a vec4 at 16 and a vec2 at 32. The
    // row[10] arrays in DrawScene are written in exactly this layout, so the two must change
    // together.
    const GLsizei qs = 10 * sizeof(float);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, qs, reinterpret_cast<void*>(0));
    // A divisor of 1 advances the attribute once per instance, while the corner at location 0
    // keeps advancing once per vertex.
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, qs, reinterpret_cast<void*>(16));
    glVertexAttribDivisor(2, 1);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, qs, reinterpret_cast<void*>(32));
    glVertexAttribDivisor(3, 1);

    // Two vertex streams of the canvas layout: the scene's ribbons and labels, and the screen canvas.
    // Each is uploaded once per pass and drawn as batches from it.
    for (Stream* st : {&sceneStream_, &canvasStream_}) {
        glGenVertexArrays(1, &st->vao);
        glBindVertexArray(st->vao);
        glGenBuffers(1, &st->vbo);
        glBindBuffer(GL_ARRAY_BUFFER, st->vbo);
        const GLsizei cs = sizeof(CanvasVertex);
        // Location, float count and byte offset of each CanvasVertex field. The locations must
        // agree with the inputs of the canvas vertex shader, and both streams share them because
        // they run through the same programs.
        const struct {
            int loc, n;
            size_t off;
        } attrs[] = {{0, 3, offsetof(CanvasVertex, pos)},    {1, 2, offsetof(CanvasVertex, uv)},
                     {2, 4, offsetof(CanvasVertex, color)},  {3, 2, offsetof(CanvasVertex, local)},
                     {4, 4, offsetof(CanvasVertex, fill)},   {5, 4, offsetof(CanvasVertex, mode)},
                     {6, 4, offsetof(CanvasVertex, outline)}};
        for (const auto& at : attrs) {
            glEnableVertexAttribArray(static_cast<GLuint>(at.loc));
            glVertexAttribPointer(static_cast<GLuint>(at.loc), at.n, GL_FLOAT, GL_FALSE, cs,
                                  reinterpret_cast<void*>(at.off));
        }
    }
    glBindVertexArray(0);

    glGenTextures(1, &spriteTex_);
    glGenTextures(1, &fontTex_);
    for (GLuint t : {spriteTex_, fontTex_}) {
        glBindTexture(GL_TEXTURE_2D, t);
        // Neither texture has mipmaps, and GL's default minifying filter expects them; without a
        // plain linear filter the textures would count as incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

// The GL context must still be current here. Names that are still 0 are ignored by the glDelete
// calls, and fences have to be deleted one by one because glDeleteSync takes a single object.
GlRenderer::~GlRenderer() {
    ReleaseMultisampleTarget();
    for (int i = 0; i < fenceCount_; ++i) glDeleteSync(static_cast<GLsync>(fences_[i]));
    for (auto& [_, gm] : meshes_) {
        glDeleteVertexArrays(1, &gm.vao);
        glDeleteBuffers(1, &gm.vbo);
        glDeleteBuffers(1, &gm.ibo);
    }
    const GLuint bufs[] = {instanceVbo_, quadCornerVbo_, quadInstanceVbo_, sceneStream_.vbo,
                           canvasStream_.vbo};
    glDeleteBuffers(5, bufs);
    const GLuint vaos[] = {emptyVao_, quadVao_, sceneStream_.vao, canvasStream_.vao};
    glDeleteVertexArrays(4, vaos);
    const GLuint tex[] = {spriteTex_, fontTex_};
    glDeleteTextures(2, tex);
    if (overlayProg_ != 0) {
        glDeleteProgram(overlayProg_);
        const GLuint overlayBufs[] = {overlayVbo_, overlayIbo_};
        glDeleteBuffers(2, overlayBufs);
        glDeleteVertexArrays(1, &overlayVao_);
        glDeleteTextures(1, &overlayTex_);
    }
    for (GLuint p : {skyProg_, quadProg_}) glDeleteProgram(p);
    for (GLuint p : meshProg_) glDeleteProgram(p);
    for (GLuint p : canvasProg_) glDeleteProgram(p);
}

std::string GlRenderer::glVersion() const {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return s ? s : "?";
}
std::string GlRenderer::glRenderer() const {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "?";
}

// Recognises CPU rasterisers by looking for known names inside the renderer string; a name that is
// not in the list counts as hardware.
bool GlRenderer::isSoftware() const {
    const std::string r = glRenderer();
    for (const char* name : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

// Stores the sample count actually used and returns it, 0 meaning off. With a driver limit of 4, a
// request for 8 gives 4, and a request for 1 or less gives 0. Nothing is allocated here: the next
// BeginFrame sees that msaaSize_ differs from the drawable and builds the target.
int GlRenderer::SetMultisample(int samples) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const int want = samples > 1 ? std::min(samples, static_cast<int>(most)) : 0;
    if (want != samples_) {
        ReleaseMultisampleTarget();
        // The limit itself can be 1, which would leave a one-sample target with no use, so that
        // case also becomes 0.
        samples_ = want > 1 ? want : 0;
    }
    return samples_;
}

// Drops the framebuffer and its two renderbuffers and returns the bookkeeping to its starting
// state. samples_ is left alone, so a caller that wants multisampling off must clear it too;
// otherwise the zeroed msaaSize_ makes the next BeginFrame build a new target. Clearing
// resolveChecked_ makes that target's first resolve get tested again.
void GlRenderer::ReleaseMultisampleTarget() {
    if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
    const GLuint rbs[] = {msaaColor_, msaaDepth_};
    if (msaaColor_ || msaaDepth_) glDeleteRenderbuffers(2, rbs);
    msaaFbo_ = msaaColor_ = msaaDepth_ = 0;
    msaaSize_ = glm::ivec2(0);
    resolvePending_ = false;
    resolveChecked_ = false;
}

// Starts a frame: advances the counter, resets the statistics, binds the multisample target or the
// window's framebuffer, clears depth and stencil, and frees the buffers of dead meshes. DrawScene,
// DrawCanvas, DrawOverlay and ResolveFrame all rely on the drawable_ set here.
void GlRenderer::BeginFrame(glm::ivec2 drawable) {
    ++frame_;
    stats_ = RenderStats{};
    // A minimised window can report a size of 0, and zero would break later divisions and storage
    // sizes, so both sides are at least 1.
    drawable_ = glm::max(drawable, glm::ivec2(1));
    if (samples_ > 1 && msaaSize_ != drawable_) {
        // The target follows the drawable; a context that cannot make it draws without.
        ReleaseMultisampleTarget();
        glGenFramebuffers(1, &msaaFbo_);
        glGenRenderbuffers(1, &msaaColor_);
        glGenRenderbuffers(1, &msaaDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, drawable_.x, drawable_.y);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, drawable_.x,
                                         drawable_.y);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // An incomplete framebuffer turns multisampling off for good, until SetMultisample
            // asks for it again; leaving samples_ set would retry the allocation every frame.
            ReleaseMultisampleTarget();
            samples_ = 0;
        } else {
            msaaSize_ = drawable_;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 1 ? msaaFbo_ : 0);
    resolvePending_ = samples_ > 1;
    glViewport(0, 0, drawable_.x, drawable_.y);
    // glClear obeys the write masks, so both must be open or the clear below would silently leave
    // old depth or stencil values.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    // Colour is cleared only if nothing covers the screen: DrawScene's sky writes every pixel.
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // colorPending_ records that the colour buffer still holds undefined pixels. DrawScene drops
    // the flag because its sky covers the screen; if no scene was drawn, DrawCanvas sees it and
    // clears first.
    colorPending_ = true;
    stencilClean_ = true;
    FreeDestroyedMeshes();
}

// Mesh only records the ids of destroyed meshes, since a GL object may be deleted only with the
// context current. The renderer collects those ids at the start of a frame, before any sort key
// points into meshes_. Ids that were never uploaded here are skipped.
void GlRenderer::FreeDestroyedMeshes() {
    destroyed_.clear();
    Mesh::TakeDestroyedIds(destroyed_);
    for (uint64_t id : destroyed_) {
        auto it = meshes_.find(id);
        if (it == meshes_.end()) continue;
        glDeleteVertexArrays(1, &it->second.vao);
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteBuffers(1, &it->second.ibo);
        meshes_.erase(it);
    }
}

// Returns the GPU copy of a mesh, creating it on first use and refilling it when the mesh's
// version has changed. DrawScene keeps pointers to the returned entries in its sort keys while it
// goes on uploading other meshes, so meshes_ must be a container whose entries stay put on
// insertion.
GlRenderer::GpuMesh& GlRenderer::Upload(const Mesh& mesh) {
    GpuMesh& gm = meshes_[mesh.id()];
    gm.lastUsedFrame = frame_;
    // The vao test matters for an entry just created by the lookup: its initial version could
    // happen to equal the mesh's, yet it has no buffers.
    if (gm.version == mesh.version() && gm.vao) return gm;
    if (!gm.vao) {
        glGenVertexArrays(1, &gm.vao);
        glGenBuffers(1, &gm.vbo);
        glGenBuffers(1, &gm.ibo);
    }
    struct V {
        float p[3], n[3];
        uint8_t c[4];
    };
    // Staging memory kept between calls, so that meshes re-uploaded often do not allocate each
    // time.
    static thread_local std::vector<V> data;
    const size_t n = mesh.vertices().size();
    data.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const vec3& p = mesh.vertices()[i];
        // Missing normals become straight up and missing colours white, so a mesh with short or
        // empty arrays still fills the whole vertex layout.
        const vec3 nn = i < mesh.normals().size() ? mesh.normals()[i] : vec3(0, 1, 0);
        const Color c = i < mesh.colors().size() ? mesh.colors()[i] : Color(1.0f);
        // Colours are packed to bytes after clamping: 0.5 * 255 = 127.5 rounds to 128, and 1.7 is
        // clamped to 1 and gives 255. Without the clamp a value above 1 would wrap around in the
        // byte.
        data[i] = V{{p.x, p.y, p.z},
                    {nn.x, nn.y, nn.z},
                    {static_cast<uint8_t>(std::lround(std::clamp(c.x, 0.f, 1.f) * 255.f)),
                     static_cast<uint8_t>(std::lround(std::clamp(c.y, 0.f, 1.f) * 255.f)),
                     static_cast<uint8_t>(std::lround(std::clamp(c.z, 0.f, 1.f) * 255.f)),
                     static_cast<uint8_t>(std::lround(std::clamp(c.w, 0.f, 1.f) * 255.f))}};
    }
    glBindVertexArray(gm.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gm.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(V)), data.data(), GL_STATIC_DRAW);
    // The index buffer binding is stored in the bound vertex array, so this must come after
    // glBindVertexArray(gm.vao); DrawMeshRun then needs to bind only the vertex array to get its
    // indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices().size() * 4),
                 mesh.indices().data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, p)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, n)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V),
                          reinterpret_cast<void*>(offsetof(V, c)));
    // Locations 3 to 7 take the per-instance data: four matrix columns and a colour. They are only
    // enabled here; their pointers are set in DrawMeshRun, because they change with each run.
    for (GLuint loc = 3; loc <= 7; ++loc) {
        glEnableVertexAttribArray(loc);
        glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
    gm.indexCount = static_cast<int>(mesh.indices().size());
    gm.version = mesh.version();
    ++stats_.meshUploads;
    return gm;
}

// Draws `count` instances that lie next to each other in instanceVbo_, starting at instance
// `first`. DrawScene must have filled that buffer in draw order before.
void GlRenderer::DrawMeshRun(const GpuMesh& gm, size_t first, size_t count) {
    glBindVertexArray(gm.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // GL 3.3 and GLES 3.0 cannot start an instanced draw at a chosen instance, so the attribute
    // pointers are moved instead: for first = 10 they begin 10 * sizeof(Instance) bytes into the
    // buffer.
    const size_t base = first * sizeof(Instance);
    for (GLuint k = 0; k < 5; ++k)
        glVertexAttribPointer(3 + k, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + k * sizeof(vec4)));
    glDrawElementsInstanced(GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(count));
    ++stats_.drawCalls;
    stats_.triangles += gm.indexCount / 3 * static_cast<int>(count);
}

// Draws the 3D part of a frame into the target bound by BeginFrame. It culls and sorts the items,
// uploads their instance data once, and then draws the passes in an order that lets the opaque
// depth values hide what blends after them. Its sort keys, order and instance arrays are members
// reused as scratch, so nothing in them survives to the next call.
void GlRenderer::DrawScene(const SceneDrawList& scene) {
    colorPending_ = false;  // the sky below reaches every pixel no mesh covers
    // Without a sky material both ends of the gradient are the clear colour, which gives a flat
    // background. `top` is also passed on to UseMeshProgram as the sky's share of the ambient
    // light.
    Color top = scene.clearColor, bottom = scene.clearColor;
    if (scene.sky) {
        top = scene.sky->GetColor("_TopColor", scene.clearColor);
        bottom = scene.sky->GetColor("_BottomColor", top);
    }
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    // The sky is drawn after the opaque meshes, at the far plane, so it shades only what they left.
    auto drawSky = [&] {
        glEnable(GL_DEPTH_TEST);
        // The cleared depth is the far value itself, so a sky lying exactly on the far plane
        // passes with LEQUAL and would fail with LESS.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glUseProgram(skyProg_);
        glUniform4fv(skyTop_, 1, &top[0]);
        glUniform4fv(skyBottom_, 1, &bottom[0]);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
    };
    // Without a camera there is no view to draw meshes with, but the sky must still run:
    // colorPending_ is already off, so it is what fills the colour buffer.
    if (!scene.hasCamera) {
        drawSky();
        glDepthMask(GL_TRUE);
        return;
    }

    const Projection& cam = scene.camera;
    viewProj_ = cam.ProjectionMatrix() * cam.ViewMatrix();
    const vec3 camPos = cam.position;
    const vec3 camFwd = cam.rotation * vec3(0, 0, 1);
    const vec3 camRight = cam.rotation * vec3(1, 0, 0);
    const vec3 camUp = cam.rotation * vec3(0, 1, 0);

    // --- sort: opaque by (mode, material for black holes, mesh), transparent far to near after them.
    // Among opaque runs small meshes go first and each run's instances near to far, so large backdrops
    // (ground, arena), drawn after what stands on them, fail the depth test instead of being overdrawn.
    // Each mesh's bounding sphere (about its bounds' centre) against the view's six planes: what lies
    // wholly outside is not drawn (the vertex stage would run for it all the same), and what covers
    // few pixels is drawn with its coarser stand-in. Black-hole meshes move their vertices in the
    // vertex stage, so they are always drawn whole.
    vec4 planes[6];
    for (int a = 0; a < 3; ++a) {
        // A point is inside the view when -w <= x <= w in clip space, and likewise for y and z.
        // Read as dot products with the matrix rows, that is (rowW + rowA) . p >= 0 and (rowW -
        // rowA) . p >= 0, which gives two planes per axis.
        const vec4 rowA = glm::row(viewProj_, a), rowW = glm::row(viewProj_, 3);
        planes[2 * a] = rowW + rowA;
        planes[2 * a + 1] = rowW - rowA;
    }
    // Scaling each normal to length 1 turns the dot product into a distance in world units, which
    // can then be compared with a sphere's radius. The lower bound avoids dividing by zero for a
    // degenerate plane.
    for (vec4& pl : planes) pl /= std::max(glm::length(vec3(pl)), 1e-12f);
    const vec4 clipW = glm::row(viewProj_, 3);
    // Pixels covered by one world unit at w = 1. With a vertical projection factor of 1.732 and a
    // height of 1080 that is about 935, so a sphere of radius 1 at w = 20 has a radius of about 47
    // pixels.
    const float pxPerUnit = cam.ProjectionMatrix()[1][1] * 0.5f * static_cast<float>(drawable_.y);
    const auto& items = scene.items;
    sortKeys_.clear();
    for (uint32_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if (!it.mesh || !it.material || it.mesh->indices().empty()) continue;
        const ShaderKind k = it.material->shader();
        if (k == ShaderKind::Sky) continue;
        SortKey key;
        key.item = i;
        key.transparent = k == ShaderKind::Transparent;
        key.mode = ModeOf(k);
        // Distance of the item's origin along the view direction, not its straight-line distance;
        // it orders instances near to far and transparent items far to near.
        key.depth = glm::dot(vec3(it.model[3]) - camPos, camFwd);
        // The largest axis scale keeps the sphere big enough under uneven scaling. Bounds of 2 x 2
        // x 2 have a diagonal of about 3.46; with a scale of 3 the radius is 3.46 * 3 / 2, about
        // 5.2.
        const float scale = std::max(
            {glm::length(vec3(it.model[0])), glm::length(vec3(it.model[1])), glm::length(vec3(it.model[2]))});
        const float radius = scale * glm::length(it.mesh->boundsMax() - it.mesh->boundsMin()) * 0.5f;
        const Mesh* mesh = it.mesh;
        if (key.mode != kBlackHole) {
            const vec4 centre = it.model * vec4((it.mesh->boundsMin() + it.mesh->boundsMax()) * 0.5f, 1.0f);
            bool outside = false;
            // Below -radius the centre is farther behind the plane than the sphere reaches, so one
            // such plane is enough to drop the item.
            for (const vec4& pl : planes) outside = outside || glm::dot(pl, centre) < -radius;
            if (outside) continue;
            const float w = glm::dot(clipW, centre);
            // When the sphere reaches the camera plane its projected size blows up or turns
            // negative, so the size test is skipped and the full mesh kept.
            if (w > radius) {
                const float radiusPx = radius * pxPerUnit / w;
                while (mesh->coarser() && radiusPx < mesh->coarserBelowPx()) mesh = mesh->coarser();
            }
        }
        key.mesh = mesh;
        GpuMesh& gm = Upload(*mesh);
        // worldSize is the largest radius among this frame's instances of a mesh. The first
        // instance of a new frame resets it; otherwise a mesh that was once large would keep that
        // size in the sort. The radius comes from the full mesh even when a coarser one is drawn.
        if (gm.sizeFrame != frame_) {
            gm.sizeFrame = frame_;
            gm.worldSize = 0.0f;
        }
        gm.worldSize = std::max(gm.worldSize, radius);
        key.gpu = &gm;
        sortKeys_.push_back(key);
    }
    // Opaque items come first, which makes the transparent ones a tail that starts at opaqueCount.
    // Among the opaque, everything one instanced draw must share is compared before depth, so
    // equal meshes end up next to each other.
    std::sort(sortKeys_.begin(), sortKeys_.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.transparent != b.transparent) return b.transparent;
        if (a.transparent) return a.depth > b.depth;
        if (a.mode != b.mode) return a.mode < b.mode;
        const Material* ma = items[a.item].material;
        const Material* mb = items[b.item].material;
        // Black-hole materials carry their own uniforms, set once per run, so items with different
        // materials must not mix. The pointer order has no meaning beyond grouping equal ones.
        if (a.mode == kBlackHole && ma != mb) return ma < mb;
        if (a.gpu != b.gpu) {
            if (a.gpu->worldSize != b.gpu->worldSize) return a.gpu->worldSize < b.gpu->worldSize;
            // Two meshes of equal size need a fixed order between them; falling through to depth
            // would interleave their instances and split them into many short runs.
            return a.mesh->id() < b.mesh->id();
        }
        return a.depth < b.depth;
    });
    // From here on, position k means the same item in sortKeys_, order_ and instances_. The draws
    // below depend on that, passing k straight on as the first instance.
    order_.clear();
    size_t opaqueCount = 0;
    for (const SortKey& k : sortKeys_) {
        order_.push_back(k.item);
        if (!k.transparent) ++opaqueCount;
    }

    instances_.resize(order_.size());
    for (size_t k = 0; k < order_.size(); ++k) {
        const DrawItem& it = items[order_[k]];
        instances_[k] = Instance{it.model[0], it.model[1], it.model[2], it.model[3], it.material->color()};
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    if (instances_.size() > instanceCapacity_) {
        // Doubling on growth keeps reallocation rare: 300 instances reserve 600, and small scenes
        // start with room for 256.
        instanceCapacity_ = std::max<size_t>(instances_.size() * 2, 256);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                     GL_STREAM_DRAW);
    }
    if (!instances_.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)),
                        instances_.data());

    // --- opaque ---
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    int currentMode = -1;
    size_t k = 0;
    while (k < opaqueCount) {
        const DrawItem& first = items[order_[k]];
        const int mode = ModeOf(first.material->shader());
        size_t end = k + 1;
        while (end < opaqueCount) {
            const DrawItem& o = items[order_[end]];
            if (sortKeys_[end].mesh != sortKeys_[k].mesh || ModeOf(o.material->shader()) != mode) break;
            if (mode == kBlackHole && o.material != first.material) break;
            ++end;
        }
        // Runs are sorted by mode, so each mesh program is bound at most once in the opaque pass.
        if (mode != currentMode) {
            UseMeshProgram(mode, scene, top);
            currentMode = mode;
        }
        if (mode == kBlackHole) {
            const Material& m = *first.material;
            const vec4 nearP = m.GetVector("_NearPos"), farP = m.GetVector("_FarPos"),
                       hole = m.GetVector("_BlackHolePos");
            const MeshUniforms& u = mu_[kBlackHole];
            glUniform4fv(u.nearPos, 1, &nearP[0]);
            glUniform4fv(u.farPos, 1, &farP[0]);
            glUniform4fv(u.holePos, 1, &hole[0]);
            glUniform1f(u.holeStrength, m.GetFloat("_Strength", 0.6f));
            const vec3 hc = Rgb(m.GetColor("_HoleColor", Color(0.08f, 0.03f, 0.12f, 1.0f)));
            glUniform3fv(u.holeColor, 1, &hc[0]);
        }
        DrawMeshRun(*sortKeys_[k].gpu, k, end - k);
        k = end;
    }

    drawSky();

    // --- blob shadows (on the ground, blended, no depth writes) ---
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    // Uploads quadInstances_ and draws it as instanced quads; shadows use kind 0 and particles
    // kind 1. `count` must equal the number of ten-float rows in the array. The array is filled
    // afresh before each call, so the second upload replaces the first pass's data in the same
    // buffer.
    auto drawQuads = [&](int kind, size_t count) {
        if (count == 0) return;
        glUseProgram(quadProg_);
        glUniformMatrix4fv(quadViewProj_, 1, GL_FALSE, &viewProj_[0][0]);
        glUniform3fv(quadRight_, 1, &camRight[0]);
        glUniform3fv(quadUp_, 1, &camUp[0]);
        glUniform1i(quadKind_, kind);
        glBindVertexArray(quadVao_);
        glBindBuffer(GL_ARRAY_BUFFER, quadInstanceVbo_);
        if (quadInstances_.size() > quadInstanceCapacity_) {
            // This capacity counts floats, not instances or bytes: 1024 floats hold 102 quads of
            // ten floats.
            quadInstanceCapacity_ = std::max<size_t>(quadInstances_.size() * 2, 1024);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadInstanceCapacity_ * sizeof(float)),
                         nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(quadInstances_.size() * sizeof(float)),
                        quadInstances_.data());
        glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, 4, static_cast<GLsizei>(count));
        ++stats_.drawCalls;
    };
    quadInstances_.clear();
    for (const BlobShadowItem& s : scene.shadows) {
        // The lift of 0.02 along y keeps a shadow from flickering against ground at the same
        // depth. The last two floats, used for rotation and shape by particles, stay 0 here.
        const float row[10] = {
            s.position.x, s.position.y + 0.02f, s.position.z, s.radius, 0.12f, 0.09f, 0.18f, s.opacity, 0.0f,
            0.0f};
        quadInstances_.insert(quadInstances_.end(), row, row + 10);
    }
    drawQuads(0, scene.shadows.size());

    // --- transparent meshes, far to near ---
    if (order_.size() > opaqueCount) {
        glEnable(GL_CULL_FACE);
        // -1 matches no mode, so the first item binds its program again; the quad and sky programs
        // have been in use since the opaque pass. Blending on and depth writes off carry over from
        // the shadow pass.
        int transparentMode = -1;
        for (size_t t = opaqueCount; t < order_.size(); ++t) {
            const int mode = items[order_[t]].material->GetFloat("_Unlit", 0.0f) > 0.5f ? kUnlit : kLit;
            if (mode != transparentMode) UseMeshProgram(mode, scene, top);
            transparentMode = mode;
            // Items here are drawn one at a time, with the instance data that was uploaded
            // together with the opaque items.
            DrawMeshRun(*sortKeys_[t].gpu, t, 1);
        }
        glDisable(GL_CULL_FACE);
    }

    // --- particles ---
    quadInstances_.clear();
    for (const ParticleItem& p : scene.particles) {
        const float row[10] = {p.position.x, p.position.y,
                               p.position.z, p.size,
                               p.color.x,    p.color.y,
                               p.color.z,    p.color.w,
                               p.rotation,   p.shape == ParticleShape::Circle ? 1.0f : 0.0f};
        quadInstances_.insert(quadInstances_.end(), row, row + 10);
    }
    drawQuads(1, scene.particles.size());

    // --- trails and world text: pre-built vertices through the canvas program ---
    canvasVerts_.clear();
    batches_.clear();
    // The white sprite's coordinates and the glyph quads refer to these atlases, so they have to
    // be on the GPU and bound before SubmitBatches draws.
    if (!scene.trails.empty() || scene.textCount > 0) UploadTextures();
    const vec4 flat(0, 1, 0, 0), none(0, 0, 0, 0);
    const Sprite& white = SpriteLibrary::main().Get("white");
    const vec2 whiteUv = (white.uvMin + white.uvMax) * 0.5f;
    BatchKind(0);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    for (const TrailRange& r : scene.trails) {
        // A range of n points makes n - 1 segments. The second bound stops a range that runs past
        // the end of trailPoints.
        for (uint32_t i = r.first; i + 1 < r.first + r.count && i + 1 < scene.trailPoints.size(); ++i) {
            const TrailPoint& a = scene.trailPoints[i];
            const TrailPoint& b = scene.trailPoints[i + 1];
            vec3 dir = b.position - a.position;
            // Two points in the same place have no direction, and the segment would have no side
            // vector.
            if (glm::dot(dir, dir) < 1e-10f) continue;
            const vec3 toCam = camPos - a.position;
            // Perpendicular to both the segment and the line to the camera, so the ribbon's flat
            // side faces the viewer. It shrinks to zero when the camera looks straight along the
            // segment, which the length test below catches before the division.
            vec3 side = glm::cross(dir, toCam);
            const float len = glm::length(side);
            if (len < 1e-8f) continue;
            side /= len;
            // Half the width goes to each side of the centre line. Each segment computes its own
            // `side`, and each end has its own width, so the ribbon can taper.
            const vec3 a0 = a.position - side * a.width * 0.5f, a1 = a.position + side * a.width * 0.5f;
            const vec3 b0 = b.position - side * b.width * 0.5f, b1 = b.position + side * b.width * 0.5f;
            auto V = [&](const vec3& p, const Color& c) {
                canvasVerts_.push_back(CanvasVertex{p, whiteUv, c, vec2(0), none, flat, Color(0)});
            };
            V(a0, a.color);
            V(a1, a.color);
            V(b1, b.color);
            V(a0, a.color);
            V(b1, b.color);
            V(b0, b.color);
        }
    }
    if (scene.textCount > 0) BatchKind(2);
    // The whole text list shares one batch, since BatchKind(2) was opened once before the loop and
    // EmitWorldText only appends vertices.
    for (size_t i = 0; i < scene.textCount; ++i) EmitWorldText(scene.texts[i], camRight, camUp, canvasVerts_);
    SubmitBatches(sceneStream_, viewProj_);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

// Binds a mesh program and sets the uniforms common to all modes. Each program keeps its own
// uniform values, so they are set again at every switch; the values special to black holes are
// left to DrawScene. viewProj_ must be computed before, and lightDirection must not be zero, or
// normalising it gives NaN.
void GlRenderer::UseMeshProgram(int mode, const SceneDrawList& scene, const Color& skyTop) {
    const MeshUniforms& u = mu_[mode];
    glUseProgram(meshProg_[mode]);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &viewProj_[0][0]);
    glUniform3fv(u.camPos, 1, &scene.camera.position[0]);
    const vec3 ld = glm::normalize(scene.lightDirection);
    glUniform3fv(u.lightDir, 1, &ld[0]);
    const vec3 lc = Rgb(scene.lightColor), sc = Rgb(skyTop), gc = Rgb(scene.ambientGround),
               rc = Rgb(scene.rimColor);
    glUniform3fv(u.lightColor, 1, &lc[0]);
    glUniform3fv(u.skyColor, 1, &sc[0]);
    glUniform3fv(u.groundColor, 1, &gc[0]);
    glUniform3fv(u.rimColor, 1, &rc[0]);
}

// Opens a batch of the given kind at the current end of canvasVerts_, and is called before the
// vertices it covers are added. A batch's count is filled in late: by the next BatchKind call, or
// by SubmitBatches for the last one. Plain batches of one kind merge, so ten images in a row
// become a single draw; a stencil batch stays separate because it changes the mask.
void GlRenderer::BatchKind(int kind, int stencil) {
    const uint32_t at = static_cast<uint32_t>(canvasVerts_.size());
    if (!batches_.empty()) {
        Batch& last = batches_.back();
        last.count = at - last.first;
        if (last.count == 0 && last.stencil == 0)
            batches_.pop_back();  // mask ops stay: they pair up
        else if (last.kind == kind && last.stencil == 0 && stencil == 0)
            return;  // keep growing it
    }
    batches_.push_back(Batch{kind, stencil, at, 0});
}

// Refreshes the atlases if needed and binds them to the units the canvas programs sample. The
// sprite atlas is sent again when its version changes, the font atlas when the default font is
// another object.
void GlRenderer::UploadTextures() {
    const SpriteLibrary& sprites = SpriteLibrary::main();
    // Font rows have one byte per pixel, so their length need not be a multiple of 4. With GL's
    // default alignment of 4, an atlas 510 pixels wide would be read as rows of 512 bytes and come
    // out slanted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (spriteVersion_ != sprites.version()) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, spriteTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sprites.atlasWidth(), sprites.atlasHeight(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, sprites.atlasPixels().data());
        spriteVersion_ = sprites.version();
        ++stats_.textureUploads;
    }
    const Font& font = Font::Default();
    if (fontUploaded_ != &font) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, fontTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlasWidth(), font.atlasHeight(), 0, GL_RED,
                     GL_UNSIGNED_BYTE, font.atlasPixels().data());
        fontUploaded_ = &font;
        ++stats_.textureUploads;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, spriteTex_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    // Leaves unit 0 active, so a later glBindTexture without a unit of its own does not replace
    // the font on unit 1.
    glActiveTexture(GL_TEXTURE0);
}

// Closes the last batch, uploads canvasVerts_ once and draws the batches in order, since later
// ones must blend over earlier ones. Both arrays are empty afterwards, ready for the next pass.
// Depth and blend state are the caller's: DrawScene tests depth, DrawCanvas does not.
void GlRenderer::SubmitBatches(Stream& stream, const mat4& matrix) {
    if (!batches_.empty())
        batches_.back().count = static_cast<uint32_t>(canvasVerts_.size()) - batches_.back().first;
    if (canvasVerts_.empty()) {
        batches_.clear();
        return;
    }
    glBindVertexArray(stream.vao);
    glBindBuffer(GL_ARRAY_BUFFER, stream.vbo);
    // One upload per pass into a store that only grows: re-specifying it per draw (orphaning) cost a
    // fresh, page-faulted allocation every time on the software rasteriser.
    const size_t bytes = canvasVerts_.size() * sizeof(CanvasVertex);
    if (bytes > stream.capacity) {
        stream.capacity = std::max<size_t>(bytes * 2, 64 * 1024);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream.capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), canvasVerts_.data());
    int program = -1;
    // Number of masks currently open, which is also the stencil value of pixels inside all of
    // them. Pushes and pops must balance within one call; the stencil has 8 bits, so nesting is
    // limited to 255.
    int depth = 0;
    for (const Batch& b : batches_) {
        if (b.count == 0 && b.stencil == 0) continue;
        if (b.stencil != 0) {
            // Write the mask's shape into the stencil: +1 on push, -1 on pop, colour untouched. The
            // test runs only inside masks: elsewhere it would cost a stencil read per fragment.
            if (b.stencil > 0 && depth == 0) {
                if (!stencilClean_) glClear(GL_STENCIL_BUFFER_BIT);
                glEnable(GL_STENCIL_TEST);
            }
            stencilClean_ = false;
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            // The shape is written only where the stencil already equals the current depth, so a
            // nested mask is cut to its parent. Push takes 0 to 1, a nested push 1 to 2, and
            // popping the inner one turns its 2s back into 1s. The pop must therefore draw the
            // same shape as its push.
            glStencilFunc(GL_EQUAL, depth, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, b.stencil > 0 ? GL_INCR : GL_DECR);
        }
        // The matrix is set at each switch of program, because each canvas program has its own
        // copy of the uniform.
        if (b.kind != program) {
            glUseProgram(canvasProg_[b.kind]);
            glUniformMatrix4fv(canvasMatrixLoc_[b.kind], 1, GL_FALSE, &matrix[0][0]);
            program = b.kind;
        }
        // A mask with no area has no triangles but still changes the depth, so everything inside
        // it is hidden as it should be.
        if (b.count > 0)
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(b.count / 3);
        if (b.stencil != 0) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            depth += b.stencil;
            // Content inside the mask draws where the stencil equals the new depth and leaves it
            // unchanged, so that the later pop finds the values the push wrote.
            glStencilFunc(GL_EQUAL, depth, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            if (depth == 0) {
                glDisable(GL_STENCIL_TEST);
                stencilClean_ = true;  // every push was undone by its pop
            }
        }
    }
    canvasVerts_.clear();
    batches_.clear();
}

// Appends an image as one quad, or as up to nine for a sliced sprite. Corners are computed in the
// image's own points and then carried along its unit axes, so a rotated image keeps its border
// widths. The caller opens the batch first; `color` and `offset` are parameters so that the same
// image can be emitted a second time as its shadow.
void GlRenderer::EmitImage(const CanvasImage& img, const vec4& mode, std::vector<CanvasVertex>& out,
                           const Color& color, const vec2& offset) const {
    const vec2 size(glm::length(img.axisX), glm::length(img.axisY));
    // Also guards the divisions by size below.
    if (size.x <= 0.0f || size.y <= 0.0f) return;
    const vec2 ux = img.axisX / size.x, uy = img.axisY / size.y;
    const vec4 fill(static_cast<float>(img.fill), std::clamp(img.fillAmount, 0.0f, 1.0f),
                    static_cast<float>(img.fillOrigin), img.fillClockwise ? 1.0f : 0.0f);
    const vec4 m = mode;
    // Column and row splits in element points with their texture coordinates (v down in the atlas).
    // A plain colour samples the middle of the white sprite, so every image shares one shader.
    float xs[4] = {0, 0, size.x, size.x}, ys[4] = {0, 0, size.y, size.y};
    const Sprite& white = SpriteLibrary::main().Get("white");
    const vec2 wc = (white.uvMin + white.uvMax) * 0.5f;
    float us[4] = {wc.x, wc.x, wc.x, wc.x}, vs[4] = {wc.y, wc.y, wc.y, wc.y};
    int cols = 1, rows = 1;
    if (img.sprite) {
        const Sprite& s = *img.sprite;
        us[0] = us[1] = s.uvMin.x;
        us[2] = us[3] = s.uvMax.x;
        // Element y grows upwards while atlas v grows downwards, so the bottom edge takes uvMax.y
        // and the top edge uvMin.y.
        vs[0] = vs[1] = s.uvMax.y;
        vs[2] = vs[3] = s.uvMin.y;
        if (img.sliced && s.sliced()) {
            // Atlas units per sprite pixel. Borders are given in pixels in the order left, bottom,
            // right, top, and become points through pixelsPerPoint: a 12 pixel border at 2 pixels
            // per point is 6 points wide.
            const vec2 uvPerPx = (s.uvMax - s.uvMin) / vec2(s.pixelSize);
            float bl = s.border.x / s.pixelsPerPoint, br = s.border.z / s.pixelsPerPoint;
            float bb = s.border.y / s.pixelsPerPoint, bt = s.border.w / s.pixelsPerPoint;
            // Too small for both corners: shrink them evenly, as a pill.
            if (bl + br > size.x) {
                // With 6 point borders on an image 8 points wide, f = 8 / 12 and both become 4.
                // The middle column then has no width and is skipped in the loop below.
                const float f = size.x / (bl + br);
                bl *= f;
                br *= f;
            }
            if (bb + bt > size.y) {
                const float f = size.y / (bb + bt);
                bb *= f;
                bt *= f;
            }
            xs[1] = bl;
            xs[2] = size.x - br;
            ys[1] = bb;
            ys[2] = size.y - bt;
            // Back from points to atlas units: points times pixelsPerPoint gives sprite pixels,
            // times uvPerPx gives the distance from the sprite's edge. The corners thus keep their
            // texel size while the middle column and row stretch.
            us[1] = s.uvMin.x + bl * s.pixelsPerPoint * uvPerPx.x;
            us[2] = s.uvMax.x - br * s.pixelsPerPoint * uvPerPx.x;
            vs[1] = s.uvMax.y - bb * s.pixelsPerPoint * uvPerPx.y;
            vs[2] = s.uvMin.y + bt * s.pixelsPerPoint * uvPerPx.y;
            cols = rows = 3;
        }
    }
    // Maps a cell edge to an index into the four splits. An unsliced image has one cell that must
    // span the whole width, so its edges are splits 0 and 3; a sliced one uses 0, 1, 2, 3
    // directly.
    auto col = [&](int i) { return cols == 1 ? (i == 0 ? 0 : 3) : i; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int x0 = col(c), x1 = col(c + 1), y0 = col(r), y1 = col(r + 1);
            if (xs[x1] - xs[x0] <= 0.0f || ys[y1] - ys[y0] <= 0.0f) continue;
            auto V = [&](int xi, int yi) {
                const vec2 p = img.origin + offset + ux * xs[xi] + uy * ys[yi];
                return CanvasVertex{vec3(p, 0.0f), vec2(us[xi], vs[yi]),
                                    color,         vec2(xs[xi] / size.x, ys[yi] / size.y),
                                    fill,          m,
                                    Color(0)};
            };
            const CanvasVertex a = V(x0, y0), b = V(x1, y0), cc = V(x1, y1), d = V(x0, y1);
            out.insert(out.end(), {a, b, cc, a, cc, d});
        }
}

// Lays the text out in its box and appends two triangles per glyph. layout_ is a member reused as
// scratch by this method and EmitWorldText, so its quads are valid only until the next text is
// laid out.
void GlRenderer::EmitText(const CanvasText& t, std::vector<CanvasVertex>& out) {
    const Font& font = t.font ? *t.font : Font::Default();
    const vec2 box(glm::length(t.axisX), glm::length(t.axisY));
    if (box.x <= 0.0f || box.y <= 0.0f || t.size <= 0.0f) return;
    font.Layout(t.text, t.size, box, t.alignH, t.alignV, t.wrap, layout_);
    const vec2 ux = t.axisX / box.x, uy = t.axisY / box.y;
    // Outline threshold in distance-field units: points -> bake pixels -> field value.
    float threshold = 1.0f;
    if (t.outlineWidth > 0.0f) {
        // Points scaled to the size the glyphs were baked at: a 2 point outline on 32 point text
        // covers a sixteenth of kBakePx.
        const float bakePx = t.outlineWidth * static_cast<float>(Font::kBakePx) / t.size;
        // The field falls from kSdfOnEdge to 0 over kSdfPaddingPx pixels; dividing by 255 brings
        // that slope to the 0 to 1 range a texture read returns.
        const float perPx =
            static_cast<float>(Font::kSdfOnEdge) / static_cast<float>(Font::kSdfPaddingPx) / 255.0f;
        // A wider outline means a lower threshold. The floor of 0.04 keeps it above 0, the value
        // the field has everywhere far from the glyph, or the outline would fill the whole quad.
        threshold = std::max(0.04f, 0.5f - bakePx * perPx);
    }
    const vec4 mode(1.0f, threshold, 0.0f, 0.0f), fill(0.0f);
    for (const GlyphQuad& q : layout_.quads) {
        auto V = [&](float x, float y, float u, float v) {
            const vec2 p = t.origin + ux * x + uy * y;
            return CanvasVertex{vec3(p, 0.0f), vec2(u, v), t.color, vec2(0), fill, mode, t.outlineColor};
        };
        const CanvasVertex a = V(q.min.x, q.min.y, q.uvMin.x, q.uvMax.y),
                           b = V(q.max.x, q.min.y, q.uvMax.x, q.uvMax.y);
        const CanvasVertex c = V(q.max.x, q.max.y, q.uvMax.x, q.uvMin.y),
                           d = V(q.min.x, q.max.y, q.uvMin.x, q.uvMin.y);
        out.insert(out.end(), {a, b, c, a, c, d});
    }
}

// The same glyph quads as EmitText, but placed in the world along the camera's right and up axes,
// so the label faces the viewer.
void GlRenderer::EmitWorldText(const WorldTextItem& t, const vec3& right, const vec3& up,
                               std::vector<CanvasVertex>& out) {
    const Font& font = t.font ? *t.font : Font::Default();
    if (t.worldSize <= 0.0f || t.text.empty()) return;
    // Lay out at 1 point = 1 world unit / size, centred on the position.
    const float size = 64.0f;
    // World units per layout point. With worldSize 0.5 the scale is 0.5 / 64 = 1/128, so a corner
    // 32 points right of the centre lands 0.25 units from the position.
    const float scale = t.worldSize / size;
    font.Layout(t.text, size, vec2(0.0f), TextAlignH::Center, TextAlignV::Middle, false, layout_);
    float threshold = 1.0f;
    if (t.outlineWidth > 0.0f) {
        // Here outlineWidth is a fraction of the text size and not a width in points, so it
        // multiplies kBakePx directly: 0.1 means a tenth of the text size.
        const float bakePx = t.outlineWidth * static_cast<float>(Font::kBakePx);
        threshold = std::max(0.04f, 0.5f - bakePx * static_cast<float>(Font::kSdfOnEdge) /
                                               static_cast<float>(Font::kSdfPaddingPx) / 255.0f);
    }
    const vec4 mode(1.0f, threshold, 0.0f, 0.0f), fill(0.0f);
    for (const GlyphQuad& q : layout_.quads) {
        auto V = [&](float x, float y, float u, float v) {
            const vec3 p = t.position + right * (x * scale) + up * (y * scale);
            return CanvasVertex{p, vec2(u, v), t.color, vec2(0), fill, mode, t.outlineColor};
        };
        const CanvasVertex a = V(q.min.x, q.min.y, q.uvMin.x, q.uvMax.y),
                           b = V(q.max.x, q.min.y, q.uvMax.x, q.uvMax.y);
        const CanvasVertex c = V(q.max.x, q.max.y, q.uvMax.x, q.uvMin.y),
                           d = V(q.min.x, q.max.y, q.uvMin.x, q.uvMin.y);
        out.insert(out.end(), {a, b, c, a, c, d});
    }
}

// Turns the canvas commands into vertices and batches in command order, then draws them in one
// submission. It sets the blend, depth, cull and stencil state it needs itself, so it does not
// depend on DrawScene having run before.
void GlRenderer::DrawCanvas(const CanvasDrawList& canvas, const Screen& screen) {
    if (canvas.commands.empty()) return;
    UploadTextures();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (colorPending_) {
        glClear(GL_COLOR_BUFFER_BIT);
        colorPending_ = false;
    }
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // Maps points with the origin at the bottom left and y up onto clip space. On an 800 x 600
    // screen (0, 0) goes to (-1, -1), (400, 300) to (0, 0) and (800, 600) to (1, 1).
    const mat4 ortho =
        glm::mat4(vec4(2.0f / screen.sizePoints.x, 0, 0, 0), vec4(0, 2.0f / screen.sizePoints.y, 0, 0),
                  vec4(0, 0, 1, 0), vec4(-1, -1, 0, 1));
    const vec4 spriteMode(0.0f, 1.0f, 0.0f, 0.0f);
    canvasVerts_.clear();
    batches_.clear();
    for (const CanvasCommand& cmd : canvas.commands) {
        switch (cmd.op) {
            case CanvasOp::Image: {
                const CanvasImage& img = canvas.images[cmd.index];
                // Partly filled images use a program variant of their own, so plain images do not
                // share a batch with them.
                BatchKind(img.fill == FillMethod::None ? 0 : 1);
                // The shadow goes into the same batch just before its image, and triangles within
                // a draw blend in order, so it ends up underneath.
                if (img.shadow) EmitImage(img, spriteMode, canvasVerts_, img.shadowColor, img.shadowOffset);
                EmitImage(img, spriteMode, canvasVerts_, img.color, vec2(0.0f));
                break;
            }
            case CanvasOp::Text:
                BatchKind(2);
                EmitText(canvas.texts[cmd.index], canvasVerts_);
                break;
            case CanvasOp::PushMask:
            case CanvasOp::PopMask: {
                BatchKind(3, cmd.op == CanvasOp::PushMask ? 1 : -1);
                // A copy, because the fill is overridden: a mask takes the image's full shape even
                // if the image itself is only partly filled.
                CanvasImage shape = canvas.images[cmd.index];
                shape.fill = FillMethod::None;
                EmitImage(shape, spriteMode, canvasVerts_, Color(1.0f), vec2(0.0f));
                // What follows starts a batch of its own, drawn with the new stencil state.
                BatchKind(0);
                break;
            }
        }
    }
    SubmitBatches(canvasStream_, ortho);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Replaces the overlay's texture with tightly packed RGBA pixels. glTexImage2D copies them before
// it returns, so the caller may free its buffer. DrawOverlay draws nothing until this has been
// called once.
void GlRenderer::SetOverlayTexture(const uint8_t* rgba, int width, int height) {
    if (overlayTex_ == 0) glGenTextures(1, &overlayTex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, overlayTex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Puts the sprite atlas back on unit 0, where the canvas programs expect it.
    glBindTexture(GL_TEXTURE_2D, spriteTex_);
    ++stats_.textureUploads;
}

// Draws indexed triangles in runs, each clipped to its own rectangle, on top of what is already in
// the frame. Coordinates are in points from the top left, with pointsSize as the full extent. The
// program and buffers are made on the first call that has something to draw, so an app that shows
// no overlay does not pay for them.
void GlRenderer::DrawOverlay(const OverlayVertex* vertices, size_t vertexCount, const uint16_t* indices,
                             size_t indexCount, const OverlayRun* runs, size_t runCount, vec2 pointsSize) {
    if (vertexCount == 0 || indexCount == 0 || runCount == 0 || overlayTex_ == 0) return;
    if (overlayProg_ == 0) {
        overlayProg_ = Program(shaders::kOverlayVs, shaders::kOverlayFs, "overlay", "");
        overlayMatrixLoc_ = glGetUniformLocation(overlayProg_, "uMatrix");
        glUseProgram(overlayProg_);
        glUniform1i(glGetUniformLocation(overlayProg_, "uTexture"), 0);
        glGenVertexArrays(1, &overlayVao_);
        glBindVertexArray(overlayVao_);
        glGenBuffers(1, &overlayVbo_);
        glGenBuffers(1, &overlayIbo_);
        glBindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlayIbo_);
        const GLsizei stride = sizeof(OverlayVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(OverlayVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(OverlayVertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(OverlayVertex, rgba)));
    }
    // Has to be bound before the index buffer is resized or written below, because
    // GL_ELEMENT_ARRAY_BUFFER refers to the buffer stored in the bound vertex array.
    glBindVertexArray(overlayVao_);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
    const size_t vertexBytes = vertexCount * sizeof(OverlayVertex),
                 indexBytes = indexCount * sizeof(uint16_t);
    if (vertexBytes > overlayVboCapacity_) {
        overlayVboCapacity_ = std::max<size_t>(vertexBytes * 2, 64 * 1024);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayVboCapacity_), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), vertices);
    if (indexBytes > overlayIboCapacity_) {
        overlayIboCapacity_ = std::max<size_t>(indexBytes * 2, 32 * 1024);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayIboCapacity_), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes), indices);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(overlayProg_);
    // Points from the top-left onto clip space (y down).
    const mat4 ortho(vec4(2.0f / pointsSize.x, 0, 0, 0), vec4(0, -2.0f / pointsSize.y, 0, 0),
                     vec4(0, 0, 1, 0), vec4(-1, 1, 0, 1));
    glUniformMatrix4fv(overlayMatrixLoc_, 1, GL_FALSE, &ortho[0][0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, overlayTex_);
    // Pixels per point. For a 1600 x 1200 drawable shown as 800 x 600 points this is 2, so a clip
    // from (10, 20) to (110, 70) becomes (20, 40) to (220, 140) in pixels, and the scissor box
    // starts at y = 1200 - 140 = 1060 with size 200 x 100.
    const vec2 scale = vec2(drawable_) / pointsSize;
    for (size_t i = 0; i < runCount; ++i) {
        const OverlayRun& r = runs[i];
        // Skips empty runs and runs that reach past the index array. The sum is made in size_t so
        // that a large firstIndex cannot wrap around and pass the test.
        if (r.indexCount == 0 || static_cast<size_t>(r.firstIndex) + r.indexCount > indexCount) continue;
        // Scissor boxes are in pixels from the bottom-left.
        const vec2 lo = glm::max(vec2(r.clip.x, r.clip.y) * scale, vec2(0.0f));
        const vec2 hi = glm::min(vec2(r.clip.z, r.clip.w) * scale, vec2(drawable_));
        // A clip rectangle wholly off the screen ends up with no area or reversed corners;
        // glScissor would reject a negative size and keep the previous run's box.
        if (hi.x <= lo.x || hi.y <= lo.y) continue;
        glScissor(static_cast<GLint>(lo.x), static_cast<GLint>(static_cast<float>(drawable_.y) - hi.y),
                  static_cast<GLsizei>(hi.x - lo.x), static_cast<GLsizei>(hi.y - lo.y));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indexCount), GL_UNSIGNED_SHORT,
                       reinterpret_cast<void*>(static_cast<size_t>(r.firstIndex) * sizeof(uint16_t)));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(r.indexCount / 3);
    }
    // glClear and glBlitFramebuffer both obey the scissor, so leaving it on would restrict the
    // next clear and the resolve to the last run's box.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, spriteTex_);
    glBindVertexArray(0);
    glUseProgram(0);
}

// Copies the multisampled picture into the window's framebuffer, which must happen after the last
// draw and before the swap. Clearing resolvePending_ makes a second call in the same frame do
// nothing, so ReadPixels can resolve early without harm.
void GlRenderer::ResolveFrame() {
    if (!resolvePending_) return;
    resolvePending_ = false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (!resolveChecked_) {
        // Discards errors left by earlier calls, so that the check after the blit sees only the
        // blit's own. The limit of 8 ends the loop even if a lost context reports errors without
        // end.
        for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
        }
    }
    glBlitFramebuffer(0, 0, drawable_.x, drawable_.y, 0, 0, drawable_.x, drawable_.y, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GLES resolves only into a back buffer of the same format; where this one differs, the first
    // resolve fails and the renderer draws without multisampling from the next frame on.
    if (!resolveChecked_) {
        resolveChecked_ = true;
        if (glGetError() != GL_NO_ERROR) {
            ReleaseMultisampleTarget();
            samples_ = 0;
        }
    }
}

// Keeps the CPU from running too far ahead of the GPU. It waits for the oldest fences until fewer
// than `keep` are left, then adds one for the frame just swapped, so at most `keep` are
// outstanding: with 2, the frame before last must be finished before the next begins.
void GlRenderer::EndFrameAfterSwap(int maxFramesInFlight) {
    // The upper bound also protects fences_, whose next write goes to index fenceCount_ and so
    // must stay below kMaxFences.
    const int keep = std::clamp(maxFramesInFlight, 1, kMaxFences);
    while (fenceCount_ >= keep) {
        auto oldest = static_cast<GLsync>(fences_[0]);
        // A second at most: a lost or hung context must not hang the game here for good.
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync(oldest);
        for (int i = 1; i < fenceCount_; ++i) fences_[i - 1] = fences_[i];
        --fenceCount_;
    }
    // glFenceSync returns null on failure. Such a frame is simply not tracked.
    if (GLsync f = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) fences_[fenceCount_++] = f;
}

// Returns the finished frame as tightly packed RGBA rows, top row first. It resolves first because
// glReadPixels cannot read from a multisampled framebuffer. Call it before the swap, after which
// the back buffer's contents are generally undefined.
void GlRenderer::ReadPixels(std::vector<uint8_t>& rgba, glm::ivec2& size) {
    ResolveFrame();
    size = drawable_;
    const size_t row = static_cast<size_t>(size.x) * 4;
    rgba.resize(row * static_cast<size_t>(size.y));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom-up; images are stored top-down.
    std::vector<uint8_t> tmp(row);
    // Rows are swapped in pairs from the outside in: with a height of 5, row 0 trades with 4 and 1
    // with 3, and row 2 stays. Running to the full height would swap each pair back again.
    for (int y = 0; y < size.y / 2; ++y) {
        uint8_t* a = rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = rgba.data() + static_cast<size_t>(size.y - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

}  // namespace munch
