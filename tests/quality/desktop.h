// A real X desktop for tests that meet the game as a player does: Xvfb on a display of its own
// (-displayfd, so tests in parallel never share one) with the openbox window manager, and xdotool to
// find the game's window, click in it and type. The game runs on it through RunningMunch with
// env() added. Start() says why when Xvfb, openbox or xdotool is missing or does not start.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace munch::test {

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;  // screen pixels, the window's drawable area
};

class Desktop {
  public:
    // A screen of width x height pixels at 24 bits with a window manager on it; nullptr and
    // `whyNot` set when that cannot be had.
    static std::unique_ptr<Desktop> Start(int width, int height, std::string* whyNot);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& display() const { return display_; }
    // Environment for a game on this desktop: DISPLAY, SDL's X11 video driver.
    std::map<std::string, std::string> env() const;

    // xdotool with `args` on this display; its standard output. Throws naming the command when it
    // fails or takes longer than `timeoutSeconds`.
    std::string Xdotool(const std::vector<std::string>& args, double timeoutSeconds = 10.0) const;
    // The first visible window whose title is `title`, waited for; 0 when none shows in time.
    unsigned long WaitForWindow(const std::string& title, double timeoutSeconds) const;
    WindowGeometry Geometry(unsigned long window) const;
    // A left click at (x, y) in the window's own pixels (origin top-left), as a mouse makes it.
    void Click(unsigned long window, int x, int y) const;
    // Keys as xdotool names them ("Return", "F12", "alt+F4") to the focused window.
    void Key(unsigned long window, const std::string& keys) const;

  private:
    Desktop() = default;
    std::string display_;
    int xvfb_ = -1, wm_ = -1;  // process ids
};

// An RGBA picture read from a PNG file (rows from the top); empty when unreadable.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool empty() const { return rgba.empty(); }
    const unsigned char* at(int x, int y) const { return &rgba[static_cast<size_t>(y * width + x) * 4]; }
};
Picture ReadPng(const std::string& path);

// The largest 4-connected region of pixels within `tolerance` (per channel, 0..255) of a colour,
// inside the box [x0, x1) x [y0, y1) of a picture: its pixel count and bounding box.
struct Region {
    long pixels = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 one past the last
    int centerX() const { return (x0 + x1) / 2; }
    int centerY() const { return (y0 + y1) / 2; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};
// How many pixels of the box [x0, x1) x [y0, y1) lie within `tolerance` of a colour.
long CountMatching(const Picture& p, const unsigned char rgb[3], int tolerance, int x0, int y0, int x1,
                   int y1);
Region LargestRegion(const Picture& p, const unsigned char rgb[3], int tolerance, int x0, int y0, int x1,
                     int y1);

}  // namespace munch::test
