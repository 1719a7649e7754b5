// The arena benchmark. The scene is JSON built here: managers, camera, a navigation disc, waypoints
// at random points, two containers, and one inactive prototype per kind of monster (root, mouth,
// three form models with animators, pathOne, the mouth anchors) and an inactive pool. Every monster
// at the start is a copy of its prototype; a respawn brings back a swallowed one reset to its
// prototype's state (from the pool) or, while the pool has none of its kind, makes a new copy.
#include "tools/bench_arena.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "flow/stored_keys.h"
#include "monsters/mouth_collider.h"
#include "monsters/player_controller.h"
#include "platform/anim/animator.h"
#include "platform/app/platform.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/collider.h"
#include "platform/scene/component.h"
#include "platform/scene/log.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "tools/temp_data_dir.h"

namespace munch {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr int kLevelIndex = 10;  // the mouth depth formula leaves the scene's depth at this level
constexpr float kEnemyShare = 0.15f;
constexpr float kPlayerSpeed = 2.0f;
constexpr float kEnemySpeedMin = 1.4f, kEnemySpeedMax = 1.8f;
constexpr float kTurtleSpeedMin = 0.8f, kTurtleSpeedMax = 1.2f;
constexpr float kTurtleScale = 0.5f;
constexpr int kPilotThinkFrames = 6;  // the pilot looks around ten times a second
constexpr const char* kColours[3] = {"pink", "green", "purple"};

enum class Kind { Player, Enemy, Turtle };

json Vec(float x, float y, float z) {
    return json::array({x, y, z});
}

json FormModel(const std::string& name, const std::string& id, const char* controller, bool active) {
    return {{"name", name},
            {"id", id},
            {"active", active},
            {"components", json::array({{{"type", "Animator"}, {"controller", controller}}})}};
}

// One monster arrangement, sizes at scale 1: a body capsule of radius 0.3 and height 1.0 around the
// centre, a mouth sphere of radius 0.25 at 0.6 ahead of it (eaters only).
json Prototype(const std::string& id, Kind kind, const char* colour) {
    const bool turtle = kind == Kind::Turtle;
    json pc = {{"type", "PlayerController"},
               {"monsterType", kind == Kind::Player ? "player"
                               : turtle             ? "eatableMonster"
                                                    : "enemyAI"},
               {"monsterColor", colour},
               {"pathOne", "@" + id + "_path"},
               {"monsterHolder", "@" + id + "_holder"}};
    json models = json::array();
    if (turtle) {
        pc["turtleAnim"] = "@" + id + "_turtle";
        models.push_back(FormModel("Turtle", id + "_turtle", "turtle", true));
    } else {
        pc["smallCharAnim"] = "@" + id + "_small";
        pc["fatCharAnim"] = "@" + id + "_fat";
        pc["monsterCharAnim"] = "@" + id + "_monster";
        models.push_back(FormModel("Small", id + "_small", "monster", true));
        models.push_back(FormModel("Fat", id + "_fat", "monster", false));
        models.push_back(FormModel("Monster", id + "_monster", "monster", false));
    }
    json components = json::array({pc,
                                   {{"type", "Body"}},
                                   {{"type", "Collider"},
                                    {"shape", "capsule"},
                                    {"radius", 0.3},
                                    {"height", 1.0},
                                    {"center", Vec(0, 0.5f, 0)}}});
    if (kind != Kind::Player) components.push_back({{"type", "NavAgent"}, {"radius", 0.3}});
    json children = json::array();
    if (!turtle) {
        children.push_back(
            {{"name", "Mouth"},
             {"position", Vec(0, 0.5f, 0.6f)},
             {"components", json::array({{{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.25}},
                                         {{"type", "MouthCollider"}}})}});
    }
    children.push_back({{"name", "Models"}, {"children", models}});
    children.push_back({{"name", "PathOne"}, {"id", id + "_path"}, {"position", Vec(0, 0.6f, 0.9f)}});
    children.push_back(
        {{"name", "Holder"},
         {"id", id + "_holder"},
         {"components", json::array({{{"type", "MonsterHolder"},
                                      {"smallMouth", "@" + id + "_m0"},
                                      {"fatMouth", "@" + id + "_m1"},
                                      {"strongMouth", "@" + id + "_m2"}}})},
         {"children",
          json::array({{{"name", "SmallMouth"}, {"id", id + "_m0"}, {"position", Vec(0, 0.45f, 0.55f)}},
                       {{"name", "FatMouth"}, {"id", id + "_m1"}, {"position", Vec(0, 0.5f, 0.6f)}},
                       {{"name", "StrongMouth"}, {"id", id + "_m2"}, {"position", Vec(0, 0.55f, 0.65f)}}})}});
    return {{"name", id}, {"id", id}, {"tag", "Monster"}, {"components", components}, {"children", children}};
}

std::string BenchScene(float radius, int wavepoints, RandomSource& rng) {
    json refs = json::array(), points = json::array();
    for (int i = 0; i < wavepoints; ++i) {
        const float r = radius * 0.9f * std::sqrt(rng.Value());
        const float a = rng.Range(0.0f, 6.2831853f);
        const std::string n = std::to_string(i);
        std::string id = "wp";
        id += n;
        std::string name = "W";
        name += n;
        refs.push_back("@" + id);
        points.push_back(
            {{"name", name}, {"id", id}, {"position", Vec(r * std::cos(a), 0, r * std::sin(a))}});
    }
    json lm = {{"type", "LevelManager"},
               {"wavepoints", refs},
               {"enemyAIParent", "@enemies"},
               {"turtleAIParent", "@turtles"},
               {"clampLength", radius},
               {"benchRespawn", true},
               // The prototype until the first spawn replaces it (the manager needs a player).
               {"playerObj", "@ProtoPlayer"}};
    // Evolution puffs: an empty object per colour (the bench measures the game, not the particles).
    lm["pinkExplosionGO"] = "@puff";
    lm["greenExplosionGO"] = "@puff";
    lm["purpleExplosionGO"] = "@puff";
    json protos = json::array({Prototype("ProtoPlayer", Kind::Player, "pink")});
    for (const char* c : kColours)
        protos.push_back(Prototype(std::string("ProtoEnemy_") + c, Kind::Enemy, c));
    protos.push_back(Prototype("ProtoTurtle", Kind::Turtle, "pink"));
    protos.push_back({{"name", "Puff"}, {"id", "puff"}});
    json objects = json::array({
        {{"name", "Managers"},
         {"components", json::array({{{"type", "GameManager"}, {"navMeshSurface", "@ground"}}, lm})}},
        {{"name", "Main Camera"},
         {"id", "camera"},
         {"tag", "MainCamera"},
         {"position", Vec(0, 9, -7)},
         {"rotation", Vec(55, 0, 0)},
         {"components", json::array({{{"type", "Camera"}, {"fieldOfView", 60}},
                                     {{"type", "CameraController"}, {"cameraAimPos", "@cameraAim"}}})}},
        {{"name", "CameraAimPos"},
         {"id", "cameraAim"},
         {"position", Vec(0, 9, -7)},
         {"rotation", Vec(55, 0, 0)}},
        {{"name", "Ground"},
         {"id", "ground"},
         {"components",
          json::array({{{"type", "NavSurface"}, {"discRadius", radius + 0.5f}, {"discSegments", 64}}})}},
        {{"name", "Wavepoints"}, {"children", points}},
        {{"name", "Enemies"}, {"id", "enemies"}},
        {{"name", "Turtles"}, {"id", "turtles"}},
        {{"name", "Prototypes"}, {"active", false}, {"children", protos}},
        {{"name", "Pool"}, {"active", false}},
    });
    return json{{"objects", objects}}.dump();
}

struct Monster {
    Object* object = nullptr;
    Kind kind = Kind::Turtle;
    int colour = 0;
    PlayerController* pc = nullptr;
};

// Walks a monster's tree beside its prototype's, object by object, as far as the prototype goes
// (what the game added under the monster since, a puff or a victim, comes after and is not visited).
template <class Fn>
void ForEachPaired(Object& copy, const Object& proto, Fn fn) {
    fn(copy, proto);
    const size_t n = std::min(copy.childCount(), proto.childCount());
    for (size_t i = 0; i < n; ++i) ForEachPaired(*copy.child(i), *proto.child(i), fn);
}

class Arena {
  public:
    Arena(World& world, int n, uint64_t seed) : world_(world), rng_(seed * 0x9E3779B97F4A7C15ull + 11) {
        radius_ = BenchArenaRadius(n);
        const int wavepoints = std::max(8, static_cast<int>(std::lround(16.0f * radius_ * radius_ / 25.0f)));
        LoadSceneText(world_, BenchScene(radius_, wavepoints, rng_), "bench-arena");
        enemies_ = world_.Find("/Enemies");
        turtles_ = world_.Find("/Turtles");
        pool_ = world_.Find("/Pool");
        protoPlayer_ = world_.Find("/Prototypes/ProtoPlayer");
        for (int c = 0; c < 3; ++c)
            protoEnemy_[c] = world_.Find(std::string("/Prototypes/ProtoEnemy_") + kColours[c]);
        protoTurtle_ = world_.Find("/Prototypes/ProtoTurtle");
        lm_ = LevelManager::Instance;
        if (!lm_) throw std::runtime_error("bench-arena: the scene's LevelManager did not wake");

        enemyCount_ = std::max(1, static_cast<int>(std::lround(kEnemyShare * static_cast<float>(n))));
        turtleCount_ = n - 1 - enemyCount_;
        if (turtleCount_ < 0) {
            enemyCount_ = n - 1;
            turtleCount_ = 0;
        }
        monsters_.reserve(static_cast<size_t>(n));
        monsters_.push_back(Spawn(Kind::Player, 0));
        for (int i = 0; i < enemyCount_; ++i) monsters_.push_back(Spawn(Kind::Enemy, i % 3));
        for (int i = 0; i < turtleCount_; ++i) monsters_.push_back(Spawn(Kind::Turtle, 0));
        respawns_ = 0;
        playerRespawns_ = 0;
        copies_ = 0;
    }

    // The player's tap to play, through the game manager's operation as the start screen calls it.
    void TapToPlay() {
        GameManager* gm = GameManager::Instance;
        if (!gm) throw std::runtime_error("bench-arena: the scene's GameManager did not wake");
        gm->TapToPlay();
    }

    // Before a frame: replaces the monsters whose swallow began last frame; returns how many. A
    // replacement is a swallowed monster brought back (from an earlier frame's pool), or a new copy
    // while the pool has none of its kind; so the scene stops growing once the pool covers the
    // swallows under way.
    int Respawn() {
        int eaten = 0;
        for (Monster& m : monsters_) {
            if (!m.pc->isDead) continue;
            ++eaten;
            ++respawns_;
            if (m.kind == Kind::Player) ++playerRespawns_;
            swallowed_.push_back(m);
            m = Take(m.kind, m.colour);
        }
        // A swallow is over once its victim is hidden: by the swallow's end, or with its eater (whose
        // sequences stop when it is hidden in turn). Nothing of the game touches it after that.
        size_t out = 0;
        for (const Monster& m : swallowed_) {
            if (m.object->activeInHierarchy()) {
                swallowed_[out++] = m;
            } else {
                Recycle(m);
            }
        }
        swallowed_.resize(out);
        return eaten;
    }

    // The pilot: steers the player's monster through the joystick axes only, towards the nearest
    // monster it may eat, away from the nearest that may eat it.
    void Pilot(int frame) {
        InputState& in = world_.input();
        in.injectedAxesActive = true;
        if (frame % kPilotThinkFrames != 0) return;
        const Monster& p = monsters_[0];
        const vec3 at = p.object->position();
        float bestFood = 1e30f, bestThreat = 1e30f;
        vec3 food(0.0f), threat(0.0f);
        for (size_t i = 1; i < monsters_.size(); ++i) {
            const Monster& m = monsters_[i];
            if (m.pc->isDead) continue;
            const vec3 d = m.object->position() - at;
            const float d2 = d.x * d.x + d.z * d.z;
            const bool edible = m.kind == Kind::Turtle || m.pc->playerScore <= p.pc->playerScore;
            if (edible && d2 < bestFood) {
                bestFood = d2;
                food = d;
            } else if (!edible && d2 < bestThreat) {
                bestThreat = d2;
                threat = d;
            }
        }
        vec2 dir = bestFood < 1e29f ? vec2(food.x, food.z) : vec2(-at.x, -at.z);
        if (bestThreat < 2.0f * 2.0f) dir = vec2(-threat.x, -threat.z);
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        in.injectedAxes = len > 1e-4f ? dir / len : vec2(0.0f, 1.0f);
    }

    float radius() const { return radius_; }
    int enemies() const { return enemyCount_; }
    int turtles() const { return turtleCount_; }
    int64_t respawns() const { return respawns_; }
    int64_t playerRespawns() const { return playerRespawns_; }
    int64_t copies() const { return copies_; }

    size_t pooled() const {
        size_t n = 0;
        for (const auto& p : pools_) n += p.size();
        return n;
    }

  private:
    static int PoolIndex(Kind kind, int colour) {
        return kind == Kind::Player ? 0 : kind == Kind::Enemy ? 1 + colour : 4;
    }

    Object* Prototype(Kind kind, int colour) const {
        return kind == Kind::Player ? protoPlayer_ : kind == Kind::Enemy ? protoEnemy_[colour] : protoTurtle_;
    }

    // A swallowed monster back to its prototype's state, hidden in the pool: out of its eater, its
    // transforms, active flags, animators and the controller fields the game changes reset, its
    // body (which the swallow removed) put back, what the game added under it (a puff) removed.
    void Recycle(const Monster& m) {
        Object& o = *m.object;
        const Object& proto = *Prototype(m.kind, m.colour);
        o.SetActive(false);
        o.SetParent(pool_, false);
        for (size_t i = proto.childCount(); i < o.childCount(); ++i) {
            Object* extra = o.child(i);
            // A puff (nobody holds one); a victim leaves on its own.
            if (!extra->Get<PlayerController>()) world_.DestroyAndFree(extra);
        }
        ForEachPaired(o, proto, [&o](Object& c, const Object& p) {
            c.setLocalPosition(p.localPosition());
            c.setLocalRotation(p.localRotation());
            c.setLocalScale(p.localScale());
            if (&c != &o) c.SetActive(p.activeSelf());
        });
        // After every transform is back: an animator's reset then finds nothing of its unwritten
        // frames still visible and drops them instead of writing them.
        ForEachPaired(o, proto, [](Object& c, const Object& p) {
            if (Animator* a = c.Get<Animator>()) {
                a->SetController(a->controller);
                a->speed = p.Get<Animator>() ? p.Get<Animator>()->speed : 1.0f;
            }
        });
        o.SetActive(false);
        PlayerController& pc = *m.pc;
        pc.isDead = false;
        pc.kills = 0;
        pc.currentEvolution = 0;
        pc.playerScore = 1;
        pc.runStarted = false;
        pc.animCrRunning = false;
        pc.isFat = false;
        pc.isMonstaer = false;
        pc.firstTraced = false;
        pc.target = nullptr;
        pc.setEnabled(true);
        if (NavAgent* agent = o.Get<NavAgent>()) agent->setEnabled(true);
        if (!o.Get<Body>()) o.AddComponent<Body>();
        pools_[static_cast<size_t>(PoolIndex(m.kind, m.colour))].push_back(m);
    }

    // A monster of this kind at a random point: from the pool when it holds one, else a new copy.
    Monster Take(Kind kind, int colour) {
        auto& pool = pools_[static_cast<size_t>(PoolIndex(kind, colour))];
        if (pool.empty()) {
            ++copies_;
            return Spawn(kind, colour);
        }
        Monster m = pool.back();
        pool.pop_back();
        Object* parent = kind == Kind::Player ? nullptr : kind == Kind::Enemy ? enemies_ : turtles_;
        m.object->SetParent(parent, false);
        Place(m, kind);
        m.object->SetActive(true);
        // Its behaviours started in their first life: their set-up runs again for this one.
        m.pc->Start();
        if (Object* mouth = m.object->FindChild("Mouth"))
            if (auto* mc = mouth->Get<MouthCollider>()) mc->Start();
        if (kind == Kind::Player) lm_->playerObj = m.pc;
        return m;
    }

    // Random point, heading, speed and scale, drawn in this order for a new copy and a pooled one.
    void Place(Monster& m, Kind kind) {
        const float r = radius_ * 0.95f * std::sqrt(rng_.Value());
        const float a = rng_.Range(0.0f, 6.2831853f);
        const vec3 at(r * std::cos(a), 0.0f, r * std::sin(a));
        const quat yaw = glm::angleAxis(rng_.Range(0.0f, 6.2831853f), vec3(0.0f, 1.0f, 0.0f));
        m.object->setPosition(at);
        m.object->setRotation(yaw);
        const float speed = kind == Kind::Player  ? kPlayerSpeed
                            : kind == Kind::Enemy ? rng_.Range(kEnemySpeedMin, kEnemySpeedMax)
                                                  : rng_.Range(kTurtleSpeedMin, kTurtleSpeedMax);
        m.pc->moveSpeed = speed;
        if (NavAgent* agent = m.object->Get<NavAgent>()) agent->speed = speed;
        m.object->setLocalScale(vec3(kind == Kind::Turtle ? kTurtleScale : 1.0f));
    }

    Monster Spawn(Kind kind, int colour) {
        Object* proto = Prototype(kind, colour);
        Object* parent = kind == Kind::Player ? nullptr : kind == Kind::Enemy ? enemies_ : turtles_;
        // Copied inactive, set up, then shown: its behaviours wake with the bench's speed and scale.
        proto->SetActive(false);
        Object* o = world_.Instantiate(*proto, parent);
        proto->SetActive(true);
        PlayerController* pc = o->Get<PlayerController>();
        if (!pc) throw std::runtime_error("bench-arena: a prototype lost its PlayerController");
        Monster m;
        m.object = o;
        m.kind = kind;
        m.colour = colour;
        m.pc = pc;
        Place(m, kind);
        o->SetActive(true);
        if (kind == Kind::Player) lm_->playerObj = pc;
        return m;
    }

    World& world_;
    RandomSource rng_;
    float radius_ = 5.0f;
    LevelManager* lm_ = nullptr;
    Object* enemies_ = nullptr;
    Object* turtles_ = nullptr;
    Object* protoPlayer_ = nullptr;
    Object* protoEnemy_[3] = {};
    Object* protoTurtle_ = nullptr;
    int enemyCount_ = 0, turtleCount_ = 0;
    Object* pool_ = nullptr;  // inactive: swallowed monsters waiting to come back
    std::vector<Monster> monsters_;
    std::vector<Monster> swallowed_;  // swallows under way
    std::vector<Monster> pools_[5];   // by PoolIndex
    int64_t respawns_ = 0, playerRespawns_ = 0, copies_ = 0;
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

}  // namespace

float BenchArenaRadius(int monsters) {
    if (monsters <= 60) return 5.0f;
    return 5.0f * std::sqrt(static_cast<float>(monsters) / 60.0f);
}

BenchArenaResult RunBenchArena(const BenchArenaOptions& o) {
    std::unique_ptr<TempDataDir> temp;
    if (o.dataDir.empty()) temp = std::make_unique<TempDataDir>("munch-bench");
    PlatformOptions p;
    p.windowed = false;
    p.world.headless = true;
    p.world.seed = o.seed;
    p.world.fixedDeltaTime = kFrameSeconds;
    p.world.contentDir = o.contentDir;
    p.world.dataDir = temp ? temp->path.string() : o.dataDir;
    std::unique_ptr<World> world = CreateWorld(p);
    world->log().echo = false;
    world->MakeCurrent();
    if (auto* services = world->system<ServicesSystem>())
        WriteStored(services->store, keys::kCurrentLevel, kLevelIndex);

    Arena arena(*world, o.monsters, o.seed);
    world->Step(kFrameSeconds);  // the start screen's frame
    arena.TapToPlay();

    BenchArenaResult r;
    r.monsters = o.monsters;
    r.arenaRadius = arena.radius();
    r.enemies = arena.enemies();
    r.turtles = arena.turtles();
    r.frameMs.reserve(static_cast<size_t>(o.frames));
    using Clock = std::chrono::steady_clock;
    const int total = o.warmup + o.frames;
    for (int frame = 0; frame < total; ++frame) {
        const bool timed = frame >= o.warmup;
        const auto t0 = Clock::now();
        const int eaten = arena.Respawn();
        arena.Pilot(frame);
        world->Step(kFrameSeconds);
        const auto t1 = Clock::now();
        if (timed) {
            r.frameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            r.swallows += eaten;
        }
        if (o.afterFrame) o.afterFrame(*world, frame, timed);
    }
    r.medianMs = Percentile(r.frameMs, 0.5);
    r.p95Ms = Percentile(r.frameMs, 0.95);
    r.eatsPerSecond = static_cast<double>(r.swallows) / (static_cast<double>(o.frames) * kFrameSeconds);
    r.respawns = arena.respawns();
    r.playerRespawns = arena.playerRespawns();
    r.copies = arena.copies();
    return r;
}

std::string FormatBenchArenaLine(const BenchArenaResult& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "N=%d median_ms=%.4f p95_ms=%.4f eats_per_s=%.2f", r.monsters, r.medianMs,
                  r.p95Ms, r.eatsPerSecond);
    return buf;
}

int RunBenchArenaCommand(const AppOptions& options) {
    BenchArenaOptions b;
    b.monsters = options.monsters;
    b.frames = options.benchFrames;
    b.warmup = options.warmup;
    b.seed = options.seed;
    b.contentDir = options.contentDir;
    b.dataDir = options.dataDir;
    try {
        std::cout << FormatBenchArenaLine(RunBenchArena(b)) << "\n";
    } catch (const std::exception& e) {
        WriteLogLine(LogLevel::Error, std::string("bench-arena: ") + e.what());
        return 1;
    }
    return 0;
}

}  // namespace munch
