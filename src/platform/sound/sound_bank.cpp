// Clip library by name; lookups are linear over a dozen names and happen at scene load only.
#include "platform/sound/sound_bank.h"

#include <memory>

namespace munch {

// Keeps clips in a list of name and reference pairs, with at most one entry per name. Adding under
// a known name swaps the clip in place, so the order of names stays as first added. The two
// factories fill a bank from a sound table, either rendering at once or leaving that to the first
// read of the samples.
void SoundBank::Add(std::string name, ClipRef clip) {
    for (auto& [n, c] : clips_)
        if (n == name) {
            c = std::move(clip);
            return;
        }
    clips_.emplace_back(std::move(name), std::move(clip));
}

ClipRef SoundBank::Find(std::string_view name) const {
    for (const auto& [n, c] : clips_)
        if (n == name) return c;
    return nullptr;
}

ClipRef SoundBank::Get(std::string_view name) const {
    if (ClipRef c = Find(name)) return c;
    std::string known;
    for (const auto& [n, c] : clips_) known += (known.empty() ? "" : ", ") + n;
    throw SoundError("sound: no clip named \"" + std::string(name) +
                     "\" in the sound bank (known: " + (known.empty() ? "none" : known) + ")");
}

std::vector<std::string> SoundBank::names() const {
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (const auto& [n, c] : clips_) out.push_back(n);
    return out;
}

SoundBank SoundBank::Synthesise(const SoundTable& table) {
    SoundBank bank;
    for (const SoundDesc& s : table.sounds)
        bank.Add(s.name, std::make_shared<const AudioClip>(RenderSound(s, table.sampleRate)));
    return bank;
}

SoundBank SoundBank::Deferred(const SoundTable& table) {
    SoundBank bank;
    const int rate = table.sampleRate;
    for (const SoundDesc& s : table.sounds) {
        // The frame count is known without rendering, and RenderSound sizes its buffer with the
        // same SoundFrames call. The lambda copies the description because the table may be a
        // temporary that is gone by the time the clip renders.
        bank.Add(s.name, std::make_shared<const AudioClip>(
                             AudioClip::Deferred(s.name, rate, SoundFrames(s, rate),
                                                 [s, rate] { return RenderSound(s, rate).samples; })));
    }
    return bank;
}

}  // namespace munch
