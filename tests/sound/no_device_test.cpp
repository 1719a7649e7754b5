// A machine without a sound card: opening the system's output device fails, which must mean
// "audio off" with one notice, and players that keep their state silently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/sound/audio_device.h"
#include "platform/sound/audio_player.h"

// Before OpenAL's first call (it reads its driver list once): name a backend that does not
// exist, so alcOpenDevice(NULL) fails here whatever hardware the test machine has.
static const int kNoDriver = setenv("ALSOFT_DRIVERS", "munch-no-such-driver", 1);

namespace munch {
namespace {

TEST(NoAudioDevice, MeansAudioOffWithOneNotice) {
    ASSERT_EQ(kNoDriver, 0);
    std::vector<std::string> notices;
    AudioDevice device({AudioBackend::System, 44100, [&](const std::string& n) { notices.push_back(n); }});
    EXPECT_FALSE(device.on());
    EXPECT_EQ(device.description().rfind("off:", 0), 0u) << device.description();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("sound: no audio output device"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("audio is off"), std::string::npos) << notices[0];

    auto clip = std::make_shared<AudioClip>();
    clip->samples.assign(22050, 0.1f);  // half a second
    AudioPlayer p(device);
    p.setClip(clip);
    p.Play();
    EXPECT_FALSE(p.audible());
    EXPECT_TRUE(p.IsPlaying());
    device.Advance(0.3);
    EXPECT_NEAR(p.position(), 0.3, 1e-9);
    device.Advance(0.3);
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(notices.size(), 1u) << "playing without a device is not news";
    device.Close();  // nothing open: a no-op
}

}  // namespace
}  // namespace munch

#include "platform/scene/world.h"
#include "platform/sound/audio_source.h"
#include "platform/sound/audio_system.h"

namespace munch {
namespace {

TEST(NoAudioDevice, AWindowedWorldRunsSilentlyWithOneNoticeInItsLog) {
    WorldOptions o;
    o.headless = false;  // wants the system's device, which this process cannot open
    o.contentDir = std::string(MUNCH_SOURCE_DIR) + "/content";
    World world(o);
    world.log().echo = false;
    world.AddSystem<AudioSystem>();
    Object* obj = world.CreateObject("Sounds");
    AudioSource* a = obj->AddComponent<AudioSource>();
    AudioSource* b = obj->AddComponent<AudioSource>();
    a->setClip(world.system<AudioSystem>()->FindClip("tap").get());
    a->Play();
    b->setClip(world.system<AudioSystem>()->FindClip("music").get());
    b->setLoop(true);
    b->Play();
    for (int i = 0; i < 10; ++i) world.Step(1.0f / 60.0f);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());
    int notices = 0, problems = 0;
    for (const auto& e : world.log().entries()) {
        notices += e.level == LogLevel::Info && e.message.find("audio is off") != std::string::npos;
        problems += e.level != LogLevel::Info;
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(problems, 0) << "the game's log keeps its own two messages; audio off is only a notice";
}

}  // namespace
}  // namespace munch
