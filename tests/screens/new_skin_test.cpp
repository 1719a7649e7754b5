// The new-skin screen: the fill over five won levels (picture, percentages, stored progress, button),
// the claim's single commit and the picture after it, the clamp past the last skin, and repeated
// claims (taps, presses by path) that raise the skin once.
#include <gtest/gtest.h>

#include "platform/ui/elements.h"
#include "screens/new_skin_panel_controller.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

constexpr const char* kPicture = "/Canvas/NewSkinPanel/Picture";
constexpr const char* kPercent = "/Canvas/NewSkinPanel/Percent";
constexpr const char* kSkinClaim = "/Canvas/NewSkinPanel/Claim";
constexpr const char* kSkinContinue = "/Canvas/NewSkinPanel/Continue";

int PercentOf(const std::string& text) {
    return std::stoi(text.substr(0, text.size() - 1));
}

// Opens the screen as the level-complete screen does and plays the whole fill sequence until one of
// the two buttons shows; `firstLabel` gets the label as it reads right after the opening.
void Visit(ScreensWorld& w, std::string* firstLabel) {
    w.Step();
    w.gm().newSkinPanel->SetActive(true);
    w.Step();  // shown during a frame's gap: the opening runs at the start of this one
    *firstLabel = w.Text(kPercent);
    for (int f = 0; f < 60 * 8 && !w.Active(kSkinClaim) && !w.Active(kSkinContinue); ++f) w.Step();
}

TEST(NewSkin, ProgressFillsByAFifthPerWonLevel) {
    struct Row {
        const char* first;  // the label right after the opening (the stored progress)
        const char* last;
        float stored;
        bool claim;
    };
    const Row rows[] = {{"0%", "20%", 0.2f, false},
                        {"20%", "40%", 0.4f, false},
                        {"40%", "60%", 0.6f, false},
                        {"60%", "80%", 0.8f, false},
                        {"80%", "100%", 1.0f, true}};
    TempDir data;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.last);
        ScreensWorld w(data.path());
        w.Load(ScreensScene());
        std::string first;
        Visit(w, &first);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(w.ImageAt(kPicture).sprite->name, "circle");  // skin 1's picture until a claim
        EXPECT_EQ(w.Text(kPercent), r.last);
        EXPECT_EQ(w.store().GetFloat("LastFill"), r.stored);
        EXPECT_EQ(w.ImageAt(kPicture).fillAmount, r.stored);
        EXPECT_EQ(w.Active(kSkinClaim), r.claim);
        EXPECT_EQ(w.Active(kSkinContinue), !r.claim);
    }
    // The fifth visit unlocked skin 1: a claim stores both keys in one commit and restarts (the
    // next start is a second game on the folder, so the first one ends before it).
    std::string first;
    {
        ScreensWorld w(data.path());
        w.Load(ScreensScene());
        Visit(w, &first);
        EXPECT_EQ(first, "100%");  // unlocked but unclaimed stays unlocked
        ASSERT_TRUE(w.Active(kSkinClaim));
        std::vector<std::vector<std::string>> commits;
        w.store().SetWriteObserver([&](bool durable, bool, const std::vector<Store::Item>& items) {
            if (!durable) return;
            commits.emplace_back();
            for (const auto& i : items) commits.back().push_back(i.key);
        });
        w.Tap(kSkinClaim);
        EXPECT_EQ(commits, (std::vector<std::vector<std::string>>{{"LastFill", "LastSkin"}}));
        EXPECT_EQ(w.store().GetInt("LastSkin"), 1);
        EXPECT_EQ(w.store().GetFloat("LastFill"), 0.0f);
    }
    ScreensWorld next(data.path());
    next.Load(ScreensScene());
    Visit(next, &first);
    EXPECT_EQ(next.ImageAt(kPicture).sprite->name, "ring");
    EXPECT_EQ(first, "0%");
}

TEST(NewSkin, LabelStaysBelowTheNextStepWhileEasing) {
    TempDir data;
    ScreensWorld w(data.path());
    w.store().SetFloat("LastFill", 0.2f);
    w.Load(ScreensScene());
    w.Step();
    w.gm().newSkinPanel->SetActive(true);
    w.Step();
    EXPECT_EQ(w.Text(kPercent), "20%");
    int highest = 0;
    while (!w.store().Has("LastFill") || w.store().GetFloat("LastFill") < 0.39f) {
        highest = std::max(highest, PercentOf(w.Text(kPercent)));
        w.Step();
    }
    EXPECT_EQ(highest, 39);
    EXPECT_EQ(w.Text(kPercent), "40%");
}

TEST(NewSkin, EverySkinUnlockedShowsTheLastPicture) {
    for (int lastSkin : {3, 4, 9}) {
        SCOPED_TRACE(lastSkin);
        TempDir data;
        ScreensWorld w(data.path());
        w.store().SetInt("LastSkin", lastSkin);
        w.Load(ScreensScene());
        w.Step();
        w.gm().newSkinPanel->SetActive(true);
        w.Step();
        EXPECT_EQ(w.ImageAt(kPicture).sprite->name, "blob");
    }
}

// The skin shop sold skin 1 before the fifth level: the screen shows, and the claim unlocks and
// dresses, skin 2, the lowest not yet owned; "LastSkin" still counts the claim.
TEST(NewSkin, AfterAPurchaseTheNextFreeSkinIsTheLowestNotOwned) {
    TempDir data;
    std::string first;
    {
        ScreensWorld w(data.path());
        w.store().SetFloat("LastFill", 0.8f);
        w.store().SetInt("OwnedSkins", 0b11);
        w.store().SetInt("ChosenSkin", 1);
        w.Load(ScreensScene());
        Visit(w, &first);
        EXPECT_EQ(w.ImageAt(kPicture).sprite->name, "ring");
        ASSERT_TRUE(w.Active(kSkinClaim));
        w.Tap(kSkinClaim);
        EXPECT_EQ(w.store().GetInt("LastSkin"), 1);
        EXPECT_EQ(w.store().GetInt("OwnedSkins"), 0b111);
        EXPECT_EQ(w.store().GetInt("ChosenSkin"), 2);
    }
    ScreensWorld next(data.path());
    next.Load(ScreensScene());
    Visit(next, &first);
    EXPECT_EQ(next.ImageAt(kPicture).sprite->name, "blob") << "skin 3 is next";
}

// Repeated claims before the reload raise the skin once: two taps in consecutive frames (the
// transition's blocker takes the second, and without the blocker the claim's own guard does), and
// three presses by path in one frame or in three frames, which no blocker stops.
TEST(NewSkin, RepeatedClaimsRaiseTheSkinOnce) {
    struct Row {
        const char* what;
        bool blocker;
        bool byPath;
        int framesBetween;
    };
    const Row rows[] = {{"two taps, with the transition's blocker", true, false, 0},
                        {"two taps, without it", false, false, 0},
                        {"three presses by path in one frame", true, true, 0},
                        {"three presses by path, one a frame", true, true, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir data;
        ScreensWorld w(data.path());
        w.store().SetFloat("LastFill", 0.8f);
        nlohmann::json scene = ScreensScene();
        if (!r.blocker)
            for (auto& o : scene["objects"])
                if (o["name"] == "Canvas") o["children"].back()["children"].erase(1);
        w.Load(scene);
        std::string first;
        Visit(w, &first);
        ASSERT_TRUE(w.Active(kSkinClaim));
        if (r.byPath) {
            for (int i = 0; i < 3; ++i) {
                w.Press(kSkinClaim);
                w.Step(r.framesBetween);
            }
        } else {
            w.Tap(kSkinClaim);
            w.Tap(kSkinClaim);
        }
        EXPECT_EQ(w.store().GetInt("LastSkin"), 1);
    }
}

}  // namespace
}  // namespace munch::test
