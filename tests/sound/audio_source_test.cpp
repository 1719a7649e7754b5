// AudioSource on scene objects: attached at run time or from a scene file, clips named by sound,
// state on the world's frame time, survival across scene loads, and the errors a scene can make.
#include "platform/sound/audio_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/scene/registry.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/sound/audio_player.h"
#include "platform/sound/audio_system.h"
#include "support/temp_dir.h"

namespace munch {
namespace {

const std::string kContent = std::string(MUNCH_SOURCE_DIR) + "/content";

// A headless world on the game's content; `backend` chooses the device (Off unless a test needs
// the loopback device to count OpenAL sources).
struct WorldFixture : ::testing::Test {
    std::unique_ptr<World> world;
    void Make(std::optional<AudioBackend> backend = std::nullopt, std::string contentDir = kContent) {
        WorldOptions o;
        o.headless = true;
        o.contentDir = std::move(contentDir);
        world = std::make_unique<World>(o);
        world->log().echo = false;
        AudioSystemOptions a;
        a.backend = backend;
        world->AddSystem<AudioSystem>(a);
    }
    AudioSystem& audio() { return *world->system<AudioSystem>(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Step(world->options().fixedDeltaTime);
    }
};

TEST_F(WorldFixture, AttachedAtRunTimeItPlaysTheTableClipsOnRealFrameTime) {
    Make();
    Object* o = world->CreateObject("Sounds");
    AudioSource* s = o->AddComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->audible()) << "a headless world plays silently";
    const AudioClip* gulp = audio().FindClip("gulp1").get();  // 200 ms
    ASSERT_NE(gulp, nullptr);
    s->setClip(gulp);
    world->time().timeScale = 0.1f;  // slow motion does not stretch sounds
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    Frames(6);  // 100 ms of real time
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->time(), 0.1, 1e-4);
    Frames(7);  // 216 ms
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->time(), 0.0);
    EXPECT_EQ(audio().playCount(), 1u);
    ASSERT_EQ(audio().recentPlays().size(), 1u);
    EXPECT_EQ(audio().recentPlays()[0].clip, "gulp1");
    bool warnings = false;
    for (const auto& e : world->log().entries()) warnings |= e.level != LogLevel::Info;
    EXPECT_FALSE(warnings) << "audio off by choice is not a problem";
}

TEST_F(WorldFixture, WithoutASystemOneIsAddedOutsideAFrame) {
    WorldOptions o;
    o.contentDir = kContent;
    World w(o);
    w.log().echo = false;
    AudioSource* s = w.CreateObject("A")->AddComponent<AudioSource>();
    ASSERT_NE(w.system<AudioSystem>(), nullptr);
    s->setClip(w.system<AudioSystem>()->FindClip("tap").get());
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
}

// Adds an AudioSource from inside the frame, where a missing AudioSystem cannot be added.
struct AddsSourceInUpdate : Behaviour {
    AudioSource* added = nullptr;
    void Update() override {
        if (!added) added = object()->AddComponent<AudioSource>();
    }
};

TEST_F(WorldFixture, InsideAFrameWithoutASystemTheSourceStaysSilentAndSaysWhy) {
    WorldOptions o;
    o.contentDir = kContent;
    World w(o);
    w.log().echo = false;
    auto* b = w.CreateObject("Late")->AddComponent<AddsSourceInUpdate>();
    w.Step(1.0f / 60.0f);
    ASSERT_NE(b->added, nullptr);
    EXPECT_EQ(w.system<AudioSystem>(), nullptr);
    b->added->Play();
    EXPECT_FALSE(b->added->IsPlaying());
    ASSERT_FALSE(w.log().entries().empty());
    EXPECT_EQ(w.log().entries().back().level, LogLevel::Error);
    EXPECT_NE(w.log().entries().back().message.find("sound: AudioSource on '/Late'"), std::string::npos)
        << w.log().entries().back().message;
}

TEST_F(WorldFixture, SceneFieldsSetClipVolumePitchAndLoop) {
    Make(AudioBackend::Loopback);
    LoadSceneText(*world, R"({ "objects": [ { "name": "Music", "components": [
        { "type": "AudioSource", "clip": "music", "volume": 0.4, "pitch": 1.0, "loop": true } ] } ] })",
                  "music_test.json");
    AudioSource* s = world->Find("/Music")->Get<AudioSource>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->clip(), nullptr);
    EXPECT_EQ(s->clip()->name, "music");
    EXPECT_FLOAT_EQ(s->volume(), 0.4f);
    EXPECT_TRUE(s->loop());
    EXPECT_TRUE(s->audible());
    EXPECT_FALSE(s->IsPlaying()) << "nothing plays at creation";
    // The operations a button or animation event calls by name.
    const TypeInfo* t = TypeOf<AudioSource>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->FindOp("Play"), nullptr);
    t->FindOp("Play")->call(s, OpArg{});
    EXPECT_TRUE(s->IsPlaying());
    std::vector<float> mix(4410);
    audio().device().RenderLoopback(mix.data(), int(mix.size()));
    float peak = 0;
    for (float v : mix) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f) << "the music is heard on the loopback device";
    EXPECT_LE(peak, 0.4f * 0.5f + 1e-3f) << "at the source's volume (the music clip peaks at 0.5)";
    t->FindOp("Stop")->call(s, OpArg{});
    EXPECT_FALSE(s->IsPlaying());
}

// While the game is paused (by the player or the application) the music and sounds hold: the mix is
// silent, and on resume they go on from where they stood, not from the start.
TEST_F(WorldFixture, PausedGameIsSilentAndSoundsPlayOnWhenItResumes) {
    Make(AudioBackend::Loopback);
    LoadSceneText(*world, R"({ "objects": [ { "name": "Music", "components": [
        { "type": "AudioSource", "clip": "music", "volume": 0.4, "pitch": 1.0, "loop": true } ] } ] })",
                  "music_pause_test.json");
    AudioSource* s = world->Find("/Music")->Get<AudioSource>();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->audible());
    auto peak = [&] {
        std::vector<float> mix(4410);  // 0.1 s
        audio().device().RenderLoopback(mix.data(), int(mix.size()));
        float p = 0;
        for (float v : mix) p = std::max(p, std::abs(v));
        return p;
    };
    s->Play();
    EXPECT_GT(peak(), 0.05f);
    for (World::PauseSource source : {World::PauseSource::Player, World::PauseSource::Application}) {
        SCOPED_TRACE(source == World::PauseSource::Player ? "the player's pause" : "the application's");
        world->SetPaused(true, source);
        const double at = s->time();
        EXPECT_EQ(peak(), 0.0f) << "nothing is heard while paused";
        Frames(30);
        EXPECT_EQ(peak(), 0.0f);
        EXPECT_TRUE(s->IsPlaying()) << "held, not stopped";
        EXPECT_DOUBLE_EQ(s->time(), at);
        world->SetPaused(false, source);
        EXPECT_GT(peak(), 0.01f) << "heard again on resume";
        EXPECT_GT(s->time(), at);
        EXPECT_LT(s->time(), at + 0.15) << "from where it stood";
    }
    // A sound stopped while the game is paused stays stopped after the resume.
    world->SetPaused(true);
    s->Stop();
    world->SetPaused(false);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(peak(), 0.0f);
}

// The dump shows every player's state and position on the frame clock, not the device's: the
// loopback device here renders nothing, so its sources stand at 0 while the frames go on, and slow
// motion does not stretch the clock.
TEST_F(WorldFixture, TheDumpShowsEachPlayerOnTheFrameClockNeverTheDevices) {
    Make(AudioBackend::Loopback);
    const AudioClip* gulp = audio().FindClip("gulp1").get();  // 200 ms
    ASSERT_NE(gulp, nullptr);
    AudioSource* once = world->CreateObject("Once")->AddComponent<AudioSource>();
    AudioSource* looped = world->CreateObject("Looped")->AddComponent<AudioSource>();
    world->CreateObject("Idle")->AddComponent<AudioSource>()->setClip(gulp);
    for (AudioSource* s : {once, looped}) s->setClip(gulp);
    looped->setLoop(true);
    looped->setPitch(2.0f);
    ASSERT_TRUE(once->audible());
    world->time().timeScale = 0.1f;
    once->Play();
    looped->Play();
    auto players = [&] { return nlohmann::json::parse(world->Dump()).at("sound").at("players"); };
    struct Row {
        int frames;  // stepped before the row
        double once, looped;
        bool oncePlaying;
    };
    // Frame clock: 3 frames are 0.05 s; the looped player runs at twice the rate and wraps at 0.2 s.
    const Row rows[] = {{3, 0.05, 0.1, true}, {6, 0.15, 0.1, true}, {4, 0.0, 0.0333333, false}};
    for (const Row& r : rows) {
        Frames(r.frames);
        const nlohmann::json p = players();
        ASSERT_EQ(p.size(), 3u) << p.dump();
        EXPECT_EQ(p[0]["source"], "/Idle");  // by path
        EXPECT_EQ(p[0]["playing"], false);
        EXPECT_EQ(p[1]["source"], "/Looped");
        EXPECT_EQ(p[1]["clip"], "gulp1");
        EXPECT_EQ(p[1]["playing"], true);
        EXPECT_NEAR(p[1]["position"].get<double>(), r.looped, 1e-4) << p.dump();
        EXPECT_EQ(p[2]["source"], "/Once");
        EXPECT_EQ(p[2]["playing"], r.oncePlaying);
        EXPECT_NEAR(p[2]["position"].get<double>(), r.once, 1e-4) << p.dump();
    }
    EXPECT_TRUE(once->IsPlaying()) << "the device itself, never rendered, still holds the clip at its start";
    EXPECT_LT(once->time(), 0.01);
}

TEST_F(WorldFixture, AMissingSoundIsALoadErrorNamingIt) {
    Make();
    try {
        LoadSceneText(*world, R"({ "objects": [ { "name": "Bad", "components": [
            { "type": "AudioSource", "clip": "gulp9" } ] } ] })",
                      "bad_sound.json");
        FAIL() << "no error for a missing sound";
    } catch (const SceneError& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("bad_sound.json"), std::string::npos) << msg;
        EXPECT_NE(msg.find("gulp9"), std::string::npos) << msg;
        EXPECT_NE(msg.find("sound clip"), std::string::npos) << msg;
    }
    EXPECT_EQ(world->Find("/Bad"), nullptr) << "nothing is half-loaded";
}

TEST_F(WorldFixture, HidingTheObjectStopsItsSound) {
    Make();
    Object* o = world->CreateObject("Jingle");
    AudioSource* s = o->AddComponent<AudioSource>();
    s->setClip(audio().FindClip("win").get());
    s->Play();
    o->SetActive(false);
    EXPECT_FALSE(s->IsPlaying());
}

// Two scene files in a scratch content folder: the first keeps a music object across loads.
struct LoadFixture : WorldFixture {
    test::TempDir folder{"munch-sound-load"};
    std::filesystem::path dir = folder.path();
    void SetUp() override {
        std::filesystem::create_directories(dir / "sounds");
        std::filesystem::copy_file(kContent + "/sounds/sounds.json", dir / "sounds/sounds.json",
                                   std::filesystem::copy_options::overwrite_existing);
        Write("scenes.json", R"({ "scenes": ["a.json", "b.json"] })");
        Write("a.json", R"({ "objects": [
            { "name": "Keeper", "keepOnLoad": true, "components": [
                { "type": "AudioSource", "clip": "music", "loop": true, "volume": 0.5 } ] },
            { "name": "Level", "components": [ { "type": "AudioSource", "clip": "tap" } ] } ] })");
        Write("b.json", R"({ "objects": [ { "name": "Other" } ] })");
        Make(AudioBackend::Loopback, dir.string());
        world->LoadSceneList();
    }
    void TearDown() override { world.reset(); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

TEST_F(LoadFixture, AKeptObjectsMusicPlaysOnAcrossTwoLoads) {
    world->LoadSceneNow(0);
    AudioSource* music = world->Find("/Keeper")->Get<AudioSource>();
    ASSERT_NE(music, nullptr);
    music->Play();
    EXPECT_EQ(audio().device().sourcesInUse(), 2);
    std::vector<float> mix(44100 / 2);
    audio().device().RenderLoopback(mix.data(), int(mix.size()));  // half a second of music
    world->LoadSceneNow(1);
    world->LoadSceneNow(0);  // and back: the copy of Keeper in a.json is a second object
    EXPECT_TRUE(music->object()->alive());
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_NEAR(music->time(), 0.5, 0.02) << "the music carries on from where it was";
    EXPECT_EQ(world->Find("/Other"), nullptr);
    // The kept source, plus the two of the reloaded a.json; b's load freed the first Level's.
    EXPECT_EQ(audio().device().sourcesInUse(), 3);
}

}  // namespace
}  // namespace munch
