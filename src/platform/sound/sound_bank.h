// The clip library: clips by name, so scenes refer to a sound as "gulp2" rather than to a file.
// The game's bank is made from the sound table, each clip rendered when first played; WAV files can be
// added too.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sound/audio_clip.h"
#include "platform/sound/synth.h"

namespace munch {

class SoundBank {
  public:
    // Adds or replaces the clip under `name`.
    void Add(std::string name, ClipRef clip);
    // The clip named `name`, or nullptr.
    ClipRef Find(std::string_view name) const;
    // The clip named `name`; throws SoundError naming it and listing the known names otherwise.
    ClipRef Get(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // Names in the order they were first added.
    std::vector<std::string> names() const;
    size_t size() const { return clips_.size(); }

    // Renders every sound of `table` into a new bank.
    static SoundBank Synthesise(const SoundTable& table);
    // The same clips, each rendered only when its samples are first read (AudioClip::Deferred):
    // a world without a sound device, which needs only their lengths, never renders them.
    static SoundBank Deferred(const SoundTable& table);

  private:
    std::vector<std::pair<std::string, ClipRef>> clips_;  // a dozen entries: a scan beats a map
};

}  // namespace munch
