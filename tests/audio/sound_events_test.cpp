// Who plays what: content/sounds/events.json against the sound bank, the animation content and the
// scenes; the music button's scene binding; and a scripted level (the autoplay bot playing the real
// level scene) whose recorded sounds must be exactly the ones the table's scene events call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "audio_fixture.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "flow/stored_keys.h"
#include "platform/anim/animator.h"
#include "platform/sound/audio_source.h"
#include "platform/ui/elements.h"
#include "tools/bot.h"

namespace munch::test {
namespace {

using nlohmann::json;

// The file is read again on each call and the rows are returned by value, so callers may loop
// directly over the result. A row names its `sound` and, in `on`, the kind of scene event: show,
// create, state or click. Its remaining fields depend on that kind.
json Events() {
    return ReadJsonFile(RepoContentDir() + "/sounds/events.json")["events"];
}

std::string CueController(const std::string& sound) {
    return "sound_cue_" + sound;
}

// The first layer/state/clip event list of a controller's state, or nullptr.
const AnimState* StateOf(const AnimController& c, const std::string& layer, const std::string& state) {
    // The first layer with the name decides: if it lacks the state the answer is nullptr, and
    // later layers are not tried. The returned pointer refers into the controller and is valid as
    // long as the controller's layers are.
    for (const AnimLayer& l : c.layers)
        if (l.name == layer) {
            const int s = l.FindState(state);
            return s < 0 ? nullptr : &l.states[size_t(s)];
        }
    return nullptr;
}

// Times come back in the clip's own event order, duplicates included. Comparing them with an
// expected list therefore also checks the order and that no play is doubled.
std::vector<float> PlayTimes(const AnimClip& clip, const std::string& sound) {
    std::vector<float> t;
    for (const AnimEvent& e : clip.events)
        if (e.instanceClass == "AudioManager" && e.op == "Play" && e.arg.s == sound) t.push_back(e.time);
    return t;
}

// Accepts just calls that go through the class's instance. A call aimed at a particular
// AudioManager object does not count, since after a reload that object may be the copy that
// removes itself.
bool CallsPlay(const EventBinding& b, const std::string& sound) {
    for (const OpCall& c : b.calls)
        if (c.op && c.op->name == "Play" && c.instanceType && c.instanceType->name == "AudioManager" &&
            c.arg.s == sound)
            return true;
    return false;
}

// A call names its class in one of two ways: by the target component when it has one, otherwise by
// the instance type. Both are accepted here, unlike in CallsPlay.
bool CallsOp(const EventBinding& b, const std::string& cls, const std::string& op) {
    for (const OpCall& c : b.calls) {
        if (!c.op || c.op->name != op) continue;
        const TypeInfo* t = c.target ? c.target->typeInfo() : c.instanceType;
        if (t && t->name == cls) return true;
    }
    return false;
}

// A registered field of a component, by name (nullptr when the class has none).
void* FieldOf(Component& c, const std::string& name, FieldKind kind) {
    // Callers cast the result to a pointer type that fits `kind`, so a field of another kind
    // yields nullptr instead of an address that would be read as the wrong type.
    const FieldInfo* f = c.typeInfo() ? c.typeInfo()->FindField(name) : nullptr;
    return f && f->kind == kind ? f->access(&c) : nullptr;
}

// Looks up by registered type name because the table gives classes as text. The name must match
// exactly, and the first such component wins.
Component* ComponentNamed(Object& o, const std::string& cls) {
    for (const auto& c : o.components())
        if (c->typeInfo() && c->typeInfo()->name == cls) return c.get();
    return nullptr;
}

// The child cue that plays `sound` when `o` is shown or copied.
bool HasCue(const Object& o, const std::string& sound) {
    // For "win" this needs a child named "SoundCue_win" whose Animator runs the controller
    // "sound_cue_win". The right child with a missing or different controller is not a cue.
    Object* cue = o.FindChild("SoundCue_" + sound);
    Animator* a = cue ? cue->Get<Animator>() : nullptr;
    return a && a->controller && a->controller->name == CueController(sound);
}

// --- the table against the bank and the animation content ---

TEST(SoundEvents, TableNamesEverySoundOfTheBankAndEachCueExistsWithItsTimes) {
    TempDir data;
    SoundWorld w(data.path());
    // No scene is loaded in this test, so the animation content is requested explicitly before any
    // controller is looked up.
    AnimLibrary::main().EnsureContent(AudioContentDir());
    std::set<std::string> named, records;
    const json manager = SoundManagerObject();
    // Relies on the AudioManager being the first component of the generated object.
    for (const auto& r : manager["components"][0]["sounds"]) records.insert(r["name"]);
    // Several rows can share one sound and thus one cue controller. The set merges their times and
    // sorts them, so two rows that both play at 0 ask for one event, not two.
    std::map<std::string, std::set<float>> cueTimes;
    for (const json& row : Events()) {
        const std::string sound = row["sound"], on = row["on"];
        SCOPED_TRACE(row.dump());
        named.insert(sound);
        EXPECT_TRUE(w.audio().sounds().Contains(sound)) << "not in the sound bank";
        EXPECT_TRUE(records.count(sound)) << "the sound manager has no record for it";
        if (on == "show" || on == "create") {
            // A row without "times" means a single play at the moment the object appears.
            for (float t : row.value("times", std::vector<float>{0.0f})) cueTimes[sound].insert(t);
        } else if (on == "state") {
            const AnimController* c =
                AnimLibrary::main().FindController(row["controller"].get<std::string>());
            ASSERT_NE(c, nullptr);
            const AnimState* st = StateOf(*c, row["layer"], row["state"]);
            ASSERT_TRUE(st && st->clip);
            // The clip must play this sound once, at the table's time; a second event for it fails
            // the comparison as well.
            EXPECT_EQ(PlayTimes(*st->clip, sound), std::vector<float>{row["time"].get<float>()});
            if (row.contains("derivedFrom")) {
                // A sound variant: the same states, clips and tracks as its base but for the one event.
                const AnimController* base =
                    AnimLibrary::main().FindController(row["derivedFrom"].get<std::string>());
                ASSERT_NE(base, nullptr);
                // The sizes are asserted before the loops because both controllers are indexed
                // with the same `l` and `s`; a shorter base would otherwise be read out of range.
                ASSERT_EQ(base->layers.size(), c->layers.size());
                for (size_t l = 0; l < c->layers.size(); ++l) {
                    ASSERT_EQ(base->layers[l].states.size(), c->layers[l].states.size());
                    for (size_t s = 0; s < c->layers[l].states.size(); ++s) {
                        const AnimState& a = base->layers[l].states[s];
                        const AnimState& b = c->layers[l].states[s];
                        EXPECT_EQ(a.name, b.name);
                        // Either both states have a clip or neither has, so checking `a.clip`
                        // below is enough before using both.
                        ASSERT_EQ(a.clip == nullptr, b.clip == nullptr) << b.name;
                        if (a.clip) {
                            EXPECT_EQ(a.clip->tracks.size(), b.clip->tracks.size()) << b.name;
                            EXPECT_FLOAT_EQ(a.clip->length, b.clip->length) << b.name;
                        }
                    }
                }
            }
        } else {
            // Catches an unknown or misspelt kind, which would otherwise pass without being
            // checked at all.
            EXPECT_EQ(on, "click");
        }
    }
    for (const auto& [sound, times] : cueTimes) {
        SCOPED_TRACE("cue of " + sound);
        const AnimController* c = AnimLibrary::main().FindController(CueController(sound));
        ASSERT_NE(c, nullptr) << "rerun tools/scenegen/audio.py";
        ASSERT_EQ(c->layers.size(), 1u);
        // The cue has to sit in the default state, the one entered without any trigger when the
        // object is shown.
        const AnimState& first = c->layers[0].states[size_t(c->layers[0].defaultState)];
        ASSERT_NE(first.clip, nullptr);
        EXPECT_FALSE(first.loop) << "a cue plays once";
        EXPECT_EQ(PlayTimes(*first.clip, sound), std::vector<float>(times.begin(), times.end()));
    }
    // The opposite direction of the check above: a sound added to the bank without a row in the
    // table fails here.
    for (const std::string& n : w.audio().sounds().names())
        EXPECT_TRUE(named.count(n)) << n << " has no scene event";
}

// --- the scenes carry the table's bindings ---

// Checks every row that applies to the loaded scene; returns how many bindings it checked.
int CheckSceneAgainstTable(World& world) {
    // Walks all objects once per row. A row that fits nothing in the scene is not an error and
    // adds nothing, so callers must check the returned count, or a scene without any bindings
    // would pass.
    int checked = 0;
    for (const json& row : Events()) {
        const std::string sound = row["sound"], on = row["on"];
        SCOPED_TRACE(row.dump());
        world.ForEachObject([&](Object& o) {
            if (on == "click") {
                Button* b = o.Get<Button>();
                if (!b) return;
                // A click row without "op" applies to every button. With "op" it applies to
                // buttons that call this operation, written "Class.Operation":
                // "GameManager.TapToPlay" splits at the dot into "GameManager" and "TapToPlay".
                if (row.contains("op")) {
                    const std::string op = row["op"];
                    const size_t dot = op.find('.');
                    if (!CallsOp(b->onClick, op.substr(0, dot), op.substr(dot + 1))) return;
                }
                EXPECT_TRUE(CallsPlay(b->onClick, sound)) << o.path();
                ++checked;
            } else if (on == "show" && row["component"] != "AudioManager") {
                // The AudioManager row is kept out of this branch because its cue is an Animator
                // on the manager's own object and not a child; it is checked after the loop.
                if (!ComponentNamed(o, row["component"])) return;
                EXPECT_TRUE(HasCue(o, sound)) << o.path();
                ++checked;
            } else if (on == "create") {
                const std::string of = row["templateOf"];
                Component* c = ComponentNamed(o, of.substr(0, of.find('.')));
                if (!c) return;
                // The field's access function gives the address of the member, and the member is
                // itself a pointer, hence the double pointer.
                Object** ref =
                    static_cast<Object**>(FieldOf(*c, of.substr(of.find('.') + 1), FieldKind::ObjectRef));
                // A failed ASSERT returns from the lambda alone, so the walk goes on and the
                // remaining objects are still checked.
                ASSERT_TRUE(ref && *ref) << o.path() << ": " << of;
                EXPECT_TRUE(HasCue(**ref, sound)) << of << " -> " << (*ref)->name();
                ++checked;
            } else if (on == "state" && row.contains("animatorOf")) {
                const std::string of = row["animatorOf"];
                Component* c = ComponentNamed(o, of.substr(0, of.find('.')));
                if (!c) return;
                void* field = FieldOf(*c, of.substr(of.find('.') + 1), FieldKind::ComponentRef);
                Animator* a = field ? *static_cast<Animator**>(field) : nullptr;
                // Turtles have one model, named by all three fields, with a controller of its own.
                if (!a || !a->controller || a->controller->name != row["derivedFrom"].get<std::string>()) {
                    // Three outcomes: the base controller falls through and fails the check below,
                    // because the sound variant was not put in; the variant passes and is counted;
                    // any other controller belongs to a different model and is left out.
                    if (!a || !a->controller || a->controller->name != row["controller"].get<std::string>())
                        return;
                }
                EXPECT_TRUE(a->controller && a->controller->name == row["controller"].get<std::string>())
                    << o.path() << ": " << of;
                ++checked;
            }
        });
    }
    // The sound manager's own cue.
    if (AudioManager::instance) {
        Animator* a = AudioManager::instance->object()->Get<Animator>();
        EXPECT_TRUE(a && a->controller && a->controller->name == CueController("music"));
        ++checked;
    }
    return checked;
}

TEST(SoundEvents, SettingsFixtureCarriesTheTableAndTheMusicButtonOrder) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {SettingsFixture()});
    EXPECT_EQ(CheckSceneAgainstTable(w.world()), 4 + 1);  // four buttons, the manager's cue
    // The order matters. The operation flips the stored switch first, then Stop silences the
    // music, then Play obeys the new value: it does nothing when the switch is now off and starts
    // the music when it is on. With Play ahead of the flip, the button would act on the old
    // setting.
    const EventBinding& click = w.ButtonCalling("MusicButtonClick")->Get<Button>()->onClick;
    ASSERT_GE(click.calls.size(), 3u);
    EXPECT_EQ(click.calls[0].op->name, "MusicButtonClick");
    EXPECT_EQ(click.calls[1].op->name, "Stop");
    EXPECT_EQ(click.calls[1].arg.s, "music");
    EXPECT_EQ(click.calls[2].op->name, "Play");
    EXPECT_EQ(click.calls[2].arg.s, "music");
}

TEST(SoundEvents, RealScenesCarryEveryRowOfTheTable) {
    if (!HaveRealLevel()) GTEST_SKIP() << "content/scenes/level.json is not generated yet";
    const json list = ReadJsonFile(RepoContentDir() + "/scenes.json")["scenes"];
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].get<std::string>());
        TempDir data;
        SoundWorld w(data.path());
        w.world().MakeCurrent();
        w.world().LoadSceneNow(int(i));
        // A floor instead of an exact count, so scenes may gain buttons, yet one that lost most of
        // its bindings still fails.
        EXPECT_GT(CheckSceneAgainstTable(w.world()), 20);
    }
}

// --- the music button, heard at once ---

// The settings screen of the real level when it exists (opened by the start screen's settings
// button), else the generated settings fixture.
void OpenSettings(SoundWorld& w, const TempDir& scenes) {
    if (HaveRealLevel()) {
        w.store().SetInt(keys::kCurrentLevel.name, 2);  // levels 0 and 1 go to the onboarding scene
        w.world().MakeCurrent();
        w.world().LoadSceneNow(0);
        w.Step(2);
        w.ButtonCalling("SettingsButtonClick")->Get<Button>()->Press();
    } else {
        w.LoadScenes(scenes.path(), {SettingsFixture()});
    }
    // Gives the cue time to start the music and the screen time to run its first frame before a
    // test presses anything.
    w.Step(2);
}

TEST(SoundEvents, MusicButtonStopsTheMusicWhenOffAndStartsItWhenOn) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    OpenSettings(w, scenes);
    AudioSource* music = w.Source("music");
    ASSERT_TRUE(music->IsPlaying());
    Object* button = w.ButtonCalling("MusicButtonClick");
    ASSERT_TRUE(button->activeInHierarchy());
    const double dt = w.world().options().fixedDeltaTime;

    uint64_t from = w.audio().playCount();
    w.Press(button->path());
    EXPECT_EQ(w.store().GetInt(keys::kMusic.name, -1), 1);
    EXPECT_FALSE(music->IsPlaying()) << "off is heard at once";
    // The button's Play of "music" runs on this press too, but the switch is already off, so "tap"
    // is all that gets recorded.
    EXPECT_EQ(w.PlaysSince(from), std::vector<std::string>{"tap"});
    w.Step(30);
    EXPECT_FALSE(music->IsPlaying());

    from = w.audio().playCount();
    w.Press(button->path());
    EXPECT_EQ(w.store().GetInt(keys::kMusic.name, -1), 0);
    EXPECT_TRUE(music->IsPlaying()) << "on is heard at once";
    // The order is that of the calls on the button: the music calls come before the click sound.
    EXPECT_EQ(w.PlaysSince(from), (std::vector<std::string>{"music", "tap"}));
    w.Step(30);
    EXPECT_TRUE(music->IsPlaying());
    // Playback began with the second press, so the position matches the 30 frames stepped since
    // then.
    EXPECT_NEAR(music->time(), 30 * dt, 2 * dt);
}

// --- a scripted level against the table ---

// Hears every button click of the scene: the test appends a call to it to each button's onClick,
// passing "Class.Operation" of the button's first call.
class ClickCounter : public Behaviour {
  public:
    // Presses by the "Class.Operation" of the button's first call, while `total` counts them all
    // and is later compared with the number of taps heard.
    std::map<std::string, int> clicks;
    int total = 0;
    void Count(const std::string& op) {
        ++clicks[op];
        ++total;
    }
    // HearClicks finds Count through the type's registered operations, so it has to be listed
    // here.
    static void Reflect(Reflector<ClickCounter>& r) { r.op("Count", &ClickCounter::Count); }
};
MUNCH_REGISTER(ClickCounter);

// Adds the counter to every button that does not call it yet (new scenes bring new buttons).
void HearClicks(World& world, ClickCounter& counter) {
    const OpInfo* count = TypeOf<ClickCounter>()->FindOp("Count");
    world.ForEachObject([&](Object& o) {
        Button* b = o.Get<Button>();
        // The counter is recognised as the last call of a button, which keeps repeated passes from
        // adding it twice and counting one click several times. Buttons without calls are skipped,
        // so front() below is valid.
        if (!b || b->onClick.calls.empty() || b->onClick.calls.back().target == &counter) return;
        OpCall call;
        call.target = &counter;
        call.op = count;
        call.arg.kind = ArgKind::String;
        // `first` refers into the vector that push_back may reallocate, so the text is built
        // completely before the call is appended.
        const OpCall& first = b->onClick.calls.front();
        const TypeInfo* t = first.target ? first.target->typeInfo() : first.instanceType;
        call.arg.s = (t ? t->name : std::string("?")) + "." + (first.op ? first.op->name : std::string("?"));
        b->onClick.calls.push_back(call);
    });
}

struct Watch {
    std::map<const Animator*, float>
        swallowTime;           // per monster model: its Swallow state's time, -1 outside it
    // Serials and not pointers, so a new puff allocated at the address of an old one still counts
    // as new.
    std::set<uint64_t> puffs;  // serials of evolution puffs seen
};

// Sounds the scene events of one frame call for, by the table: gulps for models that entered their
// swallow, evolve for each new puff (the other rows are checked against the flow below).
std::multiset<std::string> GulpsAndPuffs(World& world, Watch& watch,
                                         const std::map<std::string, std::string>& gulpOf) {
    std::multiset<std::string> expected;
    world.ForEachObject([&](Object& o) {
        if (Animator* a = o.Get<Animator>(); a && a->controller && gulpOf.count(a->controller->name)) {
            // Not only active models: an eater caught in the frame of its swallow is hidden by then.
            const bool now = a->layerCount() > 1 && a->IsInState("Swallow", 1);
            const float t = now ? a->stateTime(1) : -1.0f;
            // emplace leaves an existing entry alone and gives a new one -1, so a model that is
            // already swallowing when first seen counts as having just entered.
            auto [it, fresh] = watch.swallowTime.emplace(a, -1.0f);
            (void)fresh;
            // A new swallow: the state entered, or restarted inside it (its time went back).
            if (now && (it->second < 0.0f || t < it->second)) expected.insert(gulpOf.at(a->controller->name));
            // Kept for the next frame's comparison. Times of 0.0, 0.1, 0.2 expect one gulp; a
            // following 0.05 is smaller than 0.2 and expects another; leaving the state stores -1,
            // so the next entry counts again.
            it->second = t;
        }
        // The rfind call tests for the prefix "Puff". The active check comes before the insert, so
        // a hidden puff is not marked as seen and still counts on the frame it is shown.
        if (o.name().rfind("Puff", 0) == 0 && o.activeInHierarchy() && watch.puffs.insert(o.serial()).second)
            expected.insert("evolve");
    });
    return expected;
}

TEST(SoundEvents, AScriptedLevelPlaysExactlyTheSoundsItsSceneEventsCallFor) {
    if (!HaveRealLevel()) GTEST_SKIP() << "content/scenes/level.json is not generated yet";
    TempDir data;
    SoundWorld w(data.path());
    Store& store = w.store();
    store.SetInt(keys::kCurrentLevel.name, 2);   // the level scene (0 and 1 are onboarding)
    store.SetInt(keys::kLevelProgress.name, 3);  // the theme popup opens at the start
    store.SetFloat(keys::kLastFill.name, 0.8f);  // this win unlocks a skin: the claim plays skin_unlock
    w.world().MakeCurrent();
    w.world().LoadSceneNow(0);
    AutoplayBot bot(w.world(), 3);

    std::map<std::string, std::string> gulpOf;  // controller -> its gulp
    for (const json& row : Events())
        if (row["on"] == "state") gulpOf[row["controller"]] = row["sound"];
    // Each state row must have a controller of its own; two rows sharing one would overwrite each
    // other in the map and make it smaller.
    ASSERT_EQ(gulpOf.size(), 3u);

    Watch watch;
    std::multiset<std::string> all;
    int frame = 0, winFrame = -1, claimFrame = -1, skinFrame = -1;
    int gulpFrames = 0;
    // Starting values: the claims are recognised below by the stored numbers rising above these.
    const int coins0 = store.GetInt(keys::kCoins.name, 0), skin0 = store.GetInt(keys::kLastSkin.name, 0);
    bool popupShown = false, completeShown = false, failedShown = false;
    int failures = 0, taps = 0, skinSounds = 0;
    Object* counterObject = w.world().CreateObject("ClickCounter");
    // The counter must outlive scene loads, because `counter` is used after the loop and buttons
    // hold a pointer to it.
    counterObject->setKeepOnLoad(true);
    ClickCounter& counter = *counterObject->AddComponent<ClickCounter>();
    const double dt = w.world().options().fixedDeltaTime;
    // A limit of 18000 frames, so a bot that gets stuck ends in the assertions below and not in an
    // endless run.
    for (; frame < 60 * 300; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Taken before the bot acts, so sounds from its presses belong to this frame as well as
        // those from the step.
        const uint64_t from = w.audio().playCount();
        // Must come before Think: a button that appeared in the last frame could otherwise be
        // pressed before it has the counter, and its tap would go uncounted.
        HearClicks(w.world(), counter);
        bot.Think();
        w.Step();
        const std::vector<std::string> plays = w.PlaysSince(from);
        std::multiset<std::string> got(plays.begin(), plays.end());
        all.insert(plays.begin(), plays.end());
        GameManager& gm = *GameManager::Instance;

        // Screens whose entry plays a sound.
        Object* popup = nullptr;
        // Searched anew in each frame, since a scene load replaces the object and a pointer kept
        // from before would be stale.
        w.world().ForEachObject([&](Object& o) {
            if (!popup && ComponentNamed(o, "SkinPopupController")) popup = &o;
        });
        const bool popupNow = popup && popup->activeInHierarchy();
        // Checks just the frame in which the popup turns from hidden to shown, and the sound must
        // fall in that same frame. The two panels below are handled in the same way.
        if (popupNow && !popupShown) {
            EXPECT_EQ(got.count("theme_unlock"), 1u) << "the popup's entry";
        }
        popupShown = popupNow;
        const bool completeNow = gm.levelCompletePanel->activeInHierarchy();
        if (completeNow && !completeShown) {
            winFrame = frame;
            EXPECT_EQ(got.count("win"), 1u) << "the level-complete screen's entry";
        }
        completeShown = completeNow;
        // A lost attempt: the failed screen's entry plays fail.
        const bool failedNow = gm.levelFailedPanel->activeInHierarchy();
        if (failedNow && !failedShown) {
            // A lost attempt does not end the test. The count is later matched with the number of
            // "fail" sounds heard.
            ++failures;
            EXPECT_EQ(got.count("fail"), 1u) << "the level-failed screen's entry";
        }
        failedShown = failedNow;
        // The claim is seen through its effect, the stored coins passing the starting amount, and
        // recorded once.
        if (claimFrame < 0 && store.GetInt(keys::kCoins.name, 0) > coins0) {
            claimFrame = frame;
            EXPECT_GE(got.count("coin_tick"), 1u) << "the coins burst out of the claim";
        }
        if (skinFrame < 0 && store.GetInt(keys::kLastSkin.name, 0) > skin0) {
            skinFrame = frame;
            EXPECT_EQ(got.count("skin_unlock"), 1u) << "the new skin's claim";
        }
        taps += int(got.count("tap"));
        skinSounds += int(got.count("skin_unlock"));
        if (claimFrame >= 0) {
            // Seconds since the first claim, with one frame of slack at either end of the window.
            const double since = (frame - claimFrame) * dt;
            if (got.count("coin_arrive")) {
                EXPECT_TRUE(since >= 0.55 - dt && since <= 1.1 + dt)
                    << "coins arrive 0.55-1.1 s after the claim";
            }
        }

        // Has to run in every frame, after the step: it compares with the state left in `watch` by
        // the frame before, and a skipped frame could hide a swallow.
        std::multiset<std::string> gulps = GulpsAndPuffs(w.world(), watch, gulpOf);
        std::multiset<std::string> heard;
        for (const std::string& s : plays)
            if (s.rfind("gulp", 0) == 0 || s == "evolve") heard.insert(s);
        EXPECT_EQ(heard, gulps) << "gulps follow the eaters' swallow states, evolve the puffs";
        gulpFrames += gulps.empty() ? 0 : 1;

        if (frame == 0) {
            EXPECT_EQ(got.count("music"), 1u);
        }
        // A few more frames after the skin claim are still compared before the loop ends.
        if (skinFrame >= 0 && frame > skinFrame + 5) break;
    }
    ASSERT_GE(winFrame, 0) << "the bot did not win the level";
    ASSERT_GE(claimFrame, 0);
    ASSERT_GE(skinFrame, 0);
    // Holds in both directions: a click without a tap and a tap without a click both break the
    // equality.
    EXPECT_EQ(taps, counter.total) << "every click taps once";
    EXPECT_GE(counter.clicks["GameManager.TapToPlay"], 1);
    EXPECT_GE(counter.clicks["LevelCompletePanelController.TapToClaim"], 1);
    EXPECT_EQ(skinSounds, counter.clicks["NewSkinPanelController.ClaimButton"]) << "the new skin's claim";
    EXPECT_GT(gulpFrames, 0);
    EXPECT_EQ(all.count("music"), 1u);
    EXPECT_EQ(all.count("win"), 1u);
    EXPECT_EQ(all.count("theme_unlock"), 1u);
    EXPECT_GE(all.count("skin_unlock"), 1u);
    EXPECT_GE(all.count("coin_arrive"), 1u);
    EXPECT_EQ(all.count("fail"), size_t(failures));
    std::set<std::string> allowed;
    for (const json& row : Events()) allowed.insert(row["sound"].get<std::string>());
    for (const std::string& s : all)
        EXPECT_TRUE(allowed.count(s)) << s << " is played by no row of the table";

    // The next attempt is lost on purpose: the failed screen's entry plays fail, once.
    const int until = frame + 60 * 5;
    // Waits for the restarted level to show its start panel, for at most 300 frames. The instances
    // are tested for null first because they may be missing around a scene load, and more than 60
    // frames must have passed since the skin claim.
    while (frame < until &&
           !(GameManager::Instance && LevelManager::Instance &&
             GameManager::Instance->startPanel->activeInHierarchy() && frame > skinFrame + 60)) {
        w.Step();
        ++frame;
    }
    ASSERT_TRUE(GameManager::Instance->startPanel->activeInHierarchy())
        << "the skin claim restarts the level";
    // The bot is no longer asked to think, so the level is started by hand.
    w.ButtonCalling("TapToPlay")->Get<Button>()->Press();
    w.Step();
    // Taken after the press and its frame, so the start button's own sounds are not counted among
    // those of the death.
    const uint64_t beforeDeath = w.audio().playCount();
    LevelManager::Instance->PlayerDead();
    int shownAt = -1;
    // Allows up to 1800 frames and stops at the first one with the screen open, so the single
    // "fail" must have played by that frame.
    for (int i = 0; i < 60 * 30 && shownAt < 0; ++i) {
        w.Step();
        if (GameManager::Instance->levelFailedPanel->activeInHierarchy()) shownAt = i;
    }
    ASSERT_GE(shownAt, 0) << "the level-failed screen never opened";
    const std::vector<std::string> death = w.PlaysSince(beforeDeath);
    EXPECT_EQ(std::count(death.begin(), death.end(), "fail"), 1);
    EXPECT_EQ(std::count(death.begin(), death.end(), "music"), 0) << "the music plays on, never restarted";
    EXPECT_TRUE(w.Source("music")->IsPlaying());
}

}  // namespace
}  // namespace munch::test
