// Canvas paths of the game's screens, named alike in the level scene and the screens' fixture scenes.
#pragma once

namespace munch::test {
inline constexpr const char* kStart = "/Canvas/StartPanel";
inline constexpr const char* kPopup = "/Canvas/StartPanel/Popup";
inline constexpr const char* kInGame = "/Canvas/InGamePanel";
inline constexpr const char* kJoystick = "/Canvas/JoystickPanel";
inline constexpr const char* kComplete = "/Canvas/LevelCompletePanel";
inline constexpr const char* kFailed = "/Canvas/LevelFailedPanel";
inline constexpr const char* kNewSkin = "/Canvas/NewSkinPanel";
inline constexpr const char* kSettings = "/Canvas/SettingsPanel";
inline constexpr const char* kShop = "/Canvas/SkinShopPanel";
}  // namespace munch::test
