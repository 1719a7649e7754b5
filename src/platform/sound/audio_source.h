// AudioSource: the scene component that plays a clip on its object, the audio player of the
// engine. Scene fields set its clip (by sound name), volume, pitch and looping; game code can
// attach one at run time (obj->AddComponent<AudioSource>()). It plays on its world's AudioSystem
// and keeps playing across scene loads when its object is kept; hiding the object stops it.
#pragma once

#include <memory>

#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/sound/audio_clip.h"

namespace munch {

class AudioPlayer;
class AudioSystem;

class AudioSource : public Component {
  public:
    AudioSource();
    ~AudioSource() override;
    static void Reflect(Reflector<AudioSource>& r);

    // A clip that lives for the whole run, as the sound table's clips do (setting one stops).
    void setClip(const AudioClip* clip);
    // A clip this source keeps alive itself.
    void setClip(ClipRef clip);
    const AudioClip* clip() const { return clip_; }
    void setVolume(float volume);
    float volume() const { return volume_; }
    void setPitch(float pitch);
    float pitch() const { return pitch_; }
    void setLoop(bool loop);
    bool loop() const { return loop_; }

    // Starts the clip from its beginning, also when it is playing already.
    void Play();
    void Stop();
    bool IsPlaying() const;
    // Playback position in seconds of the clip; 0 when stopped.
    double time() const;
    // Playing state and position on the frame clock, for the dump (AudioPlayer::PlayingOnFrameClock).
    bool playingOnFrameClock() const;
    double positionOnFrameClock() const;
    // Whether OpenAL mixes it (false when audio is off: it then plays silently).
    bool audible() const;

    void OnAttach() override;
    void OnDetach() override;
    void OnActiveChanged(bool activeAndEnabled) override;

  private:
    void ApplyClip();

    const AudioClip* clip_ = nullptr;  // scene field "clip"
    float volume_ = 1.0f;              // scene field "volume", 0..1
    float pitch_ = 1.0f;               // scene field "pitch", playback rate
    bool loop_ = false;                // scene field "loop"
    ClipRef owned_;                    // set when the clip came as a ClipRef
    std::unique_ptr<AudioPlayer> player_;
    AudioSystem* system_ = nullptr;
};

}  // namespace munch
