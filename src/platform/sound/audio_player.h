// An audio player: plays one clip with a volume, a pitch and looping. It works the same with
// audio on or off: with an OpenAL source its state is the source's; without one (audio off, or no
// source left) it keeps the state itself on the device's silent clock, so is-playing stays true
// for the clip's length divided by the pitch, or until Stop when looping.
// Play on a playing player starts it again from the beginning.
#pragma once

#include <memory>

#include "platform/sound/audio_clip.h"

namespace munch {

class AudioDevice;

class AudioPlayer {
  public:
    explicit AudioPlayer(AudioDevice& device);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Setting a clip stops the player.
    void setClip(ClipRef clip);
    const ClipRef& clip() const { return clip_; }
    // Gain in [0, 1]; values outside are clamped.
    void setVolume(float volume);
    float volume() const { return volume_; }
    // Playback rate (2 = an octave up and twice as fast), clamped to [0.05, 4].
    void setPitch(float pitch);
    float pitch() const { return pitch_; }
    void setLoop(bool loop);
    bool loop() const { return loop_; }

    // Starts the clip from its beginning, also when it is already playing. No clip: nothing.
    void Play();
    void Stop();
    bool IsPlaying() const;
    // Playback position in seconds of the clip (0 when stopped).
    double position() const;
    // The game paused (true) or resumed: a playing source holds where it is and plays on from there;
    // a silent player needs nothing, its clock stands still while the game is paused.
    void HoldForPause(bool held);

    // The same two on the frame clock the audio system advances by each frame's time, never read
    // from the output device: a run and its replay give the same values, audio on or off.
    bool PlayingOnFrameClock() const;
    double PositionOnFrameClock() const;

    // True while an OpenAL source mixes this player; false when it plays silently.
    bool audible() const { return source_ != 0; }
    // The device it plays on; nullptr once that device has been destroyed.
    AudioDevice* device() const { return device_; }

  private:
    friend class AudioDevice;
    void DropSource();  // the device closes: keep the state on the silent clock
    double Now() const { return *clock_; }
    double SilentElapsedClip() const;  // clip seconds played since Play, on the silent clock

    AudioDevice* device_;
    std::shared_ptr<double> clock_;
    unsigned source_ = 0;
    ClipRef clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool heldByPause_ = false;  // the source was playing when the game paused
    // The frame-clock state, kept with a source too (it is all a silent player has): playing since
    // the clock read `startClock_`, having played `startOffset_` clip seconds before that (a pitch
    // change re-bases both so the position stays continuous).
    mutable bool silentPlaying_ = false;
    double startClock_ = 0.0;
    double startOffset_ = 0.0;
};

}  // namespace munch
