// The autoplay bot and the autoplay run; see bot.h.
#include "tools/bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "camera/camera_controller.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "flow/stored_keys.h"
#include "flow/wardrobe.h"
#include "monsters/player_controller.h"
#include "platform/app/content_libraries.h"
#include "platform/app/platform.h"
#include "platform/render/camera.h"
#include "platform/scene/component.h"
#include "platform/scene/log.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/ui/elements.h"
#include "platform/ui/ui_system.h"
#include "screens/level_complete_panel_controller.h"
#include "screens/skin_shop_panel_controller.h"

namespace munch {

namespace fs = std::filesystem;

const char* LevelOutcomeName(LevelOutcome o) {
    switch (o) {
        case LevelOutcome::Win:
            return "win";
        case LevelOutcome::Loss:
            return "loss";
        case LevelOutcome::Timeout:
            return "timeout";
    }
    return "?";
}

namespace {

bool CallsOp(const EventBinding& b, const char* op) {
    for (const OpCall& c : b.calls)
        if (c.op && c.op->name == op) return true;
    return false;
}

bool CallsOpWith(const EventBinding& b, const char* op, int arg) {
    for (const OpCall& c : b.calls)
        if (c.op && c.op->name == op && c.arg.kind == ArgKind::Int && c.arg.i == arg) return true;
    return false;
}

// Tells the bot when a scene has been replaced, so it drops every pointer into the old one.
class BotSceneProbe : public Subsystem {
  public:
    explicit BotSceneProbe(AutoplayBot& bot) : bot_(bot) {}
    void OnSceneLoaded() override { bot_.NoteSceneLoaded(); }

  private:
    AutoplayBot& bot_;
};

constexpr float kSightRadius = 8.0f;  // world units around the player's monster, with no follow camera

// How far a player sees around its monster: half the height of the follow camera's view at the
// player's distance from it (the distance grows with the player, the view widens with its steps).
float SightRadius() {
    const CameraController* cc = CameraController::Instance;
    if (cc == nullptr || cc->cam == nullptr || glm::length(cc->offset) <= 0.0f) return kSightRadius;
    return glm::length(cc->offset) * cc->DistanceScale() *
           std::tan(glm::radians(cc->cam->fieldOfView) * 0.5f);
}

uint64_t SplitMix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Unit(uint64_t& s) {
    return static_cast<float>(SplitMix(s) >> 40) / static_cast<float>(1ull << 24);
}

vec3 Flat(vec3 v) {
    return vec3(v.x, 0.0f, v.z);
}

}  // namespace

// ---------------------------------------------------------------- the bot
AutoplayBot::AutoplayBot(World& world, uint64_t seed) : world_(world), rng_(seed * 7919u + 17u) {
    world_.AddSystem<BotSceneProbe>(*this);
}

void AutoplayBot::NoteSceneLoaded() {
    rescan_ = true;
    seen_.clear();
    buttons_.clear();
    lastSeenScore_.clear();
    target_ = nullptr;
    shop_ = nullptr;
    shopDone_ = false;
    shopFrames_ = 0;
    phase_ = Phase::Menu;
    // A player sees a new screen before touching it: nothing is pressed before its first frames.
    cooldownFrames_ = 30;
}

int AutoplayBot::playerKills() const {
    const LevelManager* lm = LevelManager::Instance;
    const PlayerController* p = lm ? lm->playerObj : nullptr;
    return p ? p->kills : 0;
}

int AutoplayBot::playerScore() const {
    const LevelManager* lm = LevelManager::Instance;
    const PlayerController* p = lm ? lm->playerObj : nullptr;
    return p ? p->playerScore : 0;
}

void AutoplayBot::Rescan() {
    rescan_ = false;
    buttons_.clear();
    world_.ForEachObject([&](Object& o) {
        if (Button* b = o.Get<Button>()) buttons_.push_back(b);
        if (SkinShopPanelController* s = o.Get<SkinShopPanelController>()) shop_ = s;
    });
    shownFrames_.assign(buttons_.size(), 0);
}

// A finger reaches a button only when it is the topmost handler at its centre: a screen laid over
// it (the restart's transition cover) takes the tap, as it takes a player's.
static bool Reachable(World& world, Button& b) {
    UISystem* ui = world.system<UISystem>();
    const UIElement* e = ui ? ui->Find(b.object()) : nullptr;
    return e == nullptr || ui->HandlerAt(e->center()) == &b;
}

bool AutoplayBot::PressIfShown(const char* op) {
    return PressIfShown(op, INT32_MIN);
}

bool AutoplayBot::PressIfShown(const char* op, int arg) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        Button* b = buttons_[i];
        // A player reacts to a button a moment after it appears (its screen has its first frames).
        if (shownFrames_[i] < 15 || !b->interactable) continue;
        if (arg == INT32_MIN ? !CallsOp(b->onClick, op) : !CallsOpWith(b->onClick, op, arg)) continue;
        if (!Reachable(world_, *b)) continue;
        if (QueuePressAtPath(world_, b->object()->path())) {
            cooldownFrames_ = 20;  // a third of a second: the next tap comes after the screen reacted
            return true;
        }
    }
    return false;
}

void AutoplayBot::Think() {
    decided_ = false;
    if (buyBalance_ >= 0 && GameManager::Instance != nullptr) {
        coinsSpent_ += buyBalance_ - GameManager::Instance->GetCoins();
        buyBalance_ = -1;
    }
    InputState& in = world_.input();
    if (rescan_) Rescan();
    const LevelManager* lm = LevelManager::Instance;
    if (!lm) return;
    const PlayerController* player = lm->playerObj;
    const bool started = lm->levelStarted;
    const bool completed = lm->levelCompleted;
    const bool dead = player && player->isDead;

    if (phase_ == Phase::Playing) {
        levelSeconds_ += world_.time().deltaTime;
        if (completed || dead) {
            phase_ = completed ? Phase::Won : Phase::Lost;
            decided_ = true;
            in.injectedAxesActive = false;
            in.injectedAxes = vec2(0.0f);
            return;
        }
        Steer();
        return;
    }
    in.injectedAxesActive = false;
    for (size_t i = 0; i < buttons_.size(); ++i)
        shownFrames_[i] = buttons_[i]->object()->activeInHierarchy() ? shownFrames_[i] + 1 : 0;
    if (cooldownFrames_ > 0) {
        --cooldownFrames_;
        return;
    }
    // Screens, in the order a player meets them.
    if (PressIfShown("ClaimButton")) return;  // the theme popup, or the new skin once unlocked
    if (!started && Shop()) return;
    if (!started && PressIfShown("TapToPlay")) {
        phase_ = Phase::Playing;
        levelSeconds_ = 0.0;
        target_ = nullptr;
        return;
    }
    if (PressIfShown("TapToClaim")) return;
    if (PressIfShown("ContinueButton")) return;
    PressIfShown("RetryButton");
}

bool AutoplayBot::Shop() {
    if (shop_ == nullptr || shopDone_ || GameManager::Instance == nullptr) return false;
    // A shop that does not react in ten seconds is left alone for this scene.
    if (++shopFrames_ > 600) {
        shopDone_ = true;
        return false;
    }
    // The cheapest skin not owned that the balance pays for (the lowest such skin on a tie).
    const Store& store = GameServices(world_).store;
    const int n = shop_->skinCount();
    const SkinSet owned = ReadOwnedSkins(store, n);
    const int coins = GameManager::Instance->GetCoins();
    int want = -1;
    for (int i = 0; i < n; ++i) {
        const int price = shop_->prices[static_cast<size_t>(i)];
        if ((owned & SkinBit(i)) == 0 && price <= coins &&
            (want < 0 || price < shop_->prices[static_cast<size_t>(want)]))
            want = i;
    }
    const bool open = shop_->object()->activeInHierarchy();
    if (!open) {
        if (want < 0) shopDone_ = true;
        return want >= 0 && PressIfShown("Open");
    }
    if (want < 0) {
        PressIfShown("Close");
    } else if (shop_->selected() != want) {
        PressIfShown("SelectTile", want);
    } else if (PressIfShown("BuyButton")) {
        buyBalance_ = coins;  // the press is queued for the next step: its cost is read after it
    }
    return true;  // the shop is open: nothing else is pressed until it is closed
}

void AutoplayBot::Steer() {
    InputState& in = world_.input();
    const LevelManager* lm = LevelManager::Instance;
    const PlayerController* me = lm->playerObj;
    if (me == nullptr) {  // a level manager built without its player (files are refused): hands off
        in.injectedAxesActive = false;
        in.injectedAxes = vec2(0.0f);
        return;
    }
    Object* meObj = me->object();
    const vec3 p = Flat(meObj->position());
    const int myScore = me->playerScore;
    const float myScale = meObj->lossyScale().x;
    const float clamp = lm->clampLength;
    const float sight = SightRadius();

    // Everything that moves, from the two containers.
    seen_.clear();
    unseen_.clear();
    auto gather = [&](Object* container, bool enemies) {
        if (!container) return;
        for (Object* o : container->children()) {
            PlayerController* pc = o->Get<PlayerController>();
            if (!pc || !o->activeInHierarchy() || pc->isDead) continue;
            Seen s{o,    pc,   Flat(o->position()), Flat(o->forward()), 0.5f * o->lossyScale().x, 0, 1,
                   true, false};
            // A player sees about this far around its monster; farther enemies show only as the
            // edge arrows, which give their direction and not their size.
            if (glm::length(s.position - p) > sight) {
                // Go for an arrow only if that enemy was small enough when last seen (or never seen).
                if (enemies) {
                    auto it = lastSeenScore_.find(o->serial());
                    if (it == lastSeenScore_.end() || it->second <= myScore) unseen_.push_back(s.position);
                }
                continue;
            }
            if (enemies) {
                s.score = pc->playerScore;
                s.worth = s.score + pc->baseScore;
                // An enemy can grow by a turtle before we reach it: a head-on approach needs a margin,
                // one seen from behind can be taken at a tie (ties go to the player).
                const vec3 toMe = p - s.position;
                const float d = glm::length(toMe);
                const bool facingMe = d > 1e-3f && glm::dot(s.forward, toMe / d) > 0.2f;
                const int margin = (facingMe && d < 5.0f) ? 2 : 0;
                s.edible = s.score + margin <= myScore;
                s.threat = s.score > myScore || (facingMe && d < 3.0f && s.score + 2 > myScore);
                lastSeenScore_[o->serial()] = s.score;
            }
            seen_.push_back(s);
        }
    };
    gather(lm->enemyContainer(), true);
    gather(lm->turtleContainer(), false);

    // Danger: threats near me, most of all when I stand in front of their mouths.
    vec3 flee(0.0f);
    float danger = 0.0f;
    for (const Seen& s : seen_) {
        if (!s.threat) continue;
        vec3 away = p - s.position;
        float d = glm::length(away);
        if (d < 1e-3f) continue;
        away /= d;
        const float facing = glm::dot(s.forward, away);  // 1: right in front of its mouth
        const float reach = 3.2f + 2.0f * s.radius + 1.5f * std::max(0.0f, facing);
        if (d > reach) continue;
        const float w = (reach - d) / reach;
        danger = std::max(danger, w);
        // Sidestep across its heading as well as away from it: running straight ahead of a chaser
        // only works while we are faster.
        vec3 side = vec3(-s.forward.z, 0.0f, s.forward.x);
        if (glm::dot(side, away) < 0.0f) side = -side;
        flee += (away + side * (0.6f * std::max(0.0f, facing))) * (w * w * 4.0f);
    }

    // Prey: the best worth for the distance, keeping clear of prey that sits next to a threat.
    if (retargetFrames_ > 0) --retargetFrames_;
    const Seen* best = nullptr;
    float bestValue = -1.0f;
    // Each turtle also buys a growth step while growth goes on; once it stops, enemies are the point.
    const bool growthStopped = lm->GrowthStepSize(myScore) < 0.0f;
    for (const Seen& s : seen_) {
        if (!s.edible) continue;
        const float d = glm::length(s.position - p);
        // Enemies first: each one eaten is one a rival cannot merge into a giant.
        float worth = static_cast<float>(s.worth) * (s.score > 0 ? 1.6f : 1.0f);
        if (s.score == 0 && growthStopped) worth *= 0.5f;
        float risk = 0.0f;
        for (const Seen& t : seen_)
            if (t.threat)
                risk = std::max(risk, 1.0f - std::min(1.0f, glm::length(t.position - s.position) / 3.0f));
        float value = worth * (1.0f - 0.85f * risk) / (d + 1.5f);
        if (s.object == target_) value *= 1.3f;  // hold a choice instead of dithering between two
        if (value > bestValue) {
            bestValue = value;
            best = &s;
        }
    }
    vec3 want(0.0f);
    if (best) {
        target_ = best->object;
        // Lead a moving target a little.
        const vec3 to = best->position + best->forward * 0.4f - p;
        if (glm::length(to) > 1e-3f) want = glm::normalize(to);
    } else if (!unseen_.empty()) {
        // Nothing to eat in view: go where the nearest arrow points.
        target_ = nullptr;
        vec3 nearest = unseen_[0];
        for (const vec3& u : unseen_)
            if (glm::length(u - p) < glm::length(nearest - p)) nearest = u;
        want = glm::normalize(nearest - p);
    } else {
        // Nothing worth chasing in sight: sweep the island on a wide circle, where new turtles
        // appear out of view, instead of walking up to an enemy remembered as bigger.
        target_ = nullptr;
        if (retargetFrames_ == 0) {
            patrolAngle_ += 0.9f + 0.4f * Unit(rng_);
            retargetFrames_ = 150;
        }
        const float pr = 0.6f * clamp;
        const vec3 goal(pr * std::sin(patrolAngle_), 0.0f, pr * std::cos(patrolAngle_));
        if (glm::length(goal - p) < 1.5f) retargetFrames_ = 0;
        want = glm::length(goal - p) > 1e-3f ? glm::normalize(goal - p) : wander_;
    }
    // Keep off the rim: the arena holds monsters there and a chaser corners us. The push only ever
    // points inwards (a grown monster starts feeling the rim earlier, never outwards).
    const float r = glm::length(p);
    vec3 inward(0.0f);
    if (r > clamp - 1.5f * (1.0f + myScale))
        inward = -p / std::max(r, 1e-3f) * std::max(0.0f, (r - (clamp - 3.0f)) / 3.0f);

    vec3 dir = want * (1.0f - 0.8f * danger) + flee + inward * 1.2f;
    if (glm::length(dir) < 1e-4f) dir = Flat(meObj->forward());
    dir = glm::normalize(dir);
    in.injectedAxesActive = true;
    in.injectedAxes = vec2(dir.x, dir.z);
}

// ---------------------------------------------------------------- the run
std::vector<LevelResult> RunAutoplay(const AutoplayOptions& options,
                                     const std::function<void(const LevelResult&)>& onLevel) {
    PlatformOptions po;
    po.windowed = false;
    po.world.headless = true;
    po.world.seed = options.seed;
    po.world.fixedDeltaTime = options.frameSeconds;
    po.world.contentDir = options.contentDir.empty() ? FindContentDir() : options.contentDir;

    // A fresh data folder unless one is given: autoplay never touches a player's progress.
    fs::path dataDir = options.dataDir;
    bool removeData = false;
    if (dataDir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "munch-autoplay-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("autoplay: cannot create a temporary data folder");
        dataDir = tmpl;
        removeData = true;
    }
    po.world.dataDir = dataDir.string();
    LoadContentLibraries(po.world.contentDir);

    std::vector<LevelResult> results;
    {
        std::unique_ptr<World> world = CreateWorld(po);
        world->log().echo = false;
        world->MakeCurrent();
        AutoplayBot bot(*world, options.seed);
        ServicesSystem* services = world->system<ServicesSystem>();
        if (options.startLevel >= 0) WriteStored(services->store, keys::kCurrentLevel, options.startLevel);
        world->LoadSceneNow(options.startScene);

        int levelNumber = 0;
        int scene = world->currentScene();
        int coinsBefore = 0;
        int spentBefore = 0;  // the bot's spending when the last attempt began
        int spentThisPlay = 0;
        LevelResult pending;
        bool awaitingCoins = false;
        const int64_t maxFrames =
            static_cast<int64_t>((options.timeoutSeconds + 120.0) * options.levels / options.frameSeconds);
        // --verbose: the swallows, the catches and the rivals left at a timeout, for balancing.
        const bool trace = LogThreshold() == LogLevel::Info;
        int lastKills = -1;
        for (int64_t frame = 0; static_cast<int>(results.size()) < options.levels && frame < maxFrames;
             ++frame) {
            if (options.beforeFrame) options.beforeFrame(*world);
            const AutoplayBot::Phase before = bot.phase();
            bot.Think();
            if (before != AutoplayBot::Phase::Playing && bot.phase() == AutoplayBot::Phase::Playing) {
                // A new attempt: note what it starts from. Coins of the previous win were claimed by now,
                // and the shop on this start screen may have spent some since.
                spentThisPlay = bot.coinsSpent() - spentBefore;
                spentBefore = bot.coinsSpent();
                if (awaitingCoins) {
                    pending.coins = ReadStored(services->store, keys::kCoins) - coinsBefore + spentThisPlay;
                    results.push_back(pending);
                    if (onLevel) onLevel(pending);
                    awaitingCoins = false;
                    if (static_cast<int>(results.size()) >= options.levels) break;
                }
                levelNumber = ReadStored(services->store, keys::kCurrentLevel);
                scene = world->currentScene();
                coinsBefore = ReadStored(services->store, keys::kCoins);
            }
            if (bot.decidedThisFrame() ||
                (bot.phase() == AutoplayBot::Phase::Playing && bot.levelSeconds() > options.timeoutSeconds)) {
                LevelResult r;
                r.index = static_cast<int>(results.size());
                r.levelNumber = levelNumber;
                r.scene = scene;
                r.outcome = bot.phase() == AutoplayBot::Phase::Won    ? LevelOutcome::Win
                            : bot.phase() == AutoplayBot::Phase::Lost ? LevelOutcome::Loss
                                                                      : LevelOutcome::Timeout;
                r.gameSeconds = bot.levelSeconds();
                r.kills = bot.playerKills();
                r.score = bot.playerScore();
                r.spent = spentThisPlay;
                if (r.outcome == LevelOutcome::Loss) {
                    // The swallow made the player a child of its eater; its score is not paid yet.
                    const Object* eater = LevelManager::Instance->playerObj->object()->parent();
                    const PlayerController* epc = eater ? eater->Get<PlayerController>() : nullptr;
                    r.eater = epc ? epc->playerScore : 0;
                }
                if (trace && r.outcome == LevelOutcome::Loss) {
                    const PlayerController* me = LevelManager::Instance->playerObj;
                    Object* eater = me->object()->parent();
                    const PlayerController* epc = eater ? eater->Get<PlayerController>() : nullptr;
                    const vec3 a = me->object()->position();
                    char line[256];
                    std::snprintf(
                        line, sizeof line,
                        "autoplay: caught at t=%.1f by %s (score %d, evolution %d) at (%.1f, %.1f); "
                        "my score %d",
                        r.gameSeconds, eater ? eater->name().c_str() : "?", epc ? epc->playerScore : -1,
                        epc ? epc->currentEvolution : -1, a.x, a.z, r.score);
                    WriteLogLine(LogLevel::Info, line);
                }
                if (trace && r.outcome == LevelOutcome::Timeout) {
                    Object* en = LevelManager::Instance->enemyContainer();
                    for (Object* e : en->children()) {
                        const PlayerController* epc = e->Get<PlayerController>();
                        const vec3 a = e->position();
                        char line[256];
                        std::snprintf(line, sizeof line,
                                      "autoplay: left: %s score %d at (%.1f, %.1f, %.1f) active %d",
                                      e->name().c_str(), epc ? epc->playerScore : -1, a.x, a.y, a.z,
                                      e->activeInHierarchy() ? 1 : 0);
                        WriteLogLine(LogLevel::Info, line);
                    }
                }
                if (r.outcome == LevelOutcome::Win) {
                    pending = r;  // its coins are known once they are claimed
                    awaitingCoins = true;
                } else {
                    results.push_back(r);
                    if (onLevel) onLevel(r);
                }
                if (r.outcome == LevelOutcome::Timeout) {
                    // No button ends a level that goes on: start it again, as a player quitting would.
                    world->LoadScene(0);
                }
            }
            if (awaitingCoins && GameManager::Instance != nullptr) {
                // The reward counts the kills as the level-complete screen read them when it opened: a
                // turtle that a still-growing mouth takes after the win is paid for too.
                Object* panel = GameManager::Instance->levelCompletePanel;
                const auto* screen = panel ? panel->Get<LevelCompletePanelController>() : nullptr;
                if (screen != nullptr && panel->activeInHierarchy()) pending.kills = screen->kills;
            }
            if (trace && bot.phase() == AutoplayBot::Phase::Playing && bot.playerKills() != lastKills) {
                lastKills = bot.playerKills();
                char line[96];
                std::snprintf(line, sizeof line, "autoplay: t=%6.1f kills=%d score=%d", bot.levelSeconds(),
                              lastKills, bot.playerScore());
                WriteLogLine(LogLevel::Info, line);
            }
            world->Step(options.frameSeconds);
        }
        if (awaitingCoins) {
            pending.coins =
                ReadStored(services->store, keys::kCoins) - coinsBefore + (bot.coinsSpent() - spentBefore);
            results.push_back(pending);
            if (onLevel) onLevel(pending);
        }
        // A run that ends on a loss steps on, the bot's hands off, until the level-failed screen has
        // opened and sent the level's fail event (a second or so after the death): the event log then
        // ends with the last level's outcome, as it does after a win.
        if (!results.empty() && results.back().outcome == LevelOutcome::Loss) {
            const auto& records = services->analytics.records();
            auto fails = [&] {
                return std::count_if(records.begin(), records.end(),
                                     [](const ServiceEvent& e) { return e.status == "fail"; });
            };
            const auto before = fails();
            const auto limit = static_cast<int64_t>(30.0 / options.frameSeconds);
            for (int64_t f = 0; f < limit && fails() == before; ++f) world->Step(options.frameSeconds);
        }
    }
    if (removeData) {
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    return results;
}

std::string FormatLevelLine(const LevelResult& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "level %3d  #%-3d scene %d  %-7s %6.1f s  kills %2d  coins %4d  score %3d  spent %4d",
                  r.levelNumber, r.index, r.scene, LevelOutcomeName(r.outcome), r.gameSeconds, r.kills,
                  r.coins, r.score, r.spent);
    return buf;
}

std::string FormatSummary(const std::vector<LevelResult>& results) {
    int wins = 0, losses = 0, timeouts = 0, kills = 0, coins = 0, spent = 0;
    std::vector<double> times;
    for (const LevelResult& r : results) {
        wins += r.outcome == LevelOutcome::Win;
        losses += r.outcome == LevelOutcome::Loss;
        timeouts += r.outcome == LevelOutcome::Timeout;
        kills += r.kills;
        coins += r.coins;
        spent += r.spent;
        times.push_back(r.gameSeconds);
    }
    double median = 0.0;
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    }
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "%zu levels: %d wins, %d losses, %d timeouts; median %.1f s; kills %d; coins %d earned, %d "
                  "spent",
                  results.size(), wins, losses, timeouts, median, kills, coins, spent);
    return buf;
}

}  // namespace munch
