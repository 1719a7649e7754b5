// Audio player state over an OpenAL source, or over the device's silent clock when there is none.
// Both paths keep the same contract, so the game cannot tell whether audio is on.
#include "platform/sound/audio_player.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "platform/sound/audio_device.h"

namespace munch {

// Each setter stores its value first and then passes it to the OpenAL source when one is held.
// Play and Stop update the silent-clock fields in both cases, so the frame-clock queries read the
// same fields with or without a source. IsPlaying and position ask OpenAL when there is a source
// and otherwise work from the clock shared with the device. When the device closes, DropSource
// copies the source's state into those fields and the player carries on silently.
AudioPlayer::AudioPlayer(AudioDevice& device) : device_(&device), clock_(device.clock_) {
    device.Register(this);
    source_ = device.AcquireSource();
}

AudioPlayer::~AudioPlayer() {
    if (!device_) return;
    if (source_) device_->ReleaseSource(source_);
    device_->Unregister(this);
}

void AudioPlayer::setClip(ClipRef clip) {
    // OpenAL refuses to change AL_BUFFER on a playing or paused source, so the stop must come
    // before the new buffer is set.
    Stop();
    clip_ = std::move(clip);
    if (source_) {
        device_->MakeCurrent();
        alSourcei(source_, AL_BUFFER, ALint(device_->BufferFor(clip_)));
    }
}

void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (source_) {
        device_->MakeCurrent();
        alSourcef(source_, AL_GAIN, volume_);
    }
}

void AudioPlayer::setPitch(float pitch) {
    pitch = std::clamp(pitch, 0.05f, 4.0f);
    // This must run before pitch_ changes, because the elapsed time so far was played at the old
    // rate. After 2 s at pitch 1, a change to 2 stores an offset of 2, and one second later the
    // position is 2 + 1 * 2 = 4; without it the result would be 3 * 2 = 6.
    if (silentPlaying_) {  // keep the silent position continuous across the rate change
        startOffset_ = SilentElapsedClip();
        startClock_ = Now();
    }
    pitch_ = pitch;
    if (source_) {
        device_->MakeCurrent();
        alSourcef(source_, AL_PITCH, pitch_);
    }
}

void AudioPlayer::setLoop(bool loop) {
    loop_ = loop;
    if (source_) {
        device_->MakeCurrent();
        alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    }
}

void AudioPlayer::Play() {
    if (!clip_ || clip_->frames() == 0) return;
    heldByPause_ = false;
    silentPlaying_ = true;
    startClock_ = Now();
    startOffset_ = 0.0;
    if (source_) {
        device_->MakeCurrent();
        alSourceRewind(source_);  // Play on a playing source must start over, not carry on
        alSourcePlay(source_);
    }
}

void AudioPlayer::Stop() {
    silentPlaying_ = false;
    heldByPause_ = false;
    if (source_) {
        device_->MakeCurrent();
        alSourceStop(source_);
    }
}

double AudioPlayer::SilentElapsedClip() const {
    return startOffset_ + (Now() - startClock_) * pitch_;
}

bool AudioPlayer::IsPlaying() const {
    if (source_) {
        device_->MakeCurrent();
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING || (heldByPause_ && state == AL_PAUSED);
    }
    if (!silentPlaying_) return false;
    // The end is noticed only when someone asks, which is why silentPlaying_ is mutable. Clearing
    // it here makes the end stick.
    if (!loop_ && (!clip_ || SilentElapsedClip() >= clip_->lengthSeconds())) silentPlaying_ = false;
    return silentPlaying_;
}

bool AudioPlayer::PlayingOnFrameClock() const {
    if (!silentPlaying_ || !clip_) return false;
    return loop_ || SilentElapsedClip() < clip_->lengthSeconds();
}

double AudioPlayer::PositionOnFrameClock() const {
    if (!PlayingOnFrameClock()) return 0.0;
    const double elapsed = SilentElapsedClip();
    // Elapsed time keeps growing while looping, so it is wrapped: 5 s into a 2 s clip is position
    // 1.
    return loop_ ? std::fmod(elapsed, clip_->lengthSeconds()) : elapsed;
}

double AudioPlayer::position() const {
    if (source_) {
        device_->MakeCurrent();
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && state != AL_PAUSED) return 0.0;
        ALfloat sec = 0.0f;
        alGetSourcef(source_, AL_SEC_OFFSET, &sec);
        return sec;
    }
    (void)IsPlaying();  // a silent clip that has ended stops here
    return PositionOnFrameClock();
}

void AudioPlayer::HoldForPause(bool held) {
    if (!source_) return;
    device_->MakeCurrent();
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (held && state == AL_PLAYING) {
        alSourcePause(source_);
        // Marks only a source that this pause stopped, so resuming never starts one that was
        // already silent.
        heldByPause_ = true;
    } else if (!held && heldByPause_) {
        heldByPause_ = false;
        if (state == AL_PAUSED) alSourcePlay(source_);
    }
}

void AudioPlayer::DropSource() {
    if (!source_) return;
    // Both values must be read while source_ is still set, since IsPlaying and position choose
    // their path by it.
    bool playing = IsPlaying();
    double pos = position();
    device_->ReleaseSource(source_);
    source_ = 0;
    silentPlaying_ = playing;
    startClock_ = Now();
    startOffset_ = pos;
}

}  // namespace munch
