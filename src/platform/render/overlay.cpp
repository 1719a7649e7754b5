// Debug overlay; see overlay.h. ImGui builds its draw lists from our data each open frame; they are
// drawn by the project's renderer (GlRenderer::DrawOverlay), and SDL's events reach ImGui's input
// state here, so no ImGui backend is compiled in. Field values are formatted from the registry's
// descriptions.
#include "platform/render/overlay.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/render/gl_renderer.h"
#include "platform/render/window.h"
#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

// kRest is the overlay's own phase, the part of the frame outside the world's timed phases, so
// World has no name for it.
const char* PhaseName(int p) {
    return p == DebugOverlay::kRest ? "swap, raster, input" : World::PhaseTimings::Name(p);
}

// Indexed by phase without a check. Should kPhases grow past the colours listed, the extra entries
// are zero, which draws fully transparent.
ImU32 PhaseColor(int p) {
    static const ImU32 colors[DebugOverlay::kPhases] = {
        IM_COL32(120, 120, 140, 255), IM_COL32(250, 200, 60, 255),  IM_COL32(90, 200, 250, 255),
        IM_COL32(255, 110, 170, 255), IM_COL32(190, 120, 255, 255), IM_COL32(120, 230, 140, 255),
        IM_COL32(70, 150, 255, 255),  IM_COL32(255, 160, 80, 255),  IM_COL32(230, 90, 90, 255),
        IM_COL32(160, 160, 160, 255), IM_COL32(80, 230, 220, 255),  IM_COL32(215, 215, 230, 255)};
    return colors[p];
}

// A global because the recursive tree helpers below are free functions. Draw sets it from
// expandAll_ before the tabs and clears it after them.
bool gExpandAll = false;  // DebugOverlay::ShowTab(..., true): open every node this frame

// ImGui applies this to the next item only, so it has to be called right before each TreeNode.
void ExpandIfAsked() {
    if (gExpandAll) ImGui::SetNextItemOpen(true);
}

// One line of text for a registered field's value.
std::string FieldText(const FieldInfo& f, void* v) {
    // snprintf cuts longer text to fit, and each return copies the buffer into a string, so
    // nothing points to the local array afterwards.
    char buf[160];
    // The kind is all that says what v points to; each cast is valid only if the registry's kind
    // matches the member's real type.
    switch (f.kind) {
        case FieldKind::Int:
            return std::to_string(*static_cast<int*>(v));
        case FieldKind::Float:
            std::snprintf(buf, sizeof buf, "%.4g", *static_cast<float*>(v));
            return buf;
        case FieldKind::Bool:
            return *static_cast<bool*>(v) ? "true" : "false";
        case FieldKind::String:
            return "\"" + *static_cast<std::string*>(v) + "\"";
        case FieldKind::Vec2: {
            const vec2& a = *static_cast<vec2*>(v);
            std::snprintf(buf, sizeof buf, "(%.3g, %.3g)", a.x, a.y);
            return buf;
        }
        case FieldKind::Vec3: {
            const vec3& a = *static_cast<vec3*>(v);
            std::snprintf(buf, sizeof buf, "(%.3g, %.3g, %.3g)", a.x, a.y, a.z);
            return buf;
        }
        case FieldKind::Vec4:
        case FieldKind::Color: {
            const vec4& a = *static_cast<vec4*>(v);
            std::snprintf(buf, sizeof buf, "(%.3g, %.3g, %.3g, %.3g)", a.x, a.y, a.z, a.w);
            return buf;
        }
        case FieldKind::Quat: {
            // Shown as Euler angles, since the four raw components say little to a reader.
            const vec3 e = QuatToEuler(*static_cast<quat*>(v));
            std::snprintf(buf, sizeof buf, "euler (%.3g, %.3g, %.3g)", e.x, e.y, e.z);
            return buf;
        }
        case FieldKind::Enum: {
            const int e = f.enumGet(v);
            // A value outside the registered names, such as one cast from an int, is printed as
            // its number instead of indexing past the list.
            if (e >= 0 && static_cast<size_t>(e) < f.enumInfo->names.size())
                return f.enumInfo->names[static_cast<size_t>(e)];
            return std::to_string(e);
        }
        case FieldKind::ObjectRef: {
            const Object* o = *static_cast<Object**>(v);
            return o ? o->path() : "none";
        }
        case FieldKind::ComponentRef: {
            // Fetched through the registry's accessor because the member is a pointer to a
            // concrete component type, which must be converted to Component* rather than
            // reinterpreted.
            const Component* c = f.refGet(v);
            if (!c) return "none";
            return c->object()->path() + ":" + (c->typeInfo() ? c->typeInfo()->name : "?");
        }
        case FieldKind::AssetRef: {
            const void* a = f.assetGet(v);
            if (!a) return "none";
            // The asset is an untyped pointer here, so its type picks the naming function;
            // RegisterRenderAssetKinds supplies those for materials and meshes.
            const std::string name = detail::AssetName(f.assetType, a);
            return name.empty() ? "(unnamed)" : name;
        }
        case FieldKind::Event: {
            std::string out;
            // Lists the operation names in call order; a call without an operation shows as "?",
            // for example "Play, ?".
            for (const OpCall& c : static_cast<EventBinding*>(v)->calls) {
                if (!out.empty()) out += ", ";
                out += c.op ? c.op->name : "?";
            }
            return out.empty() ? "(no calls)" : out;
        }
        // Lists and records get only a summary here; FieldRow opens them as nodes. A list reaches
        // this line when it has no element description.
        case FieldKind::List:
            return std::to_string(f.listSize(v)) + " items";
        case FieldKind::Record:
            return "{...}";
    }
    return "?";
}

// Declared ahead because FieldRow and FieldRows call each other for nested records.
void FieldRows(const TypeInfo& type, void* owner);

// The field's rule from the registry, after its value: "moveSpeed: 0.85  (> 0)".
std::string RuleSuffix(const FieldInfo& f) {
    const std::string r = RuleText(f);
    return r.empty() ? r : "  (" + r + ")";
}

// Draws one value: a node for a list or record, a bullet for everything else. The value's address
// is also the ImGui node id, so equal labels do not share their open state. A record at the same
// address as its first field is still distinct, because the id stack includes the parent node.
void FieldRow(const FieldInfo& f, void* v, const char* label) {
    if (f.kind == FieldKind::List && f.element) {
        const size_t n = f.listSize(v);
        ExpandIfAsked();
        if (ImGui::TreeNode(v, "%s: %zu items%s", label, n, RuleSuffix(f).c_str())) {
            // Caps the rows at 64 to keep a frame cheap. A list of 100 shows [0] to [63], while
            // the label still says 100.
            for (size_t i = 0; i < n && i < 64; ++i) {
                // Enough for the largest 64-bit index: 20 digits, two brackets and the terminator
                // make 23.
                char name[24];
                std::snprintf(name, sizeof name, "[%zu]", i);
                FieldRow(*f.element, f.listAt(v, i), name);
            }
            ImGui::TreePop();
        }
        return;
    }
    if (f.kind == FieldKind::Record) {
        // targetType may be unset; a record without a type description gets no row.
        const TypeInfo* t = f.targetType ? f.targetType() : nullptr;
        ExpandIfAsked();
        if (t && ImGui::TreeNode(v, "%s: %s", label, t->name.c_str())) {
            FieldRows(*t, v);
            ImGui::TreePop();
        }
        return;
    }
    ImGui::BulletText("%s: %s%s", label, FieldText(f, v).c_str(), RuleSuffix(f).c_str());
}

// access turns the owner's address into the field's address, so owner must really be an object of
// the given type.
void FieldRows(const TypeInfo& type, void* owner) {
    std::vector<const FieldInfo*> fields;
    type.AllFields(fields);
    for (const FieldInfo* f : fields) FieldRow(*f, f->access(owner), f->name.c_str());
}

// A parsed record document as a tree: objects and arrays open as nodes (arrays newest first).
void JsonTree(const nlohmann::json& j, const char* label) {
    ExpandIfAsked();
    if (j.is_object()) {
        if (ImGui::TreeNode(label, "%s (%zu)", label, j.size())) {
            // Keys come out in sorted order, as nlohmann's default object type stores them, not in
            // the order they were written.
            for (auto it = j.begin(); it != j.end(); ++it) JsonTree(it.value(), it.key().c_str());
            ImGui::TreePop();
        }
    } else if (j.is_array()) {
        if (ImGui::TreeNode(label, "%s (%zu)", label, j.size())) {
            const size_t n = j.size();
            for (size_t k = 0; k < n && k < 200; ++k) {
                // Counts down from the last element, since records append at the end. With 500
                // entries the rows run from [499] to [300] and older ones are left out.
                const size_t i = n - 1 - k;
                char name[24];
                std::snprintf(name, sizeof name, "[%zu]", i);
                if (j[i].is_structured()) {
                    ImGui::PushID(static_cast<int>(i));
                    JsonTree(j[i], name);
                    ImGui::PopID();
                } else {
                    ImGui::BulletText("%s %s", name, j[i].dump().c_str());
                }
            }
            ImGui::TreePop();
        }
    } else {
        // dump keeps the quotes around strings, so the text "5" and the number 5 look different.
        ImGui::BulletText("%s: %s", label, j.dump().c_str());
    }
}

}  // namespace

// Creates no ImGui state; that waits for the first SetOpen(true), so a run that never opens the
// overlay pays nothing for it.
DebugOverlay::DebugOverlay(Window& window) : window_(window) {}

DebugOverlay::~DebugOverlay() {
    Shutdown();
}

// Runs on every opening but does its work only once, until Shutdown clears ready_. It needs the
// window's renderer to be usable, as it uploads the font texture.
void DebugOverlay::Init() {
    if (ready_) return;
    IMGUI_CHECKVERSION();
    ImGuiContext* ctx = ImGui::CreateContext();
    context_ = ctx;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written beside the game
    io.LogFilename = nullptr;
    io.BackendPlatformName = "munch/sdl";
    io.BackendRendererName = "munch/gl";
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Alpha = 0.94f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Builds the font atlas if needed. The pixels belong to the atlas, so the upload has to come
    // before ClearTexData frees them; the glyph metrics needed for layout stay.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    window_.renderer().SetOverlayTexture(pixels, w, h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));  // the renderer's one overlay texture
    io.Fonts->ClearTexData();
    // Negative means no earlier frame, which makes NewFrame use a nominal time step.
    lastNewFrame_ = -1.0;
    ready_ = true;
}

// Does nothing if Init never ran or Shutdown already did, so the destructor can call it
// regardless.
void DebugOverlay::Shutdown() {
    if (!ready_) return;
    ImGui::DestroyContext(static_cast<ImGuiContext*>(context_));
    context_ = nullptr;
    ready_ = false;
}

// Init comes before open_ is set because HandleEvent checks only open_ and then uses the ImGui
// context. Closing keeps the context, so window position and open nodes survive until the next
// opening.
void DebugOverlay::SetOpen(bool open, World& world) {
    if (open) Init();
    open_ = open;
    world.SetPhaseTiming(open);
    // Forgets the frame history and start time, so the time spent closed is not recorded as one
    // huge frame. The mouse bits are cleared as well: a release that arrives while closed is not
    // seen here and would leave the button stuck down.
    lastFrameStart_ = -1.0;
    filled_ = 0;
    head_ = 0;
    mouseHeld_ = 0;
    mousePressed_ = 0;
}

// Returns true when ImGui claims the mouse. WantCaptureMouse is worked out in ImGui::NewFrame, so
// the answer reflects the layout of the last drawn frame.
bool DebugOverlay::HandleEvent(const SDL_Event& e) {
    if (!open_) return false;
    ImGuiIO& io = ImGui::GetIO();
    // SDL numbers the buttons left, middle, right, while ImGui wants left, right, middle. Other
    // buttons give -1 and only update the position.
    auto button = [](uint8_t sdl) {
        return sdl == SDL_BUTTON_LEFT ? 0 : sdl == SDL_BUTTON_RIGHT ? 1 : sdl == SDL_BUTTON_MIDDLE ? 2 : -1;
    };
    switch (e.type) {
        case SDL_MOUSEMOTION:
            io.MousePos = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            return io.WantCaptureMouse;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            io.MousePos = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            const int b = button(e.button.button);
            if (b >= 0) {
                const unsigned bit = 1u << b;
                if (e.type == SDL_MOUSEBUTTONDOWN) {
                    mouseHeld_ |= bit;
                    mousePressed_ |= bit;  // a press and release within one frame still clicks
                } else {
                    // mousePressed_ is left alone, so a button already released still counts as
                    // down in the next NewFrame.
                    mouseHeld_ &= ~bit;
                }
            }
            return io.WantCaptureMouse;
        }
        case SDL_MOUSEWHEEL:
            // Added up because several wheel events can arrive before one frame; ImGui resets the
            // totals itself.
            io.MouseWheel += static_cast<float>(e.wheel.y);
            io.MouseWheelH += static_cast<float>(e.wheel.x);
            return io.WantCaptureMouse;
        case SDL_WINDOWEVENT:
            // ImGui's value for no mouse position, so nothing stays highlighted once the pointer
            // has left the window.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            return false;
        default:  // keys stay the game's (the overlay has no text fields): F3 must still close it
            return false;
    }
}

// Fills in the input that ImGui expects before each frame, then starts it. Must be followed by
// Render in the same Draw call.
void DebugOverlay::NewFrame() {
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.sdlWindow(), &w, &h);
    const glm::ivec2 drawable = window_.drawableSize();
    // The layout is in window units, like SDL's mouse coordinates, and the scale leads to pixels:
    // a window 800 wide with a drawable of 1600 gives 2. The minimum of 1 avoids dividing by zero.
    io.DisplaySize = ImVec2(static_cast<float>(std::max(w, 1)), static_cast<float>(std::max(h, 1)));
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(drawable.x) / io.DisplaySize.x,
                                        static_cast<float>(drawable.y) / io.DisplaySize.y);
    const double now = NowSeconds();
    // ImGui needs a positive step, hence 1/60 s for the first frame and at least 0.1 ms after it.
    io.DeltaTime =
        lastNewFrame_ < 0.0 ? 1.0f / 60.0f : std::max(static_cast<float>(now - lastNewFrame_), 1e-4f);
    lastNewFrame_ = now;
    // A button is down if it is held or was pressed since the last frame. After a quick click,
    // held is 0 and pressed is 1, so this frame sees it down and the next sees it up.
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = ((mouseHeld_ | mousePressed_) >> b) & 1u;
    mousePressed_ = 0;
    // Polled, because HandleEvent passes keyboard events by and ImGui would not learn of the
    // modifiers otherwise.
    const SDL_Keymod mod = SDL_GetModState();
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
    ImGui::NewFrame();
}

// Ends the ImGui frame and hands its draw lists to the project's renderer, one DrawOverlay call
// per list in ImGui's order, so later windows cover earlier ones.
void DebugOverlay::Render() {
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f) return;
    GlRenderer& gl = window_.renderer();
    // Guards the reinterpret_cast below and the 16-bit indices. It compares sizes only, so the
    // member order of OverlayVertex must be kept equal to ImDrawVert by hand.
    static_assert(sizeof(ImDrawVert) == sizeof(OverlayVertex) && sizeof(ImDrawIdx) == sizeof(uint16_t),
                  "the renderer's overlay layout is ImGui's");
    const vec2 size(data->DisplaySize.x, data->DisplaySize.y), origin(data->DisplayPos.x, data->DisplayPos.y);
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        runs_.clear();
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;  // the overlay adds none
            OverlayRun r;
            // An offset into this list's own index buffer. Init does not announce vertex-offset
            // support to ImGui, so the indices count from the start of the list's vertices.
            r.firstIndex = cmd.IdxOffset;
            r.indexCount = cmd.ElemCount;
            // Left, top, right and bottom in window units, moved so that the display's corner is
            // the origin.
            r.clip = vec4(cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - origin.x,
                          cmd.ClipRect.w - origin.y);
            runs_.push_back(r);
        }
        gl.DrawOverlay(reinterpret_cast<const OverlayVertex*>(list.VtxBuffer.Data),
                       static_cast<size_t>(list.VtxBuffer.Size), list.IdxBuffer.Data,
                       static_cast<size_t>(list.IdxBuffer.Size), runs_.data(), runs_.size(), size);
    }
}

// framesAgo 0 is the newest recorded frame. Anything out of range gives 0, so callers may ask for
// frames not yet recorded.
float DebugOverlay::Sample(int framesAgo, int phase) const {
    if (framesAgo < 0 || framesAgo >= filled_ || phase < 0 || phase >= kPhases) return 0.0f;
    // head_ is the next slot to write, so the newest row is just behind it. Adding kHistory keeps
    // the left side of % from going negative: with head_ at 0, the newest row is slot kHistory -
    // 1.
    const int slot = (head_ - 1 - framesAgo + kHistory) % kHistory;
    return history_[static_cast<size_t>(slot) * kPhases + phase];
}

// Measures from one call to the next, so it must run once per drawn frame. The first call after
// opening only notes the time, as there is no earlier one to compare with.
void DebugOverlay::RecordFrame(World& world) {
    const double now = NowSeconds();
    if (lastFrameStart_ >= 0.0) {
        const World::PhaseTimings& t = world.phaseTimings();
        const double total = now - lastFrameStart_;
        double step = 0.0;
        float* row = &history_[static_cast<size_t>(head_) * kPhases];
        for (int p = 0; p < World::PhaseTimings::kCount; ++p) {
            row[p] = static_cast<float>(t.seconds[p]);
            step += t.seconds[p];
        }
        // What the timed phases do not explain. With 16.7 ms between calls and 5 ms in phases,
        // 11.7 ms go here; the clamp covers timings that add up to more than the interval.
        row[kRest] = static_cast<float>(std::max(0.0, total - step));
        stepSeconds_ = step;
        // Once the ring is full, each new frame overwrites the oldest row and filled_ stays at
        // kHistory.
        head_ = (head_ + 1) % kHistory;
        filled_ = std::min(filled_ + 1, kHistory);
    }
    lastFrameStart_ = now;
}

// The frame is recorded before any overlay work, so the cost of drawing the overlay falls into the
// next interval.
void DebugOverlay::Draw(World& world) {
    if (!open_ || !ready_) return;
    RecordFrame(world);
    NewFrame();
    // Position and size apply only the first time, so the user can move the window. With no ini
    // file they return for each new ImGui context.
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(470, 560), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Debug (F3)")) {
        gExpandAll = expandAll_;
        // Forces the tab asked for through pendingTab_; at -1 none matches and the user's choice
        // stands.
        auto flags = [&](int tab) {
            return pendingTab_ == tab ? ImGuiTabItemFlags_SetSelected : ImGuiTabItemFlags_None;
        };
        if (ImGui::BeginTabBar("tabs")) {
            if (ImGui::BeginTabItem("Frame", nullptr, flags(0))) {
                FrameTab(world);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Objects", nullptr, flags(1))) {
                ObjectsTab(world);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Records", nullptr, flags(2))) {
                RecordsTab(world);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Log", nullptr, flags(3))) {
                LogTab(world);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        // Cleared after one drawn frame, or the user could not switch away from the tab. While the
        // window is collapsed the request stays pending.
        pendingTab_ = -1;
        gExpandAll = false;
    }
    // ImGui requires End even when Begin returned false, so it stands outside the if.
    ImGui::End();
    Render();
}

void DebugOverlay::FrameTab(World& world) {
    // Means over the last second or so, then the stacked graph (newest on the right).
    const int n = std::min(filled_, 60);
    double mean[kPhases] = {}, total = 0.0;
    // Just after opening n is 0; the loop is then skipped, so nothing is divided by zero and the
    // means stay 0.
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < kPhases; ++p) mean[p] += Sample(i, p) / static_cast<double>(n);
    for (double m : mean) total += m;
    // The rate comes from the mean frame time: 0.0125 s gives 80 fps and 12.50 ms.
    ImGui::Text("%.1f fps  %.2f ms/frame  (frame %llu%s)", total > 0 ? 1.0 / total : 0.0, total * 1000.0,
                static_cast<unsigned long long>(world.time().frameCount), world.paused() ? ", paused" : "");
    const RenderStats& rs = window_.renderer().stats();
    ImGui::Text("draw calls %d  triangles %d  uploads %d meshes, %d textures", rs.drawCalls, rs.triangles,
                rs.meshUploads, rs.textureUploads);
    ImGui::Text("time scale %.2f", static_cast<double>(world.time().timeScale));

    const float height = 120.0f, width = std::max(ImGui::GetContentRegionAvail().x, 100.0f);
    const float scaleMs = 33.3f;  // full height: two frames at 60 fps
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(o, ImVec2(o.x + width, o.y + height), IM_COL32(20, 20, 30, 200));
    // Screen y grows downwards, so heights are subtracted from the bottom edge. The line lands 120
    // * 16.67 / 33.3, about 60 units, above it.
    const float y60 = o.y + height - height * 16.67f / scaleMs;
    dl->AddLine(ImVec2(o.x, y60), ImVec2(o.x + width, y60), IM_COL32(255, 255, 255, 90));
    const float bar = width / static_cast<float>(kHistory);
    for (int i = 0; i < filled_; ++i) {
        // Frame i has its right edge i bars from the right. Bars are at least 1 unit wide, so a
        // narrow window makes them overlap instead of vanish.
        const float x1 = o.x + width - static_cast<float>(i) * bar, x0 = x1 - std::max(bar, 1.0f);
        float y = o.y + height;
        for (int p = 0; p < kPhases; ++p) {
            // Seconds to graph height: 0.005 s is 5 ms, and 5 / 33.3 * 120 gives about 18 units.
            const float h = Sample(i, p) * 1000.0f / scaleMs * height;
            if (h <= 0.0f) continue;
            // Each phase is stacked on the one before and cut at the graph's top, so a very long
            // frame fills the column without drawing outside it.
            const float top = std::max(y - h, o.y);
            dl->AddRectFilled(ImVec2(x0, top), ImVec2(x1, y), PhaseColor(p));
            y = top;
        }
    }
    // Drawing through the draw list does not move the layout cursor; this reserves the space so
    // the text below does not land on the graph.
    ImGui::Dummy(ImVec2(width, height));
    ImGui::TextDisabled("line: 16.7 ms; top: 33.3 ms; means in ms over the last second");
    if (ImGui::BeginTable("phases", 2)) {
        for (int p = 0; p < kPhases; ++p) {
            ImGui::TableNextColumn();
            ImGui::ColorButton(PhaseName(p), ImGui::ColorConvertU32ToFloat4(PhaseColor(p)),
                               ImGuiColorEditFlags_NoTooltip, ImVec2(10, 10));
            ImGui::SameLine();
            ImGui::Text("%-19s %5.2f", PhaseName(p), mean[p] * 1000.0);
        }
        ImGui::EndTable();
    }
}

// Draws an object and, if its node is open, its components and children. Grey means inactive for
// whatever reason, including an inactive parent; "(inactive)" appears only when the object's own
// flag is off.
void DebugOverlay::ObjectNode(Object& o) {
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(140, 140, 140, 255));
    ExpandIfAsked();
    const bool openNode = ImGui::TreeNode(&o, "%s%s", o.name().c_str(), o.activeSelf() ? "" : " (inactive)");
    // Popped before the early return, so the push is matched for closed nodes too and the grey
    // does not spread to the contents.
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    // A closed node must not call TreePop; ImGui pushes a tree level only when TreeNode returns
    // true.
    if (!openNode) return;
    const vec3 p = o.position();
    ImGui::TextDisabled("tag '%s'  world (%.2f, %.2f, %.2f)", o.tag().c_str(), p.x, p.y, p.z);
    for (const auto& c : o.components()) {
        const TypeInfo* t = c->typeInfo();
        const char* name = t ? t->name.c_str() : "(unregistered)";
        ExpandIfAsked();
        // The component's address is the id, so two components of the same type on one object open
        // separately.
        if (ImGui::TreeNode(c.get(), "%s%s", name, c->enabled() ? "" : " (disabled)")) {
            if (t) FieldRows(*t, c.get());
            ImGui::TreePop();
        }
    }
    for (Object* child : o.children()) ObjectNode(*child);
    ImGui::TreePop();
}

void DebugOverlay::ObjectsTab(World& world) {
    // Only the opened nodes are walked, so a large scene costs what is shown.
    ImGui::BeginChild("tree");
    for (Object* root : world.roots()) ObjectNode(*root);
    ImGui::EndChild();
}

void DebugOverlay::RecordsTab(World& world) {
    // Every subsystem that keeps records (the services: vibration, analytics, the social SDK,
    // the store; the sound system's recent plays) dumps them as JSON; re-read four times a second.
    const double now = NowSeconds();
    // A negative recordsAt_ means never read. The check runs only while this tab is drawn, so
    // dumps cost nothing when another tab is in front.
    if (recordsAt_ < 0.0 || now - recordsAt_ > 0.25) {
        recordsAt_ = now;
        records_.clear();
        for (const auto& s : world.systems()) {
            const char* key = s->dumpName();
            // A system with a null or empty dump name keeps no records to show and is skipped.
            if (key && *key) records_.emplace_back(key, s->DumpJson());
        }
    }
    ImGui::BeginChild("records");
    for (const auto& [key, text] : records_) {
        // With exceptions turned off, bad text yields a discarded value, and the raw text is shown
        // instead.
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            ImGui::BulletText("%s: (not JSON) %s", key.c_str(), text.c_str());
            continue;
        }
        // Opens each system's node at first sight only, so one the user closes stays closed.
        // ExpandIfAsked inside JsonTree still overrides it.
        ImGui::SetNextItemOpen(true, ImGuiCond_FirstUseEver);
        JsonTree(j, key.c_str());
    }
    ImGui::EndChild();
}

void DebugOverlay::LogTab(World& world) {
    const auto& entries = world.log().entries();
    ImGui::Text("%zu entries", entries.size());
    ImGui::BeginChild("log");
    ImGuiListClipper clip;
    clip.Begin(static_cast<int>(entries.size()));
    // The clipper yields only the index range in view, so a long log costs about as much as the
    // visible lines.
    while (clip.Step())
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            const LogEntry& e = entries[static_cast<size_t>(i)];
            const ImVec4 color = e.level == LogLevel::Error     ? ImVec4(1.0f, 0.45f, 0.45f, 1.0f)
                                 : e.level == LogLevel::Warning ? ImVec4(1.0f, 0.85f, 0.4f, 1.0f)
                                                                : ImVec4(0.85f, 0.85f, 0.85f, 1.0f);
            ImGui::TextColored(color, "[%llu] %s", static_cast<unsigned long long>(e.frame),
                               e.message.c_str());
        }
    // Follow new entries while scrolled to the bottom.
    if (entries.size() != logSeen_ && ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4.0f)
        ImGui::SetScrollHereY(1.0f);
    // Stored on each draw, even when scrolled up, so only entries that arrive later can move the
    // view. Entries logged while another tab was in front count as new on return.
    logSeen_ = entries.size();
    ImGui::EndChild();
}

}  // namespace munch
