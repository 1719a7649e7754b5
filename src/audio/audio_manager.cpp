// Creation, the duplicate rule and play-by-name. Players are plain AudioSource components added to
// the manager's own object, so they travel with it across loads; the switch is read at each Play so a
// settings change counts from the next sound on and stops nothing already playing.
#include "audio/audio_manager.h"

#include "flow/stored_keys.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/sound/audio_source.h"

namespace munch {

AudioManager* AudioManager::instance = nullptr;

void AudioManager::Sound::Reflect(Reflector<Sound>& r) {
    r.field("name", &Sound::name)
        .field("clip", &Sound::clip)
        .field("volume", &Sound::volume)
        .field("pitch", &Sound::pitch)
        .field("loop", &Sound::loop)
        .field("isSFX", &Sound::isSFX);
}

void AudioManager::Reflect(Reflector<AudioManager>& r) {
    r.field("sounds", &AudioManager::sounds)
        .op("Play", &AudioManager::Play)
        .op("Stop", &AudioManager::Stop)
        .op("StopAll", &AudioManager::StopAll)
        .op("IsPlaying", &AudioManager::IsPlaying)
        .instance(&AudioManager::instance);
}

AudioManager::~AudioManager() {
    if (instance == this) instance = nullptr;
}

void AudioManager::Awake() {
    if (instance != nullptr && instance != this) {
        // Hidden at once, not only removed at the end of the frame: the copy's own music-start event
        // would otherwise fire in this frame's animation step and restart the music from its start.
        object()->SetActive(false);
        world().Destroy(object());
        return;
    }
    instance = this;
    object()->setKeepOnLoad(true);
    for (Sound& s : sounds) {
        AudioSource* source = object()->AddComponent<AudioSource>();
        source->setClip(s.clip);
        source->setVolume(s.volume);
        source->setPitch(s.pitch);
        source->setLoop(s.loop);
        s.source = source;
    }
}

AudioManager::Sound* AudioManager::Find(std::string_view name) {
    for (Sound& s : sounds)
        if (s.name == name) return &s;
    return nullptr;
}

void AudioManager::Play(const std::string& name) {
    if (sounds.empty()) {
        LogWarning("Sound: " + name + " not found!");
        return;
    }
    Sound* s = Find(name);
    if (s == nullptr) return;
    if (!ReadStored(GameStore(world()), s->isSFX ? keys::kSFX : keys::kMusic)) return;
    // A removed duplicate never made players; a binding that targets it directly plays nothing.
    if (s->source != nullptr) s->source->Play();
}

void AudioManager::Stop(const std::string& name) {
    Sound* s = Find(name);
    if (s != nullptr && s->source != nullptr) s->source->Stop();
}

void AudioManager::StopAll() {
    // By name, like the scene's own calls: two records sharing a name both address the first.
    for (size_t i = 0; i < sounds.size(); ++i) Stop(sounds[i].name);
}

bool AudioManager::IsPlaying(const std::string& name) {
    Sound* s = Find(name);
    return s != nullptr && s->source != nullptr && s->source->IsPlaying();
}

MUNCH_REGISTER(AudioManager);
MUNCH_REGISTER_NAMED(AudioManager::Sound, Sound);

}  // namespace munch
