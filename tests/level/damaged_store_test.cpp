// Every stored key with every kind of bad value, on the real game: a data folder holds a sane
// mid-game state (level 5, a theme just finished, 120 coins, skin 1, the skin bar at 0.8) with one
// key damaged; the game starts on it (the theme step and its popup), every screen shows a sane
// value, the settings screen shows and toggles the switches, every screen a button opens opens and
// closes (the skin shop among them), and the bot plays a level to its end (the enemies thinned to
// one, put in the player's mouth, so it is short) through the win screens and the skin claim to the
// restart. Every write the game makes on the way (level, theme position and theme, coins, skin,
// skin bar, bonus count) is checked to be what it computed from the value it read. Under ASan/UBSan
// in the default set, an out-of-bounds index or an overflow on the way fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/settings_panel_controller.h"
#include "flow/stored_keys.h"
#include "level_fixture.h"
#include "platform/ui/elements.h"
#include "screens/start_panel_controller.h"
#include "support/bad_stored_values.h"
#include "support/raw_store.h"
#include "tools/bot.h"

namespace munch {
namespace {

using test::LevelWorld;
using test::StoredValueCase;
using test::TempDir;

// The values a player's store holds before one key is damaged. A theme was just finished, so the
// opening takes the theme step (reading and writing the theme) before anything else.
struct State {
    int64_t currentLevel = 5, levelProgress = 3, environment = 1, coins = 120, lastSkin = 1;
    float lastFill = 0.8f;
    bool music = true, sfx = true, vibrations = true;
    int64_t winsSinceBonus = 0;  // absent: no regular win since the last bonus level
};

// Frames of 1/30 s, as a phone under load runs: half the frames of 1/60 s for the same game time.
constexpr float kFrameSeconds = 1.0f / 30.0f;

// The bad values the whole game is played on (the rule table covers the rest of the kinds).
const char* const kPlayedValues[] = {"MinusOne",    "MinusThree", "IntMin", "IntMax", "Beyond32Bits",
                                     "RealInRange", "HugeReal",   "NaN",    "Text",   "Blob"};

int64_t Sat(int64_t v) {
    return std::clamp<int64_t>(v, 0, INT_MAX);
}

// The sane state a row starts from. The theme's own rows are two levels into it instead, so the
// opening applies the damaged theme and the step after the win adds to it.
State Sane(const keys::AnyKey& key) {
    State s;
    if (std::string(key.name) == keys::kEnvironmentProgress.name) s.levelProgress = 2;
    return s;
}

// What the game should read: the sane state with `key` replaced by what its rule makes of `bad`.
State Expected(const keys::AnyKey& key, const StoredValueCase& bad) {
    State s = Sane(key);
    const std::string k = key.name;
    if (k == keys::kCurrentLevel.name) s.currentLevel = bad.counter;
    if (k == keys::kLevelProgress.name) s.levelProgress = bad.counter;
    if (k == keys::kEnvironmentProgress.name) s.environment = bad.counter;
    if (k == keys::kCoins.name) s.coins = bad.counter;
    if (k == keys::kLastSkin.name) s.lastSkin = bad.counter;
    if (k == keys::kLastFill.name) s.lastFill = bad.fraction;
    if (k == keys::kMusic.name) s.music = bad.switchOn;
    if (k == keys::kSFX.name) s.sfx = bad.switchOn;
    if (k == keys::kVibrations.name) s.vibrations = bad.switchOn;
    // The bonus schedule counts 0..3; a damaged count outside that starts the count again.
    if (k == keys::kWinsSinceBonus.name) s.winsSinceBonus = bad.counter <= 3 ? bad.counter : 0;
    return s;
}

std::string RawOf(const Store& store, const char* key) {
    const Store::Stored v = store.Peek(key);
    return std::to_string(static_cast<int>(v.kind)) + ":" + std::to_string(v.i) + ":" +
           (std::isnan(v.f) ? std::string("nan") : std::to_string(v.f));
}

// No label anywhere on screen shows a negative number or a percentage beyond 0..100.
void ExpectSaneLabels(World& w, const std::string& when) {
    std::vector<Object*> stack(w.roots().begin(), w.roots().end());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        for (Object* c : o->children()) stack.push_back(c);
        const TextLabel* t = o->Get<TextLabel>();
        if (t == nullptr) continue;
        const std::string& s = t->text;
        for (size_t i = 0; i + 1 < s.size(); ++i)
            EXPECT_FALSE(s[i] == '-' && std::isdigit(static_cast<unsigned char>(s[i + 1])))
                << when << ": " << o->path() << " shows \"" << s << "\"";
        if (!s.empty() && s.back() == '%') {
            const long pct = std::strtol(s.c_str(), nullptr, 10);
            EXPECT_TRUE(pct >= 0 && pct <= 100) << when << ": " << o->path() << " shows \"" << s << "\"";
        }
    }
}

void ExpectStartScreen(LevelWorld& f, const State& s, const std::string& when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(f.Active(test::kStart));
    EXPECT_EQ(f.Text(test::kStartLevel), "LEVEL " + std::to_string(s.currentLevel));
    for (TextLabel* label : GameManagerAccess::coinsTexts(f.gm()))
        EXPECT_EQ(label->text, std::to_string(s.coins)) << label->object()->path();
    ExpectSaneLabels(f.world(), when);
}

// The screens of content/screens.json that a button opens, with the button that closes them.
struct ShownScreen {
    std::string name, panel, opener, mainButton;
};
const std::vector<ShownScreen>& PressedScreens() {
    static const std::vector<ShownScreen> screens = [] {
        std::vector<ShownScreen> out;
        std::ifstream in(std::string(MUNCH_SOURCE_DIR) + "/content/screens.json");
        if (!in) return out;
        const nlohmann::json doc = nlohmann::json::parse(in);
        for (const nlohmann::json& s : doc.at("screens"))
            if (s.at("shownBy").contains("press"))
                out.push_back({s.at("name"), s.at("panel"), s.at("shownBy").at("press"), s.at("mainButton")});
        return out;
    }();
    EXPECT_GE(screens.size(), 2u) << "content/screens.json lists no screen a button opens";
    return screens;
}

class DamagedStore : public ::testing::TestWithParam<keys::AnyKey> {};

TEST_P(DamagedStore, TheGameStartsShowsSaneValuesAndPlaysALevelOnEveryBadValue) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    const keys::AnyKey key = GetParam();
    for (const char* valueName : kPlayedValues) {
        const StoredValueCase& bad = test::StoredValueCaseNamed(valueName);
        SCOPED_TRACE(std::string(key.name) + " = " + bad.name);
        TempDir data;
        {
            Store sane(data.path());
            const State s = Sane(key);
            sane.Transaction([&] {
                sane.SetInt(keys::kCurrentLevel.name, static_cast<int>(s.currentLevel));
                sane.SetInt(keys::kLevelProgress.name, static_cast<int>(s.levelProgress));
                sane.SetInt(keys::kEnvironmentProgress.name, static_cast<int>(s.environment));
                sane.SetInt(keys::kCoins.name, static_cast<int>(s.coins));
                sane.SetInt(keys::kLastSkin.name, static_cast<int>(s.lastSkin));
                sane.SetFloat(keys::kLastFill.name, s.lastFill);
            });
        }
        const bool nan = std::string(bad.sql) == "nan";
        if (!nan) test::WriteRawStoreValue(data.path(), key.name, bad.sql);
        LevelWorld f(data.path(), 11, kFrameSeconds);
        if (nan) f.store().SetFloat(key.name, std::numeric_limits<float>::quiet_NaN());
        const std::string rawBefore = RawOf(f.store(), key.name);
        State s = Expected(key, bad);

        // The opening: levels 0 and 1 are sent to the onboarding scene, which opens the same way.
        f.Load();
        f.Step(3);
        if (s.currentLevel < 2) {
            ASSERT_LE(f.StepUntil([&] { return f.world().currentScene() == 2; }, 60), 60);
            f.Step(3);
        }
        const bool themeStep = s.levelProgress >= 3;  // the start screen closes the finished theme
        if (themeStep) {
            s.levelProgress = 0;
            s.environment = Sat(s.environment + 1);
            EXPECT_EQ(f.store().GetInt(keys::kLevelProgress.name, -1), 0);
            EXPECT_EQ(f.store().GetInt(keys::kEnvironmentProgress.name, -1), s.environment);
            // The onboarding scene opens after the step was taken, so it has nothing to announce.
            if (s.currentLevel >= 2) {
                EXPECT_TRUE(f.Active("/Canvas/StartPanel/Popup"));
            }
        }
        const std::string k = key.name;
        if (!themeStep || (k != keys::kLevelProgress.name && k != keys::kEnvironmentProgress.name)) {
            EXPECT_EQ(RawOf(f.store(), key.name), rawBefore) << "reading rewrote the value";
        }
        ExpectStartScreen(f, s, "the opening");

        // The settings screen shows each switch as the game acts on it.
        f.Press("/Canvas/StartPanel/TopBar/SettingsButton");
        f.Step(2);
        const std::string rows = std::string(test::kSettings) + "/Card/Rows/";
        EXPECT_EQ(f.Text(rows + "MusicRow/MusicButton/Label"), s.music ? "ON" : "OFF");
        EXPECT_EQ(f.Text(rows + "SFXRow/SFXButton/Label"), s.sfx ? "ON" : "OFF");
        EXPECT_EQ(f.Text(rows + "VibrationsRow/VibrationsButton/Label"), s.vibrations ? "ON" : "OFF");
        if (key.kind == keys::Kind::Switch) {
            // A toggle stores the opposite of what was read, whatever the damaged value was.
            const std::string button = std::string(key.name) == keys::kMusic.name ? "MusicRow/MusicButton"
                                       : std::string(key.name) == keys::kSFX.name
                                           ? "SFXRow/SFXButton"
                                           : "VibrationsRow/VibrationsButton";
            const bool wasOn = ReadStored(f.store(), SwitchKey{key.name});
            f.Press(rows + button);
            EXPECT_EQ(f.store().GetInt(key.name, -1), wasOn ? 1 : 0);
            EXPECT_EQ(f.Text(rows + button + "/Label"), wasOn ? "OFF" : "ON");
            f.Press(rows + button);
            EXPECT_EQ(f.store().GetInt(key.name, -1), wasOn ? 0 : 1);
        }
        f.Press(std::string(test::kSettings) + "/Card/CloseButton");
        f.Step(2);

        // Every screen a button opens (content/screens.json: the skin shop's grid, prices and
        // wallet, the settings screen again), opened and closed by its main button.
        for (const ShownScreen& screen : PressedScreens()) {
            f.Press(screen.opener);
            f.Step(2);
            EXPECT_TRUE(f.Active(screen.panel)) << screen.opener << " does not open " << screen.panel;
            ExpectSaneLabels(f.world(), screen.name);
            f.Press(screen.mainButton);
            f.Step(2);
            EXPECT_FALSE(f.Active(screen.panel)) << screen.mainButton << " does not close " << screen.panel;
        }

        // The level, played by the bot; at its first playing frame the enemies are thinned to the
        // nearest one, which keeps the level a few seconds long. It ends when the restart's cover
        // starts to come down (the reload after it reads only what was stored), or for the theme's
        // rows once the reload's start screen has taken the theme step.
        const bool throughRestart = std::string(key.name) == keys::kEnvironmentProgress.name;
        AutoplayBot bot(f.world(), 3);
        bool thinned = false, decided = false, won = false, sawComplete = false, sawNewSkin = false;
        const std::string coverPath = "/TransitionCanvas/Transition/Blocker";
        const vec3 coverAway = f.Find(coverPath)->localPosition();
        std::string reward;
        int frames = 0;
        for (; frames < 240 / kFrameSeconds; ++frames) {
            bot.Think();
            if (bot.phase() == AutoplayBot::Phase::Playing && !thinned) {
                thinned = true;
                const vec3 p = f.player().object()->position();
                std::vector<Object*> enemies(f.enemies()->children().begin(), f.enemies()->children().end());
                std::sort(enemies.begin(), enemies.end(), [&](Object* a, Object* b) {
                    return glm::length(a->position() - p) < glm::length(b->position() - p);
                });
                for (size_t i = 1; i < enemies.size(); ++i) f.world().Destroy(enemies[i]);
                // The one left stands in the player's mouth, walking away.
                Object* me = f.player().object();
                Object* mouth = me->child(0);
                enemies[0]->setPosition(mouth ? mouth->position() : p + me->forward() * 0.5f);
                enemies[0]->setRotation(me->rotation());
            }
            if (bot.decidedThisFrame()) {
                decided = true;
                won = bot.phase() == AutoplayBot::Phase::Won;
            }
            f.Step();
            if (decided && !throughRestart && f.Find(coverPath)->localPosition() != coverAway) break;
            if (decided && throughRestart && bot.phase() == AutoplayBot::Phase::Menu) break;  // reloaded
            if (f.Active(test::kComplete)) {
                sawComplete = true;
                reward = f.Text(test::kCompleteReward);  // as it stands when the claim is pressed
            }
            sawNewSkin |= f.Active(test::kNewSkin);
            if (frames % 20 == 0) ExpectSaneLabels(f.world(), "frame " + std::to_string(frames));
        }
        ASSERT_TRUE(decided) << "the level did not end in " << frames << " frames";
        ASSERT_TRUE(won) << "the bot lost the level it was handed: the win's writes are not checked";
        EXPECT_TRUE(sawComplete && sawNewSkin);

        // After the win and the claims: each write from the value read.
        s.currentLevel = Sat(s.currentLevel + 1);
        s.levelProgress += 1;
        s.coins = Sat(s.coins - bot.coinsSpent() + std::stoll(reward));  // the bot shops when it can
        const float target = std::min(s.lastFill + 0.2f, 1.0f);
        s.winsSinceBonus = s.winsSinceBonus % 3 + 1;
        if (target >= 1.0f) {
            s.lastSkin = Sat(s.lastSkin + 1);
            s.lastFill = 0.0f;
        } else {
            s.lastFill = target;
        }
        if (throughRestart) {
            f.Step(3);
            ASSERT_EQ(s.levelProgress, 3);
            s.levelProgress = 0;
            s.environment = Sat(s.environment + 1);
            EXPECT_TRUE(f.Active("/Canvas/StartPanel/Popup"));
            ExpectStartScreen(f, s, "after the restart");
        }
        Store& st = f.store();
        EXPECT_EQ(st.GetInt(keys::kCurrentLevel.name, -1), s.currentLevel);
        EXPECT_EQ(st.GetInt(keys::kLevelProgress.name, -1), s.levelProgress);
        EXPECT_EQ(st.GetInt(keys::kEnvironmentProgress.name, -1), s.environment);
        EXPECT_EQ(st.GetInt(keys::kCoins.name, -1), s.coins);
        EXPECT_EQ(st.GetInt(keys::kLastSkin.name, -1), s.lastSkin);
        // The wardrobe pair ("OwnedSkins", "ChosenSkin") follows its own rules over the claim;
        // whatever it stored is a sane counter.
        for (CounterKey w : {keys::kOwnedSkins, keys::kChosenSkin}) {
            if (st.Has(w.name) && k != w.name) {
                EXPECT_GE(st.GetInt(w.name, -1), 0) << w.name;
            }
        }
        EXPECT_EQ(st.GetFloat(keys::kLastFill.name, -1.0f), s.lastFill);
        EXPECT_EQ(st.GetInt(keys::kWinsSinceBonus.name, -1), s.winsSinceBonus);
        if (key.kind != keys::Kind::Switch) {
            for (SwitchKey sw : {keys::kMusic, keys::kSFX, keys::kVibrations})
                EXPECT_FALSE(st.Has(sw.name)) << "nothing but the settings screen writes " << sw.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKey, DamagedStore, ::testing::ValuesIn(keys::kAll),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace munch
