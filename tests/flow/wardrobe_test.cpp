// The skin rules over the store: what is owned and worn for every kind of stored state, the skin
// shop's purchase (bought, not enough coins, already owned, no such skin) with its single commit,
// the free unlock of the new-skin screen, and the choice of an owned skin.
#include "flow/wardrobe.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "flow/stored_keys.h"
#include "flow_fixture.h"

namespace munch {
namespace {

using test::CommitLog;
using test::FlowWorld;
using test::LevelScene;
using test::TempDir;

// Every call under test gets this table size, so the valid skins are 0..7 and a full set is 0xFF.
// The rows that use skin 8 rely on it being the first index past the table and must move if this
// number does.
constexpr int kSkins = 8;
// Put skips this value instead of writing it, so no row can test INT32_MIN as a stored number.
constexpr int kAbsent = INT32_MIN;  // a key not stored

// Builds a set by OR-ing one bit per skin, so order and repeats don't matter: Set({0, 2}) is 0x05.
SkinSet Set(std::initializer_list<int> skins) {
    SkinSet s = 0;
    for (int i : skins) s |= SkinBit(i);
    return s;
}

// An absent key is left out rather than written as 0, so the rules meet a store that really lacks
// it.
void Put(Store& store, CounterKey key, int value) {
    if (value != kAbsent) store.SetInt(key.name, value);
}

struct StateCase {
    const char* name;
    int lastSkin, owned, chosen;  // stored values (kAbsent: not stored)
    // What the rules make of the three stored values, which need not equal `owned`: skin 0 is in
    // the set even when its bit was not stored.
    SkinSet readOwned;
    int worn;
};

class WardrobeState : public ::testing::TestWithParam<StateCase> {};

TEST_P(WardrobeState, OwnedAndWornFromTheStore) {
    const StateCase& c = GetParam();
    Store store{std::filesystem::path{}};
    Put(store, keys::kLastSkin, c.lastSkin);
    Put(store, keys::kOwnedSkins, c.owned);
    Put(store, keys::kChosenSkin, c.chosen);
    EXPECT_EQ(ReadOwnedSkins(store, kSkins), c.readOwned);
    EXPECT_EQ(WornSkin(store, kSkins), c.worn);
}

// Without a stored set, LastSkin alone decides: 3 owns 0..3, 20 is held to 0..7 and -4 counts as
// 0. A stored set of 0x7F04 loses bits 8 to 14, keeps bit 2 and gains skin 0, giving {0, 2}. A
// stored -1 would have every bit set, so it is taken as damage and leaves only skin 0. A choice of
// 99, or of a skin not owned, falls back to the latest unlock, but -3 reads as 0, which is owned
// and therefore worn.
INSTANTIATE_TEST_SUITE_P(
    Rows, WardrobeState,
    ::testing::Values(
        StateCase{"freshInstall", kAbsent, kAbsent, kAbsent, Set({0}), 0},
        StateCase{"threeFreeUnlocks", 3, kAbsent, kAbsent, Set({0, 1, 2, 3}), 3},
        StateCase{"unlocksPastTheTable", 20, kAbsent, kAbsent, 0xFFu, 7},
        StateCase{"negativeLastSkin", -4, kAbsent, kAbsent, Set({0}), 0},
        StateCase{"boughtAndChosen", 1, static_cast<int>(Set({0, 1, 5})), 5, Set({0, 1, 5}), 5},
        StateCase{"chosenAnEarlierSkin", 3, static_cast<int>(Set({0, 1, 2, 3})), 1, Set({0, 1, 2, 3}), 1},
        StateCase{"chosenWithoutTheSetIsIgnored", 3, kAbsent, 1, Set({0, 1, 2, 3}), 3},
        StateCase{"chosenNotOwnedIsIgnored", 2, static_cast<int>(Set({0, 1, 2})), 6, Set({0, 1, 2}), 2},
        StateCase{"chosenOutsideTheTable", 2, static_cast<int>(Set({0, 1, 2})), 99, Set({0, 1, 2}), 2},
        StateCase{"chosenNegativeReadsTheFirstSkin", 2, static_cast<int>(Set({0, 1, 2})), -3, Set({0, 1, 2}),
                  0},
        StateCase{"ownedBitsBeyondTheTableDropped", 0, 0x7F04, 9, Set({0, 2}), 0},
        StateCase{"ownedNegativeIsDamage", 0, -1, 4, Set({0}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PurchaseCase {
    const char* name;
    int coins, lastSkin, owned, chosen;  // before
    int skin, price;
    SkinPurchase result;
    // Equals `coins` when the purchase fails, except that an absent balance reads as 0.
    int coinsAfter;
    SkinSet ownedAfter;
    int wornAfter;
};

class WardrobePurchase : public ::testing::TestWithParam<PurchaseCase> {};

TEST_P(WardrobePurchase, OneCommitOrNothing) {
    const PurchaseCase& c = GetParam();
    TempDir data;
    FlowWorld f(data.path());
    // BuySkin works through the game manager, not the bare store, so this test needs a loaded
    // level, while the claim and choice tests do without one.
    f.LoadLevel(LevelScene(), "purchase");
    f.Step();
    Put(f.store(), keys::kCoins, c.coins);
    Put(f.store(), keys::kLastSkin, c.lastSkin);
    Put(f.store(), keys::kOwnedSkins, c.owned);
    Put(f.store(), keys::kChosenSkin, c.chosen);
    // Attached after the Puts, so the log holds only what BuySkin commits and not the setup's own
    // writes.
    CommitLog commits(f.store());

    EXPECT_EQ(BuySkin(f.gm(), c.skin, c.price, kSkins), c.result) << SkinPurchaseName(c.result);
    EXPECT_EQ(f.store().GetInt(keys::kCoins.name), c.coinsAfter);
    EXPECT_EQ(ReadOwnedSkins(f.store(), kSkins), c.ownedAfter);
    EXPECT_EQ(WornSkin(f.store(), kSkins), c.wornAfter);
    if (c.result == SkinPurchase::Bought) {
        // An ASSERT, because the next check reads commit 0 and needs it to exist.
        ASSERT_EQ(commits.commits.size(), 1u) << "a kill between two commits would keep half a purchase";
        // LastSkin must not be among the keys: a purchase leaves the count of free unlocks alone.
        EXPECT_EQ(commits.SortedKeys(0), (std::vector<std::string>{"ChosenSkin", "Coins", "OwnedSkins"}));
        // No frame is stepped after the purchase, so the label has to be up to date by the time
        // BuySkin returns.
        EXPECT_EQ(f.Text("/Canvas/StartPanel/Coins"), std::to_string(c.coinsAfter)) << "coin labels follow";
    } else {
        EXPECT_TRUE(commits.commits.empty()) << "a failed purchase writes nothing";
    }
}

// "bought" leaves 1500 - 1200 = 300, and a balance equal to the price is enough. In "exactBalance"
// no set is stored yet, so the free unlocks {0, 1} from LastSkin have to be carried into the new
// one: {0, 1, 4}. Skin 0 is already owned even at price 0. A price of -50 is refused as
// NoSuchSkin; a plain balance check would let it through, and subtracting it would add coins.
INSTANTIATE_TEST_SUITE_P(
    Rows, WardrobePurchase,
    ::testing::Values(PurchaseCase{"bought", 1500, kAbsent, kAbsent, kAbsent, 3, 1200, SkinPurchase::Bought,
                                   300, Set({0, 3}), 3},
                      PurchaseCase{"exactBalance", 1200, 1, kAbsent, kAbsent, 4, 1200, SkinPurchase::Bought,
                                   0, Set({0, 1, 4}), 4},
                      PurchaseCase{"secondPurchase", 900, 0, static_cast<int>(Set({0, 3})), 3, 5, 900,
                                   SkinPurchase::Bought, 0, Set({0, 3, 5}), 5},
                      PurchaseCase{"oneCoinShort", 1199, kAbsent, kAbsent, kAbsent, 3, 1200,
                                   SkinPurchase::NotEnoughCoins, 1199, Set({0}), 0},
                      PurchaseCase{"noCoins", kAbsent, kAbsent, kAbsent, kAbsent, 1, 10,
                                   SkinPurchase::NotEnoughCoins, 0, Set({0}), 0},
                      PurchaseCase{"ownedByAFreeUnlock", 5000, 2, kAbsent, kAbsent, 1, 1200,
                                   SkinPurchase::AlreadyOwned, 5000, Set({0, 1, 2}), 2},
                      PurchaseCase{"ownedByAPurchase", 5000, 0, static_cast<int>(Set({0, 6})), 6, 6, 1200,
                                   SkinPurchase::AlreadyOwned, 5000, Set({0, 6}), 6},
                      PurchaseCase{"theFirstSkin", 5000, kAbsent, kAbsent, kAbsent, 0, 0,
                                   SkinPurchase::AlreadyOwned, 5000, Set({0}), 0},
                      PurchaseCase{"pastTheTable", 5000, kAbsent, kAbsent, kAbsent, 8, 1200,
                                   SkinPurchase::NoSuchSkin, 5000, Set({0}), 0},
                      PurchaseCase{"negativeSkin", 5000, kAbsent, kAbsent, kAbsent, -1, 1200,
                                   SkinPurchase::NoSuchSkin, 5000, Set({0}), 0},
                      PurchaseCase{"negativePrice", 5000, kAbsent, kAbsent, kAbsent, 2, -50,
                                   SkinPurchase::NoSuchSkin, 5000, Set({0}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClaimCase {
    const char* name;
    int lastSkin, owned, chosen;  // before
    // The skin ClaimFreeSkin returns, or -1 when all are owned already.
    int unlocked;
    SkinSet ownedAfter;
    int wornAfter;
    std::vector<std::string> commit;  // the keys of the claim's one commit
};

class WardrobeClaim : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(WardrobeClaim, TheLowestSkinNotOwnedInOneCommit) {
    const ClaimCase& c = GetParam();
    TempDir data;
    Store store(data.path());
    Put(store, keys::kLastSkin, c.lastSkin);
    Put(store, keys::kOwnedSkins, c.owned);
    Put(store, keys::kChosenSkin, c.chosen);
    // A full bar, so that the 0.0 read after the claim shows a reset and not a value that was
    // never stored.
    store.SetFloat(keys::kLastFill.name, 1.0f);
    // Read before the claim, with an absent key counting as 0, as the base for the + 1 check
    // below.
    const int lastSkin = store.GetInt(keys::kLastSkin.name, 0);
    CommitLog commits(store);

    EXPECT_EQ(ClaimFreeSkin(store, kSkins), c.unlocked);
    // Holds even when nothing is left to unlock: "everySkinOwned" goes from 7 to 8 and still reads
    // as skins 0..7.
    EXPECT_EQ(store.GetInt(keys::kLastSkin.name), lastSkin + 1) << "LastSkin counts every claim";
    EXPECT_EQ(store.GetFloat(keys::kLastFill.name), 0.0f);
    EXPECT_EQ(ReadOwnedSkins(store, kSkins), c.ownedAfter);
    EXPECT_EQ(WornSkin(store, kSkins), c.wornAfter);
    ASSERT_EQ(commits.commits.size(), 1u);
    EXPECT_EQ(commits.SortedKeys(0), c.commit);
}

// On a fresh install LastSkin going from 0 to 1 already describes {0, 1} with 1 worn, so the
// wardrobe keys stay unwritten. After buying skin 1 the claim gives skin 2 while LastSkin only
// reaches 1, so the set and the choice must be stored too. With every skin bought, the worn skin 4
// stays on. The key lists are in sorted order, as SortedKeys returns them.
INSTANTIATE_TEST_SUITE_P(
    Rows, WardrobeClaim,
    ::testing::Values(ClaimCase{"freshInstallWritesNoNewKey",
                                kAbsent,
                                kAbsent,
                                kAbsent,
                                1,
                                Set({0, 1}),
                                1,
                                {"LastFill", "LastSkin"}},
                      ClaimCase{"afterBuyingTheNextSkin",
                                0,
                                static_cast<int>(Set({0, 1})),
                                1,
                                2,
                                Set({0, 1, 2}),
                                2,
                                {"ChosenSkin", "LastFill", "LastSkin", "OwnedSkins"}},
                      ClaimCase{"afterBuyingALaterSkin",
                                0,
                                static_cast<int>(Set({0, 3})),
                                3,
                                1,
                                Set({0, 1, 3}),
                                1,
                                {"ChosenSkin", "LastFill", "LastSkin", "OwnedSkins"}},
                      ClaimCase{"afterChoosingAnEarlierSkin",
                                2,
                                static_cast<int>(Set({0, 1, 2})),
                                0,
                                3,
                                Set({0, 1, 2, 3}),
                                3,
                                {"ChosenSkin", "LastFill", "LastSkin", "OwnedSkins"}},
                      ClaimCase{
                          "everySkinOwned", 7, kAbsent, kAbsent, -1, 0xFFu, 7, {"LastFill", "LastSkin"}},
                      ClaimCase{"everySkinBought", 0, 0xFF, 4, -1, 0xFFu, 4, {"LastFill", "LastSkin"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WardrobeChoice, OnlyOwnedSkinsAreWornAndAChoiceThatChangesNothingWritesNothing) {
    TempDir data;
    Store store(data.path());
    // With no set stored this means skins 0..2 are owned and 2 is worn, which the choices below
    // build on.
    store.SetInt(keys::kLastSkin.name, 2);
    CommitLog commits(store);
    EXPECT_TRUE(ChooseSkin(store, 2, kSkins)) << "the worn skin";
    EXPECT_TRUE(commits.commits.empty()) << "choosing the worn skin stores nothing";
    EXPECT_FALSE(ChooseSkin(store, 5, kSkins)) << "not owned";
    EXPECT_FALSE(ChooseSkin(store, 8, kSkins)) << "past the table";
    // The two refused choices must leave the log as empty as the choice of the worn skin did.
    EXPECT_TRUE(commits.commits.empty());
    EXPECT_TRUE(ChooseSkin(store, 1, kSkins));
    EXPECT_EQ(WornSkin(store, kSkins), 1);
    ASSERT_EQ(commits.commits.size(), 1u);
    // A choice stored without the set would be ignored on reading, as the
    // "chosenWithoutTheSetIsIgnored" row shows, so the first real choice has to write both.
    EXPECT_EQ(commits.SortedKeys(0), (std::vector<std::string>{"ChosenSkin", "OwnedSkins"}))
        << "the choice and the set are written together";
    EXPECT_TRUE(ChooseSkin(store, 2, kSkins)) << "back to the latest unlock";
    EXPECT_EQ(WornSkin(store, kSkins), 2);
}

}  // namespace
}  // namespace munch
