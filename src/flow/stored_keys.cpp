// The rules of the stored keys, and the store and services as the game reaches them. A world built
// without the services (a bare test world, a tool) gets them on first use, over the world's data
// folder (in memory when it has none), with one error in the log so the missing set-up is seen.
#include "flow/stored_keys.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/services/store.h"

namespace munch {

int CounterValue(int64_t stored) {
    return stored >= 0 && stored <= INT_MAX ? static_cast<int>(stored) : 0;
}

int CounterValue(double stored) {
    // The comparison is false for NaN; INT_MAX + 1 is exact in a double, so truncation stays in range.
    if (!(stored >= 0.0 && stored < static_cast<double>(INT_MAX) + 1.0)) return 0;
    return static_cast<int>(stored);
}

int CounterSum(int64_t a, int64_t b) {
    // Both are at most 64-bit magnitudes the game forms from 32-bit values: clamp before adding.
    const int64_t lo = 0, hi = INT_MAX;
    return static_cast<int>(std::clamp(std::clamp(a, -hi, hi) + std::clamp(b, -hi, hi), lo, hi));
}

float FractionValue(double stored) {
    if (std::isnan(stored)) return 0.0f;
    return static_cast<float>(std::clamp(stored, 0.0, 1.0));
}

int ReadStored(const Store& store, CounterKey key) {
    const Store::Stored v = store.Peek(key.name);
    switch (v.kind) {
        case Store::Stored::Kind::Int:
            return CounterValue(v.i);
        case Store::Stored::Kind::Real:
            return CounterValue(v.f);
        default:
            return 0;
    }
}

bool ReadStored(const Store& store, SwitchKey key) {
    const Store::Stored v = store.Peek(key.name);
    switch (v.kind) {
        case Store::Stored::Kind::Absent:
            return true;
        case Store::Stored::Kind::Int:
            return v.i == 0;
        case Store::Stored::Kind::Real:
            return v.f == 0.0;
        default:
            return false;
    }
}

float ReadStored(const Store& store, FractionKey key) {
    const Store::Stored v = store.Peek(key.name);
    switch (v.kind) {
        case Store::Stored::Kind::Int:
            return FractionValue(static_cast<double>(v.i));
        case Store::Stored::Kind::Real:
            return FractionValue(v.f);
        default:
            return 0.0f;
    }
}

void WriteStored(Store& store, CounterKey key, int64_t value) {
    store.SetInt(key.name, CounterSum(value, 0));
}

void WriteStored(Store& store, SwitchKey key, bool on) {
    store.SetInt(key.name, SwitchStoredValue(on));
}

void WriteStored(Store& store, FractionKey key, float value) {
    store.SetFloat(key.name, FractionValue(value));
}

int AddStored(Store& store, CounterKey key, int64_t delta) {
    const int v = CounterSum(ReadStored(store, key), delta);
    store.SetInt(key.name, v);
    return v;
}

ServicesSystem& GameServices(World& world) {
    if (ServicesSystem* s = world.system<ServicesSystem>()) return *s;
    world.log().Error(
        "flow: the world has no ServicesSystem; the game's store, vibration and analytics expected "
        "one, adding them now over the world's data folder");
    return world.AddSystem<ServicesSystem>(world);
}

Store& GameStore(World& world) {
    return GameServices(world).store;
}

int ReadWinsSinceBonus(const Store& store) {
    const int v = ReadStored(store, keys::kWinsSinceBonus);
    return v <= kRegularWinsPerBonus ? v : 0;
}

float NextSkinFill(float fill) {
    // Single-precision steps on purpose: 0.2f added five times from 0 lands on exactly 1.0f.
    const float next = fill + 0.2f;
    return std::min(next, 1.0f);
}

bool TakeThemeStep(Store& store) {
    if (ReadStored(store, keys::kLevelProgress) < kLevelsPerTheme) return false;
    store.Transaction([&] {
        WriteStored(store, keys::kLevelProgress, 0);
        AddStored(store, keys::kEnvironmentProgress, 1);
    });
    return true;
}

}  // namespace munch
