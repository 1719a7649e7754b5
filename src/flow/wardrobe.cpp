// Owned and worn skins over the store. The wardrobe is implicit (skins 0..LastSkin, the last of them
// worn) until the player buys or chooses; from then on "OwnedSkins" and "ChosenSkin" are written
// together and say the rest. The writes of a claim or a purchase go in one transaction, so a process
// killed in the middle keeps all of them or none.
#include "flow/wardrobe.h"

#include <algorithm>

#include "flow/game_manager.h"
#include "flow/stored_keys.h"
#include "platform/services/store.h"

namespace munch {

namespace {

int ClampCount(int skinCount) {
    return std::clamp(skinCount, 1, kMaxSkins);
}

SkinSet TableMask(int skinCount) {
    return (SkinSet{1} << ClampCount(skinCount)) - 1;
}

int ClampedSkin(int stored, int skinCount) {
    return std::clamp(stored, 0, ClampCount(skinCount) - 1);
}

// What "LastSkin" alone says: skins 0..LastSkin (clamped to the table).
SkinSet OwnedByUnlocks(const Store& store, int skinCount) {
    return (SkinSet{1} << (ClampedSkin(ReadStored(store, keys::kLastSkin), skinCount) + 1)) - 1;
}

// The stored set, when the player has bought or chosen (skin 0's bit is always in it, so 0 is none).
SkinSet StoredSet(const Store& store) {
    return static_cast<SkinSet>(ReadStored(store, keys::kOwnedSkins));
}

// Writes the pair once it says more than "LastSkin" does (or was written before), so a player who
// never bought or chose keeps exactly the keys of before.
void StoreWardrobe(Store& store, SkinSet owned, int worn, int skinCount) {
    if (StoredSet(store) == 0 && owned == OwnedByUnlocks(store, skinCount) &&
        worn == ClampedSkin(ReadStored(store, keys::kLastSkin), skinCount))
        return;
    store.Transaction([&] {
        WriteStored(store, keys::kOwnedSkins, owned | SkinBit(0));
        WriteStored(store, keys::kChosenSkin, worn);
    });
}

}  // namespace

SkinSet ReadOwnedSkins(const Store& store, int skinCount) {
    return ((StoredSet(store) & TableMask(skinCount)) | OwnedByUnlocks(store, skinCount));
}

int ReadChosenSkin(const Store& store, int skinCount) {
    if (StoredSet(store) == 0) return -1;
    const int chosen = ReadStored(store, keys::kChosenSkin);
    if (chosen >= ClampCount(skinCount)) return -1;
    return (ReadOwnedSkins(store, skinCount) & SkinBit(chosen)) != 0 ? chosen : -1;
}

int WornSkin(const Store& store, int skinCount) {
    const int chosen = ReadChosenSkin(store, skinCount);
    return chosen >= 0 ? chosen : ClampedSkin(ReadStored(store, keys::kLastSkin), skinCount);
}

int LowestSkinNotOwned(SkinSet owned, int skinCount) {
    for (int i = 0; i < ClampCount(skinCount); ++i) {
        if ((owned & SkinBit(i)) == 0) return i;
    }
    return -1;
}

int ClaimFreeSkin(Store& store, int skinCount) {
    int unlocked = -1;
    store.Transaction([&] {
        const SkinSet owned = ReadOwnedSkins(store, skinCount);
        unlocked = LowestSkinNotOwned(owned, skinCount);
        WriteStored(store, keys::kLastFill, 0.0f);
        AddStored(store, keys::kLastSkin, 1);
        // The claim makes the unlocked skin the worn one; with every skin owned nothing else changes.
        if (unlocked >= 0) StoreWardrobe(store, owned | SkinBit(unlocked), unlocked, skinCount);
    });
    return unlocked;
}

bool ChooseSkin(Store& store, int skin, int skinCount) {
    if (skin < 0 || skin >= ClampCount(skinCount)) return false;
    const SkinSet owned = ReadOwnedSkins(store, skinCount);
    if ((owned & SkinBit(skin)) == 0) return false;
    if (skin != WornSkin(store, skinCount)) StoreWardrobe(store, owned, skin, skinCount);
    return true;
}

const char* SkinPurchaseName(SkinPurchase p) {
    switch (p) {
        case SkinPurchase::Bought:
            return "bought";
        case SkinPurchase::NotEnoughCoins:
            return "not enough coins";
        case SkinPurchase::AlreadyOwned:
            return "already owned";
        case SkinPurchase::NoSuchSkin:
            return "no such skin";
    }
    return "?";
}

SkinPurchase BuySkin(GameManager& gm, int skin, int price, int skinCount) {
    Store& store = GameStore(gm.world());
    if (skin < 0 || skin >= ClampCount(skinCount) || price < 0) return SkinPurchase::NoSuchSkin;
    const SkinSet owned = ReadOwnedSkins(store, skinCount);
    if ((owned & SkinBit(skin)) != 0) return SkinPurchase::AlreadyOwned;
    if (gm.GetCoins() < price) return SkinPurchase::NotEnoughCoins;
    store.Transaction([&] {
        gm.DecreaseTotalCoinsBy(price);
        WriteStored(store, keys::kOwnedSkins, owned | SkinBit(skin));
        WriteStored(store, keys::kChosenSkin, skin);
    });
    return SkinPurchase::Bought;
}

}  // namespace munch
