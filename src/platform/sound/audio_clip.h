// Audio clips: mono sample data at a sample rate, shared read-only between players once made.
// Samples are floats in [-1, 1]; 16-bit files are converted on load. Stereo files are mixed down
// to mono because every sound of the game is positionless (no 3D panning).
// WAV reading takes PCM 8/16/24/32-bit and IEEE float; writing produces 16-bit PCM mono.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace munch {

// A failure of the sound subsystem: loading a clip or a sound table, or a missing sound name.
class SoundError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct AudioClip {
    std::string name;            // for messages: the sound name or the file it came from
    int sampleRate = 44100;      // samples per second
    std::vector<float> samples;  // mono, in [-1, 1]; empty in a deferred clip (read Samples())

    size_t frames() const { return deferred_ ? deferred_->frames : samples.size(); }
    double lengthSeconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
    // The samples; a deferred clip renders them on the first call (once, whichever thread asks; a
    // render that throws throws here, and the next call tries again).
    const std::vector<float>& Samples() const;
    // The samples as 16-bit integers (rounded, clamped), the form every OpenAL build accepts.
    std::vector<int16_t> ToInt16() const;

    // A clip of `frames` samples made by `render` only when first asked for (a player that has no
    // device needs only the length). `render` must make exactly `frames` samples.
    static AudioClip Deferred(std::string name, int sampleRate, size_t frames,
                              std::function<std::vector<float>()> render);

  private:
    struct Pending {
        size_t frames = 0;
        std::function<std::vector<float>()> render;
        std::once_flag once;
        std::vector<float> samples;
    };
    std::shared_ptr<Pending> deferred_;  // shared by copies, so each renders at most once
};

using ClipRef = std::shared_ptr<const AudioClip>;

// Reads a RIFF/WAVE file; throws SoundError naming the file and what was wrong with it.
AudioClip LoadWav(const std::string& path);
// Parses WAV bytes already in memory; `sourceName` names them in errors.
AudioClip ParseWav(const std::vector<uint8_t>& bytes, const std::string& sourceName);
// 16-bit PCM mono WAV bytes of a clip.
std::vector<uint8_t> EncodeWav(const AudioClip& clip);
// Writes EncodeWav(clip) to `path`; throws SoundError if the file cannot be written.
void WriteWav(const AudioClip& clip, const std::string& path);

}  // namespace munch
