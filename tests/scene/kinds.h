// Kitchen: a behaviour with a field of every kind a scene can set, and operations of every
// argument kind, for the loader, copy and dump tests. Registered in scene_file_test.cpp.
#pragma once

#include <map>

#include "probes.h"

namespace munch::test {

// Kitchen::Reflect lists these names in the same order; a change here needs the same change there.
enum class Mood : uint8_t { Calm, Angry, Sleepy };

struct Material {
    std::string name;
};

// Being inline, the function shares one map among all files that include it. Map nodes don't move,
// so a Material pointer stays valid while others are added. Each key equals its material's name,
// so the name written for a material finds it again.
inline std::map<std::string, Material>& Materials() {
    static std::map<std::string, Material> m{{"red", {"red"}}, {"blue", {"blue"}}};
    return m;
}

struct Slot {
    std::string name;
    int count = 0;
    Object* where = nullptr;
    Probe* who = nullptr;
    // A nested type describes itself in the same way as a behaviour, which lets a list of Slot
    // values be registered as a field of Kitchen.
    static void Reflect(Reflector<Slot>& r) {
        r.field("name", &Slot::name)
            .field("count", &Slot::count)
            .field("where", &Slot::where)
            .field("who", &Slot::who);
    }
};

class Kitchen : public Behaviour {
  public:
    int i = 0;
    float f = 0.0f;
    bool b = false;
    std::string s;
    vec2 v2{0.0f};
    vec3 v3{0.0f};
    Color col{0.0f};
    quat q{1, 0, 0, 0};
    Mood mood = Mood::Calm;
    Object* obj = nullptr;
    Probe* probe = nullptr;
    Material* mat = nullptr;
    EventBinding onTap;
    std::vector<int> ints;
    std::vector<Slot> slots;
    std::vector<Probe*> probes;
    std::vector<Object*> objs;

    // Results of the operations, left out of Reflect so that they are not registered as fields.
    int added = 0;
    std::vector<std::string> said;
    // The first Kitchen to wake takes this pointer, and later ones leave it alone, since Awake
    // writes it only when it is null.
    static inline Kitchen* instance = nullptr;

    static void Reflect(Reflector<Kitchen>& r) {
        r.field("i", &Kitchen::i)
            .field("f", &Kitchen::f)
            .field("b", &Kitchen::b)
            .field("s", &Kitchen::s)
            .field("v2", &Kitchen::v2)
            .field("v3", &Kitchen::v3)
            .field("col", &Kitchen::col)
            .field("q", &Kitchen::q)
            .enumField("mood", &Kitchen::mood, {"Calm", "Angry", "Sleepy"})
            .field("obj", &Kitchen::obj)
            .field("probe", &Kitchen::probe)
            .field("mat", &Kitchen::mat)
            .field("onTap", &Kitchen::onTap)
            .field("ints", &Kitchen::ints)
            .field("slots", &Kitchen::slots)
            .field("probes", &Kitchen::probes)
            .field("objs", &Kitchen::objs)
            .op("Add", &Kitchen::Add)
            .op("Say", &Kitchen::Say)
            .op("Tap", &Kitchen::Tap)
            .op("Toggle", &Kitchen::Toggle)
            .op("Scale", &Kitchen::Scale)
            .instance(&Kitchen::instance);
    }
    void Awake() override {
        if (instance == nullptr) instance = this;
    }
    // Adds up rather than assigns, so a call made twice shows: Add(2) run twice leaves 4.
    void Add(int n) { added += n; }
    // Say, Tap and Toggle write to one list, so a test can check the order of calls across them.
    void Say(const std::string& w) { said.push_back(w); }
    void Tap() { said.push_back("tap"); }
    void Toggle(bool on) { said.push_back(on ? "on" : "off"); }
    // Multiplies the field, so f needs a value other than its default 0 for a call to show: 3
    // scaled by 0.5 gives 1.5.
    void Scale(float x) { f *= x; }
};

// Registers the material asset kind once per process.
inline void RegisterMaterials() {
    // The initializer of a local static runs once, so each test can call this function without
    // registering the kind again.
    static bool done = [] {
        // An unknown name gives null. The view is copied into a string because this map's find
        // takes only its key type.
        RegisterAssetKind<Material>("material", [](std::string_view n) -> Material* {
            auto it = Materials().find(std::string(n));
            return it == Materials().end() ? nullptr : &it->second;
        });
        // The reverse direction, from pointer to name. The cast relies on the namer being
        // registered under Material's own type.
        RegisterAssetNamer(std::type_index(typeid(Material)),
                           [](const void* m) { return static_cast<const Material*>(m)->name; });
        return true;
    }();
    (void)done;
}

}  // namespace munch::test
