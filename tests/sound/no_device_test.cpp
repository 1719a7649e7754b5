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
