// Parsing of clip and controller descriptions, track sampling, and the library with its asset kinds
// ("animation controller", "animation clip") so scene files can name controllers.
#include "platform/anim/anim_clip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/scene/world.h"

namespace munch {

using nlohmann::json;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Because this never returns, callers need no fallback value after it: ParseProperty ends in a
// Fail call instead of a return statement. The exception also leaves a half-built clip or
// controller behind as a local that is dropped.
[[noreturn]] void Fail(const std::string& origin, const std::string& where, const std::string& what) {
    throw std::runtime_error("anim '" + origin + "' " + where + ": " + what);
}

// Long values are cut so that a message can't carry a whole document: 37 characters plus three
// dots give the limit of 40 again.
std::string Got(const json& v) {
    std::string s = v.dump();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

float Number(const json& v, const std::string& origin, const std::string& where) {
    if (!v.is_number()) Fail(origin, where, "expects a number, got " + Got(v));
    return v.get<float>();
}

// A single number fills all three components, so an amplitude of 0.1 means [0.1, 0.1, 0.1].
vec3 Vec3(const json& v, const std::string& origin, const std::string& where) {
    if (v.is_number()) return vec3(v.get<float>());
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        Fail(origin, where, "expects [x, y, z] or a number, got " + Got(v));
    return vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

std::string String(const json& v, const std::string& origin, const std::string& where) {
    if (!v.is_string()) Fail(origin, where, "expects a string, got " + Got(v));
    return v.get<std::string>();
}

// A misspelt key stops the load here; otherwise it would be ignored and its field would quietly
// keep the default. Callers also rely on the object check, since they look up keys by name
// straight afterwards.
void CheckKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& origin,
               const std::string& where) {
    if (!obj.is_object()) Fail(origin, where, "expects an object, got " + Got(obj));
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed) ok |= it.key() == a;
        if (!ok) {
            std::string list;
            for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
            Fail(origin, where, "unknown key '" + it.key() + "' (expected one of: " + list + ")");
        }
    }
}

float Shape(WaveShape s, float x) {  // x in cycles
    // Subtracting the floor wraps negative input upwards too: x = -0.25 gives f = 0.75, so a
    // negative phase works like any other.
    const float f = x - std::floor(x);
    switch (s) {
        case WaveShape::Sine:
            return std::sin(kTwoPi * f);
        case WaveShape::Triangle:
            // Three straight pieces that follow the sine's course: 0 at f = 0, 1 at 0.25, 0 at
            // 0.5, -1 at 0.75 and back towards 0.
            return f < 0.25f ? 4 * f : f < 0.75f ? 2 - 4 * f : 4 * f - 4;
        case WaveShape::Square:
            return f < 0.5f ? 1.0f : -1.0f;
        case WaveShape::Bounce:
            // Half a sine turn per cycle, so the result stays between 0 and 1 where the other
            // shapes go down to -1. It touches 0 at each cycle's start and peaks at f = 0.5.
            return std::fabs(std::sin(kTwoPi * 0.5f * f));
    }
    return 0.0f;
}

AnimProperty ParseProperty(const json& v, const std::string& origin, const std::string& where) {
    const std::string s = String(v, origin, where);
    if (s == "position") return AnimProperty::Position;
    if (s == "rotation") return AnimProperty::Rotation;
    if (s == "scale") return AnimProperty::Scale;
    Fail(origin, where, "expects \"position\", \"rotation\" or \"scale\", got " + Got(v));
}

// The kind records the form the JSON had, while a number or bool is also converted to the other
// forms for operations that take a different type. The number 2.7 gives f = 2.7, i = 2, b = true
// and s = "2.7". A string sets just s and leaves the rest at OpArg's defaults. Null, lists and
// objects fail.
OpArg ParseArg(const json& v, const std::string& origin, const std::string& where) {
    OpArg a;
    if (v.is_string()) {
        a.kind = ArgKind::String;
        a.s = v.get<std::string>();
    } else if (v.is_boolean()) {
        a.kind = ArgKind::Bool;
        a.b = v.get<bool>();
        a.i = a.b ? 1 : 0;
        a.f = static_cast<float>(a.i);
        a.s = a.b ? "true" : "false";
    } else if (v.is_number()) {
        a.kind = v.is_number_integer() ? ArgKind::Int : ArgKind::Float;
        a.f = v.get<float>();
        a.i = static_cast<int>(a.f);
        a.b = a.f != 0.0f;
        a.s = v.dump();
    } else {
        Fail(origin, where, "expects a number, string or bool argument, got " + Got(v));
    }
    return a;
}

AnimClip ParseClip(const std::string& name, const json& j, const std::string& origin) {
    const std::string at = "/clips/" + name;
    CheckKeys(j, {"length", "tracks", "events"}, origin, at);
    AnimClip c;
    c.name = name;
    c.file = origin;
    if (j.contains("length")) c.length = Number(j["length"], origin, at + "/length");
    // The length divides the time in a wave's Sample, so zero must not get through. A clip without
    // the key passes with the default of 1 second.
    if (!(c.length > 0.0f)) Fail(origin, at + "/length", "expects a length above 0 seconds");
    if (j.contains("tracks")) {
        const json& tr = j["tracks"];
        if (!tr.is_array()) Fail(origin, at + "/tracks", "expects a list of tracks, got " + Got(tr));
        for (size_t i = 0; i < tr.size(); ++i) {
            const std::string w = at + "/tracks/" + std::to_string(i);
            const json& t = tr[i];
            CheckKeys(t, {"path", "property", "keys", "ease", "wave"}, origin, w);
            AnimTrack track;
            if (t.contains("path")) track.path = String(t["path"], origin, w + "/path");
            if (!t.contains("property")) Fail(origin, w, "expects a \"property\"");
            track.property = ParseProperty(t["property"], origin, w + "/property");
            // The two sides are equal when both keys are present or both are absent, so this one
            // test rejects a track with two sources and a track with none.
            if (t.contains("keys") == t.contains("wave"))
                Fail(origin, w, "expects either \"keys\" or \"wave\"");
            // The track's ease is read before the branch, so a wave track may carry one as well,
            // but Sample uses it for keyframes alone.
            if (t.contains("ease")) {
                const std::string e = String(t["ease"], origin, w + "/ease");
                if (!ParseEase(e, track.ease)) Fail(origin, w + "/ease", "unknown ease \"" + e + "\"");
            }
            if (t.contains("keys")) {
                const json& keys = t["keys"];
                if (!keys.is_array() || keys.empty())
                    Fail(origin, w + "/keys", "expects a list of [time, [x, y, z]] keys, got " + Got(keys));
                for (size_t k = 0; k < keys.size(); ++k) {
                    const std::string kw = w + "/keys/" + std::to_string(k);
                    if (!keys[k].is_array() || keys[k].size() < 2 || keys[k].size() > 3)
                        Fail(origin, kw,
                             "expects [time, [x, y, z]] or [time, [x, y, z], \"Ease\"], got " + Got(keys[k]));
                    AnimKey key;
                    key.time = Number(keys[k][0], origin, kw + "/0");
                    key.value = Vec3(keys[k][1], origin, kw + "/1");
                    if (keys[k].size() == 3) {
                        const std::string e = String(keys[k][2], origin, kw + "/2");
                        if (!ParseEase(e, key.ease)) Fail(origin, kw + "/2", "unknown ease \"" + e + "\"");
                        key.hasEase = true;
                    }
                    // Sample's search needs times in order. Equal times are allowed and make a
                    // jump: with keys at 0, 0.5, 0.5 and 1, time 0.5 still gives the first of the
                    // pair, and the next segment starts from the second.
                    if (!track.keys.empty() && key.time < track.keys.back().time)
                        Fail(origin, kw, "key times must not decrease");
                    track.keys.push_back(key);
                }
            } else {
                const json& wv = t["wave"];
                const std::string ww = w + "/wave";
                CheckKeys(wv, {"shape", "amplitude", "offset", "cycles", "phase"}, origin, ww);
                track.wave = true;
                if (wv.contains("shape")) {
                    const std::string s = String(wv["shape"], origin, ww + "/shape");
                    if (s == "sine")
                        track.shape = WaveShape::Sine;
                    else if (s == "triangle")
                        track.shape = WaveShape::Triangle;
                    else if (s == "square")
                        track.shape = WaveShape::Square;
                    else if (s == "bounce")
                        track.shape = WaveShape::Bounce;
                    else
                        Fail(origin, ww + "/shape",
                             "expects sine, triangle, square or bounce, got \"" + s + "\"");
                }
                if (wv.contains("amplitude"))
                    track.amplitude = Vec3(wv["amplitude"], origin, ww + "/amplitude");
                if (wv.contains("offset")) track.offset = Vec3(wv["offset"], origin, ww + "/offset");
                if (wv.contains("cycles")) track.cycles = Number(wv["cycles"], origin, ww + "/cycles");
                if (wv.contains("phase")) track.phase = Number(wv["phase"], origin, ww + "/phase");
            }
            c.tracks.push_back(std::move(track));
        }
    }
    if (j.contains("events")) {
        const json& ev = j["events"];
        if (!ev.is_array()) Fail(origin, at + "/events", "expects a list of events, got " + Got(ev));
        for (size_t i = 0; i < ev.size(); ++i) {
            const std::string w = at + "/events/" + std::to_string(i);
            const json& e = ev[i];
            CheckKeys(e, {"time", "normalizedTime", "op", "arg", "instance"}, origin, w);
            AnimEvent event;
            // "time" wins when both keys are given, and with neither the event stays at 0. A
            // normalizedTime of 0.5 in a 2 second clip becomes 1 second, which is why the length
            // has to be read before the events.
            if (e.contains("time"))
                event.time = Number(e["time"], origin, w + "/time");
            else if (e.contains("normalizedTime"))
                event.time = Number(e["normalizedTime"], origin, w + "/normalizedTime") * c.length;
            // Both ends are included, so an event may sit exactly on the clip's last moment.
            if (event.time < 0.0f || event.time > c.length)
                Fail(origin, w + "/time",
                     "expects a time within the clip (0 to " + std::to_string(c.length) + " s)");
            if (!e.contains("op")) Fail(origin, w, "expects an \"op\" (the operation to call)");
            event.op = String(e["op"], origin, w + "/op");
            if (e.contains("instance")) event.instanceClass = String(e["instance"], origin, w + "/instance");
            if (e.contains("arg")) event.arg = ParseArg(e["arg"], origin, w + "/arg");
            c.events.push_back(std::move(event));
        }
        // The file may list events in any order. A stable sort keeps events of the same time in
        // the order they were written, so their calls can be ordered by the file.
        std::stable_sort(c.events.begin(), c.events.end(),
                         [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    }
    return c;
}

}  // namespace

vec3 AnimTrack::Sample(float t, float length) const {
    // For a 2 second clip with one cycle and no phase, t = 0.5 gives x = 0.25. A sine is at 1
    // there, so the result is offset + amplitude.
    if (wave) return offset + amplitude * Shape(shape, cycles * t / length + phase);
    if (keys.empty()) return vec3(0.0f);
    // Outside the keyed range the nearest end value holds. These two returns also bound the search
    // below: t now lies strictly between the first and last times, so some key at or after t
    // exists and i can't run past the list.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    size_t i = 1;
    while (i < keys.size() && keys[i].time < t) ++i;
    // The loop stopped at the first key not earlier than t, so a is before t and b is at or after
    // it.
    const AnimKey& a = keys[i - 1];
    const AnimKey& b = keys[i];
    const float span = b.time - a.time;
    // The ease comes from the key that ends the segment. Between time 0, value 0 and time 1, value
    // 10, a linear ease at t = 0.25 gives k = 0.25 and the value 2.5. k isn't clamped here, so an
    // ease that overshoots carries the value beyond the key.
    const float k = span > 0.0f ? ApplyEase(b.hasEase ? b.ease : ease, (t - a.time) / span) : 1.0f;
    return a.value + (b.value - a.value) * k;
}

// Names must match exactly. The index is what transitions, `next` and the default state store, so
// the order of states must not change once those are filled in.
int AnimLayer::FindState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

int AnimController::FindTrigger(std::string_view n) const {
    for (size_t i = 0; i < triggers.size(); ++i)
        if (triggers[i] == n) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- library

struct AnimLibrary::Doc {
    // The origin travels with the parsed tree because LoadFolder goes over its documents twice,
    // and errors in either pass must name the right file.
    std::string origin;
    json root;
};

namespace {
json ParseJson(std::string_view text, const std::string& origin) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // The JSON library's parse error is not a std::runtime_error, so it is turned into one
        // here to match what Fail throws, with the origin added.
        throw std::runtime_error("anim '" + origin + "': not valid JSON: " + e.what());
    }
}
}  // namespace

// The top-level keys are checked here for both passes; AddControllers doesn't repeat it, so this
// has to run first. Clips are stored one at a time: if a later one fails, those before it stay in
// the library.
void AnimLibrary::AddClips(Doc& d) {
    CheckKeys(d.root, {"clips", "controllers"}, d.origin, "/");
    if (!d.root.contains("clips")) return;
    const json& clips = d.root["clips"];
    if (!clips.is_object()) Fail(d.origin, "/clips", "expects an object of clips by name, got " + Got(clips));
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        // The clip is parsed before its slot is touched. A failing description therefore neither
        // leaves an empty slot under a new name nor damages the clip already stored under an old
        // one.
        auto clip = std::make_unique<AnimClip>(ParseClip(it.key(), it.value(), d.origin));
        auto& slot = clips_[it.key()];
        if (slot)
            *slot = std::move(*clip);  // reloading keeps addresses that animators hold
        else
            slot = std::move(clip);
    }
}

// Each controller is built as a local and stored when complete, so an error leaves an existing one
// of that name as it was. Clip names are resolved to pointers on the way, so the clips must
// already be loaded.
void AnimLibrary::AddControllers(Doc& d) {
    if (!d.root.contains("controllers")) return;
    const std::string& origin = d.origin;
    const json& ctrls = d.root["controllers"];
    if (!ctrls.is_object())
        Fail(origin, "/controllers", "expects an object of controllers by name, got " + Got(ctrls));
    for (auto it = ctrls.begin(); it != ctrls.end(); ++it) {
        const std::string at = "/controllers/" + it.key();
        const json& cj = it.value();
        CheckKeys(cj, {"layers"}, origin, at);
        AnimController c;
        c.name = it.key();
        c.file = origin;
        if (!cj.contains("layers") || !cj["layers"].is_array() || cj["layers"].empty())
            Fail(origin, at + "/layers", "expects a list of at least one layer");
        const json& layers = cj["layers"];
        for (size_t li = 0; li < layers.size(); ++li) {
            const std::string lw = at + "/layers/" + std::to_string(li);
            const json& lj = layers[li];
            CheckKeys(lj, {"name", "weight", "default", "states", "transitions"}, origin, lw);
            AnimLayer layer;
            // Unnamed layers are numbered from zero, so the first becomes "Layer0".
            layer.name =
                lj.contains("name") ? String(lj["name"], origin, lw + "/name") : "Layer" + std::to_string(li);
            if (lj.contains("weight")) layer.weight = Number(lj["weight"], origin, lw + "/weight");
            if (!lj.contains("states") || !lj["states"].is_object() || lj["states"].empty())
                Fail(origin, lw + "/states", "expects an object of at least one state by name");
            const json& states = lj["states"];
            // This pass creates the states with just their names, so that a `next` below can name
            // a state that comes later in the object.
            for (auto st = states.begin(); st != states.end(); ++st) {
                AnimState s;
                s.name = st.key();
                layer.states.push_back(std::move(s));
            }
            // Second pass: state fields that name other states.
            size_t si = 0;
            // Both passes walk the same JSON object and so meet its keys in the same order, which
            // is what lets si pick the matching state.
            for (auto st = states.begin(); st != states.end(); ++st, ++si) {
                const std::string sw = lw + "/states/" + st.key();
                const json& sj = st.value();
                CheckKeys(sj, {"clip", "speed", "loop", "next"}, origin, sw);
                AnimState& s = layer.states[si];
                // A missing clip and an explicit null both leave the pointer null, which makes an
                // empty state; a name that isn't found is an error.
                if (sj.contains("clip") && !sj["clip"].is_null()) {
                    const std::string clip = String(sj["clip"], origin, sw + "/clip");
                    s.clip = FindClip(clip);
                    if (!s.clip) Fail(origin, sw + "/clip", "no animation clip named '" + clip + "'");
                }
                if (sj.contains("speed")) s.speed = Number(sj["speed"], origin, sw + "/speed");
                if (sj.contains("loop")) {
                    if (!sj["loop"].is_boolean())
                        Fail(origin, sw + "/loop", "expects true or false, got " + Got(sj["loop"]));
                    s.loop = sj["loop"].get<bool>();
                }
                if (sj.contains("next")) {
                    const std::string n = String(sj["next"], origin, sw + "/next");
                    // The result is stored before the test because -1 is also the field's "no next
                    // state" value; without the check a misspelt name would pass as a state with
                    // no successor.
                    s.next = layer.FindState(n);
                    if (s.next < 0)
                        Fail(origin, sw + "/next",
                             "no state named '" + n + "' in layer '" + layer.name + "'");
                }
            }
            if (lj.contains("default")) {
                const std::string dn = String(lj["default"], origin, lw + "/default");
                layer.defaultState = layer.FindState(dn);
                if (layer.defaultState < 0) Fail(origin, lw + "/default", "no state named '" + dn + "'");
            } else {
                // The JSON library keeps object keys sorted, so state 0 is the first by name, not
                // the first written. With "Run" written above "Idle", the default is Idle.
                layer.defaultState = 0;
            }
            if (lj.contains("transitions")) {
                const json& trs = lj["transitions"];
                if (!trs.is_array()) Fail(origin, lw + "/transitions", "expects a list, got " + Got(trs));
                for (size_t ti = 0; ti < trs.size(); ++ti) {
                    const std::string tw = lw + "/transitions/" + std::to_string(ti);
                    const json& tj = trs[ti];
                    CheckKeys(tj, {"trigger", "to", "from", "duration", "self"}, origin, tw);
                    AnimTransition tr;
                    if (!tj.contains("trigger")) Fail(origin, tw, "expects a \"trigger\"");
                    const std::string trig = String(tj["trigger"], origin, tw + "/trigger");
                    // Triggers belong to the controller, not the layer, so two layers that name
                    // "Run" share one index and one trigger can move both.
                    tr.trigger = c.FindTrigger(trig);
                    if (tr.trigger < 0) {
                        // The limit counts distinct names. With the table full, transitions may
                        // still reuse a trigger it holds, since this is reached for new names
                        // alone.
                        if (c.triggers.size() >= AnimController::kMaxTriggers)
                            Fail(origin, tw + "/trigger", "more than 64 triggers in one controller");
                        c.triggers.push_back(trig);
                        tr.trigger = static_cast<int>(c.triggers.size()) - 1;
                    }
                    if (!tj.contains("to")) Fail(origin, tw, "expects a \"to\" state");
                    const std::string to = String(tj["to"], origin, tw + "/to");
                    tr.to = layer.FindState(to);
                    if (tr.to < 0)
                        Fail(origin, tw + "/to", "no state named '" + to + "' in layer '" + layer.name + "'");
                    // Leaving the key out, or giving an empty list, keeps `from` empty, which
                    // stands for any state.
                    if (tj.contains("from")) {
                        const json& fr = tj["from"];
                        if (!fr.is_array())
                            Fail(origin, tw + "/from", "expects a list of state names, got " + Got(fr));
                        for (size_t k = 0; k < fr.size(); ++k) {
                            const std::string fn = String(fr[k], origin, tw + "/from/" + std::to_string(k));
                            const int f = layer.FindState(fn);
                            if (f < 0)
                                Fail(origin, tw + "/from/" + std::to_string(k),
                                     "no state named '" + fn + "'");
                            tr.from.push_back(f);
                        }
                    }
                    if (tj.contains("duration"))
                        tr.duration = std::max(0.0f, Number(tj["duration"], origin, tw + "/duration"));
                    if (tj.contains("self")) tr.toSelf = tj["self"].is_boolean() && tj["self"].get<bool>();
                    layer.transitions.push_back(std::move(tr));
                }
            }
            c.layers.push_back(std::move(layer));
        }
        // The binding table: one entry per (path, property) any clip of any state animates.
        for (AnimLayer& layer : c.layers) {
            // This needs the layers complete, since clips of different layers share entries. If
            // one clip moves and turns "Body" and another moves it too, the table gets two
            // entries: Body's position and Body's rotation.
            for (AnimState& s : layer.states) {
                if (!s.clip) continue;
                for (const AnimTrack& t : s.clip->tracks) {
                    int found = -1;
                    for (size_t b = 0; b < c.bindings.size(); ++b)
                        if (c.bindings[b].path == t.path && c.bindings[b].property == t.property)
                            found = static_cast<int>(b);
                    if (found < 0) {
                        c.bindings.push_back(AnimBinding{t.path, t.property});
                        found = static_cast<int>(c.bindings.size()) - 1;
                    }
                    // One index is added per track, in track order, so trackBinding[i] belongs to
                    // clip->tracks[i]. A state without a clip keeps an empty list.
                    s.trackBinding.push_back(found);
                }
            }
        }
        auto& slot = controllers_[c.name];
        // As with clips, a known name is overwritten in place, so pointers to the controller stay
        // valid after a reload.
        if (slot)
            *slot = std::move(c);
        else
            slot = std::make_unique<AnimController>(std::move(c));
    }
}

// Clips go in first so that the document's own controllers can find them. If a controller then
// fails, the clips stay loaded.
void AnimLibrary::LoadText(std::string_view text, const std::string& origin) {
    Doc d{origin, ParseJson(text, origin)};
    AddClips(d);
    AddControllers(d);
}

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("anim: cannot read '" + path + "'");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

void AnimLibrary::LoadFile(const std::string& path) {
    LoadText(ReadFile(path), path);
}

void AnimLibrary::LoadFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code, a path that can't be examined counts as no folder and gets the message
    // below instead of a filesystem exception.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw std::runtime_error("anim: no animation folder '" + folder + "'");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path().string());
    // The order of a directory listing is unspecified. Sorting makes a name defined in two files
    // come out the same on each run: if a.json and b.json both define "bob", the one from b.json
    // stays.
    std::sort(files.begin(), files.end());
    std::vector<Doc> docs;
    // Each file is parsed before any is added, so a syntax error in one of them leaves the library
    // unchanged.
    for (const std::string& f : files) docs.push_back(Doc{f, ParseJson(ReadFile(f), f)});
    for (Doc& d : docs) AddClips(d);
    for (Doc& d : docs) AddControllers(d);
}

void AnimLibrary::EnsureContent(const std::string& contentDir) {
    if (contentDir.empty()) return;
    if (std::find(loadedContent_.begin(), loadedContent_.end(), contentDir) != loadedContent_.end()) return;
    // The folder is noted before loading, so a failed load isn't tried again: the first call
    // throws, and later calls for the same folder return at once.
    loadedContent_.push_back(contentDir);
    const std::string folder = contentDir + "/anim";
    // Content without an anim folder is accepted here, whereas LoadFolder itself would throw.
    if (std::filesystem::is_directory(folder)) LoadFolder(folder);
}

const AnimClip* AnimLibrary::FindClip(std::string_view n) const {
    auto it = clips_.find(std::string(n));
    return it == clips_.end() ? nullptr : it->second.get();
}

const AnimController* AnimLibrary::FindController(std::string_view n) const {
    auto it = controllers_.find(std::string(n));
    return it == controllers_.end() ? nullptr : it->second.get();
}

std::vector<std::string> AnimLibrary::ControllerNames() const {
    std::vector<std::string> n;
    for (const auto& [k, _] : controllers_) n.push_back(k);
    // The map has no order of its own, so the names are sorted to give a stable list.
    std::sort(n.begin(), n.end());
    return n;
}

// The library is built on the first call, so code that runs during static initialisation can
// already use it.
AnimLibrary& AnimLibrary::main() {
    static AnimLibrary lib;
    return lib;
}

// ---------------------------------------------------------------- asset kinds

namespace {
// A name already loaded is answered at once. Otherwise the current world's content is loaded and
// the same lookup runs again, and a name still unknown gives null. With no current world, both
// lookups see the same library. The cast is there because the lookups return const pointers while
// the resolvers return mutable ones.
template <class A>
A* Resolve(std::string_view name, const A* (AnimLibrary::*find)(std::string_view) const) {
    AnimLibrary& lib = AnimLibrary::main();
    if (const A* a = (lib.*find)(name)) return const_cast<A*>(a);
    if (World* w = World::Current()) {
        try {
            lib.EnsureContent(w->options().contentDir);
        } catch (const std::exception& e) {
            // The scene loader reports the missing name; the reason goes to the log.
            w->log().Error(e.what());
        }
    }
    return const_cast<A*>((lib.*find)(name));
}

struct AnimAssetKinds {
    AnimAssetKinds() {
        RegisterAssetKind<AnimController>("animation controller", [](std::string_view n) {
            return Resolve<AnimController>(n, &AnimLibrary::FindController);
        });
        RegisterAssetKind<AnimClip>("animation clip", [](std::string_view n) {
            return Resolve<AnimClip>(n, &AnimLibrary::FindClip);
        });
        // Namers work the other way round, from an asset's address to its name, and a null asset
        // gives an empty string.
        RegisterAssetNamer(typeid(AnimController), [](const void* p) {
            return p ? static_cast<const AnimController*>(p)->name : std::string();
        });
        RegisterAssetNamer(typeid(AnimClip), [](const void* p) {
            return p ? static_cast<const AnimClip*>(p)->name : std::string();
        });
    }
};
// Constructing this object at program start is what performs the registrations. Nothing refers to
// it by name, but without it scene files couldn't name controllers or clips.
const AnimAssetKinds kAnimAssetKinds;
}  // namespace

}  // namespace munch
