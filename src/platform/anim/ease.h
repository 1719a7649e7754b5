// Easing curves by name, shared by tweens and keyframed animation clips. The curves are tweeny's
// (Robert Penner's equations, libtweeny-dev); this file only maps our names onto them so that scene
// and clip files can write "OutBack" and game code can pass Ease::OutBack.
#pragma once

#include <cstdint>
#include <string_view>

namespace munch {

enum class Ease : uint8_t {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    OutBounce,
    OutElastic,
    Count
};

// Eased progress for t in [0, 1] (t is clamped); 0 -> 0 and 1 -> 1, back and elastic curves overshoot.
float ApplyEase(Ease ease, float t);
// "OutBack", "outBack" and "out_back" all name Ease::OutBack. False for an unknown name.
bool ParseEase(std::string_view name, Ease& out);
const char* EaseName(Ease ease);

}  // namespace munch
