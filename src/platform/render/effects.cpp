// Particle emitters and trails; see effects.h. Random draws use the emitter's own generator so that
// visual effects never disturb the game's seeded random source.
#include "platform/render/effects.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/render/content_file.h"
#include "platform/render/render_system.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {

// ---------------------------------------------------------------- descriptions
ParticleEffectDesc ParseParticleEffect(std::string_view text, const std::string& origin) {
    using nlohmann::json;
    json doc = detail::ParseContentJson(text, "particles", origin);
    // Does not return: the code after each call relies on the check having passed. The key is a
    // path below the document root, such as colors/2.
    auto fail = [&](const std::string& key, const std::string& what) {
        throw std::runtime_error("particles '" + origin + "' /" + key + ": " + what);
    };
    if (!doc.is_object()) fail("", "expects an object");
    ParticleEffectDesc d;
    if (!doc.contains("name") || !doc["name"].is_string()) fail("name", "expects a string");
    d.name = doc["name"].get<std::string>();
    // An absent key leaves the description's default in place; only a value of the wrong type is
    // an error.
    auto num = [&](const char* k, float& out) {
        if (!doc.contains(k)) return;
        if (!doc[k].is_number()) fail(k, "expects a number, got " + doc[k].dump());
        out = doc[k].get<float>();
    };
    // A single number sets both ends, so 3 becomes (3, 3) and RandIn then yields a constant.
    auto range = [&](const char* k, vec2& out) {
        if (!doc.contains(k)) return;
        const json& v = doc[k];
        if (v.is_number()) {
            out = vec2(v.get<float>());
        } else if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
            out = vec2(v[0].get<float>(), v[1].get<float>());
        } else {
            fail(k, "expects a number or [min, max], got " + v.dump());
        }
    };
    // The integer counts pass through floats so that num can read them too; a fraction is cut off,
    // 12.7 giving 12.
    float burst = static_cast<float>(d.burst), maxP = static_cast<float>(d.maxParticles);
    num("burst", burst);
    num("maxParticles", maxP);
    d.burst = std::max(0, static_cast<int>(burst));
    // The lower bound leaves room for at least one particle in the pool that SetEffect sizes from
    // this.
    d.maxParticles = std::clamp(static_cast<int>(maxP), 1, 4096);
    num("rate", d.rate);
    num("duration", d.duration);
    num("spread", d.spreadDegrees);
    num("gravity", d.gravity);
    num("drag", d.drag);
    num("growth", d.growth);
    range("lifetime", d.lifetime);
    range("speed", d.speed);
    range("size", d.size);
    range("spin", d.spin);
    if (doc.contains("direction")) {
        const json& v = doc["direction"];
        if (!v.is_array() || v.size() != 3) fail("direction", "expects [x, y, z]");
        // Spawn uses the direction as the unit axis of its cone, so length carries no meaning
        // here; speed sets the pace.
        d.direction = glm::normalize(vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>()));
    }
    if (doc.contains("fade")) d.fade = doc["fade"].get<bool>();
    if (doc.contains("shape")) {
        const std::string s = doc["shape"].get<std::string>();
        if (s == "square")
            d.shape = ParticleShape::Square;
        else if (s == "circle")
            d.shape = ParticleShape::Circle;
        else
            fail("shape", "expects \"square\" or \"circle\", got \"" + s + "\"");
    }
    if (doc.contains("colors")) {
        const json& c = doc["colors"];
        if (!c.is_array() || c.empty()) fail("colors", "expects a non-empty array of \"#RRGGBB\"");
        // Listed colours replace the defaults instead of joining them. The list stays non-empty,
        // which Spawn needs to pick from it.
        d.colors.clear();
        for (size_t i = 0; i < c.size(); ++i) {
            auto col = c[i].is_string() ? ParseHexColor(c[i].get<std::string>()) : std::nullopt;
            if (!col) fail("colors/" + std::to_string(i), "expects a colour \"#RRGGBB\", got " + c[i].dump());
            d.colors.push_back(*col);
        }
    }
    // Both values are known only now. A burst of 50 with maxParticles 20 becomes 20.
    d.burst = std::min(d.burst, d.maxParticles);
    return d;
}

const ParticleEffectDesc* ParticleLibrary::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &it->second;
}

void ParticleLibrary::LoadFolder(const std::string& folder) {
    // A bad file throws out of the loop, after the files sorted before it have been handed to Add.
    for (const auto& f : detail::ContentJsonFiles(folder)) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        Add(ParseParticleEffect(ss.str(), f.string()));
    }
}

ParticleLibrary& ParticleLibrary::main() {
    static ParticleLibrary lib;
    return lib;
}

// ---------------------------------------------------------------- emitter
namespace {
// A xorshift step. A zero state would stay zero for good, so the seed must be non-zero. The top 24
// bits fit a float exactly, which keeps the result in 0 up to but not including 1.
float Rand01(uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<float>(s >> 40) / static_cast<float>(1ull << 24);
}
float RandIn(uint64_t& s, const vec2& r) {
    return r.x + (r.y - r.x) * Rand01(s);
}
}  // namespace

void ParticleEmitter::Reflect(Reflector<ParticleEmitter>& r) {
    r.field("effect", &ParticleEmitter::effect)
        .field("playOnAwake", &ParticleEmitter::playOnAwake)
        .field("tint", &ParticleEmitter::tint)
        .field("playOnHide", &ParticleEmitter::playOnHide)
        .op("Play", &ParticleEmitter::Play)
        .op("Stop", &ParticleEmitter::Stop);
}

// Changes the effect without restarting it: live particles carry on under the new description. An
// unknown name throws with desc_ already null, and the other methods treat that as having nothing
// to play.
void ParticleEmitter::SetEffect(const std::string& name) {
    effect = name;
    desc_ = ParticleLibrary::main().Find(name);
    if (!desc_)
        throw std::runtime_error("render/particles: object '" + object()->path() + "' names effect '" + name +
                                 "', which content/particles/ does not define");
    pool_.resize(static_cast<size_t>(desc_->maxParticles));
    // A smaller pool drops the particles at its end: going from 200 to 50 slots with 120 alive
    // leaves 50.
    alive_ = std::min(alive_, pool_.size());
}

void ParticleEmitter::OnAttach() {
    // splitmix64 of the object's rank: distinct, never-zero streams per emitter.
    uint64_t z = object()->serial() + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Setting the low bit rules out the zero state in which Rand01 would be stuck.
    seed_ = (z ^ (z >> 31)) | 1u;
    RenderSystem::Of(world()).emitters.push_back(this);
    if (effect.empty()) return;  // added from code: SetEffect comes next
    SetEffect(effect);
    if (playOnAwake && isActiveAndEnabled()) Play();
}

void ParticleEmitter::OnDetach() {
    if (RenderSystem* rs = world().system<RenderSystem>()) RenderSystem::Remove(rs->emitters, this);
}

// Hiding discards the live particles first, so a hide burst has the whole pool to itself. playing_
// stays false, so that burst only ages out, while hideBurst_ keeps drawn() true for an object that
// is no longer active.
void ParticleEmitter::OnActiveChanged(bool active) {
    hideBurst_ = false;
    if (active && playOnAwake) Play();
    if (!active) {
        playing_ = false;
        alive_ = 0;
        // A removal takes the object out of the scene before it goes inactive: no burst then.
        if (playOnHide && desc_ && object()->inScene()) {
            Spawn(*desc_, desc_->burst);
            hideBurst_ = alive_ > 0;
        }
    }
}

// Restarts the emission clock and adds a burst on top of the particles still alive; calling it
// repeatedly fills the pool.
void ParticleEmitter::Play() {
    if (!desc_) return;
    playing_ = true;
    elapsed_ = carry_ = 0.0f;
    Spawn(*desc_, desc_->burst);
}

// Ends emission only; particles already out live on until their age runs out.
void ParticleEmitter::Stop() {
    playing_ = false;
}

bool ParticleEmitter::drawn() const {
    return hideBurst_ || object()->activeInHierarchy();
}

// Adds particles behind the live ones at the object's current position. Once the pool is full the
// rest of the count is dropped, not postponed.
void ParticleEmitter::Spawn(const ParticleEffectDesc& d, int count) {
    const vec3 origin = object()->position();
    // Any vector not parallel to the direction, to build the cone's frame.
    const vec3 helper = std::fabs(d.direction.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    // With a unit direction, u and v are unit vectors at right angles to it and to each other, so
    // dir below has length 1 too.
    const vec3 u = glm::normalize(glm::cross(d.direction, helper)), v = glm::cross(d.direction, u);
    const float spread = glm::radians(d.spreadDegrees);
    for (int i = 0; i < count && alive_ < pool_.size(); ++i) {
        P& p = pool_[alive_++];
        // The square root evens out the density across the cone, which would otherwise crowd at
        // the axis: a draw of 0.25 already gives half the spread.
        const float theta = spread * std::sqrt(Rand01(seed_)), phi = 6.2831853f * Rand01(seed_);
        const vec3 dir =
            d.direction * std::cos(theta) + (u * std::cos(phi) + v * std::sin(phi)) * std::sin(theta);
        p.pos = origin;
        p.vel = dir * RandIn(seed_, d.speed);
        p.age = 0.0f;
        // The floor keeps life above zero, since AppendTo divides by it.
        p.life = std::max(0.01f, RandIn(seed_, d.lifetime));
        p.size = RandIn(seed_, d.size);
        p.rot = 6.2831853f * Rand01(seed_);
        p.spin = RandIn(seed_, d.spin);
        // A tint with any alpha overrides the effect's palette. Otherwise the draw scales to an
        // index: 0.5 with three colours gives 1.
        p.color = tint.w > 0.0f
                      ? tint
                      : d.colors[static_cast<size_t>(Rand01(seed_) * static_cast<float>(d.colors.size())) %
                                 d.colors.size()];
    }
}

// Emits first and then ages and moves everything, so particles born in this step already advance
// by dt.
void ParticleEmitter::Simulate(float dt) {
    if (!desc_) return;
    const ParticleEffectDesc& d = *desc_;
    if (playing_ && d.rate > 0.0f) {
        elapsed_ += dt;
        // A duration of zero or less means emission goes on until stopped. The step that passes
        // the limit emits nothing.
        if (d.duration > 0.0f && elapsed_ > d.duration) {
            playing_ = false;
        } else {
            // The fraction left over waits for later steps, so the rate holds at any step length:
            // 50 per second at 0.03 s gives 1.5, spawning 1 now and 2 next time.
            carry_ += d.rate * dt;
            const int n = static_cast<int>(carry_);
            carry_ -= static_cast<float>(n);
            Spawn(d, n);
        }
    } else if (playing_ && alive_ == 0) {
        playing_ = false;  // a finished burst
    }
    // Tested before the ageing loop, so the step that removes the last particle leaves the flag
    // set and the following one clears it.
    if (alive_ == 0) hideBurst_ = false;
    // Clamped so that strong drag stops a particle instead of reversing it: drag 3 over 0.5 s
    // would give -0.5.
    const float dragK = std::max(0.0f, 1.0f - d.drag * dt);
    for (size_t i = 0; i < alive_;) {
        P& p = pool_[i];
        p.age += dt;
        if (p.age >= p.life) {
            // The index stays put because the particle moved into this slot has not been simulated
            // yet.
            p = pool_[--alive_];  // swap-remove keeps the pool dense
            continue;
        }
        // Velocity changes before position, so this step's gravity and drag already act on the
        // move.
        p.vel.y += d.gravity * dt;
        p.vel *= dragK;
        p.pos += p.vel * dt;
        p.rot += p.spin * dt;
        p.size = std::max(0.0f, p.size + d.growth * dt);
        ++i;
    }
}

void ParticleEmitter::AppendTo(std::vector<ParticleItem>& out) const {
    if (!desc_) return;
    for (size_t i = 0; i < alive_; ++i) {
        const P& p = pool_[i];
        Color c = p.color;
        // Fades linearly with age: 0.5 s into a 2 s life leaves 75% of the alpha. Simulate removes
        // a particle once age reaches life, so the factor stays above zero.
        if (desc_->fade) c.w *= 1.0f - p.age / p.life;
        out.push_back(ParticleItem{p.pos, p.size, p.rot, c, desc_->shape});
    }
}

// ---------------------------------------------------------------- trail
void TrailRenderer::Reflect(Reflector<TrailRenderer>& r) {
    r.field("time", &TrailRenderer::time)
        .field("width", &TrailRenderer::width)
        .field("color", &TrailRenderer::color)
        .field("endColor", &TrailRenderer::endColor)
        .field("minVertexDistance", &TrailRenderer::minVertexDistance);
}

void TrailRenderer::OnAttach() {
    RenderSystem::Of(world()).trails.push_back(this);
}
void TrailRenderer::OnDetach() {
    if (RenderSystem* rs = world().system<RenderSystem>()) RenderSystem::Remove(rs->trails, this);
}

// Ages the points, drops expired ones from the tail, then records or moves the head. head_ is the
// newest point and older ones lie behind it in the ring, so ages rise towards the tail and
// checking only the oldest is enough.
void TrailRenderer::Simulate(float dt) {
    // Adding kCapacity keeps the remainder from going negative: head_ 1 and i 3 wrap to kCapacity
    // - 2.
    for (int i = 0; i < count_; ++i) ring_[(head_ - i + kCapacity) % kCapacity].age += dt;
    while (count_ > 0 && ring_[(head_ - count_ + 1 + kCapacity) % kCapacity].age > time) --count_;
    const vec3 p = object()->position();
    if (count_ == 0 || glm::distance(ring_[head_].pos, p) >= minVertexDistance) {
        head_ = (head_ + 1) % kCapacity;
        ring_[head_] = Pt{p, 0.0f};
        // In a full ring the new head has overwritten the oldest point, so the count stays at
        // kCapacity.
        count_ = std::min(count_ + 1, kCapacity);
    } else {
        // Its age is not reset, so at a standstill the head expires as well and the empty case
        // above starts a new point.
        ring_[head_].pos = p;  // the head follows the object between recorded points
    }
}

void TrailRenderer::AppendTo(std::vector<TrailPoint>& points, std::vector<TrailRange>& ranges) const {
    // A ribbon needs two points to span a segment.
    if (count_ < 2) return;
    const uint32_t first = static_cast<uint32_t>(points.size());
    for (int i = count_ - 1; i >= 0; --i) {  // oldest first
        const Pt& q = ring_[(head_ - i + kCapacity) % kCapacity];
        // 0 at a fresh point, 1 at one about to expire. With time 0.5, an age of 0.25 gives half
        // the width and an even mix of the colours. A time of zero avoids the division and yields
        // zero width.
        const float t = time > 0.0f ? std::clamp(q.age / time, 0.0f, 1.0f) : 1.0f;
        points.push_back(TrailPoint{q.pos, width * (1.0f - t), glm::mix(color, endColor, t)});
    }
    // Trails share one point array, so the range starts where it ended before this trail appended.
    ranges.push_back(TrailRange{first, static_cast<uint32_t>(count_)});
}

MUNCH_REGISTER(ParticleEmitter);
MUNCH_REGISTER(TrailRenderer);

}  // namespace munch
