// Puts every engine subsystem into a world, in the order their frame hooks must run: services first
// (the social SDK's callbacks and pause notices arrive at the start of the frame), then the canvas
// (its BeginFrame turns the sampled pointer into button and joystick input), physics, navigation,
// tweens, animation, audio, and rendering last. Game code never builds worlds; the app, the bot, the
// tools and the tests do, through this one function.
#pragma once

#include <string>

#include "platform/scene/world.h"

namespace munch {

// The content folder: MUNCH_CONTENT if set, else the one found relative to the executable (installed:
// <prefix>/share/games/munch; a build folder links it to the source tree's). Throws naming the places
// it looked.
std::string FindContentDir();

// Options of the world a run builds, from the command line or a test.
struct PlatformOptions {
    WorldOptions world;  // contentDir empty: FindContentDir()
    bool windowed = false;
};

// Adds the subsystems and reads the scene list.
void InstallPlatform(World& world, const PlatformOptions& options);
std::unique_ptr<World> CreateWorld(const PlatformOptions& options);

// Gives the world a canvas of this size in points with these safe insets (left, bottom, right, top),
// as a window of that shape would (the canvas layout and the cameras' aspect): replays of recorded
// sessions.
void SetCanvasSize(World& world, const vec2& points, const vec4& safeInsets = vec4(0.0f));

// The player's own pause after this frame's input, as the game loop decides it: Start or Back
// toggle it, and so do Escape or B in play with nothing to close (those keys are then used up, so
// they close nothing behind the veil); a tap resumes. Returns the new state for World::SetPaused.
bool PlayerPauseAfterInput(World& world, bool paused);

// Presses the active button at an object path now (tests); false when there is none.
bool PressButtonAtPath(World& world, const std::string& path);
// Whether an active, interactable button is at the path now; if so, queues its press for the next
// frame's input step (scripts, replays and the bot: the press then reaches a screen shown since the
// last frame after its set-up, and the recorder sees it with the other inputs).
bool QueuePressAtPath(World& world, const std::string& path);

}  // namespace munch
