// Maps Ease values onto tweeny's easing functors, evaluated on floats from 0 to 1.
#include "platform/anim/ease.h"

#include <tweeny/easing.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace munch {
namespace {

// Looks easing curves up by name and evaluates them, with the Ease value as the link between the
// two halves. ParseEase compares folded text with this table and casts the matching index to Ease;
// EaseName indexes it the other way. Both rely on the table having the order of the enum, so a new
// curve needs an enumerator, a name at the same position and a case in ApplyEase.
const char* const kNames[] = {"Linear",   "InQuad",     "OutQuad",   "InOutQuad", "InCubic",
                              "OutCubic", "InOutCubic", "InSine",    "OutSine",   "InOutSine",
                              "InBack",   "OutBack",    "InOutBack", "OutBounce", "OutElastic"};
// Compares counts only: a missing name stops the build, but two swapped names would compile and
// parse to each other's curve.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Ease::Count));

std::string Fold(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '_' && c != '-' && c != ' ')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Running a curve from 0 to 1 yields the eased fraction itself, which callers scale to their own
// range: InQuad at t = 0.5 gives 0.25.
float ApplyEase(Ease ease, float t) {
    using E = tweeny::easing;
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear:
            return E::linear.run(t, 0.0f, 1.0f);
        case Ease::InQuad:
            return E::quadraticIn.run(t, 0.0f, 1.0f);
        case Ease::OutQuad:
            return E::quadraticOut.run(t, 0.0f, 1.0f);
        case Ease::InOutQuad:
            return E::quadraticInOut.run(t, 0.0f, 1.0f);
        case Ease::InCubic:
            return E::cubicIn.run(t, 0.0f, 1.0f);
        case Ease::OutCubic:
            return E::cubicOut.run(t, 0.0f, 1.0f);
        case Ease::InOutCubic:
            return E::cubicInOut.run(t, 0.0f, 1.0f);
        case Ease::InSine:
            return E::sinusoidalIn.run(t, 0.0f, 1.0f);
        case Ease::OutSine:
            return E::sinusoidalOut.run(t, 0.0f, 1.0f);
        case Ease::InOutSine:
            return E::sinusoidalInOut.run(t, 0.0f, 1.0f);
        case Ease::InBack:
            return E::backIn.run(t, 0.0f, 1.0f);
        case Ease::OutBack:
            return E::backOut.run(t, 0.0f, 1.0f);
        case Ease::InOutBack:
            return E::backInOut.run(t, 0.0f, 1.0f);
        case Ease::OutBounce:
            return E::bounceOut.run(t, 0.0f, 1.0f);
        case Ease::OutElastic:
            return E::elasticOut.run(t, 0.0f, 1.0f);
        // Count, or a value outside the enum, ends up at the clamped t, which is a linear curve.
        case Ease::Count:
            break;
    }
    return t;
}

// out is written only on a match, so a default set by the caller survives an unknown name.
bool ParseEase(std::string_view name, Ease& out) {
    const std::string key = Fold(name);
    for (size_t i = 0; i < static_cast<size_t>(Ease::Count); ++i) {
        if (Fold(kNames[i]) == key) {
            out = static_cast<Ease>(i);
            return true;
        }
    }
    return false;
}

const char* EaseName(Ease ease) {
    const size_t i = static_cast<size_t>(ease);
    return i < static_cast<size_t>(Ease::Count) ? kNames[i] : "?";
}

}  // namespace munch
