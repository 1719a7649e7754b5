// Agent step. Cheap frames integrate velocity towards the cached corner (x-z, height eased towards
// the corner's), so most frames cost a few flops; full steps put the agent back on the surface with
// dtPathCorridor::movePosition, which is also how a position moved by game code is taken over
// without being undone. Rotation turns the object about world up only, keeping any tilt it has.
#include "platform/nav/corridor_agents.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/nav/corridor_shortcuts.h"
#include "platform/nav/nav_mesh.h"

namespace munch {

static_assert(std::is_same_v<dtPolyRef, uint32_t>, "Debian's Detour uses 32-bit polygon references");

namespace {

constexpr int kMaxPath = 256;
constexpr float kReplanDistance = 1.0f;     // destination moves beyond this re-plan the path...
constexpr float kReplanFraction = 0.25f;    // ...or beyond this share of the way still to go
constexpr float kRetargetDistance = 0.02f;  // smaller moves are ignored, bigger ones slide the end
constexpr uint64_t kResyncPeriod = 8;       // frames between staggered full steps

vec3 Approach(const vec3& current, const vec3& target, float maxDelta) {
    const vec3 d = target - current;
    const float len = glm::length(d);
    return len <= maxDelta || len < 1e-9f ? target : current + d * (maxDelta / len);
}

}  // namespace

CorridorAgents::CorridorAgents(const NavMesh& mesh) : mesh_(mesh), meshVersion_(mesh.version()) {
    pathScratch_.resize(kMaxPath);
}

CorridorAgents::~CorridorAgents() = default;

AgentId CorridorAgents::Add(const AgentParams& params, const vec3& position, const quat& rotation) {
    AgentId id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = AgentId(agents_.size());
        agents_.emplace_back();
        stepping_.push_back(0);
        corridors_.push_back(std::make_unique<dtPathCorridor>());
        corridors_.back()->init(kMaxPath);
    }
    Agent& a = agents_[id];
    a = Agent{};
    a.used = true;
    a.params = params;
    a.pos = a.written = position;
    a.rot = rotation;
    UpdateStepping(id);
    return id;
}

void CorridorAgents::Remove(AgentId id) {
    if (!valid(id)) return;
    agents_[id].used = false;
    UpdateStepping(id);
    free_.push_back(id);
}

void CorridorAgents::SetDestination(AgentId id, const vec3& destination) {
    Agent& a = agents_[id];
    if (!a.hasDest) a.needPlan = true;
    a.hasDest = true;
    a.dest = destination;
}

void CorridorAgents::ClearDestination(AgentId id) {
    Agent& a = agents_[id];
    a.hasDest = false;
    a.cornerCount = 0;
}

void CorridorAgents::SetEnabled(AgentId id, bool enabled) {
    Agent& a = agents_[id];
    if (a.enabled == enabled) return;
    a.enabled = enabled;
    UpdateStepping(id);
    a.vel = vec3(0.0f);
    if (enabled) a.needReset = true;
}

bool CorridorAgents::hasPath(AgentId id) const {
    return agents_[id].cornerCount > 0;
}

vec3 CorridorAgents::pathEnd(AgentId id) const {
    const float* t = corridors_[id]->getTarget();
    return vec3(t[0], t[1], t[2]);
}

bool CorridorAgents::arrived(AgentId id) const {
    const Agent& a = agents_[id];
    if (!a.hasDest || !a.onMesh || a.needPlan || a.needReset) return false;
    // Detour drops corners closer than a centimetre, so at the end there may be none left: compare
    // with the corridor's target.
    const vec3 d = pathEnd(id) - a.pos;
    return std::sqrt(d.x * d.x + d.z * d.z) <= a.params.stoppingDistance + 0.05f;
}

bool CorridorAgents::Reset(Agent& a, dtPathCorridor& c) {
    dtNavMeshQuery* q = mesh_.detourQuery();
    const dtQueryFilter* filter = mesh_.detourFilter();
    a.cornerEnd = {};  // the mesh may have changed under the polygon references
    const float r = std::max(a.params.radius, 0.5f);
    const float small[3] = {2.0f * r, 4.0f, 2.0f * r};
    dtPolyRef ref = 0;
    float nearest[3];
    q->findNearestPoly(&a.pos.x, small, filter, &ref, nearest);
    if (!ref) {
        // Far off the mesh (placed by hand, or the mesh shrank under it): look across the whole mesh.
        const vec3 span = mesh_.boundsMax() - mesh_.boundsMin();
        const float big[3] = {span.x + 1.0f, span.y + 8.0f, span.z + 1.0f};
        q->findNearestPoly(&a.pos.x, big, filter, &ref, nearest);
    }
    a.cornerCount = 0;
    a.vel = vec3(0.0f);
    if (!ref) {
        a.onMesh = false;
        return false;
    }
    c.reset(ref, nearest);
    a.pos = a.written = vec3(nearest[0], nearest[1], nearest[2]);
    a.onMesh = true;
    a.needReset = false;
    a.needPlan = a.hasDest;
    return true;
}

void CorridorAgents::Plan(Agent& a, dtPathCorridor& c) {
    ++replans_;
    dtNavMeshQuery* q = mesh_.detourQuery();
    const dtQueryFilter* filter = mesh_.detourFilter();
    a.needPlan = false;
    a.targetMoved = false;
    a.planned = a.dest;
    a.needFull = true;
    dtPolyRef endRef = 0;
    float endPos[3];
    const float small[3] = {2.0f, 4.0f, 2.0f};
    q->findNearestPoly(&a.dest.x, small, filter, &endRef, endPos);
    if (!endRef) {
        const vec3 span = mesh_.boundsMax() - mesh_.boundsMin();
        const float big[3] = {span.x + 1.0f, span.y + 8.0f, span.z + 1.0f};
        q->findNearestPoly(&a.dest.x, big, filter, &endRef, endPos);
    }
    const dtPolyRef startRef = c.getFirstPoly();
    int n = 0;
    if (endRef && startRef) {
        // One short of the corridor's capacity: setCorridor asserts a path shorter than it.
        q->findPath(startRef, endRef, c.getPos(), endPos, filter, pathScratch_.data(), &n, kMaxPath - 1);
    }
    if (n == 0) {
        // No way there: stay, with the corridor on the current polygon.
        c.reset(startRef, c.getPos());
        a.cornerCount = 0;
        return;
    }
    if (pathScratch_[size_t(n - 1)] != endRef) {
        // Partial path: aim at the reachable point nearest the destination.
        q->closestPointOnPoly(pathScratch_[size_t(n - 1)], endPos, endPos, nullptr);
    }
    c.setCorridor(endPos, pathScratch_.data(), n);
}

void CorridorAgents::FullStep(Agent& a, dtPathCorridor& c, bool optimize) {
    ++fullSteps_;
    dtNavMeshQuery* q = mesh_.detourQuery();
    const dtQueryFilter* filter = mesh_.detourFilter();
    a.needFull = false;
    const std::vector<float>& flat = mesh_.flatHeights();
    const bool inside =
        MoveWithinPolygon(*q, c, kMaxPath, &a.pos.x, flat.data(), int(flat.size()), pathScratch_.data());
    if (!inside) c.movePosition(&a.pos.x, q, filter);
    const float* p = c.getPos();
    a.pos = vec3(p[0], p[1], p[2]);
    if (!a.hasDest) {
        a.cornerCount = 0;
        return;
    }
    if (a.targetMoved) {
        c.moveTargetPosition(&a.dest.x, q, filter);
        a.targetMoved = false;
    }
    float verts[3 * 3];
    unsigned char flags[3];
    dtPolyRef polys[3];
    // A move within the first polygon leaves the position inside it (moving the target keeps both).
    int n = SinglePolygonCorners(*q, c, a.cornerEnd, verts, inside);
    if (n >= 0) {
        flags[0] = DT_STRAIGHTPATH_END;
    } else {
        n = c.findCorners(verts, flags, polys, 3, q, filter);
        if (n > 1 && optimize) {
            // Straighten the corridor towards the corner after next when it is in sight.
            c.optimizePathVisibility(&verts[3], 30.0f * a.params.radius, q, filter);
            n = c.findCorners(verts, flags, polys, 3, q, filter);
        }
    }
    a.cornerCount = std::min(n, 2);
    a.lastIsEnd = false;
    for (int i = 0; i < a.cornerCount; ++i) {
        a.corner[i] = vec3(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]);
        if (flags[i] & DT_STRAIGHTPATH_END) {
            a.cornerCount = i + 1;
            a.lastIsEnd = true;
        }
    }
}

void CorridorAgents::Steer(Agent& a, float dt) {
    const AgentParams& P = a.params;
    vec3 desired(0.0f);
    float remaining = 0.0f;
    bool atEnd = false;
    vec3 target = a.pos;
    float dist = 0.0f;  // x-z distance to the corner
    if (a.cornerCount > 0) {
        target = a.corner[0];
        vec3 d(target.x - a.pos.x, 0.0f, target.z - a.pos.z);
        dist = std::sqrt(d.x * d.x + d.z * d.z);
        atEnd = a.lastIsEnd && a.cornerCount == 1;
        const float reach = std::max(0.05f, P.speed * dt * 1.5f);
        if (!atEnd && dist < reach) {
            // Passed a corner: head for the next one and refresh the corners on the next frame.
            if (a.cornerCount > 1) {
                a.corner[0] = a.corner[1];
                a.cornerCount = 1;
                atEnd = a.lastIsEnd;
                target = a.corner[0];
                d = vec3(target.x - a.pos.x, 0.0f, target.z - a.pos.z);
                dist = std::sqrt(d.x * d.x + d.z * d.z);
            }
            a.needFull = true;
        }
        remaining = atEnd ? dist - P.stoppingDistance : dist;
        if (remaining > 1e-3f && dist > 1e-6f) {
            float speed = P.speed;
            if (atEnd)
                speed =
                    std::min(std::min(speed, std::sqrt(2.0f * P.acceleration * remaining)), remaining / dt);
            desired = d / dist * speed;
        }
    }
    a.vel = Approach(a.vel, desired, P.acceleration * dt);
    vec3 stepV = a.vel * dt;
    const float stepLen = std::sqrt(stepV.x * stepV.x + stepV.z * stepV.z);
    if (atEnd && stepLen > std::max(remaining, 0.0f)) {
        stepV *= std::max(remaining, 0.0f) / stepLen;
        if (remaining <= 1e-3f) a.vel = vec3(0.0f);
    }
    a.pos.x += stepV.x;
    a.pos.z += stepV.z;
    // Height eases towards the corner's over the x-z distance to it before the move (none without
    // a corner: the position itself, at distance 0 or NaN, was the target).
    if (dist > 1e-6f) a.pos.y += (target.y - a.pos.y) * std::min(1.0f, stepLen / dist);

    // Turn towards where it is heading, about world up, by at most angularSpeed * dt. Done with
    // half-angle quaternions so that the common case (already facing it) costs no trigonometry.
    const vec3 heading = glm::dot(desired, desired) > 1e-8f ? desired : a.vel;
    const vec2 h(heading.x, heading.z);
    const vec3 f3 = a.rot * vec3(0, 0, 1);
    const vec2 f(f3.x, f3.z);
    const float hl2 = glm::dot(h, h), fl2 = glm::dot(f, f);
    if (hl2 > 1e-8f && fl2 > 1e-8f) {
        const vec2 hn = h / std::sqrt(hl2), fn = f / std::sqrt(fl2);
        const float c = glm::dot(fn, hn);
        const float side = fn.y * hn.x - fn.x * hn.y;  // sign of the yaw from f to h (y up)
        if (c < 0.999999f) {
            if (a.turnDt != dt || a.turnSpeed != P.angularSpeed) {
                const float maxTurn = std::min(glm::radians(P.angularSpeed) * dt, 3.1415926f);
                a.turnDt = dt;
                a.turnSpeed = P.angularSpeed;
                a.turnCos = std::cos(maxTurn);
                a.turnCosHalf = std::cos(0.5f * maxTurn);
                a.turnSinHalf = std::sin(0.5f * maxTurn);
            }
            quat turn;
            if (c >= a.turnCos) {
                // Within reach: the exact turn, from cos of the angle to cos and sin of its half.
                const float ch = std::sqrt(std::max(0.0f, 0.5f * (1.0f + c)));
                const float sh = std::sqrt(std::max(0.0f, 0.5f * (1.0f - c)));
                turn = quat(ch, 0.0f, side >= 0.0f ? sh : -sh, 0.0f);
            } else {
                turn = quat(a.turnCosHalf, 0.0f, side >= 0.0f ? a.turnSinHalf : -a.turnSinHalf, 0.0f);
            }
            a.rot = glm::normalize(turn * a.rot);
        }
    }
}

void CorridorAgents::Step(float dt, uint64_t frame) {
    if (!mesh_.valid()) return;
    if (mesh_.version() != meshVersion_) OnRebake();
    if (!(dt > 0.0f)) return;
    for (AgentId id = 0; id < agents_.size(); ++id) {
        if (!stepping_[id]) continue;
        Agent& a = agents_[id];
        dtPathCorridor& c = *corridors_[id];
        if (a.needReset && !Reset(a, c)) continue;
        if (a.hasDest) {
            // A far destination that moved a little only slides the corridor's end; the path is
            // planned again once the move is large against the way still to go.
            const vec3 moved = a.dest - a.planned;
            const float d2 = glm::dot(moved, moved);
            // The limit is at least kReplanDistance (1), so a move within it needs no square root.
            bool replan = a.needPlan;
            if (!replan && d2 > kReplanDistance * kReplanDistance) {
                const vec3 togo = a.planned - a.pos;
                const float limit =
                    std::max(kReplanDistance, kReplanFraction * std::sqrt(togo.x * togo.x + togo.z * togo.z));
                replan = d2 > limit * limit;
            }
            if (replan) {
                Plan(a, c);
            } else if (d2 > kRetargetDistance * kRetargetDistance) {
                a.targetMoved = true;
            }
        }
        // Visibility optimisation after a re-plan or at a corner, and on every other re-sync.
        if (a.needFull) {
            FullStep(a, c, true);
        } else if ((frame + id) % kResyncPeriod == 0) {
            FullStep(a, c, (frame + id) % (2 * kResyncPeriod) == 0);
        }
        Steer(a, dt);
        a.written = a.pos;
    }
}

void CorridorAgents::OnRebake() {
    meshVersion_ = mesh_.version();
    for (AgentId id = 0; id < agents_.size(); ++id) {
        Agent& a = agents_[id];
        if (!a.used) continue;
        a.needReset = true;
        a.cornerCount = 0;
        // Enabled agents move to the new mesh now; a disabled one (a monster being swallowed) is left
        // where the game holds it and looked up when it is enabled again.
        if (a.enabled && mesh_.valid()) Reset(a, *corridors_[id]);
    }
}

}  // namespace munch
