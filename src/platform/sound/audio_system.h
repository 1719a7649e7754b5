// The audio subsystem of a World: it owns the audio device (the system's output, none when
// headless, or a loopback device for tests), the clips of the game's sound table, and the silent
// clock, which it advances by the real frame time so that slow motion does not stretch sounds.
// Clips are scene assets: a scene names one ("gulp2") wherever a field holds an AudioClip.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/scene/world.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/sound_bank.h"

namespace munch {

struct AudioSystemOptions {
    // Unset: the system's output device, or none (audio off, silently) when the world is headless.
    std::optional<AudioBackend> backend;
    int loopbackSampleRate = 44100;
    // The sound table rendered into clips; empty: <contentDir>/sounds/sounds.json.
    std::string soundTable;
};

// One Play of an audio source, for tests and the state dump.
struct PlayRecord {
    uint64_t frame = 0;
    std::string clip;  // the clip's name: the sound's name for synthesised clips
};

class AudioSource;

class AudioSystem : public Subsystem {
  public:
    explicit AudioSystem(AudioSystemOptions options = {});
    ~AudioSystem() override;

    // The world's audio system; one is added when absent outside a frame. Inside a frame a missing
    // system cannot be added (the frame walks the system list), and this returns nullptr.
    static AudioSystem* Of(World& world);

    // Opened on first use, so the world's headless flag and log are known by then.
    AudioDevice& device();
    // The game's sounds, rendered once per process for each table file and shared by every world.
    const SoundBank& sounds();
    // A clip of the sound table or one added with AddClip; nullptr when there is none.
    ClipRef FindClip(std::string_view name);
    // Adds a clip under a name for this world only (a WAV file, a test tone).
    void AddClip(std::string name, ClipRef clip);
    // The table file this system renders.
    std::string soundTablePath() const;
    // With a sound device to come, renders the table's clips (longest first: the music) on a
    // background thread, so the first Play of each finds its samples made instead of making them
    // inside a frame; a clip asked for meanwhile waits for (or makes) its own render. Nothing when
    // headless or silent.
    void PrefetchSounds();

    // Plays, oldest first (at most kPlayLogSize are kept), and the count of all plays so far.
    static constexpr size_t kPlayLogSize = 512;
    std::vector<PlayRecord> recentPlays() const;
    uint64_t playCount() const { return playCount_; }
    void RecordPlay(const AudioClip& clip);

    void BeginFrame() override;
    // Sounds and music hold while the game is paused and play on when it resumes.
    void OnPauseChanged(bool paused) override;
    const char* dumpName() const override { return "sound"; }
    std::string DumpJson() const override;

    // The process-wide rendering of a sound table file (SoundError when it cannot be read).
    static std::shared_ptr<const SoundBank> SharedBank(const std::string& tablePath);

  private:
    friend class AudioSource;  // joins sources_ in OnAttach, leaves in OnDetach
    AudioSystemOptions options_;
    std::vector<const AudioSource*> sources_;  // attached sources, in attach order (the dump's players)
    std::unique_ptr<AudioDevice> device_;
    std::shared_ptr<const SoundBank> bank_;
    std::thread prefetch_;  // joined before the device closes
    SoundBank extra_;
    std::vector<PlayRecord> plays_;  // ring of kPlayLogSize, preallocated: Play must not allocate
    uint64_t playCount_ = 0;
};

}  // namespace munch
