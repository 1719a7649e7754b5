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

constexpr std::array<const char*, static_cast<size_t>(Key::Count)> kKeyNames = {
    "Unknown", "A",    "B",     "C",  "D",    "E",     "F",      "G",     "H",         "I",   "J",  "K",
    "L",       "M",    "N",     "O",  "P",    "Q",     "R",      "S",     "T",         "U",   "V",  "W",
    "X",       "Y",    "Z",     "0",  "1",    "2",     "3",      "4",     "5",         "6",   "7",  "8",
    "9",       "Left", "Right", "Up", "Down", "Enter", "Escape", "Space", "Backspace", "Tab", "F1", "F2",
    "F3",      "F4",   "F5",    "F6", "F7",   "F8",    "F9",     "F10",   "F11",       "F12"};

std::string LineColumn(const std::string& text, size_t byte) {
    const TextPosition p = TextPositionAt(text, byte);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

[[noreturn]] void Fail(const std::string& file, const std::string& where, const std::string& what) {
    throw ScriptError("script '" + file + "' " + where + ": " + what);
}

vec2 ReadPoint(const nlohmann::json& j, const std::string& file, const std::string& where) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        Fail(file, where, "expects [x, y] in canvas points");
    vec2 p(j[0].get<double>(), j[1].get<double>());
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1e6f || std::abs(p.y) > 1e6f)
        Fail(file, where, "expects finite coordinates within +-1e6");
    return p;
}

}  // namespace

const char* KeyName(Key key) {
    return kKeyNames[static_cast<size_t>(key)];
}

std::optional<Key> KeyFromName(const std::string& name) {
    for (size_t i = 0; i < kKeyNames.size(); ++i) {
        if (name == kKeyNames[i]) return static_cast<Key>(i);
    }
    return std::nullopt;
}

InputScript ParseScript(const std::string& text, const std::string& file) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        Fail(file, LineColumn(text, e.byte == 0 ? 0 : e.byte - 1),
             "is not valid JSON (expected a JSON object)");
    } catch (const nlohmann::json::exception&) {
        // A number beyond a double (1e400) is an out_of_range error, which carries no position.
        Fail(file, "/", "is not valid JSON (a number is out of range; expected a JSON object)");
    }
    if (!doc.is_object()) Fail(file, "/", "expects a JSON object with an \"events\" list");
    InputScript s;
    if (doc.contains("seed")) {
        if (!doc["seed"].is_number_unsigned()) Fail(file, "/seed", "expects a non-negative integer");
        s.seed = doc["seed"].get<uint64_t>();
    }
    if (doc.contains("frameTimes")) {
        const auto& ft = doc["frameTimes"];
        if (!ft.is_array()) Fail(file, "/frameTimes", "expects a list of frame times in seconds");
        s.frameTimes.reserve(ft.size());
        for (size_t i = 0; i < ft.size(); ++i) {
            if (!ft[i].is_number()) Fail(file, "/frameTimes/" + std::to_string(i), "expects a number");
            double t = ft[i].get<double>();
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
        if (!e.contains("frame") || !e["frame"].is_number_integer() || e["frame"].get<int64_t>() < 0)
            Fail(file, where + "/frame", "expects a frame number >= 0");
        ScriptEvent ev;
        ev.frame = e["frame"].get<int64_t>();
        if (e.contains("pointer")) {
            const auto& p = e["pointer"];
            std::string kind = p.is_string() ? p.get<std::string>() : "";
            if (kind == "down" || kind == "move") {
                if (!e.contains("at")) Fail(file, where, "a pointer " + kind + " expects \"at\": [x, y]");
                ev.type = kind == "down" ? ScriptEvent::Type::PointerDown : ScriptEvent::Type::PointerMove;
                ev.at = ReadPoint(e["at"], file, where + "/at");
            } else if (kind == "up") {
                ev.type = ScriptEvent::Type::PointerUp;
            } else {
                Fail(file, where + "/pointer", "expects \"down\", \"move\" or \"up\"");
            }
        } else if (e.contains("axes")) {
            if (e["axes"].is_null()) {
                ev.type = ScriptEvent::Type::AxesRelease;
            } else {
                ev.type = ScriptEvent::Type::Axes;
                ev.at = ReadPoint(e["axes"], file, where + "/axes");
                if (std::abs(ev.at.x) > 1.0f || std::abs(ev.at.y) > 1.0f)
                    Fail(file, where + "/axes", "expects both axes in [-1, 1]");
            }
        } else if (e.contains("key")) {
            auto k = e["key"].is_string() ? KeyFromName(e["key"].get<std::string>()) : std::nullopt;
            if (!k) Fail(file, where + "/key", "expects a key name such as \"Space\" or \"Enter\"");
            ev.type = ScriptEvent::Type::Key;
            ev.key = *k;
        } else if (e.contains("press")) {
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
        } else {
            Fail(file, where, "expects one of \"pointer\", \"axes\", \"key\", \"press\" or \"pause\"");
        }
        s.events.push_back(std::move(ev));
    }
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return s;
}

InputScript LoadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError("script '" + path + "': cannot be read (expected a readable JSON file)");
    std::string text;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes)
            throw ScriptError("script '" + path +
                              "': larger than 16 MiB (expected a JSON timeline of inputs)");
    }
    return ParseScript(text, path);
}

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
            case ScriptEvent::Type::Press:
                j["press"] = e.path;
                break;
            case ScriptEvent::Type::Pause:
                j["pause"] = e.paused;
                break;
        }
        evs.push_back(std::move(j));
    }
    doc["events"] = std::move(evs);
    return doc.dump(1);
}

ScriptPlayer::ScriptPlayer(InputScript script, std::function<bool(World&, const std::string&)> pressButton)
    : script_(std::move(script)), press_(std::move(pressButton)) {}

void ScriptPlayer::Apply(World& world, int64_t frame) {
    InputState& in = world.input();
    std::optional<bool> pause;
    while (next_ < script_.events.size() && script_.events[next_].frame <= frame) {
        const ScriptEvent& e = script_.events[next_++];
        switch (e.type) {
            case ScriptEvent::Type::PointerDown:
                in.ScriptPointer(true, e.at);
                break;
            case ScriptEvent::Type::PointerMove:
                in.pointerPosition = e.at;
                break;
            case ScriptEvent::Type::PointerUp:
                in.ScriptPointer(false, in.pointerPosition);
                break;
            case ScriptEvent::Type::Axes:
                // A scripted stick stands for a thumb on the joystick: the pointer is held.
                in.injectedAxes = e.at;
                in.injectedAxesActive = true;
                break;
            case ScriptEvent::Type::AxesRelease:
                in.injectedAxesActive = false;
                break;
            case ScriptEvent::Type::Key:
                in.TapKey(e.key);
                break;
            case ScriptEvent::Type::Press:
                if (!press_ || !press_(world, e.path))
                    throw ScriptError("script: frame " + std::to_string(e.frame) +
                                      ": no active button at path '" + e.path + "'");
                break;
            case ScriptEvent::Type::Pause:
                pause = e.paused;
                break;
        }
    }
    if (pause && pause_) pause_(world, *pause);
}

void ScriptRecorder::Capture(const InputState& in, int64_t frame, float frameTime, bool paused) {
    script_.frameTimes.push_back(frameTime);
    auto add = [&](ScriptEvent e) {
        e.frame = frame;
        script_.events.push_back(std::move(e));
    };
    if (in.pointerDown || (in.pointerHeld && !last_.pointerHeld)) {
        ScriptEvent e;
        e.type = ScriptEvent::Type::PointerDown;
        e.at = in.pointerPosition;
        add(e);
    } else if (in.pointerHeld && in.pointerPosition != last_.pointerPosition) {
        ScriptEvent e;
        e.type = ScriptEvent::Type::PointerMove;
        e.at = in.pointerPosition;
        add(e);
    }
    if (in.pointerUp || (!in.pointerHeld && last_.pointerHeld)) {
        ScriptEvent e;
        e.type = ScriptEvent::Type::PointerUp;
        add(e);
    }
    for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k) {
        if (in.keyDown[k]) {
            ScriptEvent e;
            e.type = ScriptEvent::Type::Key;
            e.key = static_cast<Key>(k);
            add(e);
        }
    }
    if (paused != lastPaused_) {
        ScriptEvent e;
        e.type = ScriptEvent::Type::Pause;
        e.paused = paused;
        add(e);
        lastPaused_ = paused;
    }
    last_ = in;
}

void ScriptRecorder::NotePress(int64_t frame, const std::string& path) {
    ScriptEvent e;
    e.type = ScriptEvent::Type::Press;
    e.frame = frame;
    e.path = path;
    script_.events.push_back(std::move(e));
}

}  // namespace munch
