// The player's skins: which are owned, which is worn, the free unlock of the new-skin screen and the
// purchase of the skin shop. "LastSkin" keeps counting free unlocks and skins 0..LastSkin are always
// owned. Until the player buys or chooses a skin nothing else is stored and the worn skin is
// "LastSkin" clamped to the table (as before the shop); from then on "OwnedSkins" (a bit per skin)
// and "ChosenSkin" are written together and add the bought skins and the choice. Every change is one
// store transaction.
#pragma once

#include <cstdint>

namespace munch {

class GameManager;
class Store;

// Skins fit in the bits of the stored int.
inline constexpr int kMaxSkins = 31;

using SkinSet = uint32_t;  // bit i: skin i
constexpr SkinSet SkinBit(int skin) {
    return SkinSet{1} << skin;
}

// The owned skins of a table of `skinCount` skins (1..kMaxSkins); skin 0 is always owned, and bits
// of a damaged store beyond the table are dropped.
SkinSet ReadOwnedSkins(const Store& store, int skinCount);
// The stored choice once the wardrobe is written and when it names an owned skin, else -1.
int ReadChosenSkin(const Store& store, int skinCount);
// The skin the player wears: the choice, else "LastSkin" clamped to the table.
int WornSkin(const Store& store, int skinCount);
// The lowest skin of the table not in `owned`, or -1 when every skin is owned.
int LowestSkinNotOwned(SkinSet owned, int skinCount);

// The new-skin screen's claim, in one transaction: "LastFill" 0, "LastSkin" + 1, and the lowest
// skin not yet owned becomes owned and worn. Returns that skin, or -1 when every skin was owned.
int ClaimFreeSkin(Store& store, int skinCount);

// Wears an owned skin. False (nothing written) for a skin not owned or outside the table; nothing
// is written either when it is already the worn one.
bool ChooseSkin(Store& store, int skin, int skinCount);

enum class SkinPurchase { Bought, NotEnoughCoins, AlreadyOwned, NoSuchSkin };
const char* SkinPurchaseName(SkinPurchase p);

// Buys `skin` for `price` coins: the debit (DecreaseTotalCoinsBy, so the balance never goes below
// 0 and every coin label follows), the owned set and the choice in one store transaction. Nothing
// is written when it fails.
SkinPurchase BuySkin(GameManager& gm, int skin, int price, int skinCount);

}  // namespace munch
