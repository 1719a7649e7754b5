// Tiles, selection and purchase of the skin shop. Every decision about owning and wearing is the
// wardrobe's (flow/wardrobe.h); this screen only shows it and forwards the taps.
#include "screens/skin_shop_panel_controller.h"

#include <algorithm>
#include <string>

#include "flow/game_manager.h"
#include "flow/stored_keys.h"
#include "flow/wardrobe.h"
#include "monsters/player_skin_manager.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"

namespace munch {

// Lets the player browse, wear and buy skins, with one index shared by pictures, prices and tiles.
// Opening, selecting and buying each end in Refresh, which redraws the whole grid from the store
// and selected_, so no tile keeps a state of its own. Each of these paths first checks Validate,
// because Refresh indexes the three lists without checks. After a change of skin the shown player,
// if one is set, is told to apply it.
void SkinShopPanelController::SkinTile::Reflect(Reflector<SkinTile>& r) {
    r.field("picture", &SkinTile::picture)
        .field("priceTag", &SkinTile::priceTag)
        .field("priceText", &SkinTile::priceText)
        .field("stateText", &SkinTile::stateText)
        .field("selection", &SkinTile::selection);
}

void SkinShopPanelController::Reflect(Reflector<SkinShopPanelController>& r) {
    r.field("skinImage", &SkinShopPanelController::skinImage)
        .field("prices", &SkinShopPanelController::prices)
        .field("tiles", &SkinShopPanelController::tiles)
        .field("buyButton", &SkinShopPanelController::buyButton)
        .field("buyText", &SkinShopPanelController::buyText)
        .field("messageText", &SkinShopPanelController::messageText)
        .field("playerSkin", &SkinShopPanelController::playerSkin)
        .field("lockedTint", &SkinShopPanelController::lockedTint);
    // Kept at run time (a scene leaves them alone), registered so that the dump shows them.
    r.field("selected", &SkinShopPanelController::selected_);
    r.op("Open", &SkinShopPanelController::Open)
        .op("Close", &SkinShopPanelController::Close)
        .op("SelectTile", &SkinShopPanelController::SelectTile)
        .op("BuyButton", &SkinShopPanelController::BuyButton);
}

// The cap keeps each index within what a SkinSet is asked to hold. Validate rejects longer lists,
// so past that check this equals the size of each list.
int SkinShopPanelController::skinCount() const {
    return static_cast<int>(std::min<size_t>(skinImage.size(), kMaxSkins));
}

// --- engine callbacks ---

void SkinShopPanelController::Awake() {
    if (const char* problem = Validate())
        LogError("screens: SkinShopPanelController on '" + object()->path() + "': " + problem);
}

void SkinShopPanelController::Start() {
    if (Validate() != nullptr) return;
    selected_ = WornSkin(GameStore(world()), skinCount());
    Refresh();
}

const char* SkinShopPanelController::Validate() const {
    if (skinImage.empty()) return "'skinImage' is empty (expected one picture per skin)";
    if (skinImage.size() > static_cast<size_t>(kMaxSkins)) return "'skinImage' holds more than 31 skins";
    // Equal sizes let one skin index serve all three lists: 5 pictures with 4 prices would make
    // Refresh read past the end of prices.
    if (prices.size() != skinImage.size()) return "'prices' expects one price per picture of 'skinImage'";
    if (tiles.size() != skinImage.size()) return "'tiles' expects one tile per picture of 'skinImage'";
    for (int p : prices) {
        // Zero is accepted, so a skin may cost nothing.
        if (p < 0) return "'prices' holds a negative price";
    }
    for (const SkinTile& t : tiles) {
        if (!t.picture || !t.priceTag || !t.priceText || !t.stateText || !t.selection)
            return "a tile of 'tiles' lacks its picture, priceTag, priceText, stateText or selection";
    }
    if (!buyButton || !buyText || !messageText) return "'buyButton', 'buyText' and 'messageText' must be set";
    return nullptr;
}

// --- operations ---

void SkinShopPanelController::Open() {
    // The panel is shown even when the set-up is invalid; only the filling of its tiles is
    // skipped.
    object()->SetActive(true);
    if (Validate() != nullptr) return;
    // A selection left from an earlier visit is dropped, so the shop reopens on the worn skin.
    selected_ = WornSkin(GameStore(world()), skinCount());
    Say("TAP A SKIN TO WEAR OR BUY IT");
    Refresh();
}

void SkinShopPanelController::Close() {
    object()->SetActive(false);
}

// Selecting an owned skin wears it at once; selecting another only marks it and states its price,
// leaving the purchase to BuyButton. An index outside the list is ignored.
void SkinShopPanelController::SelectTile(int skin) {
    if (Validate() != nullptr || skin < 0 || skin >= skinCount()) return;
    selected_ = skin;
    Store& store = GameStore(world());
    const bool owned = (ReadOwnedSkins(store, skinCount()) & SkinBit(skin)) != 0;
    if (owned) {
        // Read before ChooseSkin, since afterwards the previous choice could no longer be
        // compared. Tapping the skin already worn thus does not apply it to the player again.
        const int before = WornSkin(store, skinCount());
        ChooseSkin(store, skin, skinCount());
        if (before != skin && playerSkin != nullptr) playerSkin->ApplyWornSkin();
        Say("NOW WEARING IT");
    } else {
        Say(("THIS SKIN COSTS " + std::to_string(prices[static_cast<size_t>(skin)]) + " COINS").c_str());
    }
    Refresh();
}

void SkinShopPanelController::BuyButton() {
    if (Validate() != nullptr) return;
    GameManager* gm = GameManager::Instance;
    // Browsing needs only the store, but a purchase goes through the GameManager, so its absence
    // is logged and the selection stays as it was.
    if (gm == nullptr) {
        LogError("screens: SkinShopPanelController on '" + object()->path() +
                 "': a purchase expects the scene's GameManager, there is none");
        return;
    }
    // selected_ is in range here because it comes either from WornSkin or from SelectTile's
    // checked index.
    const int price = prices[static_cast<size_t>(selected_)];
    switch (BuySkin(*gm, selected_, price, skinCount())) {
        case SkinPurchase::Bought:
            // ChooseSkin is not called on this path: BuySkin must already have made the new skin
            // the worn one for ApplyWornSkin to show it.
            if (playerSkin != nullptr) playerSkin->ApplyWornSkin();
            Say("IT'S YOURS! NOW WEARING IT");
            break;
        case SkinPurchase::NotEnoughCoins:
            // The shortfall is price less balance: a price of 500 with 320 coins reports 180.
            Say(("NOT ENOUGH COINS: " + std::to_string(price - gm->GetCoins()) + " MORE NEEDED").c_str());
            break;
        case SkinPurchase::AlreadyOwned:
            Say("YOU OWN THIS SKIN ALREADY");
            break;
        case SkinPurchase::NoSuchSkin:
            Say("THIS SKIN IS NOT FOR SALE");
            break;
    }
    Refresh();
}

// --- the grid ---

void SkinShopPanelController::Say(const char* text) {
    messageText->SetText(text);
}

// Callers must have passed Validate. Ownership and the worn skin are read once before the loop, so
// all tiles show the same state of the store.
void SkinShopPanelController::Refresh() {
    const Store& store = GameStore(world());
    const SkinSet owned = ReadOwnedSkins(store, skinCount());
    const int worn = WornSkin(store, skinCount());
    for (int i = 0; i < skinCount(); ++i) {
        const SkinTile& t = tiles[static_cast<size_t>(i)];
        const bool mine = (owned & SkinBit(i)) != 0;
        t.picture->sprite = skinImage[static_cast<size_t>(i)];
        t.picture->color = mine ? Color(1.0f) : lockedTint;
        t.priceTag->SetActive(!mine);
        t.priceText->SetText(std::to_string(prices[static_cast<size_t>(i)]));
        // Ownership is tested before wearing, so a skin that is not owned is never labelled as
        // worn.
        t.stateText->SetText(!mine ? "" : i == worn ? kWearingText : kOwnedText);
        t.selection->SetActive(i == selected_);
    }
    // The one buy button serves the selected tile: it disappears for an owned skin, and its price
    // text is renewed only while it is shown.
    const bool locked = (owned & SkinBit(selected_)) == 0;
    buyButton->SetActive(locked);
    if (locked) buyText->SetText("BUY " + std::to_string(prices[static_cast<size_t>(selected_)]));
}

MUNCH_REGISTER(SkinShopPanelController);
MUNCH_REGISTER_NAMED(SkinShopPanelController::SkinTile, SkinTile);

}  // namespace munch
