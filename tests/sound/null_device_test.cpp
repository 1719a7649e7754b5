// OpenAL Soft's null backend: a real device and context that mix into nothing in real time, the
// form a headless run takes on a machine with OpenAL but no output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/sound/audio_device.h"
#include "platform/sound/audio_player.h"

static const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 1);

namespace munch {
namespace {

TEST(NullAudioDevice, OpensAndRunsPlayersInRealTime) {
    ASSERT_EQ(kNullDriver, 0);
    int notices = 0;
    AudioDevice device({AudioBackend::System, 44100, [&](const std::string&) { ++notices; }});
    ASSERT_TRUE(device.on()) << device.description();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(device.description().rfind("OpenAL Soft: ", 0), 0u) << device.description();

    auto clip = std::make_shared<AudioClip>();
    clip->samples.assign(4410, 0.1f);  // 0.1 s
    AudioPlayer p(device);
    p.setClip(clip);
    EXPECT_TRUE(p.audible());
    p.Play();
    EXPECT_TRUE(p.IsPlaying());
    // The null backend mixes on its own thread at the sample rate: the clip ends by itself. The
    // deadline only bounds a hung mixer; it is not a speed requirement.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (p.IsPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.position(), 0.0);
    p.setLoop(true);
    p.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(p.IsPlaying()) << "a looping clip plays on past its length";
    p.Stop();
    EXPECT_FALSE(p.IsPlaying());
}

}  // namespace
}  // namespace munch
