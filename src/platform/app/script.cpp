// Script files are small JSON documents; parse errors carry nlohmann's byte offset translated to a
// line and column, and field errors the JSON pointer of the offending event.
#include "platform/app/script.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace munch {

namespace {

// The table is indexed by the numeric value of `Key`, and the same names are written to and read
// from script files. Entries must stay in the enum's order: a name moved one slot would make
// KeyName and KeyFromName agree with each other but name the wrong key. A key added to the enum
// needs its name here, because an array with too few initializers ends in null pointers, which
// KeyFromName would then compare with a string.
constexpr std::array<const char*, static_cast<size_t>(Key::Count)> kKeyNames = {
    "Unknown", "A",    "B",     "C",  "D",    "E",     "F",      "G",     "H",         "I",   "J",  "K",
    "L",       "M",    "N",     "O",  "P",    "Q",     "R",      "S",     "T",         "U",   "V",  "W",
    "X",       "Y",    "Z",     "0",  "1",    "2",     "3",      "4",     "5",         "6",   "7",  "8",
    "9",       "Left", "Right", "Up", "Down", "Enter", "Escape", "Space", "Backspace", "Tab", "F1", "F2",
    "F3",      "F4",   "F5",    "F6", "F7",   "F8",    "F9",     "F10",   "F11",       "F12"};

// Indexed by `PadButton` in the same way, so "Back" is slot 2 and "DpadUp" slot 4. "A" and "B" are
// key names too; an event's field, "key" or "pad", decides which table is searched.
constexpr std::array<const char*, kPadButtons> kPadNames = {"A",      "B",        "Back",     "Start",
                                                            "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

// Expects a zero-based offset into the text, so a caller holding a one-based position subtracts
// one first.
std::string LineColumn(const std::string& text, size_t byte) {
    const TextPosition p = TextPositionAt(text, byte);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

// Gives every field error one shape, such as: script 'a.json' /events/3/at: expects [x, y] in
// canvas points. Since it throws and never returns, the parser can use a value right after the
// check that guards it, as in `if (!k) Fail(...)` followed by `*k`.
[[noreturn]] void Fail(const std::string& file, const std::string& where, const std::string& what) {
    throw ScriptError("script '" + file + "' " + where + ": " + what);
}

// Shared by pointer positions, axes, sticks and canvas sizes. The limit here is only the coarse
// one; callers with a narrower range test it again on the result.
vec2 ReadPoint(const nlohmann::json& j, const std::string& file, const std::string& where) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        Fail(file, where, "expects [x, y] in canvas points");
    // The values are read as doubles and stored as floats, and the test below looks at the stored
    // floats, so what was checked is what playback uses.
    vec2 p(j[0].get<double>(), j[1].get<double>());
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1e6f || std::abs(p.y) > 1e6f)
        Fail(file, where, "expects finite coordinates within +-1e6");
    return p;
}

}  // namespace

// There is no range check: the key must be below `Key::Count`. The result points to a string
// literal, so it stays valid and must not be freed.
const char* KeyName(Key key) {
    return kKeyNames[static_cast<size_t>(key)];
}

// Exact, case-sensitive search: "Space" is found, "space" gives nullopt, which ParseScript turns
// into an error at the event's "/key".
std::optional<Key> KeyFromName(const std::string& name) {
    for (size_t i = 0; i < kKeyNames.size(); ++i) {
        if (name == kKeyNames[i]) return static_cast<Key>(i);
    }
    return std::nullopt;
}

const char* PadName(PadButton button) {
    return kPadNames[static_cast<size_t>(button)];
}

// The reverse of PadName, equally exact: "Start" is found at index 3 and cast back to the button;
// an unlisted name gives nullopt.
std::optional<PadButton> PadFromName(const std::string& name) {
    for (size_t i = 0; i < kPadNames.size(); ++i) {
        if (name == kPadNames[i]) return static_cast<PadButton>(i);
    }
    return std::nullopt;
}

namespace {
// The optional "held" of a key or pad event: true (held from this frame), false (released), or
// absent (a tap within the frame).
std::optional<bool> ReadHeld(const nlohmann::json& e, const std::string& file, const std::string& where) {
    // Absence must stay distinct from false: the callers choose the tap type when nothing is
    // returned and the hold type for either boolean.
    if (!e.contains("held")) return std::nullopt;
    // A null or a number is refused, so a mistyped "held" does not quietly become a tap.
    if (!e["held"].is_boolean()) Fail(file, where + "/held", "expects true (held down) or false (released)");
    return e["held"].get<bool>();
}
}  // namespace

// Checks the whole document before anything is played and throws ScriptError at the first problem,
// so a returned script has well-formed events sorted by frame. An event's kind comes from the
// first field that matches in the order of the branches below: one with both "pointer" and "key"
// is read as a pointer event and its key is ignored. Unknown fields are ignored too.
InputScript ParseScript(const std::string& text, const std::string& file) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // The library counts bytes from 1, so an error at byte 5 is offset 4 in the text. A byte
        // of 0 is kept as it is, since subtracting from an unsigned zero would wrap to a huge
        // offset.
        Fail(file, LineColumn(text, e.byte == 0 ? 0 : e.byte - 1),
             "is not valid JSON (expected a JSON object)");
    } catch (const nlohmann::json::exception&) {
        // A number beyond a double (1e400) is an out_of_range error, which carries no position.
        Fail(file, "/", "is not valid JSON (a number is out of range; expected a JSON object)");
    }
    if (!doc.is_object()) Fail(file, "/", "expects a JSON object with an \"events\" list");
    InputScript s;
    if (doc.contains("seed")) {
        // The library marks only integers without a minus sign as unsigned, so -1, 1.0 and "1" are
        // all refused.
        if (!doc["seed"].is_number_unsigned()) Fail(file, "/seed", "expects a non-negative integer");
        s.seed = doc["seed"].get<uint64_t>();
    }
    if (doc.contains("frameTimes")) {
        // Entry i is the time step of frame i. RunGame ends a replay when this list runs out,
        // unless a frame count was given.
        const auto& ft = doc["frameTimes"];
        if (!ft.is_array()) Fail(file, "/frameTimes", "expects a list of frame times in seconds");
        s.frameTimes.reserve(ft.size());
        for (size_t i = 0; i < ft.size(); ++i) {
            if (!ft[i].is_number()) Fail(file, "/frameTimes/" + std::to_string(i), "expects a number");
            double t = ft[i].get<double>();
            // Both ends are allowed. The test is made on the double, and the accepted value is
            // narrowed to float only afterwards.
            if (!std::isfinite(t) || t < 0.0 || t > 10.0)
                Fail(file, "/frameTimes/" + std::to_string(i), "expects a frame time in [0, 10] seconds");
            s.frameTimes.push_back(static_cast<float>(t));
        }
    }
    if (!doc.contains("events")) Fail(file, "/", "expects an \"events\" list");
    const auto& evs = doc["events"];
    if (!evs.is_array()) Fail(file, "/events", "expects a list of events");
    for (size_t i = 0; i < evs.size(); ++i) {
        const std::string where = "/events/" + std::to_string(i);
        const auto& e = evs[i];
        if (!e.is_object()) Fail(file, where, "expects an event object");
        // The order of the tests matters: the number is converted only once it is known to be an
        // integer, so 3.5 or "3" reaches the error text without a conversion exception.
        if (!e.contains("frame") || !e["frame"].is_number_integer() || e["frame"].get<int64_t>() < 0)
            Fail(file, where + "/frame", "expects a frame number >= 0");
        ScriptEvent ev;
        ev.frame = e["frame"].get<int64_t>();
        if (e.contains("pointer")) {
            const auto& p = e["pointer"];
            // A value that is not a string becomes an empty kind, which matches no branch and so
            // ends in the same error as an unknown word.
            std::string kind = p.is_string() ? p.get<std::string>() : "";
            if (kind == "down" || kind == "move") {
                if (!e.contains("at")) Fail(file, where, "a pointer " + kind + " expects \"at\": [x, y]");
                ev.type = kind == "down" ? ScriptEvent::Type::PointerDown : ScriptEvent::Type::PointerMove;
                ev.at = ReadPoint(e["at"], file, where + "/at");
            } else if (kind == "up") {
                ev.type = ScriptEvent::Type::PointerUp;
                // A lift may leave out its position. `hasAt` records that, because a default point
                // could not be told from a real one; playback then lifts wherever the pointer is.
                if (e.contains("at")) {
                    ev.at = ReadPoint(e["at"], file, where + "/at");
                    ev.hasAt = true;
                }
            } else {
                Fail(file, where + "/pointer", "expects \"down\", \"move\" or \"up\"");
            }
        } else if (e.contains("axes")) {
            // Null lets go of the joystick, while [0, 0] keeps it held at its centre: playback
            // leaves the injected axes active for the second and turns them off for the first.
            if (e["axes"].is_null()) {
                ev.type = ScriptEvent::Type::AxesRelease;
            } else {
                ev.type = ScriptEvent::Type::Axes;
                ev.at = ReadPoint(e["axes"], file, where + "/axes");
                // Each axis is limited on its own, so the corner [1, 1], whose length is about
                // 1.41, is accepted.
                if (std::abs(ev.at.x) > 1.0f || std::abs(ev.at.y) > 1.0f)
                    Fail(file, where + "/axes", "expects both axes in [-1, 1]");
            }
        } else if (e.contains("key")) {
            auto k = e["key"].is_string() ? KeyFromName(e["key"].get<std::string>()) : std::nullopt;
            if (!k) Fail(file, where + "/key", "expects a key name such as \"Space\" or \"Enter\"");
            ev.key = *k;
            const std::optional<bool> held = ReadHeld(e, file, where);
            // The type depends on whether "held" is present, not on its value: "held": false gives
            // a KeyHold that releases the key, and no "held" gives a Key tap.
            ev.type = held ? ScriptEvent::Type::KeyHold : ScriptEvent::Type::Key;
            ev.held = held.value_or(false);
        } else if (e.contains("pad")) {
            auto b = e["pad"].is_string() ? PadFromName(e["pad"].get<std::string>()) : std::nullopt;
            if (!b)
                Fail(file, where + "/pad",
                     "expects a gamepad button: \"A\", \"B\", \"Back\", \"Start\", \"DpadUp\", "
                     "\"DpadDown\", \"DpadLeft\" or \"DpadRight\"");
            ev.pad = *b;
            const std::optional<bool> held = ReadHeld(e, file, where);
            ev.type = held ? ScriptEvent::Type::PadHold : ScriptEvent::Type::Pad;
            ev.held = held.value_or(false);
        } else if (e.contains("stick")) {
            ev.type = ScriptEvent::Type::Stick;
            ev.at = ReadPoint(e["stick"], file, where + "/stick");
            if (std::abs(ev.at.x) > 1.0f || std::abs(ev.at.y) > 1.0f)
                Fail(file, where + "/stick", "expects both axes in [-1, 1]");
        } else if (e.contains("size")) {
            ev.type = ScriptEvent::Type::Size;
            ev.at = ReadPoint(e["size"], file, where + "/size");
            // The lower bound keeps a zero or negative canvas from reaching the size handler.
            if (ev.at.x < 1.0f || ev.at.y < 1.0f || ev.at.x > 16384.0f || ev.at.y > 16384.0f)
                Fail(file, where + "/size", "expects a canvas size of 1 to 16384 points each way");
            if (e.contains("insets")) {
                const auto& in = e["insets"];
                bool ok = in.is_array() && in.size() == 4;
                // `ok` is part of the loop condition, so the first bad entry stops the loop before
                // a later one is read. Insets filled in by then do not matter, since the failure
                // below throws the event away.
                for (size_t k = 0; ok && k < 4; ++k) {
                    ok = in[k].is_number() && in[k].get<double>() >= 0.0 && in[k].get<double>() <= 16384.0;
                    if (ok) ev.insets[static_cast<int>(k)] = in[k].get<float>();
                }
                if (!ok)
                    Fail(file, where + "/insets",
                         "expects [left, bottom, right, top] safe-area insets of 0 to 16384 points");
            }
        } else if (e.contains("press")) {
            // The empty test comes before the look at the first character. Only the form of the
            // path is checked here; whether a button is there is known only when the event plays.
            if (!e["press"].is_string() || e["press"].get<std::string>().empty() ||
                e["press"].get<std::string>()[0] != '/')
                Fail(file, where + "/press", "expects an object path such as \"/Canvas/Panel/Button\"");
            ev.type = ScriptEvent::Type::Press;
            ev.path = e["press"].get<std::string>();
        } else if (e.contains("pause")) {
            if (!e["pause"].is_boolean())
                Fail(file, where + "/pause", "expects true (paused) or false (resumed)");
            ev.type = ScriptEvent::Type::Pause;
            ev.paused = e["pause"].get<bool>();
            if (e.contains("cause")) {
                const auto& c = e["cause"];
                // As with "pointer", a cause that is not a string becomes empty and is refused by
                // the comparison below.
                const std::string cause = c.is_string() ? c.get<std::string>() : "";
                if (cause != "player" && cause != "application")
                    Fail(file, where + "/cause", "expects \"player\" or \"application\"");
                ev.application = cause == "application";
            }
        } else {
            Fail(file, where,
                 "expects one of \"pointer\", \"axes\", \"key\", \"pad\", \"stick\", \"press\", "
                 "\"size\" or \"pause\"");
        }
        s.events.push_back(std::move(ev));
    }
    // A file may list its events in any frame order, but ScriptPlayer::Apply walks them once from
    // front to back and needs them ascending. The sort must be stable: a press and a lift both on
    // frame 10 have to keep their file order, or the tap would turn into a lift followed by a
    // press.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return s;
}

// The size limit is tested while reading, so an oversized file is given up after at most one chunk
// beyond the limit and never loaded whole.
InputScript LoadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError("script '" + path + "': cannot be read (expected a readable JSON file)");
    std::string text;
    char chunk[1 << 16];
    while (in) {
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count: `gcount` tells how many arrived, and they are appended before the
        // loop tests the stream. A file of 150000 bytes arrives as 65536, 65536 and 18928.
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes)
            throw ScriptError("script '" + path +
                              "': larger than 16 MiB (expected a JSON timeline of inputs)");
    }
    return ParseScript(text, path);
}

// Writes the form that ParseScript reads, so a field added to one needs its counterpart in the
// other. Optional parts are left out when they hold nothing: no seed, no frame times, zero insets.
std::string ScriptToJson(const InputScript& s) {
    nlohmann::json doc = nlohmann::json::object();
    if (s.seed) doc["seed"] = *s.seed;
    if (!s.frameTimes.empty()) doc["frameTimes"] = s.frameTimes;
    nlohmann::json evs = nlohmann::json::array();
    for (const auto& e : s.events) {
        nlohmann::json j;
        j["frame"] = e.frame;
        switch (e.type) {
            case ScriptEvent::Type::PointerDown:
                j["pointer"] = "down";
                j["at"] = {e.at.x, e.at.y};
                break;
            case ScriptEvent::Type::PointerMove:
                j["pointer"] = "move";
                j["at"] = {e.at.x, e.at.y};
                break;
            case ScriptEvent::Type::PointerUp:
                j["pointer"] = "up";
                if (e.hasAt) j["at"] = {e.at.x, e.at.y};
                break;
            case ScriptEvent::Type::Axes:
                j["axes"] = {e.at.x, e.at.y};
                break;
            case ScriptEvent::Type::AxesRelease:
                j["axes"] = nullptr;
                break;
            case ScriptEvent::Type::Key:
                j["key"] = KeyName(e.key);
                break;
            case ScriptEvent::Type::KeyHold:
                j["key"] = KeyName(e.key);
                j["held"] = e.held;
                break;
            case ScriptEvent::Type::Pad:
                j["pad"] = PadName(e.pad);
                break;
            case ScriptEvent::Type::PadHold:
                j["pad"] = PadName(e.pad);
                j["held"] = e.held;
                break;
            case ScriptEvent::Type::Stick:
                j["stick"] = {e.at.x, e.at.y};
                break;
            case ScriptEvent::Type::Press:
                j["press"] = e.path;
                break;
            case ScriptEvent::Type::Size:
                j["size"] = {e.at.x, e.at.y};
                // The vector's x, y, z and w are left, bottom, right and top, the order in which
                // ParseScript fills them by index.
                if (e.insets != vec4(0.0f)) j["insets"] = {e.insets.x, e.insets.y, e.insets.z, e.insets.w};
                break;
            case ScriptEvent::Type::Pause:
                j["pause"] = e.paused;
                // Only the application's pause names its cause; a pause without one stands for the
                // player's.
                if (e.application) j["cause"] = "application";
                break;
        }
        evs.push_back(std::move(j));
    }
    doc["events"] = std::move(evs);
    return doc.dump(1);
}

ScriptPlayer::ScriptPlayer(InputScript script, std::function<bool(World&, const std::string&)> pressButton)
    : script_(std::move(script)), press_(std::move(pressButton)) {}

// Call once per frame with a rising frame number, before the world steps. `next_` remembers how
// far the script has played, and everything due up to this frame is applied, so events of a
// skipped frame are caught up, not lost: with events on frames 0, 3 and 3, a call for 0 plays one
// and a call for 3 plays two.
void ScriptPlayer::Apply(World& world, int64_t frame) {
    InputState& in = world.input();
    // Pauses follow the frame's other inputs; a frame may resume the player's and the application's.
    std::optional<bool> pause[2];
    while (next_ < script_.events.size() && script_.events[next_].frame <= frame) {
        // The cursor moves on before the event is handled, so an event that throws is not played
        // again by a later call.
        const ScriptEvent& e = script_.events[next_++];
        switch (e.type) {
            case ScriptEvent::Type::PointerDown:
                in.ScriptPointer(true, e.at);
                break;
            case ScriptEvent::Type::PointerMove:
                in.pointerPosition = e.at;
                break;
            case ScriptEvent::Type::PointerUp:
                // Without a recorded point the lift takes the current position, which a move
                // earlier in the same frame may just have set.
                in.ScriptPointer(false, e.hasAt ? e.at : in.pointerPosition);
                break;
            case ScriptEvent::Type::Axes:
                // A scripted stick stands for a thumb on the joystick: the pointer is held.
                in.injectedAxes = e.at;
                in.injectedAxesActive = true;
                break;
            case ScriptEvent::Type::AxesRelease:
                in.injectedAxesActive = false;
                in.injectedAxes = vec2(0.0f);
                break;
            case ScriptEvent::Type::Key:
                in.TapKey(e.key);
                break;
            case ScriptEvent::Type::KeyHold:
                in.ScriptKey(e.key, e.held);
                break;
            case ScriptEvent::Type::Pad:
                in.TapPad(e.pad);
                break;
            case ScriptEvent::Type::PadHold:
                in.ScriptPad(e.pad, e.held);
                break;
            case ScriptEvent::Type::Stick:
                in.gamepadLeftStick = e.at;
                break;
            case ScriptEvent::Type::Press:
                // A press that finds no button stops the run, because the rest of the script would
                // act on a different screen than intended. RunGame reports the error and returns
                // 2.
                if (!press_ || !press_(world, e.path))
                    throw ScriptError("script: frame " + std::to_string(e.frame) +
                                      ": no active button at path '" + e.path + "'");
                break;
            case ScriptEvent::Type::Size:
                if (size_) size_(world, e.at, e.insets);
                break;
            case ScriptEvent::Type::Pause:
                // One slot per source: if several pauses of the same source are due, the last one
                // wins and the handler hears only that one.
                pause[e.application ? 1 : 0] = e.paused;
                break;
        }
    }
    // Slot 0 is the player's pause and slot 1 the application's, so the player's is told first. A
    // source with no event this frame is not reported at all.
    for (int k = 0; k < 2; ++k)
        if (pause[k] && pause_) pause_(world, *pause[k], k == 1);
}

void ScriptRecorder::Add(ScriptEvent e, int64_t frame) {
    e.frame = frame;
    script_.events.push_back(std::move(e));
}

// Turns input states into events by comparing each frame with the one before, so unchanged input
// adds nothing but a frame time. It must be called once for every frame from 0 on, after the
// inputs are final and before the step, because the position in `frameTimes` is the frame number
// on replay.
void ScriptRecorder::Capture(const InputState& in, int64_t frame, float frameTime, bool playerPaused,
                             bool applicationPaused, const vec2& canvasSize, const vec4& safeInsets) {
    script_.frameTimes.push_back(frameTime);
    auto at = [](ScriptEvent::Type type, const vec2& p) {
        ScriptEvent e;
        e.type = type;
        e.at = p;
        return e;
    };
    // The size goes first, so a replay sets the canvas before it applies pointer positions
    // measured on it.
    if (canvasSize != lastSize_ || safeInsets != lastInsets_) {
        ScriptEvent e = at(ScriptEvent::Type::Size, canvasSize);
        e.insets = safeInsets;
        Add(std::move(e), frame);
        lastSize_ = canvasSize;
        lastInsets_ = safeInsets;
    }
    // Presses by path first: the canvas presses them before it looks at the pointer.
    for (const std::string& path : in.pressPaths) {
        ScriptEvent e;
        e.type = ScriptEvent::Type::Press;
        e.path = path;
        Add(std::move(e), frame);
    }
    // The pointer, in an order that gives the replay the same held flag and edges: a lift comes before
    // a new press in the same frame, a tap within the frame is a press then a lift.
    ScriptEvent up = at(ScriptEvent::Type::PointerUp, in.pointerPosition);
    up.hasAt = true;
    const bool wasHeld = last_.pointerHeld;
    // The second half catches a hold that began without a down edge in this frame's state.
    const bool pressed = in.pointerDown || (in.pointerHeld && !wasHeld);
    // Traced for a finger lifted and put down again within a frame (was held, up, down, still
    // held): this line adds the lift, the next the press, and the third nothing. For a quick tap
    // (not held before, down, not held now) this line adds nothing, and the next two add press and
    // lift.
    if (wasHeld && (in.pointerUp || !in.pointerHeld)) Add(up, frame);
    if (pressed) Add(at(ScriptEvent::Type::PointerDown, in.pointerPosition), frame);
    if (!in.pointerHeld && pressed) Add(up, frame);
    // A press, or a lift that ends the hold, already carries the position, so a separate move is
    // written only when neither happened.
    if (!pressed && !(wasHeld && !in.pointerHeld) && in.pointerPosition != last_.pointerPosition)
        Add(at(ScriptEvent::Type::PointerMove, in.pointerPosition), frame);
    // Keys and gamepad buttons: held changes, and presses that went down and up within the frame.
    for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k) {
        ScriptEvent e;
        e.key = static_cast<Key>(k);
        // A change of the held flag is written as a hold event; `keyDown` without such a change is
        // written as a tap in the branch further down.
        if (in.keyHeld[k] != last_.keyHeld[k]) {
            e.type = ScriptEvent::Type::KeyHold;
            e.held = in.keyHeld[k];
            Add(e, frame);
            // Released, and pressed and released again within the frame: the press as a tap.
            if (!in.keyHeld[k] && in.keyDown[k]) {
                e.type = ScriptEvent::Type::Key;
                Add(e, frame);
            }
        } else if (in.keyDown[k]) {
            e.type = ScriptEvent::Type::Key;
            Add(e, frame);
        }
    }
    for (size_t b = 0; b < kPadButtons; ++b) {
        ScriptEvent e;
        e.pad = static_cast<PadButton>(b);
        // The same three cases as for the keys; a change to one loop usually belongs in the other.
        if (in.padHeld[b] != last_.padHeld[b]) {
            e.type = ScriptEvent::Type::PadHold;
            e.held = in.padHeld[b];
            Add(e, frame);
            // Released, and pressed and released again within the frame: the press as a tap.
            if (!in.padHeld[b] && in.padDown[b]) {
                e.type = ScriptEvent::Type::Pad;
                Add(e, frame);
            }
        } else if (in.padDown[b]) {
            e.type = ScriptEvent::Type::Pad;
            Add(e, frame);
        }
    }
    if (in.gamepadLeftStick != last_.gamepadLeftStick)
        Add(at(ScriptEvent::Type::Stick, in.gamepadLeftStick), frame);
    // While the axes are inactive their value is not compared, so a leftover change there records
    // nothing. Switching them off is written as a release, for which ScriptToJson stores null in
    // place of the point.
    if (in.injectedAxesActive != last_.injectedAxesActive ||
        (in.injectedAxesActive && in.injectedAxes != last_.injectedAxes)) {
        Add(at(in.injectedAxesActive ? ScriptEvent::Type::Axes : ScriptEvent::Type::AxesRelease,
               in.injectedAxes),
            frame);
    }
    // `last` is a reference to the remembered state of one source, so the update at the end is
    // kept for the next frame and a pause lasting 100 frames gives two events: its start and its
    // end.
    auto pause = [&](bool now, bool& last, bool application) {
        if (now == last) return;
        ScriptEvent e;
        e.type = ScriptEvent::Type::Pause;
        e.paused = now;
        e.application = application;
        Add(std::move(e), frame);
        last = now;
    };
    pause(playerPaused, lastPlayerPaused_, false);
    pause(applicationPaused, lastApplicationPaused_, true);
    // This must stay the last step: everything above compares with the previous frame's input, and
    // an earlier copy would make each comparison find no change.
    last_ = in;
}

}  // namespace munch
