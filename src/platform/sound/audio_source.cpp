// AudioSource over an AudioPlayer. Scene fields land in the members before OnAttach; OnAttach
// makes the player on the world's audio system and hands it those values.
#include "platform/sound/audio_source.h"

#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/sound/audio_player.h"
#include "platform/sound/audio_system.h"

namespace munch {

// Holds a clip, volume, pitch and loop flag that can be set before a player exists, and forwards
// them once there is one. OnAttach finds the audio system, makes the player and replays the stored
// values into it; OnDetach undoes this. Without a player the setters only store, Play and Stop do
// nothing, and the queries answer false or zero.
AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

void AudioSource::Reflect(Reflector<AudioSource>& r) {
    r.field("clip", &AudioSource::clip_)
        .field("volume", &AudioSource::volume_)
        .field("pitch", &AudioSource::pitch_)
        .field("loop", &AudioSource::loop_)
        .op("Play", &AudioSource::Play)
        .op("Stop", &AudioSource::Stop);
}

void AudioSource::OnAttach() {
    system_ = AudioSystem::Of(world());
    if (!system_) {
        world().log().Error(
            "sound: AudioSource on '" + object()->path() +
            "' was attached during a frame in a world without an AudioSystem; it stays silent "
            "(add the AudioSystem at start-up)");
        return;
    }
    player_ = std::make_unique<AudioPlayer>(system_->device());
    system_->sources_.push_back(this);
    player_->setVolume(volume_);
    player_->setPitch(pitch_);
    player_->setLoop(loop_);
    ApplyClip();
}

void AudioSource::OnDetach() {
    // The system's dump walks this list and calls into each source, so the entry goes before the
    // player does.
    if (system_) std::erase(system_->sources_, this);
    player_.reset();
    system_ = nullptr;
}

// Becoming active again does not restart the clip; only a new Play does.
void AudioSource::OnActiveChanged(bool activeAndEnabled) {
    if (!activeAndEnabled) Stop();
}

void AudioSource::ApplyClip() {
    if (!player_) return;
    // Ownership is passed on only while clip_ still points at the owned clip, as clip_ is also a
    // scene field that can be written directly.
    if (owned_ && owned_.get() == clip_)
        player_->setClip(owned_);
    else  // a table clip: it outlives the run, so the player need not own it
        player_->setClip(ClipRef(ClipRef(), clip_));
}

void AudioSource::setClip(const AudioClip* clip) {
    clip_ = clip;
    owned_.reset();
    ApplyClip();
}

void AudioSource::setClip(ClipRef clip) {
    owned_ = std::move(clip);
    clip_ = owned_.get();
    ApplyClip();
}

void AudioSource::setVolume(float volume) {
    volume_ = volume;
    if (player_) player_->setVolume(volume);
}

void AudioSource::setPitch(float pitch) {
    pitch_ = pitch;
    if (player_) player_->setPitch(pitch);
}

void AudioSource::setLoop(bool loop) {
    loop_ = loop;
    if (player_) player_->setLoop(loop);
}

void AudioSource::Play() {
    // player_ is set only after system_ was found, and OnDetach clears both, so a player implies a
    // system for the RecordPlay call.
    if (!player_ || !clip_) return;
    player_->Play();
    system_->RecordPlay(*clip_);
}

void AudioSource::Stop() {
    if (player_) player_->Stop();
}

bool AudioSource::IsPlaying() const {
    return player_ && player_->IsPlaying();
}

double AudioSource::time() const {
    return player_ ? player_->position() : 0.0;
}

bool AudioSource::playingOnFrameClock() const {
    return player_ && player_->PlayingOnFrameClock();
}

double AudioSource::positionOnFrameClock() const {
    return player_ ? player_->PositionOnFrameClock() : 0.0;
}

bool AudioSource::audible() const {
    return player_ && player_->audible();
}

MUNCH_REGISTER(AudioSource);

}  // namespace munch
