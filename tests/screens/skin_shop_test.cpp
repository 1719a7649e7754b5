// The skin shop in the game's own level scene, through taps: reached from the start screen, a tile
// per skin (owned ones without a price, locked ones with theirs), browsing that stores nothing, a
// purchase refused with its reason, a purchase that pays, dresses the player and relabels every
// wallet, wearing an owned skin again, and the Enter and Escape marks of its two buttons.
#include <gtest/gtest.h>

#include "flow/stored_keys.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "real_scene_fixture.h"
#include "screens/skin_shop_panel_controller.h"
#include "support/screen_paths.h"

namespace munch::test {
namespace {

// Drives the shop with taps and keys in a loaded scene, then reads back label texts, active
// states, stored values and the player's drawn material. Tests that need coins put them in the
// store before Open, which loads the scene, taps through from the start screen and keeps the
// shop's controller in shop_. Expected prices come from that controller, so they follow the
// scene's own list. Two tests also hang a write observer on the store to see what a tap on the buy
// button commits.
constexpr const char* kBuy = "/Canvas/SkinShopPanel/Card/BuyButton";
constexpr const char* kMessage = "/Canvas/SkinShopPanel/Card/Message";

// Tile(3) gives the path ending in Grid/Tile3; the helpers below append /State or /Price to reach
// a tile's children.
std::string Tile(int i) {
    return "/Canvas/SkinShopPanel/Card/Grid/Tile" + std::to_string(i);
}

class SkinShop : public RealScene {
  protected:
    // Returns void because the ASSERT macros leave a function with a bare return.
    void Open() {
        Load();
        Tap("/Canvas/StartPanel/TopBar/SkinsButton");
        Step();
        ASSERT_TRUE(Active(kShop));
        shop_ = world().Find(kShop)->Get<SkinShopPanelController>();
        ASSERT_NE(shop_, nullptr);
    }
    int Price(int skin) const { return shop_->prices[static_cast<size_t>(skin)]; }
    std::string State(int i) { return Text(Tile(i) + "/State"); }
    bool PriceShown(int i) { return Active(Tile(i) + "/Price"); }
    std::string PlayerMaterial() {
        return world().Find("/Player/Models/Small/Body")->Get<MeshRenderer>()->drawnMaterial()->name();
    }
    SkinShopPanelController* shop_ = nullptr;
};

TEST_F(SkinShop, OpensFromTheStartScreenAndBrowsingStoresNothing) {
    Open();
    const int n = shop_->skinCount();
    // An assertion, not an expectation: the loop and the tap on tile 5 need the tiles to exist.
    ASSERT_EQ(n, 8);
    EXPECT_EQ(State(0), "WEARING");
    EXPECT_FALSE(PriceShown(0));
    for (int i = 1; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(PriceShown(i));
        EXPECT_EQ(Text(Tile(i) + "/Price/Amount"), std::to_string(Price(i)));
        EXPECT_EQ(State(i), "");
    }
    EXPECT_FALSE(Active(kBuy)) << "the worn skin is selected at opening";
    // Taken after opening, so keys stored while the scene loads are not counted as browsing.
    const std::vector<Store::Item> before = store().Entries();
    Tap(Tile(5));
    Step();
    EXPECT_TRUE(Active(kBuy));
    EXPECT_EQ(Text(kBuy + std::string("/Label")), "BUY " + std::to_string(Price(5)));
    EXPECT_EQ(Text(kMessage), "THIS SKIN COSTS " + std::to_string(Price(5)) + " COINS");
    Tap(Tile(0));
    Step();
    EXPECT_FALSE(Active(kBuy));
    Tap("/Canvas/SkinShopPanel/Card/CloseButton");
    Step();
    EXPECT_FALSE(Active(kShop));
    EXPECT_TRUE(Active("/Canvas/StartPanel"));
    EXPECT_EQ(store().Entries().size(), before.size()) << "looking writes no key";
}

TEST_F(SkinShop, APurchaseWithoutEnoughCoinsSaysWhyAndWritesNothing) {
    store().SetInt("Coins", 100);
    Open();
    const int coins = 100;
    Tap(Tile(3));
    Step();
    int commits = 0;
    // Set after the tile is selected, so only the buy tap is watched; each durable write adds one
    // and others add nothing.
    store().SetWriteObserver(
        [&](bool durable, bool, const std::vector<Store::Item>&) { commits += durable; });
    Tap(kBuy);
    Step();
    // The observer refers to the local commits, so it is taken off before that variable goes.
    store().SetWriteObserver({});
    EXPECT_EQ(Text(kMessage), "NOT ENOUGH COINS: " + std::to_string(Price(3) - coins) + " MORE NEEDED");
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(store().GetInt("Coins"), coins);
    EXPECT_TRUE(PriceShown(3));
    EXPECT_EQ(PlayerMaterial(), "skin0_small");
}

TEST_F(SkinShop, APurchasePaysDressesThePlayerAndWearingAnOwnedSkinAgain) {
    store().SetInt("Coins", 5000);
    Open();
    Tap(Tile(3));
    Step();
    std::vector<std::vector<std::string>> commits;
    store().SetWriteObserver([&](bool durable, bool, const std::vector<Store::Item>& items) {
        if (!durable) return;
        commits.emplace_back();
        for (const Store::Item& i : items) commits.back().push_back(i.key);
        // Sorting makes the check independent of the order in which the store reports keys, hence
        // the alphabetical list expected below.
        std::sort(commits.back().begin(), commits.back().end());
    });
    Tap(kBuy);
    Step();
    const int left = 5000 - Price(3);
    ASSERT_EQ(commits.size(), 1u) << "debit, owned set and choice in one transaction";
    EXPECT_EQ(commits[0], (std::vector<std::string>{"ChosenSkin", "Coins", "OwnedSkins"}));
    EXPECT_EQ(store().GetInt("Coins"), left);
    for (const char* wallet :
         {"/Canvas/StartPanel/TopBar/Wallet/Coins", "/Canvas/SkinShopPanel/Card/Wallet/Coins"})
        EXPECT_EQ(Text(wallet), std::to_string(left)) << wallet;
    EXPECT_EQ(State(3), "WEARING");
    EXPECT_EQ(State(0), "OWNED");
    EXPECT_FALSE(PriceShown(3));
    EXPECT_FALSE(Active(kBuy));
    EXPECT_EQ(PlayerMaterial(), "skin3_small") << "dressed at once";

    // One tap on an owned tile puts the skin on; the buy button takes no part.
    Tap(Tile(0));
    Step();
    EXPECT_EQ(State(0), "WEARING");
    EXPECT_EQ(State(3), "OWNED");
    EXPECT_EQ(PlayerMaterial(), "skin0_small");
    EXPECT_EQ(store().GetInt("Coins"), left) << "wearing an owned skin is free";

    // The next scene dresses the player in the choice.
    Load();
    EXPECT_EQ(PlayerMaterial(), "skin0_small");
    EXPECT_EQ(store().GetInt("ChosenSkin"), 0);
}

TEST_F(SkinShop, EnterBuysTheSelectedSkinAndEscapeCloses) {
    store().SetInt("Coins", 5000);
    Open();
    InputDriver in(world());
    // Opening selects the worn skin, so Enter finds no visible button to press and the coins stay
    // at 5000.
    in.Key(Key::Enter);
    in.Step();
    EXPECT_EQ(store().GetInt("Coins"), 5000) << "no locked skin selected: the buy button is hidden";
    Tap(Tile(2));
    in.Key(Key::Enter);
    in.Step();
    EXPECT_EQ(store().GetInt("Coins"), 5000 - Price(2));
    EXPECT_EQ(State(2), "WEARING");
    // Buying leaves the shop open, which gives Escape below something to close.
    EXPECT_TRUE(Active(kShop));
    in.Key(Key::Escape);
    in.Step();
    EXPECT_FALSE(Active(kShop));
    EXPECT_TRUE(Active("/Canvas/StartPanel"));
}

}  // namespace
}  // namespace munch::test
