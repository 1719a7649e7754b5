// OpenAL Soft device, context and buffers. Every AL call made by the sound module goes through a
// device that first makes its own context current, so several devices (tests open loopback ones
// side by side) never mix their sources. Sources are relative to the listener at its position,
// which keeps OpenAL's distance model out of the gain: the game's sounds have no place in 3D.
#include "platform/sound/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdio>

#include "platform/scene/log.h"
#include "platform/sound/audio_player.h"

namespace munch {

namespace {
// The header stores these handles as void*, so code including it does not need the OpenAL headers;
// Dev and Ctx restore the types.
ALCdevice* Dev(void* d) {
    return static_cast<ALCdevice*>(d);
}
ALCcontext* Ctx(void* c) {
    return static_cast<ALCcontext*>(c);
}
}  // namespace

// Construction does not fail when no device opens: context_ then stays null, on() is false and
// description_ says why.
AudioDevice::AudioDevice(AudioDeviceOptions options)
    : backend_(options.backend), options_(std::move(options)) {
    switch (backend_) {
        case AudioBackend::System:
            OpenSystem();
            break;
        case AudioBackend::Loopback:
            OpenLoopback();
            break;
        case AudioBackend::Off:
            description_ = "off (headless)";
            break;
    }
    // The query asks about the current context, which a successful open has just set. BufferFor
    // uses the answer to choose between float and 16-bit uploads.
    if (on()) floatBuffers_ = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
}

AudioDevice::~AudioDevice() {
    // Close runs while the players still point at this device, since giving up their sources needs
    // it. Only afterwards are the pointers cleared, so a surviving player cannot reach a destroyed
    // device.
    Close();
    // Players that outlive the device keep playing silently on the frozen clock.
    for (AudioPlayer* p : players_) p->device_ = nullptr;
}

void AudioDevice::Notice(const std::string& text) {
    if (options_.notice)
        options_.notice(text);
    else
        WriteLogLine(LogLevel::Info, text);
}

void AudioDevice::OpenSystem() {
    ALCdevice* dev = alcOpenDevice(nullptr);
    // Each failure path returns before device_ and context_ are assigned, so the two are either
    // both set or both null.
    if (!dev) {
        description_ = "off: alcOpenDevice(NULL) found no output device";
        Notice(
            "sound: no audio output device could be opened (alcOpenDevice failed); audio is off, "
            "sounds play silently");
        return;
    }
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx || alcMakeContextCurrent(ctx) != ALC_TRUE) {
        // The context goes first, because OpenAL refuses to close a device that still has one.
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        description_ = "off: alcCreateContext failed";
        Notice(
            "sound: the audio device opened but no OpenAL context could be made; audio is off, "
            "sounds play silently");
        return;
    }
    device_ = dev;
    context_ = ctx;
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    description_ = std::string("OpenAL Soft: ") + (name ? name : "(unnamed device)");
}

void AudioDevice::OpenLoopback() {
    // Records the reason and gives the notice. It returns void, so callers can write "return
    // fail(...)" to leave in one statement.
    auto fail = [&](const std::string& why) {
        description_ = "off: " + why;
        Notice("sound: loopback device unavailable (" + why + "); audio is off, sounds play silently");
    };
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) return fail("no ALC_SOFT_loopback");
    // Loopback functions belong to an extension, so they are looked up by name at run time; the
    // null device asks the library itself, before any device exists.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto isSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !isSupported || !render) return fail("loopback entry points missing");
    ALCdevice* dev = openLoopback(nullptr);
    if (!dev) return fail("alcLoopbackOpenDeviceSOFT failed");
    int rate = options_.loopbackSampleRate;
    // Asked before the context is created, so an unusable rate is reported by its number instead
    // of as a general context failure.
    if (isSupported(dev, rate, ALC_MONO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
        alcCloseDevice(dev);
        return fail("mono float at " + std::to_string(rate) + " Hz not supported");
    }
    // No HRTF and no output limiter: tests compare the mix with the clips sample by sample.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_MONO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            rate,
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            ALC_OUTPUT_LIMITER_SOFT,
                            ALC_FALSE,
                            0};
    ALCcontext* ctx = alcCreateContext(dev, attrs);
    if (!ctx || alcMakeContextCurrent(ctx) != ALC_TRUE) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        return fail("alcCreateContext failed");
    }
    device_ = dev;
    context_ = ctx;
    // Set only on this path, so a non-null renderFn_ also tells RenderLoopback that a loopback
    // device is open.
    renderFn_ = reinterpret_cast<void*>(render);
    loopbackRate_ = rate;
    description_ = "loopback " + std::to_string(rate) + " Hz mono float";
}

void AudioDevice::MakeCurrent() const {
    // The context is switched only when another one is current, which makes this cheap enough to
    // call ahead of each group of AL calls.
    if (context_ && alcGetCurrentContext() != Ctx(context_)) alcMakeContextCurrent(Ctx(context_));
}

void AudioDevice::RenderLoopback(float* out, int frames) {
    if (!renderFn_ || frames <= 0) return;
    MakeCurrent();
    // The format is mono float, so `out` needs room for exactly `frames` floats.
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(renderFn_)(Dev(device_), out, frames);
}

unsigned AudioDevice::AcquireSource() {
    if (!on()) return 0;
    MakeCurrent();
    // Clears any error left by earlier calls; otherwise the check after alGenSources could blame
    // it for an old failure.
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;  // out of sources: this player plays silently
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    // Counted only once the source exists. ReleaseSource takes it off again, so acquires and
    // releases must pair up.
    ++sourcesInUse_;
    return s;
}

void AudioDevice::ReleaseSource(unsigned source) {
    // 0 is what AcquireSource returns when there is no source, so a silent player can hand it back
    // without effect. After Close, on() is false and the call does nothing.
    if (!on() || source == 0) return;
    MakeCurrent();
    ALuint s = source;
    alSourceStop(s);
    // Detaches the buffer, because OpenAL will not delete a buffer that a source still uses.
    alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(1, &s);
    --sourcesInUse_;
}

unsigned AudioDevice::BufferFor(const ClipRef& clip) {
    if (!on() || !clip || clip->frames() == 0) return 0;
    // Buffers are cached by the clip's address, so players sharing one ClipRef share one buffer,
    // while a copied AudioClip gets its own.
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) return it->second.buffer;
    const std::vector<float>* samples = nullptr;
    try {
        samples = &clip->Samples();  // a deferred clip renders here, at its first play
    } catch (const SoundError& e) {
        if (options_.notice) options_.notice(std::string("sound: ") + e.what() + "; the clip stays silent");
        // Nothing is cached on failure, so the next request for this clip tries the render again.
        return 0;
    }
    // Comes after the render, so this context is current right when the AL calls start, whatever
    // the render callback did.
    MakeCurrent();
    alGetError();
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return 0;
    if (floatBuffers_) {
        alBufferData(b, AL_FORMAT_MONO_FLOAT32, samples->data(), ALsizei(samples->size() * sizeof(float)),
                     clip->sampleRate);
    } else {
        // Without the float extension the samples are converted to 16 bits. AL copies the data
        // during alBufferData, so this temporary vector may go away afterwards.
        std::vector<int16_t> pcm = clip->ToInt16();
        alBufferData(b, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), clip->sampleRate);
    }
    // Catches a failed upload, such as running out of memory. The empty buffer is deleted and not
    // cached, so it is never handed out as playable.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        return 0;
    }
    // The entry keeps a ClipRef, which stops the clip from being freed and its address, the map
    // key, from being reused by a different clip.
    buffers_.emplace(clip.get(), BufferEntry{clip, b});
    return b;
}

// The list holds plain pointers and owns nothing, so a player must be unregistered before it is
// destroyed; SetPaused and Close call through every entry.
void AudioDevice::Register(AudioPlayer* p) {
    players_.push_back(p);
}

void AudioDevice::Unregister(AudioPlayer* p) {
    players_.erase(std::remove(players_.begin(), players_.end(), p), players_.end());
}

void AudioDevice::SetPaused(bool paused) {
    for (AudioPlayer* p : players_) p->HoldForPause(paused);
}

void AudioDevice::Close() {
    // Makes a second call a no-op, including the destructor's call after an explicit Close, and
    // covers a device that never opened.
    if (!device_) return;
    // Sources go before buffers, since a buffer still attached to a source cannot be deleted. It
    // also has to happen while context_ is set, because ReleaseSource does nothing once on() is
    // false.
    for (AudioPlayer* p : players_) p->DropSource();
    MakeCurrent();
    for (auto& [clip, entry] : buffers_) {
        ALuint b = entry.buffer;
        alDeleteBuffers(1, &b);
    }
    buffers_.clear();
    // A context should not be current when it is destroyed, so it is released first; if another
    // device's context is current, that one is left alone.
    if (alcGetCurrentContext() == Ctx(context_)) alcMakeContextCurrent(nullptr);
    alcDestroyContext(Ctx(context_));
    alcCloseDevice(Dev(device_));
    // From here on() is false, so later acquire, buffer and render calls return early instead of
    // touching freed handles.
    context_ = nullptr;
    device_ = nullptr;
    renderFn_ = nullptr;
    description_ += " (closed)";
}

}  // namespace munch
