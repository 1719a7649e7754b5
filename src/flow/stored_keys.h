// The keys the game keeps in the persistent store, each declared once with the one rule that reads
// it. Every reader and writer of the game goes through ReadStored / WriteStored / AddStored below,
// never through the store's raw GetInt/GetFloat, so two screens can never disagree about a damaged
// value, and a typo or a wrong kind (a switch read as a counter) does not compile.
//
// Adding a key: one line in `keys` with its kind, and its entry in `keys::kAll` (the table tests
// walk it). A key of a new kind gets a key struct, its rule in stored_keys.cpp and a row of bad
// values in tests/flow/stored_keys_test.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace munch {

class Store;
class ServicesSystem;
class World;

// A count or an index: valid over 0..INT_MAX. Negatives, integers beyond 32 bits, NaN, infinities,
// text, blobs and reals outside that range read 0; reals inside it are truncated. A value past the
// end of a list is kept and counted on: it is clamped only where it indexes. Writes and sums
// saturate at 0 and INT_MAX instead of wrapping.
struct CounterKey {
    const char* name;
};
// A switch stored as an "off" flag: absent or a stored 0 (integer or real) reads on, ANY other value
// off (1, -7, 0.5, NaN, text...), so a damaged store never shows "OFF" while acting on.
struct SwitchKey {
    const char* name;
};
// A fraction in [0, 1]: values outside are clamped (+inf reads 1); NaN, text and blobs read 0.
struct FractionKey {
    const char* name;
};

namespace keys {
inline constexpr CounterKey kCurrentLevel{"CurrentLevel"};                // level to play next
inline constexpr CounterKey kLevelProgress{"LevelProgress"};              // 0..3 within a theme
inline constexpr CounterKey kEnvironmentProgress{"EnvironmentProgress"};  // theme index
inline constexpr CounterKey kCoins{"Coins"};                              // balance
inline constexpr CounterKey kLastSkin{"LastSkin"};                        // current skin index
inline constexpr FractionKey kLastFill{"LastFill"};                       // towards the next skin
inline constexpr SwitchKey kMusic{"Music"};
inline constexpr SwitchKey kSFX{"SFX"};
inline constexpr SwitchKey kVibrations{"Vibrations"};
// Keys the game adds to the catalogue; none is written before the player wins, claims or buys.
inline constexpr CounterKey kWinsSinceBonus{"WinsSinceBonus"};  // 1..kRegularWinsPerBonus
inline constexpr CounterKey kOwnedSkins{"OwnedSkins"};          // bit i set: skin i owned
inline constexpr CounterKey kChosenSkin{"ChosenSkin"};          // the worn skin, with OwnedSkins

// Every key with its kind, for the tests and tools that walk them all.
enum class Kind { Counter, Switch, Fraction };
struct AnyKey {
    const char* name;
    Kind kind;
    constexpr AnyKey(CounterKey k) : name(k.name), kind(Kind::Counter) {}
    constexpr AnyKey(SwitchKey k) : name(k.name), kind(Kind::Switch) {}
    constexpr AnyKey(FractionKey k) : name(k.name), kind(Kind::Fraction) {}
};
inline constexpr AnyKey kAll[] = {
    kCurrentLevel, kLevelProgress, kEnvironmentProgress, kCoins,          kLastSkin,   kLastFill,
    kMusic,        kSFX,           kVibrations,          kWinsSinceBonus, kOwnedSkins, kChosenSkin};
}  // namespace keys

// The readers: what the stored value means under the key's rule. Reading never writes.
int ReadStored(const Store& store, CounterKey key);
bool ReadStored(const Store& store, SwitchKey key);  // true: on
float ReadStored(const Store& store, FractionKey key);

// The writers. A counter is stored held in 0..INT_MAX, a fraction in [0, 1] (NaN as 0).
void WriteStored(Store& store, CounterKey key, int64_t value);
void WriteStored(Store& store, SwitchKey key, bool on);
void WriteStored(Store& store, FractionKey key, float value);
// Read, add `delta` (negative to take away) and write, saturating; returns what was stored.
int AddStored(Store& store, CounterKey key, int64_t delta);

// The rules themselves, on a value as the store holds it (tests and tools).
int CounterValue(int64_t stored);
int CounterValue(double stored);
int CounterSum(int64_t a, int64_t b);  // a + b held in 0..INT_MAX
float FractionValue(double stored);
// What a switch button stores.
constexpr int SwitchStoredValue(bool on) {
    return on ? 0 : 1;
}

// The device services of the world. A world built without them (a bare test world) gets in-memory
// stand-ins on first use, with one error in the log, so the game goes on and the fault is visible.
ServicesSystem& GameServices(World& world);
Store& GameStore(World& world);

// The skin-progress step of the new-skin screen (its one rule, which the key-life tests run too):
// `fill` + 0.2 in single precision, capped at 1.0; the skin is complete at 1.0. Five steps from 0.0
// give exactly 1.0f.
float NextSkinFill(float fill);

// Levels in a theme: the start screen's marker row, and the count at which the theme is complete.
inline constexpr int kLevelsPerTheme = 3;
// The start screen's theme step (its one rule, which the key-life tests run too): once the stored
// "LevelProgress" has reached kLevelsPerTheme, stores 0 there and the next theme, in one
// transaction, and returns true; otherwise stores nothing. Bonus levels never take it.
bool TakeThemeStep(Store& store);

// The bonus level's schedule: the reload after the kRegularWinsPerBonus-th regular win since the
// last bonus loads the bonus scene. The count is stored by the win itself (in its transaction), so
// the reload only reads it; it runs 1, 2, 3, 1, ... and a bonus that is lost is not offered again.
inline constexpr int kRegularWinsPerBonus = 3;
// The stored count, read as 0 when absent or outside 0..kRegularWinsPerBonus (a damaged store).
int ReadWinsSinceBonus(const Store& store);
// What a regular win stores: the count after it, starting again at 1 after a bonus was due.
constexpr int NextWinsSinceBonus(int stored) {
    return stored % kRegularWinsPerBonus + 1;
}
// Whether the reload after the win that stored `stored` goes to the bonus level.
constexpr bool BonusIsDue(int stored) {
    return stored == kRegularWinsPerBonus;
}

}  // namespace munch
