// NavSurface, NavObstacle and NavAgent: scene fields, gathering the bake input from the scene, and
// binding agents to the corridor agents of their surface.
#include <algorithm>
#include <cmath>

#include "platform/nav/corridor_agents.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_system.h"
#include "platform/scene/object.h"

namespace munch {

namespace {
// Turns scene components into input for the mesh bake and moves agents along the result. A surface
// gathers its ground and the active obstacles into a snapshot, then builds its mesh from that at
// once or when the mesh is first needed. Each navigation step binds loose agents to a baked
// surface, passes their poses and settings in, steps the surfaces, and writes the new poses back
// to the objects. The agent lists run in parallel and are indexed by an agent's slot, so they have
// to grow, shrink and compact together.
NavSurface::GroundSource& GroundSourceSlot() {
    static NavSurface::GroundSource source;
    return source;
}
}  // namespace

// --- NavSurface ---

void NavSurface::Reflect(Reflector<NavSurface>& r) {
    r.field("discRadius", &NavSurface::discRadius)
        .field("discSegments", &NavSurface::discSegments)
        .field("vertices", &NavSurface::vertices)
        .field("indices", &NavSurface::indices)
        .field("cellSize", &NavSurface::cellSize)
        .field("cellHeight", &NavSurface::cellHeight)
        .field("agentRadius", &NavSurface::agentRadius)
        .field("agentHeight", &NavSurface::agentHeight)
        .field("agentMaxClimb", &NavSurface::agentMaxClimb)
        .field("agentMaxSlope", &NavSurface::agentMaxSlope)
        .op("BakeGround", &NavSurface::BakeGroundOp);
}

// The agents keep a reference to the mesh object, so mesh_ has to be declared, and thus
// constructed, before agents_. Later bakes work on this same object, which keeps that reference
// valid.
NavSurface::NavSurface()
    : mesh_(std::make_unique<NavMesh>()), agents_(std::make_unique<CorridorAgents>(*mesh_)) {}
NavSurface::~NavSurface() = default;

void NavSurface::SetGroundSource(GroundSource source) {
    GroundSourceSlot() = std::move(source);
}

// A self-contained copy of the bake input: moving an obstacle or editing a field after the request
// does not change what gets built.
struct NavSurface::PendingBake {
    std::vector<vec3> verts;
    std::vector<uint32_t> idx;
    std::vector<NavObstacleBox> boxes;
    NavBakeSettings settings;
    uint64_t frame = 0;  // the frame it was asked in
};

bool NavSurface::baked() const {
    BuildPending();
    return mesh_->valid();
}

void NavSurface::OnAttach() {
    NavSystem::Of(object()->world()).Register(*this);
}
// Looks the system up without creating it, unlike attaching, so a detach never adds a system to
// the world.
void NavSurface::OnDetach() {
    if (NavSystem* ns = object()->world().system<NavSystem>()) ns->Unregister(*this);
}

std::unique_ptr<NavSurface::PendingBake> NavSurface::Gather() const {
    auto in = std::make_unique<PendingBake>();
    const Object& o = *object();
    World& w = o.world();
    const mat4& toWorld = o.localToWorld();
    std::vector<vec3>& verts = in->verts;
    std::vector<uint32_t>& idx = in->idx;
    if (discRadius > 0.0f) AppendDisc(vec3(0.0f), discRadius, discSegments, verts, idx);
    // The disc's vertices come first, so the field indices are shifted past them: with 49 vertices
    // already in the list, index 2 becomes 51.
    const uint32_t base = uint32_t(verts.size());
    verts.insert(verts.end(), vertices.begin(), vertices.end());
    // A negative index becomes the largest unsigned value. Added to the base it could land on a
    // real vertex instead: -1 with a base of 49 would name vertex 48 of the disc.
    for (int i : indices) idx.push_back(i < 0 ? 0xffffffffu : base + uint32_t(i));
    // Has to run before the ground source is called, because that one appends points already in
    // world space and they would be transformed twice.
    for (vec3& v : verts) v = vec3(toWorld * vec4(v, 1.0f));
    if (const GroundSource& source = GroundSourceSlot()) source(*this, verts, idx);

    if (NavSystem* ns = w.system<NavSystem>()) {
        for (const NavObstacle* ob : ns->obstacles()) {
            if (!ob->isActiveAndEnabled()) continue;  // hidden scenery does not block
            const Object& oo = *ob->object();
            // Stored as centre, rotation and half extents. The absolute value keeps them positive
            // under a mirrored scale: size (2, 1, 4) with scale (1, 1, -3) gives (1, 0.5, 6).
            in->boxes.push_back(
                {oo.TransformPoint(ob->center), oo.rotation(), glm::abs(ob->size * oo.lossyScale()) * 0.5f});
        }
    }
    NavBakeSettings& s = in->settings;
    s.cellSize = cellSize;
    s.cellHeight = cellHeight;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.agentMaxClimb = agentMaxClimb;
    s.agentMaxSlope = agentMaxSlope;
    in->frame = w.time().frameCount;
    return in;
}

bool NavSurface::Build(const PendingBake& in) const {
    const Object& o = *object();
    World& w = o.world();
    std::string error;
    // On failure this returns before any agent is touched, so corridors are reset only after a
    // successful bake.
    if (!mesh_->Bake({in.verts, in.idx, in.boxes}, in.settings, &error)) {
        lastError_ = error;
        w.log().Error("nav surface '" + o.path() + "': bake failed: " + error +
                      (mesh_->valid() ? "; keeping the previous mesh" : "; agents on it stay put"));
        return false;
    }
    lastError_.clear();
    // The order matters: this moves the agents onto the new mesh, and AfterRebake then copies
    // those positions to their objects.
    agents_->OnRebake();
    if (NavSystem* ns = w.system<NavSystem>()) ns->AfterRebake(*const_cast<NavSurface*>(this));
    return true;
}

void NavSurface::BuildPending() const {
    if (!pending_) return;
    // The request is taken out before building, so a call to baked() or mesh() during the build
    // finds nothing pending and does not recurse. It also means a failed bake is not repeated on
    // each later read.
    const std::unique_ptr<PendingBake> in = std::move(pending_);
    Build(*in);
}

bool NavSurface::BakeGround() {
    bakeTried_ = true;
    // Drops an older request, which would otherwise be built later and replace this newer mesh
    // with stale input.
    pending_.reset();
    return Build(*Gather());
}

void NavSurface::RequestBake() {
    // Set whether or not the bake succeeds, so BakePending does not request a failing surface
    // again every frame.
    bakeTried_ = true;
    pending_ = Gather();
    NavSystem* ns = object()->world().system<NavSystem>();
    if (ns != nullptr && ns->HasAgentsOn(*this)) BuildPending();
}

// --- NavObstacle ---

void NavObstacle::Reflect(Reflector<NavObstacle>& r) {
    r.field("center", &NavObstacle::center).field("size", &NavObstacle::size);
}
void NavObstacle::OnAttach() {
    NavSystem::Of(object()->world()).Register(*this);
}
void NavObstacle::OnDetach() {
    if (NavSystem* ns = object()->world().system<NavSystem>()) ns->Unregister(*this);
}

// --- NavAgent ---

void NavAgent::Reflect(Reflector<NavAgent>& r) {
    r.field("speed", &NavAgent::speed)
        .field("angularSpeed", &NavAgent::angularSpeed)
        .field("acceleration", &NavAgent::acceleration)
        .field("radius", &NavAgent::radius)
        .field("stoppingDistance", &NavAgent::stoppingDistance);
}

void NavAgent::SetDestination(const vec3& destination) {
    hasDest_ = true;
    // Kept on the component as well, so a destination set before binding, or held when the surface
    // goes away, is handed over by the next Bind.
    dest_ = destination;
    if (surface_) surface_->agents().SetDestination(id_, destination);
}

void NavAgent::ResetPath() {
    hasDest_ = false;
    if (surface_) surface_->agents().ClearDestination(id_);
}

bool NavAgent::hasPath() const {
    return surface_ && surface_->agents().hasPath(id_);
}
bool NavAgent::arrived() const {
    return surface_ && surface_->agents().arrived(id_);
}
vec3 NavAgent::velocity() const {
    return surface_ ? surface_->agents().velocity(id_) : vec3(0.0f);
}

void NavAgent::OnAttach() {
    NavSystem::Of(object()->world()).Register(*this);
}
void NavAgent::OnDetach() {
    if (NavSystem* ns = object()->world().system<NavSystem>()) ns->Unregister(*this);
}
void NavAgent::OnActiveChanged(bool activeAndEnabled) {
    if (surface_) surface_->agents().SetEnabled(id_, activeAndEnabled);
    if (activeAndEnabled) {
        // NavStep stops looking at an agent once it finds it idle, so becoming active has to be
        // reported here or the agent would stay skipped.
        if (NavSystem* ns = object()->world().system<NavSystem>()) ns->MarkLive(*this);
    }
}

// --- NavSystem ---

NavSystem& NavSystem::Of(World& world) {
    if (NavSystem* ns = world.system<NavSystem>()) return *ns;
    return world.AddSystem<NavSystem>();
}

void NavSystem::Register(NavSurface& s) {
    if (std::find(surfaces_.begin(), surfaces_.end(), &s) == surfaces_.end()) surfaces_.push_back(&s);
}

void NavSystem::Unregister(NavSurface& s) {
    std::erase(surfaces_, &s);
    for (size_t i = 0; i < agents_.size(); ++i) {
        NavAgent* a = agents_[i];
        if (a && a->surface_ == &s) {
            a->surface_ = nullptr;  // its corridor goes with the surface
            agentLive_[i] = 1;      // unbound: the step binds it again
        }
    }
}

void NavSystem::Register(NavObstacle& o) {
    if (std::find(obstacles_.begin(), obstacles_.end(), &o) == obstacles_.end()) obstacles_.push_back(&o);
}
void NavSystem::Unregister(NavObstacle& o) {
    std::erase(obstacles_, &o);
}

void NavSystem::Register(NavAgent& a) {
    // Makes a repeated registration harmless without a search. A fresh agent's slot is SIZE_MAX,
    // which fails the range test before the list is read.
    if (a.slot_ < agents_.size() && agents_[a.slot_] == &a) return;
    a.slot_ = agents_.size();
    agents_.push_back(&a);
    agentLive_.push_back(1);
    poseIn_.emplace_back();
}

void NavSystem::Unregister(NavAgent& a) {
    if (a.surface_) a.surface_->agents().Remove(a.id_);
    a.surface_ = nullptr;
    if (a.slot_ < agents_.size() && agents_[a.slot_] == &a) {
        // Leaves a hole instead of erasing, so the slots of the other agents stay right and a
        // running loop over the list keeps its indices.
        agents_[a.slot_] = nullptr;
        agentLive_[a.slot_] = 0;
        ++agentHoles_;
    }
    a.slot_ = SIZE_MAX;
}

// Closes the holes in order: A, hole, C becomes A, C, and C's slot changes from 2 to 1. The write
// index never passes the read index, so no unread entry is overwritten.
void NavSystem::CompactAgents() {
    size_t out = 0;
    for (size_t i = 0; i < agents_.size(); ++i) {
        NavAgent* a = agents_[i];
        if (!a) continue;
        a->slot_ = out;
        agentLive_[out] = agentLive_[i];
        poseIn_[out] = poseIn_[i];
        agents_[out++] = a;
    }
    agents_.resize(out);
    agentLive_.resize(out);
    poseIn_.resize(out);
    agentHoles_ = 0;
}

void NavSystem::BakePending() {
    for (NavSurface* s : surfaces_) {
        if (!s->bakeTried_) s->RequestBake();
    }
}

bool NavSystem::HasAgentsOn(const NavSurface& s) const {
    for (const NavAgent* a : agents_)
        if (a != nullptr && a->surface_ == &s) return true;
    return false;
}

void NavSystem::OnSceneLoaded() {
    BakePending();
}

// Takes the first baked surface in registration order, not the nearest. Asking baked() may build a
// pending mesh here, before the agent is added to it.
bool NavSystem::Bind(NavAgent& a) {
    for (NavSurface* s : surfaces_) {
        if (!s->baked()) continue;
        Object& o = *a.object();
        AgentParams p{a.speed, a.angularSpeed, a.acceleration, a.radius, a.stoppingDistance};
        a.surface_ = s;
        a.id_ = s->agents().Add(p, o.position(), o.rotation());
        s->agents().SetEnabled(a.id_, a.isActiveAndEnabled());
        if (a.hasDest_) s->agents().SetDestination(a.id_, a.dest_);
        return true;
    }
    return false;
}

bool NavSystem::HeightAt(const vec3& p, float* y) {
    BakePending();
    // The first surface that has an answer wins, even if a later one lies closer to the point.
    for (const NavSurface* s : surfaces_) {
        if (s->baked() && s->mesh().HeightAt(p, 4.0f, y)) return true;
    }
    return false;
}

void NavSystem::AfterRebake(NavSurface& s) {
    for (NavAgent* a : agents_) {
        // Objects of inactive agents are left where they are. Only the position is written, as a
        // new mesh does not turn anyone.
        if (!a || a->surface_ != &s || !a->isActiveAndEnabled()) continue;
        a->object()->setPosition(s.agents().position(a->id_));
    }
}

void NavSystem::NavStep() {
    BakePending();
    // A bake asked for in an earlier frame is built now at the latest, so a bad surface reports its
    // error even when nothing walks on it.
    for (NavSurface* s : surfaces_)
        if (s->pending_ && s->pending_->frame < world().time().frameCount) s->BuildPending();
    const float dt = world().time().deltaTime;
    const uint64_t frame = world().time().frameCount;
    // Compacts once more than a quarter of the entries are holes: with 8 entries, 2 holes stay and
    // 3 trigger it. It has to come before the loops, since both use the same index into poseIn_.
    if (agentHoles_ * 4 > agents_.size()) CompactAgents();
    for (size_t i = 0; i < agents_.size(); ++i) {
        if (!agentLive_[i]) continue;
        NavAgent* a = agents_[i];
        if (!a) continue;
        // An agent that finds no baked surface stays live, so binding is tried again next frame.
        if (!a->surface_ && !Bind(*a)) continue;
        if (!a->isActiveAndEnabled()) {
            agentLive_[i] = 0;  // bound and idle: nothing to do until it is shown or enabled
            continue;
        }
        CorridorAgents& ca = a->surface_->agents();
        // Copied each frame, so a speed or radius changed during play takes effect in this step.
        ca.SetParams(a->id_,
                     AgentParams{a->speed, a->angularSpeed, a->acceleration, a->radius, a->stoppingDistance});
        const Object& o = *a->object();
        const quat rotation = o.rotation();
        ca.SetPose(a->id_, o.position(), rotation);
        poseIn_[i] = {o.transformVersion(), rotation};  // the matrix is clean: the next change bumps it
    }
    for (NavSurface* s : surfaces_) {
        // A requested bake with nobody on the surface stays unbuilt: the step has nothing to move.
        if (s->buildPending() && !HasAgentsOn(*s)) continue;
        if (s->baked()) s->agents().Step(dt, frame);
    }
    // Write-back waits until the surfaces have stepped, so the poses read in the first loop are
    // not affected by other agents' moves from this step.
    for (size_t i = 0; i < agents_.size(); ++i) {
        if (!agentLive_[i]) continue;
        NavAgent* a = agents_[i];
        if (!a || !a->surface_ || !a->isActiveAndEnabled()) continue;
        const CorridorAgents& ca = a->surface_->agents();
        Object& o = *a->object();
        const vec3 p = ca.position(a->id_);
        const quat q = ca.rotation(a->id_);
        // The rotation passed in, unless the object's transform changed since (an agent above it
        // was written back); read before the position write, while the cache is clean: a world
        // rotation does not depend on positions, and read after the write it would rebuild the matrix.
        const PoseIn& in = poseIn_[i];
        const quat was = o.transformVersion() == in.version ? in.rotation : o.rotation();
        // Unchanged values are not written, which spares an agent standing still a needless
        // transform change.
        if (p != o.position()) o.setPosition(p);
        if (q != was) o.setRotation(q);
    }
}

MUNCH_REGISTER(NavSurface);
MUNCH_REGISTER(NavObstacle);
MUNCH_REGISTER(NavAgent);

}  // namespace munch
