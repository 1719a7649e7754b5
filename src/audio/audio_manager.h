// The sound manager: plays the scene's sounds by name. The first manager created keeps the
// class-wide slot for the whole run and survives every scene load with its players, so music goes on
// through a restart; a manager brought by a later load removes itself at creation. Game code never
// calls it: buttons and animation events do, passing the sound's name. Each record is an effect
// (the "SFX" switch) or music (the "Music" switch), read from the store at every Play.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class AudioSource;
struct AudioClip;

class AudioManager : public Behaviour {
  public:
    // One sound of the scene; its player is made by the manager at creation.
    struct Sound {
        std::string name;                 // played, stopped and queried by this name (case-sensitive)
        const AudioClip* clip = nullptr;  // the sound data, by sound-bank name
        float volume = 1.0f;              // player volume, 0..1
        float pitch = 1.0f;               // player playback rate
        bool loop = false;                // the player repeats the clip
        AudioSource* source = nullptr;    // made at creation; never set by the scene
        bool isSFX = true;                // true: governed by "SFX"; false: music, governed by "Music"
        static void Reflect(Reflector<Sound>& r);
    };

    static void Reflect(Reflector<AudioManager>& r);

    // The one surviving sound manager (lower case, as every binding names it).
    static AudioManager* instance;

    ~AudioManager() override;

    // --- engine callbacks ---
    void Awake() override;

    // --- operations, for button and animation events ---
    void Play(const std::string& name);
    // An unknown name does nothing.
    void Stop(const std::string& name);
    void StopAll();
    // False for an unknown name.
    bool IsPlaying(const std::string& name);

  private:
    friend struct AudioManagerAccess;  // tests read the records through it
    // The first record named `name`, or nullptr.
    Sound* Find(std::string_view name);

    std::vector<Sound> sounds;  // the sound records, set in the scene
};

}  // namespace munch
