// The synthesiser: renders the game's sounds from their descriptions in a sound table
// (content/sounds/sounds.json) into clips at start-up. An effect is a list of notes, each played
// by a voice (pluck, bloop, bell, ...); the music is a tempo and step patterns per track.
// Every clip is normalised to the table's peak and starts and ends at zero: effects get short
// fades, the music's notes all end inside the loop, so its end meets its start without a step.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/audio_clip.h"

namespace munch {

enum class Voice { Sine, Triangle, Square, Pluck, Bloop, Tick, Bell, Noise, Bass, Kick, Snare, Hat };

struct SynthNote {
    double atMs = 0;  // start, from the start of the sound
    double ms = 0;    // duration; the note is silent after it
    Voice voice = Voice::Sine;
    double hz = 440;        // start frequency
    double gain = 1;        // linear
    double glide = 0;       // semitones reached at glideMs (an ease-out curve)
    double glideMs = 0;     // 0 = over the whole note
    double attackMs = -1;   // -1 = the voice's default
    double decayMs = -1;    // exponential decay time constant; -1 = the voice's default
    double releaseMs = -1;  // linear ramp to zero at the note's end; -1 = the voice's default
};

struct MusicTrack {
    Voice voice = Voice::Pluck;
    double gain = 1;
    std::vector<std::string> bars;  // step patterns, cycled over the song's bars
};

struct MusicDesc {
    double bpm = 0;
    int beatsPerBar = 4;
    int stepsPerBeat = 2;
    int bars = 0;
    std::vector<MusicTrack> tracks;
    double lengthMs() const { return bars * beatsPerBar * 60000.0 / bpm; }
    double stepMs() const { return 60000.0 / (bpm * stepsPerBeat); }
};

struct SoundDesc {
    std::string name;
    std::string description;
    double lengthMs = 0;           // the clip's length
    double peak = 0.8;             // the clip's peak after normalisation, below full scale
    bool loop = false;             // a looping clip (music): no fades, must join its start seamlessly
    std::vector<SynthNote> notes;  // for effects; the music's notes are expanded from `music`
    bool isMusic = false;
    MusicDesc music;
};

struct SoundTable {
    std::string source;  // the file it came from, for messages
    int sampleRate = 44100;
    std::vector<SoundDesc> sounds;
    const SoundDesc* Find(std::string_view name) const;
};

// Parses a sound table. Errors throw SoundError naming the source, the JSON location and what was
// expected, e.g. "sounds 'sounds.json' /sounds/2/notes/0: field 'pitch' expects ...".
SoundTable ParseSoundTable(const nlohmann::json& doc, const std::string& source);
SoundTable LoadSoundTable(const std::string& path);

// Frequency of a note name such as "C4", "F#5", "Bb2" (A4 = 440 Hz); negative when malformed.
double NoteHz(std::string_view name);
// The notes a music description plays, expanded from its step patterns.
std::vector<SynthNote> ExpandMusic(const MusicDesc& music);

// Renders one sound into a clip named after it.
AudioClip RenderSound(const SoundDesc& sound, int sampleRate);
// The number of samples RenderSound makes for `sound`, without rendering it.
size_t SoundFrames(const SoundDesc& sound, int sampleRate);

}  // namespace munch
