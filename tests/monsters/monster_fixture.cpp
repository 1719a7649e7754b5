// The monster level fixture and its headless world.
#include "monster_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "flow/stored_keys.h"
#include "platform/render/material.h"
#include "platform/scene/scene_loader.h"
#include "support/temp_dir.h"

namespace munch::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Monster models: Base layer with the triggers the controller fires, and a second layer holding the
// swallow state. The turtle model only runs.
constexpr const char* kAnimContent = R"({
  "clips": {
    "monster_test_still": {"length": 1},
    "monster_test_gulp": {"length": 0.5}
  },
  "controllers": {
    "monster_test_blob": {"layers": [
      {"name": "Base", "default": "Idle",
       "states": {"Idle": {"clip": "monster_test_still"}, "Run": {"clip": "monster_test_still"},
                  "Win": {"clip": "monster_test_still"}, "Swallowed": {"clip": "monster_test_still"}},
       "transitions": [{"trigger": "Run", "to": "Run", "from": ["Idle"]}, {"trigger": "Win", "to": "Win"},
                       {"trigger": "Swallowed", "to": "Swallowed"}]},
      {"name": "Swallow", "weight": 0, "default": "Empty",
       "states": {"Empty": {"clip": "monster_test_still"}, "Swallow": {"clip": "monster_test_gulp"}}}]},
    "monster_test_turtle": {"layers": [
      {"name": "Base", "default": "Idle",
       "states": {"Idle": {"clip": "monster_test_still"}, "Run": {"clip": "monster_test_still"}},
       "transitions": [{"trigger": "Run", "to": "Run", "from": ["Idle"]}]}]}
  }
})";

// Each name serves twice, as the template's file name and as the name of the object it creates,
// which is how a test can count puffs by name. LevelScene spells out the same three paths by hand,
// so a rename has to be made in both places.
constexpr const char* kPuffs[3] = {"PinkPuff", "GreenPuff", "PurplePuff"};

// Creates the missing parent folders first, because an output stream opens files but never makes
// directories. A failed open also leaves the stream in a failed state, so the one test after the
// write covers both opening and writing.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("monster tests: cannot write " + p.string());
}

json Vec(const vec3& v) {
    return json::array({v.x, v.y, v.z});
}

// The id is what "@" references elsewhere in the scene point at, while the name is shared by the
// same form of every monster. Passing false for active makes a form start hidden.
json Model(const std::string& name, const std::string& id, const std::string& controller, bool active) {
    return {{"name", name},
            {"id", id},
            {"active", active},
            {"components", json::array({{{"type", "Animator"}, {"controller", controller}},
                                        {{"type", "MeshFilter"}, {"mesh", "sphere"}},
                                        {{"type", "MeshRenderer"}, {"material", "MonsterTestBase"}}})}};
}

}  // namespace

// The first call writes the shared files and registers the materials; later calls only return the
// path. Level files are added to the same folder later, by MonsterWorld::Load.
const std::string& MonsterContentDir() {
    // One folder for the process (the animation library loads a content folder once), removed at exit.
    static const TempDir folder("munch-monsters");
    // Must stay below the folder, since its initialiser reads the folder's path. The lambda runs
    // once, which keeps the templates from being rewritten for each world.
    static const std::string path = [] {
        const fs::path& dir = folder.path();
        WriteFile(dir / "anim" / "monster_test.json", kAnimContent);
        MonsterSpec turtle{"TinyTurtle", "eatableMonster"};
        // The template comes from the same builder as the turtles placed in a level, so a turtle
        // spawned during play has the same components and children as one that was there from the
        // start.
        WriteFile(dir / "templates" / "test_turtle.json", MonsterObject(turtle).dump(1));
        for (const char* puff : kPuffs) {
            WriteFile(dir / "templates" / (std::string(puff) + ".json"), json{{"name", puff}}.dump());
        }
        // Materials of the skin table (three skins) and the scene's default.
        MaterialLibrary& lib = MaterialLibrary::main();
        // The library is reached through a global accessor and may already hold these names, so
        // each one is looked up before it is created.
        if (!lib.Find("MonsterTestBase")) lib.Create("MonsterTestBase", ShaderKind::Lit);
        for (int s = 0; s < 3; ++s) {
            for (const char* form : {"Small", "Fat", "Strong"}) {
                // Gives Skin0Small, Skin0Fat, Skin0Strong and so on up to Skin2Strong. LevelScene
                // composes the same names for the skin table, so the pattern and the count of
                // three must match there.
                const std::string n = "Skin" + std::to_string(s) + form;
                if (!lib.Find(n)) lib.Create(n, ShaderKind::Lit);
            }
        }
        return dir.string();
    }();
    return path;
}

// Builds the JSON of one monster. The ids of its parts are derived from the monster's own id, for
// example "boss_path" and "boss_holder" for "boss", so two monsters in one level must not share an
// id or their references would collide.
json MonsterObject(const MonsterSpec& m) {
    const std::string& id = m.id;
    const bool turtle = m.kind == "eatableMonster";
    json pc = {{"type", "PlayerController"},
               {"monsterType", m.kind},
               {"baseScore", m.baseScore},
               {"pathOne", "@" + id + "_path"},
               {"monsterHolder", "@" + id + "_holder"}};
    // A leading digit makes the colour a JSON number, so "2" is written as 2 while "green" stays a
    // string. The empty check guards the access to the first character, and the cast keeps isdigit
    // defined for characters with a negative value.
    if (!m.color.empty() && std::isdigit(static_cast<unsigned char>(m.color[0]))) {
        pc["monsterColor"] = std::stoi(m.color);
    } else {
        pc["monsterColor"] = m.color;
    }
    json models = json::array();
    // A turtle has one model and no evolution forms. Other kinds get three models, of which just
    // the small one starts active, matching evolution 0.
    if (turtle) {
        pc["turtleAnim"] = "@" + id + "_turtle";
        models.push_back(Model("Turtle", id + "_turtle", "monster_test_turtle", true));
    } else {
        pc["smallCharAnim"] = "@" + id + "_small";
        pc["fatCharAnim"] = "@" + id + "_fat";
        pc["monsterCharAnim"] = "@" + id + "_monster";
        models.push_back(Model("Small", id + "_small", "monster_test_blob", true));
        models.push_back(Model("Fat", id + "_fat", "monster_test_blob", false));
        models.push_back(Model("Monster", id + "_monster", "monster_test_blob", false));
    }
    // Written under the same condition as the trail object in LevelScene, so the reference is
    // present exactly when its target is.
    if (m.trail) pc["referenceTrail"] = "@" + id + "_trail";
    // Applied after the defaults, so a test can replace any key set above as well as add new ones
    // such as smallToFat. It also has to come before the components array is built, because that
    // array takes a copy of pc.
    for (auto it = m.extra.begin(); it != m.extra.end(); ++it) pc[it.key()] = it.value();

    json components =
        json::array({pc, {{"type", "Body"}}, {{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.5}}});
    // The agent is optional and separate from the ground: a level whose monsters should navigate
    // also sets its ground flag, which adds the NavSurface.
    if (m.nav) components.push_back({{"type", "NavAgent"}, {"speed", 2.0}, {"radius", 0.3}});

    json children = json::array();
    if (!turtle) {
        // The mouth reaches forward from the front of the body; its depth is its local z scale.
        children.push_back({{"name", "Mouth"},
                            {"position", {0, 0, 0.45}},
                            {"components", json::array({{{"type", "Collider"},
                                                         {"shape", "box"},
                                                         {"size", {0.6, 0.6, 0.3}},
                                                         {"center", {0, 0, 0.15}}},
                                                        {{"type", "MouthCollider"}}})}});
    }
    // Models, path and holder are added for turtles too, because the pathOne and monsterHolder
    // references above are written for both kinds.
    children.push_back({{"name", "Models"}, {"children", models}});
    children.push_back({{"name", "PathOne"}, {"id", id + "_path"}, {"position", {0, 0.6, 0.9}}});
    // The three mouth points move up and forward with the form, from 0.2 high and 0.4 ahead for
    // the small one to 0.3 and 0.6 for the strong one.
    children.push_back(
        {{"name", "Holder"},
         {"id", id + "_holder"},
         {"components", json::array({{{"type", "MonsterHolder"},
                                      {"smallMouth", "@" + id + "_mouth0"},
                                      {"fatMouth", "@" + id + "_mouth1"},
                                      {"strongMouth", "@" + id + "_mouth2"}}})},
         {"children",
          json::array({{{"name", "SmallMouth"}, {"id", id + "_mouth0"}, {"position", {0, 0.2, 0.4}}},
                       {{"name", "FatMouth"}, {"id", id + "_mouth1"}, {"position", {0, 0.25, 0.5}}},
                       {{"name", "StrongMouth"}, {"id", id + "_mouth2"}, {"position", {0, 0.3, 0.6}}}})}});
    // Name and id are deliberately equal: scene references use the id, while MonsterWorld::Obj
    // searches by name, so one string works for both.
    return {{"name", id},
            {"id", id},
            {"tag", "Monster"},
            {"position", Vec(m.position)},
            {"rotation", {0, m.yaw, 0}},
            {"scale", m.scale},
            {"components", components},
            {"children", children}};
}

// Assembles the complete scene around the given monsters. The managers come first in the list yet
// refer to objects appended later, such as "@player" and "@enemies", so every id named here must
// be given to some object further down.
json LevelScene(const LevelSpec& level) {
    json objects = json::array();
    json waypointRefs = json::array();
    json waypoints = json::array();
    // The ids wp0, wp1 and so on tie each reference to its object, and both lists keep the order
    // of the spec. With no wavepoints both stay empty.
    for (size_t i = 0; i < level.wavepoints.size(); ++i) {
        const std::string id = "wp" + std::to_string(i);
        waypointRefs.push_back("@" + id);
        waypoints.push_back(
            {{"name", "W" + std::to_string(i)}, {"id", id}, {"position", Vec(level.wavepoints[i])}});
    }
    json lm = {{"type", "LevelManager"},
               {"wavepoints", waypointRefs},
               {"enemyAIParent", "@enemies"},
               {"turtleAIParent", "@turtles"},
               {"confettiGO", "@confetti"},
               {"playerObj", "@player"},
               {"clampLength", level.clampLength},
               {"pinkExplosionGO", {{"template", "templates/PinkPuff.json"}}},
               {"greenExplosionGO", {{"template", "templates/GreenPuff.json"}}},
               {"purpleExplosionGO", {{"template", "templates/PurplePuff.json"}}},
               {"tinyMonsterPrefab", {{"template", "templates/test_turtle.json"}}}};
    // Overrides go in last so that a test's value wins, for example a maxSizeLevel of 3. They must
    // be merged before the Managers object below copies lm.
    for (auto it = level.levelManagerExtra.begin(); it != level.levelManagerExtra.end(); ++it)
        lm[it.key()] = it.value();
    objects.push_back({{"name", "Managers"},
                       {"components", json::array({{{"type", "GameManager"},
                                                    {"isBonus", level.bonus},
                                                    {"startPanel", "@startPanel"},
                                                    {"inGamePanel", "@inGamePanel"},
                                                    {"levelCompletePanel", "@levelCompletePanel"},
                                                    {"levelFailedPanel", "@levelFailedPanel"},
                                                    {"joystickPanelGO", "@joystickPanel"},
                                                    {"newSkinPanel", "@newSkinPanel"},
                                                    {"settingsPanel", "@settingsPanel"}},
                                                   lm})}});
    objects.push_back(
        {{"name", "Main Camera"},
         {"id", "camera"},
         {"tag", "MainCamera"},
         {"position", {0, 9, -7}},
         {"rotation", {50, 0, 0}},
         {"components", json::array({{{"type", "Camera"}, {"fieldOfView", 60}},
                                     {{"type", "CameraController"}, {"cameraAimPos", "@cameraAim"}}})}});
    objects.push_back(
        {{"name", "CameraAimPos"}, {"id", "cameraAim"}, {"position", {0, 7, -5}}, {"rotation", {55, 0, 0}}});
    // The walkable disc reaches one unit past the clamp length, so a clamp of 5 gives a radius of
    // 6 and a monster at the limit still has ground under it.
    if (level.ground) {
        objects.push_back({{"name", "Ground"},
                           {"components", json::array({{{"type", "NavSurface"},
                                                        {"discRadius", level.clampLength + 1.0f}}})}});
    }

    // Collects pointers into the caller's level so that one loop can add trails and labels for
    // every monster. They are used only within this function, while the level is still alive.
    std::vector<const MonsterSpec*> all{&level.player};
    json player = MonsterObject(level.player);
    // The skin manager has to be added before the player is pushed, since pushing stores a copy.
    // Its material lists name the models as "@player_small" and so on, and the level manager
    // refers to "@player", so the player's id must remain "player".
    if (level.skins) {
        json skins = json::array();
        for (int s = 0; s < 3; ++s) {
            const std::string k = "Skin" + std::to_string(s);
            skins.push_back({{"smallMat", k + "Small"}, {"fatMat", k + "Fat"}, {"strongMat", k + "Strong"}});
        }
        player["components"].push_back({{"type", "PlayerSkinManager"},
                                        {"skinData", skins},
                                        {"smallMatList", {"@player_small"}},
                                        {"fatMatList", {"@player_fat"}},
                                        {"strongMatList", {"@player_monster"}}});
    }
    objects.push_back(player);
    json enemies = json::array();
    for (const MonsterSpec& m : level.enemies) {
        enemies.push_back(MonsterObject(m));
        all.push_back(&m);
    }
    json turtles = json::array();
    for (const MonsterSpec& m : level.turtles) {
        turtles.push_back(MonsterObject(m));
        all.push_back(&m);
    }
    // Both parents are created even when they have no children, because the level manager refers
    // to them by id in every level.
    objects.push_back({{"name", "Enemies"}, {"id", "enemies"}, {"children", enemies}});
    objects.push_back({{"name", "Turtles"}, {"id", "turtles"}, {"children", turtles}});
    objects.push_back({{"name", "Wavepoints"}, {"children", waypoints}});
    objects.push_back({{"name", "Confetti"}, {"id", "confetti"}});
    // Trails and labels are top-level objects linked to their monster by id rather than its
    // children, so they are not part of its transform. A monster at (2, 0, 2) gets its trail at
    // (3, 0.05, 1).
    for (const MonsterSpec* m : all) {
        if (m->trail) {
            objects.push_back(
                {{"name", "Trail_" + m->id},
                 {"id", m->id + "_trail"},
                 {"position", {m->position.x + 1.0f, 0.05f, m->position.z - 1.0f}},
                 {"components", json::array({{{"type", "TrailFollow"}, {"targetGO", "@" + m->id}}})}});
        }
        // The label sits 1.5 above the ground at the monster's place, and scoreTxt points back to
        // the label's own object, which carries the TextLabel.
        if (m->label) {
            objects.push_back({{"name", "Label_" + m->id},
                               {"id", m->id + "_label"},
                               {"position", {m->position.x, 1.5f, m->position.z}},
                               {"components", json::array({{{"type", "TextLabel"}, {"text", "?"}},
                                                           {{"type", "FaceToCam"},
                                                            {"target", "@camera"},
                                                            {"scoreTxt", "@" + m->id + "_label"},
                                                            {"playerController", "@" + m->id}}})}});
        }
    }
    json panels = json::array();
    for (const char* p : {"startPanel", "inGamePanel", "levelCompletePanel", "levelFailedPanel",
                          "joystickPanel", "settingsPanel"}) {
        panels.push_back({{"name", p}, {"id", p}});
    }
    // Kept out of the loop above because it is the one panel that starts inactive.
    panels.push_back({{"name", "newSkinPanel"}, {"id", "newSkinPanel"}, {"active", false}});
    objects.push_back(
        {{"name", "Canvas"}, {"components", json::array({{{"type", "Canvas"}}})}, {"children", panels}});
    return {{"objects", objects}};
}

// Sets up the headless world but loads no scene; a test calls Load before it looks up any object.
// The content folder is filled while the options are prepared, so the templates exist before the
// world is created.
MonsterWorld::MonsterWorld(WorldSpec options) : SteppedWorld(options.frameSeconds), options_(options) {
    WorldOptions wo;
    wo.dev = true;
    wo.seed = options.seed;
    wo.contentDir = MonsterContentDir();
    CreateHeadless(wo, ServicesOptions{});
    world_->MakeCurrent();
    // Stored ahead of any Load, so that code reading the current level during scene loading
    // already sees the requested one.
    services().store.SetInt(keys::kCurrentLevel.name, options.level);
}

// Writes the level as a scene file and loads it. The process id and a counter shared by all worlds
// keep the names distinct: the second load in process 4321 writes monster_level_4321_1.json, so
// parallel runs and repeated loads do not overwrite each other.
void MonsterWorld::Load(const LevelSpec& level) {
    static int serial = 0;
    const std::string rel =
        "scenes/monster_level_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".json";
    WriteFile(fs::path(MonsterContentDir()) / rel, LevelScene(level).dump(1));
    // The list is replaced, not extended, so index 0 in Reload is the level written last.
    world_->sceneList().files = {rel};
    // Ids left from an earlier level would make HoldStill throw when the new level lacks them.
    still_.clear();
    if (level.player.standsStill) still_.push_back(level.player.id);
    for (const auto* list : {&level.enemies, &level.turtles})
        for (const MonsterSpec& m : *list)
            if (m.standsStill) still_.push_back(m.id);
    Reload();
}

// Loads the current level's file again, so it needs an earlier Load. This world is made current
// first because another may have taken that place since, and the still monsters are stopped again
// because the load sets speeds anew.
void MonsterWorld::Reload() {
    world_->MakeCurrent();
    world_->LoadSceneNow(0);
    HoldStill();
}

// Runs after the load and before the first step, so zero overrides a moveSpeed given through the
// spec's extra values. It throws if a listed monster is not in the scene.
void MonsterWorld::HoldStill() {
    for (const std::string& id : still_) Pc(id).moveSpeed = 0.0f;
}

// Starts play directly, without going through the start panel. The flag is set first so that
// GameStarted already finds the level marked as started.
void MonsterWorld::Play() {
    lm().levelStarted = true;
    lm().GameStarted();
}

// Looks up by scene path, unlike Obj, which goes by name alone. Throwing with the path in the
// message makes a mistyped name fail at the lookup instead of at a later null access.
Object* MonsterWorld::Find(const std::string& path) const {
    Object* o = world_->Find(path);
    if (o == nullptr) throw std::runtime_error("monster tests: no object at '" + path + "'");
    return o;
}

// Returns the first object visited with this name; the walk goes on to the end, but later matches
// are ignored. Swallowed monsters are still found after they are deactivated, which is what lets
// tests wait on activeSelf.
Object* MonsterWorld::Obj(const std::string& id) const {
    Object* found = nullptr;
    world_->ForEachObject([&](Object& o) {
        if (!found && o.name() == id) found = &o;
    });
    if (found == nullptr) throw std::runtime_error("monster tests: no object named '" + id + "'");
    return found;
}

// A missing object throws from Obj and a missing component throws here, so the message tells the
// two apart. The result is a reference to the live component, and tests change its fields
// directly.
PlayerController& MonsterWorld::Pc(const std::string& id) const {
    PlayerController* pc = Obj(id)->Get<PlayerController>();
    if (pc == nullptr) throw std::runtime_error("monster tests: no PlayerController on '" + id + "'");
    return *pc;
}

}  // namespace munch::test
