// Particles and trails. Emitters are described in content (content/particles/NAME.json: a burst
// count and/or a rate, lifetime, speed, spread around a direction, gravity, drag, size, spin, a colour
// palette, square or round), so the confetti burst and the evolution puff are data. Particles live
// in a fixed pool per emitter; trails keep a fixed ring of points: no allocation in steady play.
// An emitter with playOnHide bursts where its object is hidden and draws that burst while the object
// stays hidden (the crumbs of a swallowed monster, which is hidden the moment it reaches the mouth).
// Both advance on scaled game time in the render system's step, so slow motion slows them too.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

struct ParticleEffectDesc {
    std::string name;
    int burst = 30;             // particles at Play
    float rate = 0.0f;          // particles per second while playing
    float duration = 0.0f;      // seconds the rate runs; 0 = until stopped
    vec2 lifetime{1.0f, 1.5f};  // seconds, uniform in [min, max]
    vec2 speed{2.0f, 4.0f};
    vec3 direction{0, 1, 0};
    float spreadDegrees = 45.0f;  // cone half angle around direction
    float gravity = -9.8f;        // world units / s^2 along y
    float drag = 0.0f;            // fraction of speed lost per second
    vec2 size{0.1f, 0.2f};
    vec2 spin{-6.0f, 6.0f};  // radians per second
    float growth = 0.0f;     // size change per second (puffs grow)
    bool fade = true;        // alpha to 0 over the life
    ParticleShape shape = ParticleShape::Square;
    std::vector<Color> colors{Color(1.0f)};
    int maxParticles = 256;
};

ParticleEffectDesc ParseParticleEffect(std::string_view json, const std::string& origin);

class ParticleLibrary {
  public:
    void Add(ParticleEffectDesc d) { byName_[d.name] = std::move(d); }
    const ParticleEffectDesc* Find(std::string_view name) const;
    void LoadFolder(const std::string& folder);
    static ParticleLibrary& main();

  private:
    std::unordered_map<std::string, ParticleEffectDesc> byName_;
};

class ParticleEmitter : public Component {
  public:
    static void Reflect(Reflector<ParticleEmitter>& r);

    std::string effect;       // name in the particle library
    bool playOnAwake = true;  // play whenever the object becomes active
    Color tint{0.0f};         // alpha > 0: every particle takes this colour (a puff in the monster's colour)
    bool playOnHide = false;  // burst when the object is hidden while it stays in the scene (not on removal)

    // Picks the effect by name; an unknown name is an error naming the object and the effect.
    void SetEffect(const std::string& name);
    void Play();
    void Stop();  // stops emitting; live particles finish their lives
    bool isPlaying() const { return playing_; }
    size_t aliveCount() const { return alive_; }
    // Whether the render system draws the particles: while the object is shown, or a hide burst.
    bool drawn() const;
    // Advances by dt seconds of game time (the render system calls it every frame).
    void Simulate(float dt);
    void AppendTo(std::vector<ParticleItem>& out) const;

    void OnAttach() override;
    void OnDetach() override;
    void OnActiveChanged(bool active) override;

  private:
    struct P {
        vec3 pos, vel;
        float age, life, size, rot, spin;
        Color color;
    };
    void Spawn(const ParticleEffectDesc& d, int count);
    const ParticleEffectDesc* desc_ = nullptr;
    std::vector<P> pool_;
    size_t alive_ = 0;
    bool playing_ = false;
    bool hideBurst_ = false;  // the live particles are a burst made at the last hide
    float elapsed_ = 0.0f, carry_ = 0.0f;
    uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

class TrailRenderer : public Component {
  public:
    static void Reflect(Reflector<TrailRenderer>& r);

    float time = 0.4f;           // seconds a point lives
    float width = 0.3f;          // world units at the head
    Color color{1, 1, 1, 0.6f};  // at the head; fades to endColor
    Color endColor{1, 1, 1, 0.0f};
    float minVertexDistance = 0.1f;

    void Simulate(float dt);
    void AppendTo(std::vector<TrailPoint>& points, std::vector<TrailRange>& ranges) const;
    void Clear() { count_ = 0; }

    void OnAttach() override;
    void OnDetach() override;

  private:
    static constexpr int kCapacity = 64;
    struct Pt {
        vec3 pos;
        float age;
    };
    Pt ring_[kCapacity]{};
    int head_ = 0, count_ = 0;
};

}  // namespace munch
