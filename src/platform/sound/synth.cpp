// Sound table parsing and rendering. Voices are small DSP recipes (table sine, polyBLEP square,
// Karplus-Strong pluck, state-variable-filtered noise) with an attack / exponential decay /
// release envelope; a note writes only the samples between its start and end, which keeps the
// 33-second music loop within a few milliseconds of rendering.
#include "platform/sound/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>

namespace munch {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Table parsing
// ---------------------------------------------------------------------------------------------

namespace {

// Turns a JSON sound table into checked descriptions and those into sample buffers. LoadSoundTable
// reads the file and ParseSoundTable validates it, throwing a SoundError with the path of the bad
// element. RenderSound then takes an effect's notes, or the notes ExpandMusic makes from step
// patterns, and RenderNote mixes each into one buffer through a loop compiled for its voice. Fades
// and scaling to the wanted peak come last. The voice table supplies whatever timings a note
// leaves out.
struct VoiceInfo {
    const char* name;
    Voice voice;
    double attackMs, decayMs, releaseMs;
    double hitMs;  // length of a drum hit in the music ("x" steps); 0 = follows the pattern
    double hitHz;  // frequency of a drum hit
};

// Decay of a pluck is its string's time constant; large decays mean "held".
constexpr VoiceInfo kVoices[] = {
    {"sine", Voice::Sine, 3, 250, 10, 0, 0},      {"triangle", Voice::Triangle, 8, 500, 20, 0, 0},
    {"square", Voice::Square, 4, 350, 15, 0, 0},  {"pluck", Voice::Pluck, 0.5, 300, 15, 0, 0},
    {"bloop", Voice::Bloop, 2, 70, 15, 0, 0},     {"tick", Voice::Tick, 0.3, 12, 3, 0, 0},
    {"bell", Voice::Bell, 1, 180, 10, 0, 0},      {"noise", Voice::Noise, 20, 1e9, 40, 0, 0},
    {"bass", Voice::Bass, 3, 260, 15, 0, 0},      {"kick", Voice::Kick, 1, 55, 10, 200, 58},
    {"snare", Voice::Snare, 1, 55, 10, 170, 190}, {"hat", Voice::Hat, 0.5, 16, 5, 60, 9000},
};

// A voice without a row falls back to the first one, sine, so a new voice needs its own row to get
// its own timings.
const VoiceInfo& Info(Voice v) {
    for (const auto& i : kVoices)
        if (i.voice == v) return i;
    return kVoices[0];
}

// Carries the table's name for error messages. It holds only a reference, so the string must
// outlive it. Fail never returns, which lets callers use a value straight after a check.
struct Ctx {
    const std::string& source;
    [[noreturn]] void Fail(const std::string& ptr, const std::string& what) const {
        throw SoundError("sounds '" + source + "' " + (ptr.empty() ? "/" : ptr) + ": " + what);
    }
};

// A number as a person writes it: "150", "33103.45".
std::string Num(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", d);
    return buf;
}

std::string Shown(const json& v) {
    std::string s = v.dump();
    // Long values are cut to 37 characters plus three dots, 40 in all, so a whole object does not
    // flood the message.
    return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

const json& Field(const Ctx& c, const json& obj, const std::string& ptr, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) c.Fail(ptr, std::string("missing field '") + key + "'");
    return *it;
}

double Number(const Ctx& c, const json& obj, const std::string& ptr, const char* key, double min,
              double max) {
    const json& v = Field(c, obj, ptr, key);
    if (!v.is_number()) c.Fail(ptr, std::string("field '") + key + "' expects a number, got " + Shown(v));
    double d = v.get<double>();
    // Both bounds are allowed values.
    if (d < min || d > max)
        c.Fail(ptr, std::string("field '") + key + "' expects a number in [" + Num(min) + ", " + Num(max) +
                        "], got " + Shown(v));
    return d;
}

double OptNumber(const Ctx& c, const json& obj, const std::string& ptr, const char* key, double def,
                 double min, double max) {
    // The default is not checked against the range, which lets callers use -1 for "not given"
    // where the lowest legal value is 0.
    return obj.contains(key) ? Number(c, obj, ptr, key, min, max) : def;
}

std::string Text(const Ctx& c, const json& obj, const std::string& ptr, const char* key) {
    const json& v = Field(c, obj, ptr, key);
    if (!v.is_string()) c.Fail(ptr, std::string("field '") + key + "' expects a string, got " + Shown(v));
    return v.get<std::string>();
}

Voice ParseVoice(const Ctx& c, const json& obj, const std::string& ptr) {
    std::string name = Text(c, obj, ptr, "voice");
    for (const auto& i : kVoices)
        if (name == i.name) return i.voice;
    std::string known;
    for (const auto& i : kVoices) known += std::string(known.empty() ? "" : ", ") + i.name;
    c.Fail(ptr, "field 'voice' expects one of " + known + ", got \"" + name + "\"");
}

double ParsePitch(const Ctx& c, const json& obj, const std::string& ptr) {
    const json& v = Field(c, obj, ptr, "pitch");
    // The starting -1 lies outside the legal range, and NoteHz also returns -1 on failure, so a
    // wrong type, an unreadable note and a frequency out of range all end in the one error below.
    // "C0" is a valid note but fails here at about 16.35 Hz.
    double hz = -1;
    if (v.is_number()) hz = v.get<double>();
    if (v.is_string()) hz = NoteHz(v.get<std::string>());
    if (!(hz >= 20 && hz <= 20000))
        c.Fail(ptr, "field 'pitch' expects a note name like \"C#5\" or a frequency of 20..20000 Hz, got " +
                        Shown(v));
    return hz;
}

SynthNote ParseNote(const Ctx& c, const json& n, const std::string& ptr, double lengthMs) {
    if (!n.is_object()) c.Fail(ptr, "expects a note object, got " + Shown(n));
    SynthNote note;
    note.atMs = Number(c, n, ptr, "atMs", 0, 1e6);
    note.ms = Number(c, n, ptr, "ms", 0.5, 1e6);
    note.voice = ParseVoice(c, n, ptr);
    note.hz = ParsePitch(c, n, ptr);
    note.gain = OptNumber(c, n, ptr, "gain", 1, 0, 10);
    note.glide = OptNumber(c, n, ptr, "glide", 0, -48, 48);
    note.glideMs = OptNumber(c, n, ptr, "glideMs", 0, 0, 1e6);
    // -1 marks a timing the table does not give; RenderNote replaces it with the voice's default.
    note.attackMs = OptNumber(c, n, ptr, "attackMs", -1, 0, 1e6);
    note.decayMs = OptNumber(c, n, ptr, "decayMs", -1, 0.1, 1e9);
    note.releaseMs = OptNumber(c, n, ptr, "releaseMs", -1, 0, 1e6);
    // Half a millisecond of slack allows for rounded times: a note ending at 500.4 ms passes in a
    // 500 ms sound. RenderSound cuts the note at the buffer's end.
    if (note.atMs + note.ms > lengthMs + 0.5)
        c.Fail(ptr, "note ends at " + Num(note.atMs + note.ms) + " ms, after the sound's lengthMs " +
                        Num(lengthMs));
    return note;
}

// Appends the step tokens of one bar's pattern, which are separated by runs of spaces.
void AppendStepTokens(const std::string& pattern, std::vector<std::string>& tokens) {
    size_t i = 0;
    while (i < pattern.size()) {
        while (i < pattern.size() && pattern[i] == ' ') ++i;
        size_t j = i;
        while (j < pattern.size() && pattern[j] != ' ') ++j;
        // Trailing spaces leave j equal to i, and then no empty token is added. "C4  - ." gives
        // three tokens: "C4", "-" and ".".
        if (j > i) tokens.push_back(pattern.substr(i, j - i));
        i = j;
    }
}

// A step token: a note name, "-" (hold the previous note), "." (rest) or, for drums, "x" / "o"
// (a hit, "o" softer).
void CheckPattern(const Ctx& c, const std::string& pattern, const std::string& ptr, int steps, bool drum) {
    std::vector<std::string> tokens;
    AppendStepTokens(pattern, tokens);
    // ExpandMusic gets a note's time from its index in the joined token list, so a bar with one
    // step too few would pull everything after it forward.
    if (int(tokens.size()) != steps)
        c.Fail(ptr, "a bar expects " + std::to_string(steps) + " steps separated by spaces, got " +
                        std::to_string(tokens.size()) + " in \"" + pattern + "\"");
    for (const auto& t : tokens) {
        if (t == "." || t == "-") continue;
        if (drum && (t == "x" || t == "o")) continue;
        if (!drum && NoteHz(t) > 0) continue;
        c.Fail(ptr, "step \"" + t + "\" expects " + (drum ? "x, o, . or -" : "a note name, . or -") +
                        " in \"" + pattern + "\"");
    }
}

// These voices take "x" and "o" steps instead of note names, and get their frequency and length
// from the voice table.
bool IsDrum(Voice v) {
    return v == Voice::Kick || v == Voice::Snare || v == Voice::Hat;
}

MusicDesc ParseMusic(const Ctx& c, const json& m, const std::string& ptr) {
    if (!m.is_object()) c.Fail(ptr, "expects a music object, got " + Shown(m));
    MusicDesc music;
    music.bpm = Number(c, m, ptr, "bpm", 20, 400);
    // The cast drops any fraction, so 3.7 beats become 3.
    music.beatsPerBar = int(Number(c, m, ptr, "beatsPerBar", 1, 16));
    music.stepsPerBeat = int(Number(c, m, ptr, "stepsPerBeat", 1, 8));
    music.bars = int(Number(c, m, ptr, "bars", 1, 1024));
    const json& tracks = Field(c, m, ptr, "tracks");
    if (!tracks.is_array() || tracks.empty()) c.Fail(ptr, "field 'tracks' expects a non-empty array");
    for (size_t t = 0; t < tracks.size(); ++t) {
        std::string tp = ptr + "/tracks/" + std::to_string(t);
        const json& tr = tracks[t];
        if (!tr.is_object()) c.Fail(tp, "expects a track object, got " + Shown(tr));
        MusicTrack track;
        track.voice = ParseVoice(c, tr, tp);
        track.gain = OptNumber(c, tr, tp, "gain", 1, 0, 10);
        const json& bars = Field(c, tr, tp, "bars");
        if (!bars.is_array() || bars.empty())
            c.Fail(tp, "field 'bars' expects a non-empty array of step patterns");
        // A track may list fewer bars than the song has, or more: ExpandMusic cycles through a
        // short list and leaves surplus patterns unused.
        for (size_t b = 0; b < bars.size(); ++b) {
            std::string bp = tp + "/bars/" + std::to_string(b);
            if (!bars[b].is_string()) c.Fail(bp, "expects a step pattern string, got " + Shown(bars[b]));
            CheckPattern(c, bars[b].get<std::string>(), bp, music.beatsPerBar * music.stepsPerBeat,
                         IsDrum(track.voice));
            track.bars.push_back(bars[b].get<std::string>());
        }
        music.tracks.push_back(std::move(track));
    }
    return music;
}

}  // namespace

double NoteHz(std::string_view s) {
    // The shortest name is a letter and a digit, as in "A4"; the longest has an accidental and a
    // minus sign too, as in "C#-1".
    if (s.size() < 2 || s.size() > 4) return -1;
    // Semitones above C, indexed by letter from A. The octave number changes at C, so A and B are
    // the highest entries.
    static constexpr int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char l = s[0];
    if (l < 'A' || l > 'G') return -1;
    int semi = kSemis[l - 'A'];
    size_t i = 1;
    if (s[i] == '#')
        semi += 1, ++i;
    else if (s[i] == 'b')
        semi -= 1, ++i;
    // Catches a name that ends after its accidental, such as "C#", before the next character is
    // read.
    if (i >= s.size()) return -1;
    bool neg = s[i] == '-';
    if (neg) ++i;
    // Exactly one character may be left and it must be a digit, so "A10" and "A4x" are refused.
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return -1;
    int octave = (s[i] - '0') * (neg ? -1 : 1);
    // A4 gives (4 + 1) * 12 + 9 = 69, the reference of 440 Hz. C#5 gives 73, four semitones up,
    // about 554.37 Hz. An accidental may cross the octave: "Cb4" gives 59, the same as B3.
    int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

// The pointer refers into the sounds vector, so it holds only until that vector grows or goes
// away.
const SoundDesc* SoundTable::Find(std::string_view name) const {
    for (const auto& s : sounds)
        if (s.name == name) return &s;
    return nullptr;
}

SoundTable ParseSoundTable(const json& doc, const std::string& source) {
    // Checks run from the outside in, and the first problem throws, so a table is returned only
    // when the whole document passed. Each message carries a path such as
    // /sounds/0/music/tracks/1/bars/2.
    Ctx c{source};
    if (!doc.is_object()) c.Fail("", "expects an object with 'sampleRate' and 'sounds'");
    SoundTable table;
    table.source = source;
    table.sampleRate = int(Number(c, doc, "", "sampleRate", 8000, 192000));
    const json& sounds = Field(c, doc, "", "sounds");
    if (!sounds.is_array()) c.Fail("/sounds", "expects an array of sounds, got " + Shown(sounds));
    for (size_t i = 0; i < sounds.size(); ++i) {
        std::string ptr = "/sounds/" + std::to_string(i);
        const json& s = sounds[i];
        if (!s.is_object()) c.Fail(ptr, "expects a sound object, got " + Shown(s));
        SoundDesc d;
        d.name = Text(c, s, ptr, "name");
        if (d.name.empty()) c.Fail(ptr, "field 'name' expects a non-empty string");
        // SoundBank::Add replaces a clip of the same name, so a duplicate would silently hide the
        // earlier sound.
        if (table.Find(d.name)) c.Fail(ptr, "sound name \"" + d.name + "\" is used twice");
        d.description = Text(c, s, ptr, "description");
        d.lengthMs = Number(c, s, ptr, "lengthMs", 1, 600000);
        d.peak = OptNumber(c, s, ptr, "peak", 0.8, 0.01, 0.99);
        if (s.contains("loop")) {
            if (!s["loop"].is_boolean())
                c.Fail(ptr, "field 'loop' expects true or false, got " + Shown(s["loop"]));
            d.loop = s["loop"].get<bool>();
        }
        bool hasNotes = s.contains("notes"), hasMusic = s.contains("music");
        // Equality refuses both cases at once: neither field present, or both.
        if (hasNotes == hasMusic) c.Fail(ptr, "expects exactly one of 'notes' (an effect) or 'music'");
        if (hasMusic) {
            d.isMusic = true;
            d.music = ParseMusic(c, s["music"], ptr + "/music");
            double computed = d.music.lengthMs();
            // The written length of music is only a cross-check, with 1 ms of slack for rounding.
            // Rendering uses the length computed from the music itself.
            if (std::abs(computed - d.lengthMs) > 1.0)
                c.Fail(ptr, "field 'lengthMs' is " + Num(d.lengthMs) + " but " +
                                std::to_string(d.music.bars) + " bars at " + Num(d.music.bpm) + " bpm last " +
                                Num(computed) + " ms");
        } else {
            const json& notes = s["notes"];
            if (!notes.is_array() || notes.empty())
                c.Fail(ptr + "/notes", "expects a non-empty array of notes");
            for (size_t n = 0; n < notes.size(); ++n)
                d.notes.push_back(ParseNote(c, notes[n], ptr + "/notes/" + std::to_string(n), d.lengthMs));
        }
        table.sounds.push_back(std::move(d));
    }
    return table;
}

SoundTable LoadSoundTable(const std::string& path) {
    // The path also serves as the table's source name, so syntax errors and content errors both
    // name the file.
    std::ifstream in(path);
    if (!in) throw SoundError("sounds '" + path + "': cannot open the sound table");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::parse_error& e) {
        throw SoundError("sounds '" + path + "': not valid JSON (" + e.what() + ")");
    }
    return ParseSoundTable(doc, path);
}

// ---------------------------------------------------------------------------------------------
// Music expansion
// ---------------------------------------------------------------------------------------------

std::vector<SynthNote> ExpandMusic(const MusicDesc& m) {
    // Notes come out track by track, not in time order. That is fine for RenderSound, which adds
    // each one at its own position in the buffer.
    std::vector<SynthNote> out;
    const int steps = m.beatsPerBar * m.stepsPerBeat;
    const double stepMs = m.stepMs();
    const double songMs = m.lengthMs();
    for (const MusicTrack& track : m.tracks) {
        const VoiceInfo& info = Info(track.voice);
        // All the song's steps of this track as one token list, bars cycled.
        std::vector<std::string> tokens;
        // With two patterns and four bars the order is 0, 1, 0, 1. Joining the bars first lets a
        // "-" at the start of a bar hold the last note of the bar before.
        for (int b = 0; b < m.bars; ++b) AppendStepTokens(track.bars[size_t(b) % track.bars.size()], tokens);
        (void)steps;
        for (size_t k = 0; k < tokens.size(); ++k) {
            const std::string& t = tokens[k];
            // A hold has already been counted by the note before it. One that follows a rest, or
            // opens the song, is silent.
            if (t == "." || t == "-") continue;
            // Counts the note's own step plus the holds after it: with 125 ms steps, "C4 - - ."
            // gives hold = 3 and a note of 375 ms.
            size_t hold = 1;
            while (k + hold < tokens.size() && tokens[k + hold] == "-") ++hold;
            SynthNote n;
            n.voice = track.voice;
            n.atMs = double(k) * stepMs;
            n.gain = track.gain;
            // A drum hit has a fixed length, so holds after it do not stretch it.
            if (IsDrum(track.voice)) {
                n.hz = info.hitHz;
                n.ms = info.hitMs;
                if (t == "o") n.gain *= 0.55;
            } else {
                n.hz = NoteHz(t);
                n.ms = double(hold) * stepMs;
            }
            // Nothing rings past the loop point: the loop's end must meet its silent start.
            n.ms = std::min(n.ms, songMs - n.atMs);
            out.push_back(n);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// sin(2*pi*phase) for phase in [0, 1), from a table with linear interpolation (error < 1e-6).
struct SineTable {
    static constexpr int N = 4096;
    // The extra last entry closes the period, so reading entry i + 1 stays in bounds for the
    // highest index, N - 1. The phase must be below 1, which Wrap and Advance see to.
    std::array<float, N + 1> v;
    SineTable() {
        for (int i = 0; i <= N; ++i) v[size_t(i)] = float(std::sin(kTwoPi * i / N));
    }
    float operator()(double phase) const {
        double x = phase * N;
        int i = int(x);
        float f = float(x - i);
        return v[size_t(i)] + (v[size_t(i) + 1] - v[size_t(i)]) * f;
    }
};
const SineTable kSin;

// One period of the bass's waveform (three harmonics through a soft clip); the shape is the same
// for every note, so a table lookup replaces three sines and a clip per sample.
struct BassTable {
    static constexpr int N = 2048;
    std::array<float, N + 1> v;
    // Defined further down because it needs SoftClip.
    BassTable();
    float operator()(double phase) const {
        double x = phase * N;
        int i = int(x);
        float f = float(x - i);
        return v[size_t(i)] + (v[size_t(i) + 1] - v[size_t(i)]) * f;
    }
};

inline double Wrap(double p) {
    // Rounding down also handles negative input: 1.2 gives 0.2 and -0.25 gives 0.75.
    return p - std::floor(p);
}

struct Noise {
    uint32_t s;
    // An xorshift generator whose state is zero stays at zero, so a zero seed is replaced by 1.
    // The same seed gives the same samples each time.
    explicit Noise(uint32_t seed) : s(seed ? seed : 1u) {}
    float operator()() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Reading the bits as signed and dividing by 2^31 spreads the values over -1 to 1.
        return float(int32_t(s)) * (1.0f / 2147483648.0f);
    }
};

// Topology-preserving state-variable filter (band and high outputs).
struct Svf {
    // a1, a2, a3 and k are coefficients; ic1 and ic2 are the memory carried from sample to sample.
    // Set touches only the coefficients, so the filter can be retuned in the middle of a note
    // without a break.
    double a1 = 0, a2 = 0, a3 = 0, k = 1, ic1 = 0, ic2 = 0;
    void Set(double hz, double q, int sr) {
        // The tangent below grows without bound towards half the sample rate, so the cutoff stops
        // short of it: at 44100 Hz the limit is 19845 Hz.
        hz = std::clamp(hz, 20.0, sr * 0.45);
        double g = std::tan(std::numbers::pi * hz / sr);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // Returns the band-pass output; `high` gets the high-pass one.
    double Step(double v0, double* high = nullptr) {
        // v1 is the band-pass and v2 the low-pass output. The high-pass is what remains of the
        // input once both are taken away.
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        if (high) *high = v0 - k * v1 - v2;
        return v1;
    }
};

// Correction that rounds off a jump of a square wave, nonzero only within one sample step dt of
// the wrap. At t = 0 it returns -1, which brings the wave's +1 to 0, the middle of the jump.
// Without it the hard edge would alias audibly.
inline double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Envelope of a note: linear attack, exponential decay, linear release into its last sample.
struct Envelope {
    double value = 0, attackStep = 0, decayMul = 1, release = 0, invRelease = 0;
    int attackEnd = 0;
    double decayed = 1;
    // All three times are in samples. The decay must be above zero, which ParseNote's minimum of
    // 0.1 ms and the voice defaults ensure.
    Envelope(double attack, double decay, double releaseSamples) {
        attackEnd = int(attack);
        attackStep = attack > 0 ? 1.0 / attack : 1.0;
        decayMul = std::exp(-1.0 / decay);
        release = releaseSamples;
        invRelease = releaseSamples > 0 ? 1.0 / releaseSamples : 0;
    }
    // Must be called once per sample with i counting up, because the decay is a running product
    // and not computed from i.
    double At(int i, int n) {
        double e;
        if (i < attackEnd) {
            e = i * attackStep;
        } else {
            // The decay starts from full level at the first sample after the attack, however long
            // the attack was.
            e = decayed;
            decayed *= decayMul;
        }
        // Samples left after this one, so the last sample gets 0. With n = 100 and a release of 4,
        // sample 96 is scaled by 3/4 and sample 99 by 0.
        double toEnd = n - 1 - i;
        if (toEnd < release) e *= toEnd * invRelease;
        return e;
    }
};

inline double Advance(double phase, double step) {
    phase += step;
    // Rounding down instead of subtracting 1 matters for high partials, whose step can be greater
    // than 1. The comparison spares most samples the call.
    return phase >= 1.0 ? phase - std::floor(phase) : phase;
}

// Padé approximation of tanh, exact enough for a soft clip and five times cheaper.
inline double SoftClip(double x) {
    // At the limit the formula gives 3 * 36 / 108 = 1 exactly, so the curve meets its flat part
    // without a jump. Beyond 3 the bare fraction would keep growing.
    x = std::clamp(x, -3.0, 3.0);
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
}

BassTable::BassTable() {
    for (int i = 0; i <= N; ++i) {
        double p = kTwoPi * i / N;
        v[size_t(i)] =
            float(SoftClip(1.2 * (std::sin(p) + 0.35 * std::sin(2 * p) + 0.12 * std::sin(3 * p))) / 1.1);
    }
    double mean = 0;  // the clip bends the wave asymmetrically: take out its DC
    // The mean is taken over N entries, since the last one repeats the first, but it is subtracted
    // from all N + 1 so that both ends still match.
    for (int i = 0; i < N; ++i) mean += v[size_t(i)];
    mean /= N;
    for (float& s : v) s -= float(mean);
}
const BassTable kBass;

// One voice's loop, specialised per voice so the per-sample path has no dispatch.
template <Voice V>
void RenderVoice(const SynthNote& note, float* out, int n, int sr, uint32_t seed, Envelope env) {
    const bool gliding = note.glide != 0.0;
    // A glide without its own length lasts as long as the note, converted here to samples.
    const double glideLen = (note.glideMs > 0 ? note.glideMs : note.ms) * sr / 1000.0;
    const double gain = note.gain;
    Noise noise(seed);
    double hz = note.hz;
    // Cycles per sample: 440 Hz at 44100 Hz is a step of about 0.00998.
    double step = hz / sr;
    double phase = 0, phase2 = 0, phase3 = 0;
    double fade2 = 1, fade3 = 1, mul2 = 1, mul3 = 1;  // decays of upper partials
    double lp = 0, lpA = 0;
    Svf svf;
    if constexpr (V == Voice::Noise) svf.Set(hz, 2.5, sr);
    if constexpr (V == Voice::Snare) svf.Set(3200, 0.9, sr);
    if constexpr (V == Voice::Hat) svf.Set(7000, 0.7, sr);
    // Each factor is applied once per sample, and dividing by the rate keeps the decay time the
    // same at any rate. The tick's upper partial fades with a time constant of 1/400 s, or 2.5 ms;
    // the bell's two take about 56 and 25 ms.
    if constexpr (V == Voice::Tick) mul2 = std::exp(-400.0 / sr);
    if constexpr (V == Voice::Bell) mul2 = std::exp(-18.0 / sr), mul3 = std::exp(-40.0 / sr);
    if constexpr (V == Voice::Snare) mul2 = std::exp(-1.0 / (0.03 * sr));
    if constexpr (V == Voice::Kick) mul2 = std::exp(-1.0 / (0.018 * sr));
    // Smoothing factor of a one-pole low-pass at five times the pitch, so low and high notes keep
    // a similar brightness. It depends on hz and is therefore recomputed during a glide.
    auto setLp = [&] { lpA = 1.0 - std::exp(-kTwoPi * std::min(hz * 5.0, sr * 0.4) / sr); };
    if constexpr (V == Voice::Square) setLp();

    // Karplus-Strong string: a delay of (period - 0.5) samples read with linear interpolation; the
    // averaging filter in the loop supplies the other half sample.
    std::vector<float> line;
    double ksLoss = 0, ksFrac = 0;
    int ksMask = 0, ksWrite = 0, ksOffset = 0;
    std::vector<float> burst;  // the pluck: a low-passed noise burst one period long, without DC
    if constexpr (V == Voice::Pluck) {
        // For 441 Hz at 44100 Hz the period is 100 samples and the delay 99.5. The offset becomes
        // 100 and the fraction 0.5, so the read falls halfway between two stored samples.
        // Whole-sample delays would put high notes out of tune.
        const double ksDelay = sr / note.hz - 0.5;
        ksOffset = int(std::ceil(ksDelay));  // read at write - ksOffset, then ksFrac towards write
        ksFrac = ksOffset - ksDelay;
        int size = 1;
        while (size < int(ksDelay) + 4) size <<= 1;
        line.assign(size_t(size), 0.0f);
        // The line's size is a power of two, so a mask does the wrapping, also for the negative
        // read positions at the start of a note. A delay of 99.5 needs 103 slots and gets 128.
        ksMask = size - 1;
        double decaySeconds = (note.decayMs > 0 ? note.decayMs : Info(V).decayMs) / 1000.0;
        // The string falls to 1/e after decaySeconds whatever its pitch. At 440 Hz and 300 ms that
        // is 132 round trips, each keeping about 0.9925 of the level.
        ksLoss = std::exp(-1.0 / (note.hz * decaySeconds));  // per round trip of the string
        // One period of noise sets the string's starting shape, and at least two samples are kept
        // for very high notes.
        burst.resize(size_t(std::max(2.0, sr / note.hz)));
        float prev = 0, mean = 0;
        for (float& b : burst) {
            float w = noise();
            b = 0.5f * (w + prev);
            prev = w;
            mean += b;
        }
        mean /= float(burst.size());
        for (float& b : burst) b -= mean;  // a string loop keeps DC almost forever
    }

    for (int i = 0; i < n; ++i) {
        if (gliding && (i & 7) == 0) {  // the pitch curve is smooth: refresh it every 8 samples
            // Progress stops at 1, so the pitch stays at its target once the glide is over. The
            // ease moves fastest at the start: halfway through it is already 0.75, so a glide of
            // 12 from 440 Hz has risen 9 semitones, to about 740 Hz.
            double x = std::min(1.0, i / glideLen);
            double ease = 1.0 - (1.0 - x) * (1.0 - x);
            hz = note.hz * std::exp2(note.glide * ease / 12.0);
            step = hz / sr;
            if constexpr (V == Voice::Square) setLp();
            if constexpr (V == Voice::Noise)
                if ((i & 63) == 0) svf.Set(hz, 2.5, sr);
        }
        double v = 0;
        if constexpr (V == Voice::Sine) {
            v = kSin(phase);
        } else if constexpr (V == Voice::Triangle) {
            // Starts at its peak of 1 and reaches -1 at phase 0.5, so the envelope's attack is
            // what keeps the start from clicking.
            v = 4.0 * std::abs(phase - 0.5) - 1.0;
        } else if constexpr (V == Voice::Square) {
            // The first correction smooths the rising edge at phase 0, the second the falling edge
            // at 0.5, which the half-cycle shift moves to the wrap.
            double sq =
                (phase < 0.5 ? 1.0 : -1.0) + PolyBlep(phase, step) - PolyBlep(Wrap(phase + 0.5), step);
            lp += lpA * (sq - lp);
            v = 0.7 * lp;
        } else if constexpr (V == Voice::Pluck) {
            // The burst feeds the string for its first period; after that the sound comes only
            // from what the delay line returns.
            const float exc = size_t(i) < burst.size() ? burst[size_t(i)] : 0.0f;
            const int r0 = ksWrite - ksOffset;
            const double f = ksFrac;
            float d0 = line[size_t(r0 & ksMask)], d1 = line[size_t((r0 + 1) & ksMask)];
            float dm = line[size_t((r0 - 1) & ksMask)];
            // Two reads one sample apart, each interpolated. Their average dulls the high partials
            // on each round trip, as a plucked string does, and ksLoss sets the overall decay.
            double tap = d0 + (d1 - d0) * f;      // y[n - D]
            double tapPrev = dm + (d0 - dm) * f;  // y[n - D - 1]
            double y = exc + ksLoss * 0.5 * (tap + tapPrev);
            line[size_t(ksWrite & ksMask)] = float(y);
            ++ksWrite;
            v = y;
        } else if constexpr (V == Voice::Bloop) {
            v = kSin(phase) + 0.25 * kSin(phase2);
        } else if constexpr (V == Voice::Tick) {
            v = kSin(phase) + 0.45 * kSin(phase2) * fade2;
            fade2 *= mul2;
            // A click of noise for the first 1/600 s, which is 73 samples at 44100 Hz.
            if (i < sr / 600) v += 0.6 * noise();
        } else if constexpr (V == Voice::Bell) {
            v = kSin(phase) + 0.35 * kSin(phase2) * fade2 + 0.12 * kSin(phase3) * fade3;
            fade2 *= mul2;
            fade3 *= mul3;
        } else if constexpr (V == Voice::Noise) {
            v = 1.6 * svf.Step(noise());
        } else if constexpr (V == Voice::Bass) {
            v = kBass(phase);
        } else if constexpr (V == Voice::Kick) {
            // fade2 starts at 1, so a 58 Hz kick begins at 58 * 3.2 = 185.6 Hz and drops with a
            // time constant of 18 ms.
            hz = note.hz * (1.0 + 2.2 * fade2);  // the thump: pitch falls fast to the body
            fade2 *= mul2;
            step = hz / sr;
            v = kSin(phase);
        } else if constexpr (V == Voice::Snare) {
            v = 0.9 * svf.Step(noise()) + 0.45 * kSin(phase) * fade2;
            fade2 *= mul2;
        } else if constexpr (V == Voice::Hat) {
            double high = 0;
            svf.Step(noise(), &high);
            v = 0.6 * high;
        }
        // Adds to the buffer and does not overwrite it, which is how overlapping notes mix.
        out[i] += float(v * env.At(i, n) * gain);
        phase = Advance(phase, step);
        // Upper partials run on their own phases at a fixed ratio to the step, so they follow a
        // glide. The bloop's is the octave; the ratios of the tick and the bell are not whole
        // numbers, which gives their metallic sound.
        if constexpr (V == Voice::Bloop) phase2 = Advance(phase2, 2 * step);
        if constexpr (V == Voice::Tick) phase2 = Advance(phase2, 2.76 * step);
        if constexpr (V == Voice::Bell)
            phase2 = Advance(phase2, 2.756 * step), phase3 = Advance(phase3, 5.404 * step);
    }
}

// Adds one note into out[0 .. n), where out points at the note's first sample.
void RenderNote(const SynthNote& note, float* out, int n, int sr, uint32_t seed) {
    const VoiceInfo& info = Info(note.voice);
    const double ms = sr / 1000.0;
    // Zero is a real choice for attack and release, so only negative values fall back to the
    // voice's default. ms is the number of samples in a millisecond.
    const double attack = (note.attackMs >= 0 ? note.attackMs : info.attackMs) * ms;
    // A pluck's decay belongs to its string; its envelope only shapes the attack and release.
    const double decay =
        note.voice == Voice::Pluck ? 1e12 : (note.decayMs > 0 ? note.decayMs : info.decayMs) * ms;
    // The release may take up at most half the note. A 1 ms sine at 44100 Hz has 44 samples, so
    // its default of 441 is cut to 22.
    const double release = std::min((note.releaseMs >= 0 ? note.releaseMs : info.releaseMs) * ms, n / 2.0);
    Envelope env(attack, decay, release);
    // The voice is known only at run time while RenderVoice needs it at compile time, so each
    // voice has its case here. A new voice needs one too, or its notes add nothing.
    switch (note.voice) {
        case Voice::Sine:
            return RenderVoice<Voice::Sine>(note, out, n, sr, seed, env);
        case Voice::Triangle:
            return RenderVoice<Voice::Triangle>(note, out, n, sr, seed, env);
        case Voice::Square:
            return RenderVoice<Voice::Square>(note, out, n, sr, seed, env);
        case Voice::Pluck:
            return RenderVoice<Voice::Pluck>(note, out, n, sr, seed, env);
        case Voice::Bloop:
            return RenderVoice<Voice::Bloop>(note, out, n, sr, seed, env);
        case Voice::Tick:
            return RenderVoice<Voice::Tick>(note, out, n, sr, seed, env);
        case Voice::Bell:
            return RenderVoice<Voice::Bell>(note, out, n, sr, seed, env);
        case Voice::Noise:
            return RenderVoice<Voice::Noise>(note, out, n, sr, seed, env);
        case Voice::Bass:
            return RenderVoice<Voice::Bass>(note, out, n, sr, seed, env);
        case Voice::Kick:
            return RenderVoice<Voice::Kick>(note, out, n, sr, seed, env);
        case Voice::Snare:
            return RenderVoice<Voice::Snare>(note, out, n, sr, seed, env);
        case Voice::Hat:
            return RenderVoice<Voice::Hat>(note, out, n, sr, seed, env);
    }
}

}  // namespace

size_t SoundFrames(const SoundDesc& sound, int sr) {
    const double lengthMs = sound.isMusic ? sound.music.lengthMs() : sound.lengthMs;
    // Rounds to the nearest frame: 1500 ms at 44100 Hz is 66150 frames. Deferred clips report this
    // length before they are rendered, so it has to agree with the rendered buffer.
    return size_t(std::llround(lengthMs * sr / 1000.0));
}

AudioClip RenderSound(const SoundDesc& sound, int sr) {
    AudioClip clip;
    clip.name = sound.name;
    clip.sampleRate = sr;
    const size_t total = SoundFrames(sound, sr);
    clip.samples.assign(total, 0.0f);
    // Owns the expanded music, because notes below is only a reference, either to this vector or
    // to the sound's own list.
    std::vector<SynthNote> expanded;
    const std::vector<SynthNote>& notes = sound.isMusic ? (expanded = ExpandMusic(sound.music)) : sound.notes;
    uint32_t seed = 0x9E3779B9u;
    // Seeding from the name makes a sound's noise the same on every render. The note's index is
    // added below, so repeated snare or hat hits are not identical.
    for (char ch : sound.name) seed = seed * 31u + uint8_t(ch);
    for (size_t k = 0; k < notes.size(); ++k) {
        const SynthNote& note = notes[k];
        // Start and end are each rounded from the absolute time, so rounding errors do not add up
        // over a long piece.
        size_t start = size_t(std::llround(note.atMs * sr / 1000.0));
        size_t end = std::min(total, size_t(std::llround((note.atMs + note.ms) * sr / 1000.0)));
        // Drops notes that begin past the end or round to no samples, so RenderNote gets at least
        // one sample to fill.
        if (start >= end) continue;
        RenderNote(note, clip.samples.data() + start, int(end - start), sr, seed + uint32_t(k) * 7919u);
    }
    // A looping clip is left unfaded, as a fade would be heard as a dip at each repeat.
    if (!sound.loop) {
        // Short fades so that the clip starts and stops at zero whatever its voices do.
        const size_t fadeIn = std::min(total / 4, size_t(sr * 0.0015));
        // At 44100 Hz the fades take 66 and 352 samples, each limited to a quarter of the clip so
        // they cannot overlap in a short one.
        const size_t fadeOut = std::min(total / 4, size_t(sr * 0.008));
        for (size_t i = 0; i < fadeIn; ++i) clip.samples[i] *= float(i) / float(fadeIn);
        for (size_t i = 0; i < fadeOut; ++i) clip.samples[total - 1 - i] *= float(i) / float(fadeOut);
    }
    // Measured after mixing and fading, so the loudest sample ends exactly at the wanted level.
    // Note gains therefore set only the balance within a sound, not its loudness.
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::abs(s));
    if (peak <= 1e-9f) throw SoundError("sound '" + sound.name + "': its notes render silence");
    // A mix that peaks at 2.5 with a wanted peak of 0.8 is scaled by 0.32. The check above keeps
    // this from dividing by nearly zero.
    const float scale = float(sound.peak) / peak;
    for (float& s : clip.samples) s *= scale;
    return clip;
}

}  // namespace munch
