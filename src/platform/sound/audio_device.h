// The audio device: one OpenAL Soft device and context, the AL buffers made for clips, and the
// clock that silent players run on. Opening the system's device can fail (no sound card, a
// container): that means "audio off" with one notice, and every player then plays silently.
// The loopback backend mixes into memory on request, for tests that inspect the mixed samples.
// OpenAL's current context is process-wide, so every AL call here first makes this one current.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sound/audio_clip.h"

namespace munch {

class AudioPlayer;

enum class AudioBackend {
    System,    // the default output device (alcOpenDevice(NULL)); off when it cannot be opened
    Loopback,  // ALC_SOFT_loopback: mixes mono float samples into a buffer on RenderLoopback()
    Off,       // no OpenAL at all: every player plays silently (headless runs)
};

struct AudioDeviceOptions {
    AudioBackend backend = AudioBackend::System;
    int loopbackSampleRate = 44100;
    // Receives the one notice given when the device cannot be opened; stderr when empty.
    std::function<void(const std::string&)> notice = {};
};

class AudioDevice {
  public:
    explicit AudioDevice(AudioDeviceOptions options = {});
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // True while OpenAL mixes for this device; false when audio is off.
    bool on() const { return context_ != nullptr; }
    AudioBackend backend() const { return backend_; }
    // What was opened ("OpenAL Soft: <device name>", "loopback 44100 Hz mono float") or why not.
    const std::string& description() const { return description_; }

    // Advances the clock of silent players (those with no OpenAL source), in seconds of real time:
    // the audio system calls it with the frame's unscaled time, so slow motion does not slow sound.
    void Advance(double seconds) { *clock_ += seconds; }
    double silentClock() const { return *clock_; }

    // Loopback only: mixes `frames` mono float samples into `out`. Nothing is written when off.
    void RenderLoopback(float* out, int frames);
    int loopbackSampleRate() const { return loopbackRate_; }

    // Stops every player's source, frees sources, buffers, context and device; players turn silent
    // and keep their state. Called by the destructor; safe to call twice.
    void Close();

    // Number of players currently holding an OpenAL source (for tests and the debug overlay).
    int sourcesInUse() const { return sourcesInUse_; }

    // The game paused (true) or resumed: every playing player holds, and later plays on.
    void SetPaused(bool paused);

  private:
    friend class AudioPlayer;
    void MakeCurrent() const;
    unsigned AcquireSource();  // 0 when off or when OpenAL has no more sources
    void ReleaseSource(unsigned source);
    unsigned BufferFor(const ClipRef& clip);  // 0 when off
    void Register(AudioPlayer* p);
    void Unregister(AudioPlayer* p);
    void OpenSystem();
    void OpenLoopback();
    void Notice(const std::string& text);

    AudioBackend backend_;
    AudioDeviceOptions options_;
    std::string description_;
    void* device_ = nullptr;    // ALCdevice*
    void* context_ = nullptr;   // ALCcontext*
    void* renderFn_ = nullptr;  // LPALCRENDERSAMPLESSOFT
    int loopbackRate_ = 0;
    bool floatBuffers_ = false;
    // Shared with the players so that one outliving the device still reads a (frozen) clock.
    std::shared_ptr<double> clock_ = std::make_shared<double>(0.0);
    int sourcesInUse_ = 0;
    struct BufferEntry {
        ClipRef clip;  // kept alive as long as its AL buffer exists
        unsigned buffer;
    };
    std::unordered_map<const AudioClip*, BufferEntry> buffers_;
    std::vector<AudioPlayer*> players_;
};

}  // namespace munch
