// The nine keys the game keeps in the persistent store, and the one rule for reading the three
// settings switches. Every reader and writer names its key through these constants, so a typo cannot
// create a tenth key. Values read 0 (0.0) when absent; the switches are stored as "off" flags so that
// a fresh install has everything on without writing anything.
#pragma once

#include <string_view>

namespace munch {

class Store;
class ServicesSystem;
class World;

namespace keys {
inline constexpr const char* kCurrentLevel = "CurrentLevel";                // int: level to play next
inline constexpr const char* kLevelProgress = "LevelProgress";              // int: 0..3 within a theme
inline constexpr const char* kEnvironmentProgress = "EnvironmentProgress";  // int: theme index
inline constexpr const char* kCoins = "Coins";                              // int: balance, >= 0
inline constexpr const char* kLastSkin = "LastSkin";                        // int: current skin index
inline constexpr const char* kLastFill = "LastFill";                        // float: 0..1 towards next skin
inline constexpr const char* kMusic = "Music";                              // int switch: 0 on, else off
inline constexpr const char* kSFX = "SFX";                                  // int switch: 0 on, else off
inline constexpr const char* kVibrations = "Vibrations";                    // int switch: 0 on, else off
}  // namespace keys

// The switch rule shared by the vibration gate, the sound manager and the settings screen: 0 (or
// absent) is on and ANY other value is off, so a damaged store never shows "OFF" while acting on.
constexpr bool SwitchIsOn(int storedValue) {
    return storedValue == 0;
}
// What a switch button stores.
constexpr int SwitchStoredValue(bool on) {
    return on ? 0 : 1;
}
// Reads a switch key ("Music", "SFX", "Vibrations") from the store with the rule above.
bool ReadSwitch(const Store& store, std::string_view key);

// The device services of the world. A world built without them (a bare test world) gets in-memory
// stand-ins on first use, with one error in the log, so the game goes on and the fault is visible.
ServicesSystem& GameServices(World& world);
Store& GameStore(World& world);

// The skin-progress step of the new-skin screen: `fill` + 0.2 in single precision, capped at 1.0.
// Five steps from 0.0 give exactly 1.0f.
float NextSkinFill(float fill);

}  // namespace munch
