// The sound manager: its life across reloads, play by name under the two switches, the silent
// misses and the one warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_fixture.h"
#include "flow/stored_keys.h"
#include "platform/sound/audio_source.h"

namespace munch::test {
namespace {

using nlohmann::json;

// The manager as the scenes get it, without its music cue, so nothing plays unless a test says so.
json ManagerWithoutCue() {
    // Works on its own copy of the fixture's object and rebuilds the component list without the
    // Animator, the component that carries the cue. The AudioManager component keeps its full
    // record list, so a test can still play the fixture's sounds by name.
    json m = SoundManagerObject();
    json kept = json::array();
    for (const auto& c : m["components"])
        if (c["type"] != "Animator") kept.push_back(c);
    m["components"] = kept;
    return m;
}

// A null `records` leaves the "sounds" field out altogether, while an empty array writes the field
// with nothing in it. The two are different scene texts and are tested separately. There is no
// Animator here either, so these managers start no music.
json ManagerWithRecords(const json& records) {
    json c = {{"type", "AudioManager"}};
    if (!records.is_null()) c["sounds"] = records;
    return {{"name", "SoundManager"}, {"components", json::array({c})}};
}

json Scene(std::vector<json> objects) {
    return {{"objects", objects}};
}

// A little level beside the manager: it must not survive a reload.
json LevelObject() {
    return {{"name", "Level"}, {"children", json::array({{{"name", "Rock"}}})}};
}

// During a reload the kept manager and the new scene's copy are both roots under one name, so this
// returns a list instead of the first match.
std::vector<Object*> RootsNamed(World& w, const std::string& name) {
    std::vector<Object*> out;
    for (Object* r : w.roots())
        if (r->name() == name) out.push_back(r);
    return out;
}

// std::count returns a signed number; the cast lets the result be compared with unsigned literals
// without a sign-mismatch warning.
size_t Count(const std::vector<std::string>& v, const std::string& s) {
    return size_t(std::count(v.begin(), v.end(), s));
}

size_t Warnings(World& w) {
    size_t n = 0;
    for (const LogEntry& e : w.log().entries()) n += e.level == LogLevel::Warning ? 1 : 0;
    return n;
}

// --- life across reloads ---

TEST(AudioManagerLife, FirstManagerKeepsItsPlayersOverTwoReloadsAndEachNewCopyRemovesItself) {
    // The folders are declared before the world and so are destroyed after it, which leaves the
    // data folder in place while the world shuts down. The other tests keep the same order.
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {Scene({SoundManagerObject(), LevelObject()})});
    AudioManager* first = AudioManager::instance;
    ASSERT_NE(first, nullptr);
    Object* kept = first->object();
    // A snapshot of the player pointers in component order. Comparing it as a whole after each
    // reload catches players that were rebuilt, added, dropped or reordered.
    std::vector<AudioSource*> players;
    kept->GetAll(players);
    const size_t records = AudioManagerAccess::sounds(*first).size();
    ASSERT_EQ(records, 12u);
    ASSERT_EQ(players.size(), records);
    // This has to be checked before the first Step, because the cue starts the music in the first
    // frame and not while the scene loads.
    EXPECT_EQ(w.audio().playCount(), 0u) << "nothing plays at creation";

    w.Step(3);
    ASSERT_TRUE(first->IsPlaying("music")) << "the manager's cue starts the music in the first frame";

    // Serials are compared instead of addresses, since a new object may be allocated where a
    // destroyed one used to be and would then look like the same object.
    uint64_t levelSerial = w.Find("/Level")->serial();
    for (int reload = 1; reload <= 2; ++reload) {
        SCOPED_TRACE("reload " + std::to_string(reload));
        w.Reload();
        // The rest of the scene is new; the first manager is the same object with the same players.
        EXPECT_NE(w.Find("/Level")->serial(), levelSerial);
        levelSerial = w.Find("/Level")->serial();
        EXPECT_EQ(AudioManager::instance, first);
        EXPECT_TRUE(kept->alive());
        EXPECT_TRUE(kept->activeInHierarchy());
        std::vector<AudioSource*> now;
        kept->GetAll(now);
        EXPECT_EQ(now, players);

        // The copy the new scene brought is hidden at once, made no players, and is gone after the frame.
        std::vector<Object*> managers = RootsNamed(w.world(), "SoundManager");
        // Reload has stepped just the loading frame, so the duplicate is already hidden but still
        // listed among the roots. The Step further down is what completes its removal.
        ASSERT_EQ(managers.size(), 2u);
        // The order of the roots is not assumed: the copy is whichever of the two is not the kept
        // object.
        Object* copy = managers[0] == kept ? managers[1] : managers[0];
        EXPECT_FALSE(copy->activeInHierarchy());
        std::vector<AudioSource*> copyPlayers;
        copy->GetAll(copyPlayers);
        EXPECT_TRUE(copyPlayers.empty());
        w.Step();
        EXPECT_FALSE(copy->alive());
        EXPECT_EQ(RootsNamed(w.world(), "SoundManager"), std::vector<Object*>{kept});
        EXPECT_TRUE(first->IsPlaying("music"));
    }
    // Counting from play 0 covers the whole run, so a cue on either of the two copies that got to
    // play before its object was hidden would raise this to 2 or 3.
    EXPECT_EQ(Count(w.PlaysSince(0), "music"), 1u) << "the music was started once for the run";
}

TEST(AudioManagerLife, MusicPositionContinuesAcrossAReload) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {Scene({SoundManagerObject(), LevelObject()})});
    const double dt = w.world().options().fixedDeltaTime;
    w.Step(60);
    AudioSource* music = w.Source("music");
    const double before = music->time();
    ASSERT_GT(before, 0.9);
    // Reload steps one frame itself, so with the 59 below the music has had 60 more frames. Two
    // frames of tolerance allow for where in a frame the position moves on.
    w.Reload();
    w.Step(59);
    // 60 more frames of playback, not a restart from 0.
    EXPECT_NEAR(music->time(), before + 60 * dt, 2 * dt);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(Count(w.PlaysSince(0), "music"), 1u);
}

// --- play by name under the switches ---

struct SwitchRow {
    const char* sound;
    int sfx;    // stored "SFX"; -1 = absent
    int music;  // stored "Music"; -1 = absent
    // Whether Play should start the sound under the stored values of this row.
    bool plays;
};

TEST(AudioManagerPlay, EachRecordFollowsOnlyItsOwnSwitch) {
    // In each blocked row the sound's own switch is non-zero. The rows with mixed values prove
    // independence: "tap" with SFX=1 and Music=0 stays silent, while "music" with the same values
    // plays. As -1 stands for absent here, the negative stored values are tested with -3 and -7.
    const SwitchRow rows[] = {
        {"tap", -1, -1, true},  {"tap", 0, 1, true},     {"tap", 1, 0, false},    {"tap", 2, 0, false},
        {"tap", -3, -1, false}, {"win", 0, 0, true},     {"music", -1, -1, true}, {"music", 1, 0, true},
        {"music", 0, 1, false}, {"music", 0, -7, false},
    };
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {Scene({ManagerWithoutCue()})});
    w.Step(2);
    ASSERT_EQ(w.audio().playCount(), 0u);
    AudioManager& m = *AudioManager::instance;
    for (const SwitchRow& r : rows) {
        SCOPED_TRACE(std::string(r.sound) + " SFX=" + std::to_string(r.sfx) +
                     " Music=" + std::to_string(r.music));
        // Rows share one world, so players and store are both reset first. Without StopAll a sound
        // left over from an earlier row would read as playing, and without DeleteAll an "absent"
        // switch would keep an earlier row's value.
        m.StopAll();
        w.store().DeleteAll();
        if (r.sfx != -1) w.store().SetInt(keys::kSFX.name, r.sfx);
        if (r.music != -1) w.store().SetInt(keys::kMusic.name, r.music);
        const uint64_t from = w.audio().playCount();
        m.Play(r.sound);
        EXPECT_EQ(m.IsPlaying(r.sound), r.plays);
        EXPECT_EQ(w.Source(r.sound)->IsPlaying(), r.plays);
        EXPECT_EQ(w.PlaysSince(from),
                  r.plays ? std::vector<std::string>{r.sound} : std::vector<std::string>{});
    }
    EXPECT_EQ(Warnings(w.world()), 0u) << "a silenced sound logs nothing";
}

TEST(AudioManagerPlay, RecordsCarryTheirMixIntoThePlayers) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    json records = json::array({{{"name", "soft"},
                                 {"clip", "gulp2"},
                                 {"volume", 0.25},
                                 {"pitch", 1.5},
                                 {"loop", true},
                                 {"isSFX", true}}});
    w.LoadScenes(scenes.path(), {Scene({ManagerWithRecords(records)})});
    AudioSource* s = w.Source("soft");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->clip(), nullptr);
    EXPECT_EQ(s->clip()->name, "gulp2");
    EXPECT_FLOAT_EQ(s->volume(), 0.25f);
    EXPECT_FLOAT_EQ(s->pitch(), 1.5f);
    EXPECT_TRUE(s->loop());
    // A looping record must not start by itself when its player is made; it waits for Play like
    // the rest.
    EXPECT_FALSE(s->IsPlaying());
}

TEST(AudioManagerPlay, UnknownNamesDoNothingAndSayNothing) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {Scene({ManagerWithoutCue()})});
    w.Step();
    AudioManager& m = *AudioManager::instance;
    // Two sounds are started first, so that a Stop which fell back to some other record would be
    // noticed.
    m.Play("music");
    m.Play("win");
    const uint64_t from = w.audio().playCount();
    // Names match exactly: a different case, a trailing space and the empty string all count as
    // unknown.
    for (const char* name : {"nope", "Music", "music ", ""}) {
        SCOPED_TRACE(std::string("name '") + name + "'");
        m.Play(name);
        EXPECT_FALSE(m.IsPlaying(name));
        m.Stop(name);
        EXPECT_TRUE(m.IsPlaying("music")) << "Stop of an unknown name stops nothing";
        EXPECT_TRUE(m.IsPlaying("win"));
    }
    EXPECT_TRUE(w.PlaysSince(from).empty());
    EXPECT_TRUE(w.world().log().entries().empty());
}

TEST(AudioManagerPlay, WithoutASoundListPlayWarnsAndTheOthersStayQuiet) {
    for (const json& records : {json(), json::array()}) {
        SCOPED_TRACE(records.is_null() ? "no sounds field" : "an empty sounds list");
        TempDir data, scenes;
        SoundWorld w(data.path());
        w.LoadScenes(scenes.path(), {Scene({ManagerWithRecords(records)})});
        w.Step();
        AudioManager& m = *AudioManager::instance;
        m.Play("tap");
        // An assertion and not an expectation, because the next lines index into the log and must
        // not run when it is empty.
        ASSERT_EQ(w.world().log().entries().size(), 1u);
        EXPECT_EQ(w.world().log().entries()[0].level, LogLevel::Warning);
        EXPECT_EQ(w.world().log().entries()[0].message, "Sound: tap not found!");
        m.Stop("tap");
        m.StopAll();
        EXPECT_FALSE(m.IsPlaying("tap"));
        EXPECT_EQ(w.world().log().entries().size(), 1u);
        // The warning comes again for a second miss and carries the name that was asked for, so it
        // is not limited to once per manager.
        m.Play("music");
        ASSERT_EQ(w.world().log().entries().size(), 2u);
        EXPECT_EQ(w.world().log().entries()[1].message, "Sound: music not found!");
        EXPECT_EQ(w.audio().playCount(), 0u);
    }
}

TEST(AudioManagerPlay, TwoRecordsWithOneNameAlwaysMeanTheFirst) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    // The two "a" records use different clips, so the recorded play tells which one was started:
    // "tap" means the first. All three loop, so none can end on its own and be mistaken for a
    // stopped one.
    json records = json::array({{{"name", "a"}, {"clip", "tap"}, {"loop", true}},
                                {{"name", "a"}, {"clip", "gulp1"}, {"loop", true}},
                                {{"name", "b"}, {"clip", "win"}, {"loop", true}}});
    w.LoadScenes(scenes.path(), {Scene({ManagerWithRecords(records)})});
    AudioManager& m = *AudioManager::instance;
    auto& sounds = AudioManagerAccess::sounds(m);
    const uint64_t from = w.audio().playCount();
    m.Play("a");
    EXPECT_EQ(w.PlaysSince(from), std::vector<std::string>{"tap"});
    sounds[1].source->Play();  // the second "a" can only be started from outside
    m.Play("b");
    // "b" comes after the duplicate pair, so its stop below shows that StopAll carries on past the
    // repeated name.
    m.StopAll();
    EXPECT_FALSE(sounds[0].source->IsPlaying());
    EXPECT_TRUE(sounds[1].source->IsPlaying()) << "StopAll stops the first 'a' twice, never the second";
    EXPECT_FALSE(sounds[2].source->IsPlaying());
    EXPECT_FALSE(m.IsPlaying("a")) << "IsPlaying asks the first record only";
}

TEST(AudioManagerPlay, OperationsAreBoundByNameForScenesAndEvents) {
    // Scenes and animation events refer to these operations by text, so renaming one or changing
    // its argument kind breaks content without a compile error. This test pins both.
    const TypeInfo* t = FindType("AudioManager");
    ASSERT_NE(t, nullptr);
    for (const char* op : {"Play", "Stop", "IsPlaying"}) {
        const OpInfo* info = t->FindOp(op);
        ASSERT_NE(info, nullptr) << op;
        EXPECT_EQ(info->arg, ArgKind::String) << op;
    }
    ASSERT_NE(t->FindOp("StopAll"), nullptr);
    EXPECT_EQ(t->FindOp("StopAll")->arg, ArgKind::None);
    // With an instance accessor, a binding can name the class alone and reach the living manager,
    // with no object reference stored in the scene.
    ASSERT_TRUE(t->instance);
    const TypeInfo* record = FindType("Sound");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isRecord);
    EXPECT_EQ(record->FindField("source"), nullptr)
        << "the player is made by the manager, never by the scene";
}

}  // namespace
}  // namespace munch::test
