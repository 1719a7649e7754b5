// The debug overlay (F3, or --overlay): Dear ImGui drawn over the frame the world has just rendered.
// Tabs: the frame-time graph stacked by frame phase (the World's phase timings, switched on only
// while the overlay is open) with the renderer's counts, the object tree with each component's
// registered fields, the subsystems' records (vibration, analytics, SDK, sounds) and the log.
// Closed, it costs nothing: ImGui and its GL objects are created on first open, no frame is built,
// no event is looked at and the world does not time its phases. ImGui's draw lists go through the
// project's renderer and its input comes from the SDL events given here, so it runs on desktop
// OpenGL and OpenGL ES alike.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/render/gl_renderer.h"

union SDL_Event;

namespace munch {

class Window;
class World;
class Object;

class DebugOverlay {
  public:
    explicit DebugOverlay(Window& window);
    ~DebugOverlay();
    DebugOverlay(const DebugOverlay&) = delete;
    DebugOverlay& operator=(const DebugOverlay&) = delete;

    bool open() const { return open_; }
    void SetOpen(bool open, World& world);
    void Toggle(World& world) { SetOpen(!open_, world); }

    // Feeds one SDL event to the overlay's widgets. True when the overlay takes it (a mouse event
    // over one of its windows): the game should then not see it. Always false while closed.
    bool HandleEvent(const SDL_Event& e);

    // Builds and draws the overlay over the current back buffer; nothing while closed. Call after
    // world.Step (which rendered the frame) and before the swap.
    void Draw(World& world);

    // Frame history: seconds of `phase` (the World's phases, then kRest: swap, raster, input and
    // pacing, i.e. the frame's time outside World::Step) `framesAgo` frames back (0 = the last).
    static constexpr int kHistory = 240;
    static constexpr int kPhases = 12;
    static constexpr int kRest = kPhases - 1;
    float Sample(int framesAgo, int phase) const;
    // Shows a tab from the next frame on (0 frame, 1 objects, 2 records, 3 log); `expandAll` opens
    // every tree node, so one frame walks every object, field and record (tests, quick looks).
    void ShowTab(int tab, bool expandAll) {
        pendingTab_ = tab;
        expandAll_ = expandAll;
    }
    int samples() const { return filled_; }

  private:
    void Init();
    void Shutdown();
    void NewFrame();  // window size, time and mouse state into ImGui's input, then ImGui::NewFrame
    void Render();    // ImGui's draw lists through the renderer
    void RecordFrame(World& world);
    void FrameTab(World& world);
    void ObjectsTab(World& world);
    void ObjectNode(Object& o);
    void RecordsTab(World& world);
    void LogTab(World& world);

    Window& window_;
    bool open_ = false;
    bool ready_ = false;       // the ImGui context and the font texture exist
    void* context_ = nullptr;  // ImGuiContext*
    double lastNewFrame_ = -1.0;
    unsigned mouseHeld_ = 0, mousePressed_ = 0;  // bits: left, right, middle
    std::vector<OverlayRun> runs_;
    // Frame history ring, seconds per phase; head_ is the next slot.
    std::array<float, kHistory * kPhases> history_{};
    int head_ = 0, filled_ = 0;
    double lastFrameStart_ = -1.0;
    double stepSeconds_ = 0.0;
    // Subsystem records, re-read a few times a second while their tab is shown.
    double recordsAt_ = -1.0;
    std::vector<std::pair<std::string, std::string>> records_;  // dump name, JSON text
    size_t logSeen_ = 0;
    int pendingTab_ = -1;
    bool expandAll_ = false;
};

}  // namespace munch
