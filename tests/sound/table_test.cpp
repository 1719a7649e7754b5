// Sound table loading: the errors a bad table produces name the file, the JSON location and what
// was expected; the clip library's lookups; note names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sound/sound_bank.h"
#include "platform/sound/synth.h"

namespace munch {
namespace {

using nlohmann::json;

// A small valid table; each error row breaks one thing in it.
json ValidTable() {
    // The numbers agree with each other, and the error rows rely on that. One bar of 4 beats at
    // 120 bpm lasts 4 * 500 = 2000 ms, the loop's lengthMs, and 4 beats of 2 steps make the 8
    // entries in each bar string. The beep's only note fills its 100 ms exactly.
    return json::parse(R"({
      "sampleRate": 22050,
      "sounds": [
        { "name": "beep", "lengthMs": 100, "description": "a beep",
          "notes": [ { "atMs": 0, "ms": 100, "voice": "sine", "pitch": "A4" } ] },
        { "name": "loop", "lengthMs": 2000, "description": "one bar", "loop": true,
          "music": { "bpm": 120, "beatsPerBar": 4, "stepsPerBeat": 2, "bars": 1,
                     "tracks": [ { "voice": "pluck", "bars": [ "C5 . E5 - G5 . . ." ] },
                                 { "voice": "hat", "bars": [ "x o x o x o x o" ] } ] } }
      ]
    })");
}

struct BadTable {
    // Also becomes the test's name through the generator below, so it is limited to letters,
    // digits and underscores.
    const char* what;
    const char* pointer;  // JSON pointer of the value to replace, or "" to remove `remove`
    // Not read when `remove` is set; those rows pass nullptr, which becomes a JSON null.
    json value;
    const char* remove;    // a field of the object at `pointer` to remove instead
    const char* expected;  // part of the message
    friend void PrintTo(const BadTable& b, std::ostream* os) { *os << b.what; }
};

class SoundTableErrors : public ::testing::TestWithParam<BadTable> {};

TEST_P(SoundTableErrors, NameTheFileThePlaceAndTheExpectation) {
    const BadTable& row = GetParam();
    json doc = ValidTable();
    // `remove` alone picks the branch. An empty pointer addresses the whole document, while
    // "/sounds/0" addresses the first sound. The assignment in the other branch also creates a
    // missing member, which is how "peak" gets into a table that does not have one.
    if (row.remove)
        doc[json::json_pointer(row.pointer)].erase(row.remove);
    else
        doc[json::json_pointer(row.pointer)] = row.value;
    try {
        ParseSoundTable(doc, "test_sounds.json");
        // FAIL records the failure and returns from the test, so the handler below does not see
        // it. An exception of another type is not caught here and fails the test as well.
        FAIL() << "no error for " << row.what;
    } catch (const SoundError& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("sounds 'test_sounds.json'"), std::string::npos) << msg;
        EXPECT_NE(msg.find(row.expected), std::string::npos) << msg;
    }
}

// Each row leaves the rest of the table valid, so the expected error is the one reported. The
// drum_step_in_melody bar keeps its 8 steps to get past the step count and fail on "x", and
// removing 'notes' from the beep leaves it with neither notes nor music. For a duplicate name the
// location is that of the second sound.
INSTANTIATE_TEST_SUITE_P(
    Table, SoundTableErrors,
    ::testing::Values(
        BadTable{"no_sample_rate", "", nullptr, "sampleRate", "/: missing field 'sampleRate'"},
        BadTable{"bad_pitch", "/sounds/0/notes/0/pitch", "H9", nullptr,
                 "/sounds/0/notes/0: field 'pitch' expects a note name like \"C#5\""},
        BadTable{"pitch_out_of_range", "/sounds/0/notes/0/pitch", 5, nullptr,
                 "/sounds/0/notes/0: field 'pitch'"},
        BadTable{"unknown_voice", "/sounds/0/notes/0/voice", "kazoo", nullptr,
                 "/sounds/0/notes/0: field 'voice' expects one of sine, triangle"},
        BadTable{"note_past_end", "/sounds/0/notes/0/ms", 150, nullptr,
                 "/sounds/0/notes/0: note ends at 150 ms, after the sound's lengthMs 100"},
        BadTable{"length_not_number", "/sounds/0/lengthMs", "long", nullptr,
                 "/sounds/0: field 'lengthMs' expects a number, got \"long\""},
        BadTable{"peak_full_scale", "/sounds/0/peak", 1.0, nullptr,
                 "/sounds/0: field 'peak' expects a number in"},
        BadTable{"duplicate_name", "/sounds/1/name", "beep", nullptr,
                 "/sounds/1: sound name \"beep\" is used twice"},
        BadTable{"no_notes_nor_music", "/sounds/0", nullptr, "notes",
                 "/sounds/0: expects exactly one of 'notes'"},
        BadTable{"music_length_mismatch", "/sounds/1/lengthMs", 2500, nullptr,
                 "/sounds/1: field 'lengthMs' is 2500 but 1 bars at 120 bpm last 2000 ms"},
        BadTable{"short_bar", "/sounds/1/music/tracks/0/bars/0", "C5 . E5", nullptr,
                 "/sounds/1/music/tracks/0/bars/0: a bar expects 8 steps separated by spaces, got 3"},
        BadTable{"drum_step_in_melody", "/sounds/1/music/tracks/0/bars/0", "C5 . x . . . . .", nullptr,
                 "/sounds/1/music/tracks/0/bars/0: step \"x\" expects a note name"},
        BadTable{"loop_not_bool", "/sounds/1/loop", "yes", nullptr,
                 "/sounds/1: field 'loop' expects true or false"}),
    [](const auto& info) { return std::string(info.param.what); });

// Frame counts follow from length and rate: 0.1 s * 22050 = 2205 for the beep and 2 s * 22050 =
// 44100 for the loop.
TEST(SoundTable, ValidTableRendersAtItsSampleRate) {
    SoundTable t = ParseSoundTable(ValidTable(), "test_sounds.json");
    SoundBank bank = SoundBank::Synthesise(t);
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank.Get("beep")->sampleRate, 22050);
    EXPECT_EQ(bank.Get("beep")->frames(), 2205u);
    EXPECT_EQ(bank.Get("loop")->frames(), 44100u);
}

// The deferred bank has the same clips: lengths before any rendering, the same samples once read,
// rendered once however many copies and readers there are.
TEST(SoundTable, DeferredBankRendersTheSameClipsOnFirstRead) {
    SoundTable t = ParseSoundTable(ValidTable(), "test_sounds.json");
    const SoundBank now = SoundBank::Synthesise(t), later = SoundBank::Deferred(t);
    ASSERT_EQ(later.names(), now.names());
    for (const std::string& name : now.names()) {
        const ClipRef a = now.Get(name), b = later.Get(name);
        // Frame count and length are compared before anything calls Samples(), so the deferred
        // clip has to know them without rendering.
        EXPECT_EQ(b->frames(), a->frames()) << name;
        EXPECT_EQ(b->lengthSeconds(), a->lengthSeconds()) << name;
        EXPECT_TRUE(b->samples.empty()) << name << ": nothing rendered before the first read";
        // The copy has to be made before the first read. Samples() is then called on the copy
        // first, and the equal addresses below show that the original uses that same rendering.
        const AudioClip copy = *b;  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
        EXPECT_EQ(copy.Samples(), a->samples) << name;
        EXPECT_EQ(&b->Samples(), &copy.Samples()) << name << ": a copy shares the one rendering";
    }
    int renders = 0;
    // Promises 10 frames but delivers 9, so Samples() must throw instead of handing out a clip
    // shorter than frames() says. The counter reaches 2 because the failure is not remembered as a
    // result.
    const AudioClip wrong = AudioClip::Deferred("short", 100, 10, [&renders] {
        ++renders;
        return std::vector<float>(9, 0.0f);
    });
    EXPECT_EQ(wrong.frames(), 10u);
    EXPECT_THROW(wrong.Samples(), SoundError);
    EXPECT_THROW(wrong.Samples(), SoundError);  // a failed render is tried again
    EXPECT_EQ(renders, 2);
}

TEST(SoundTable, MissingFileAndBadJsonNameTheFile) {
    EXPECT_THROW(
        {
            try {
                LoadSoundTable("/nonexistent/sounds.json");
            } catch (const SoundError& e) {
                EXPECT_STREQ(e.what(), "sounds '/nonexistent/sounds.json': cannot open the sound table");
                // Rethrown so that EXPECT_THROW still sees the exception; without this the outer
                // check would report that nothing was thrown.
                throw;
            }
        },
        SoundError);
}

TEST(SoundTable, MusicExpandsHoldsRestsAndSoftHits) {
    SoundTable t = ParseSoundTable(ValidTable(), "t.json");
    // A step lasts 60000 / 120 / 2 = 250 ms. E5 is the third entry, so it starts at 500 ms, and
    // the "-" after it stretches it to 500 ms; G5 follows at 1000 ms. Tracks are expanded one
    // after another, so indices 0 to 2 are the pluck and 3 onwards the hats, where 3 is an "x" and
    // 4 a softer "o".
    std::vector<SynthNote> notes = ExpandMusic(t.Find("loop")->music);
    // pluck: C5 one step, E5 held two steps, G5 one step; hats: 8 hits, every other one softer
    ASSERT_EQ(notes.size(), 3u + 8u);
    EXPECT_DOUBLE_EQ(notes[1].atMs, 500);
    EXPECT_DOUBLE_EQ(notes[1].ms, 500);
    EXPECT_NEAR(notes[1].hz, 659.255, 0.01);
    EXPECT_DOUBLE_EQ(notes[2].atMs, 1000);
    EXPECT_LT(notes[4].gain, notes[3].gain);
    for (const auto& n : notes) EXPECT_LE(n.atMs + n.ms, 2000.0 + 1e-9) << "a note rings past the loop point";
}

// Pitches are equal-tempered from A4 = 440: C#5 lies four semitones higher, 440 * 2^(4/12) =
// 554.365. Octaves may be negative, as in E-1. A name that does not parse gives -1: an unknown
// letter, a missing octave, a two-digit octave or a lower-case letter.
TEST(NoteNames, Frequencies) {
    struct Row {
        const char* name;
        double hz;
    };
    for (Row r : {Row{"A4", 440.0}, Row{"C4", 261.626}, Row{"C#5", 554.365}, Row{"Bb2", 116.541},
                  Row{"E-1", 10.301}, Row{"H4", -1}, Row{"C", -1}, Row{"C44", -1}, Row{"c4", -1}})
        EXPECT_NEAR(NoteHz(r.name), r.hz, 0.01) << r.name;
}

TEST(SoundBank, LooksUpByNameAndReportsMisses) {
    SoundBank bank;
    // Both clips are empty because only pointer identity matters here: the checks ask which object
    // comes back, not what it holds.
    auto a = std::make_shared<AudioClip>();
    auto b = std::make_shared<AudioClip>();
    bank.Add("tap", a);
    bank.Add("win", b);
    EXPECT_EQ(bank.Find("tap"), a);
    EXPECT_EQ(bank.Find("Tap"), nullptr) << "names are case-sensitive";
    bank.Add("tap", b);
    EXPECT_EQ(bank.Get("tap"), b) << "adding a name again replaces its clip";
    // Replacing a clip keeps a single entry for its name, so "tap" is listed once although it was
    // added twice.
    EXPECT_EQ(bank.names(), (std::vector<std::string>{"tap", "win"}));
    try {
        // Find answers a miss with null, but Get throws, and its message lists the known names so
        // that a misspelt one is easy to spot.
        bank.Get("gulp9");
        FAIL();
    } catch (const SoundError& e) {
        EXPECT_STREQ(e.what(), "sound: no clip named \"gulp9\" in the sound bank (known: tap, win)");
    }
}

}  // namespace
}  // namespace munch
