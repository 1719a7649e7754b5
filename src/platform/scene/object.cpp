// Scene objects: hierarchy, activation and the lazily cached transform.
// Invariant of the cache: a dirty object's descendants are dirty too, so marking can stop at the
// first object that already is, and a clean object always has a clean parent.
#include "platform/scene/object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "platform/scene/component.h"
#include "platform/scene/world.h"
#include "platform/scene/world_internal.h"

namespace munch {

namespace {
std::atomic<uint64_t> rotationStamps{0};  // objects may be built on a loading thread
}  // namespace

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) {
    NewRotationStamp();
}

Object::~Object() = default;

namespace {
// "#k" for the k-th of same-named siblings (k from 2); the first keeps its plain name.
std::string Segment(const Object& o, const std::vector<Object*>& siblings) {
    int rank = 0;
    for (const Object* s : siblings) {
        if (s->name() == o.name()) ++rank;
        if (s == &o) break;
    }
    if (rank <= 1) return o.name();
    return o.name() + "#" + std::to_string(rank);
}
}  // namespace

std::string Object::path() const {
    std::vector<const Object*> chain;
    for (const Object* o = this; o != nullptr; o = o->parent_) chain.push_back(o);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Object* o = *it;
        out += '/';
        if (o->parent_ != nullptr) {
            out += Segment(*o, o->parent_->children_);
        } else if (o->inScene_) {
            out += Segment(*o, world_->roots());
        } else {
            out += o->name_;
        }
    }
    return out;
}

// --- activation ---

void Object::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    detail::Internals(*world_).BeginActivation();
    RefreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
    detail::Internals(*world_).EndActivation();
}

void Object::RefreshActiveInHierarchy(bool parentActive, bool force) {
    const bool now = activeSelf_ && parentActive && inScene_ && alive_;
    const bool changed = now != activeInHierarchy_;
    if (changed) {
        activeInHierarchy_ = now;
        if (now) {
            detail::Internals(*world_).OnObjectActivated(*this);
        } else {
            detail::Internals(*world_).OnObjectDeactivated(*this);
        }
    }
    if (!changed && !force) return;
    // Callbacks above may add or remove children: index, and re-read the size.
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->RefreshActiveInHierarchy(activeInHierarchy_, force);
}

void Object::SetInScene(bool inScene) {
    inScene_ = inScene;
    for (Object* c : children_) c->SetInScene(inScene);
}

// --- hierarchy ---

void Object::SetParent(Object* parent, bool keepWorldPose) {
    if (parent == parent_ || !alive_) return;
    if (parent != nullptr && (parent == this || parent->IsDescendantOf(this))) {
        world_->log().Error("scene: cannot parent '" + path() + "' under its own descendant '" +
                            parent->path() + "'");
        return;
    }
    vec3 wp{}, ws{};
    quat wr{};
    if (keepWorldPose) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    const bool wasInScene = inScene_;
    LeaveParentsCleanList();
    if (parent_ != nullptr) {
        auto& sib = parent_->children_;
        sib.erase(std::find(sib.begin(), sib.end(), this));
    } else if (inScene_) {
        detail::Internals(*world_).UnregisterRoot(this);
    }
    parent_ = parent;
    NewRotationStamp();
    bool nowInScene;
    if (parent != nullptr) {
        parent->AddChild(this);
        nowInScene = parent->inScene_;
    } else {
        nowInScene = wasInScene;
        if (nowInScene) detail::Internals(*world_).RegisterRoot(this);
    }
    if (nowInScene != wasInScene) SetInScene(nowInScene);
    worldDirty_ = false;  // force the mark below to descend
    MarkTransformDirty();
    if (keepWorldPose) {
        setRotation(wr);
        setPosition(wp);
        const vec3 ps = parent ? parent->lossyScale() : vec3(1.0f);
        auto div = [](float a, float b) { return std::abs(b) > 1e-12f ? a / b : a; };
        setLocalScale(vec3(div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)));
    }
    detail::Internals(*world_).BeginActivation();
    RefreshActiveInHierarchy(parent ? parent->activeInHierarchy_ : true, true);
    detail::Internals(*world_).EndActivation();
}

Object* Object::FindChild(std::string_view name) const {
    for (Object* c : children_) {
        if (c->name_ == name) return c;
        if (Object* d = c->FindChild(name)) return d;
    }
    return nullptr;
}

bool Object::IsDescendantOf(const Object* ancestor) const {
    for (const Object* o = parent_; o != nullptr; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

// --- transform ---

void Object::MarkTransformDirtyBelow() {
    worldDirty_ = true;
    ++transformVersion_;
    // The translation kept from a read between writes is dropped at every mark: it may be older
    // than the rebuild that cleaned the cache, and a new parent (SetParent forces this mark) may
    // sit where an old one was.
    freshParent_ = this;
    // Every clean child is listed (a cache becomes clean only in RecomputeLocalToWorld), and a dirty
    // child's descendants are dirty: marking the listed ones reaches what a walk of all would.
    for (Object* c : cleanKids_) {
        c->listedClean_ = false;
        c->MarkTransformDirty();
    }
    cleanKids_.clear();
}

void Object::AddChild(Object* child) {
    children_.push_back(child);
    if (cleanKids_.capacity() < children_.size()) cleanKids_.reserve(children_.capacity());
}

void Object::LeaveParentsCleanList() {
    if (!listedClean_) return;
    listedClean_ = false;
    if (parent_ == nullptr) return;
    auto& list = parent_->cleanKids_;
    list.erase(std::find(list.begin(), list.end(), this));
}

namespace {
// Bit for bit: -0 and +0 or two NaNs may give different matrices, so == is not enough.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;  // NOLINT(bugprone-suspicious-memory-comparison)
}
}  // namespace

// A write of the value already there (an eased scale that has settled, an animator's unchanged
// channel) leaves the cache and the version alone: the matrix would come out the same bits.
void Object::setLocalPosition(const vec3& p) {
    if (stalePose_ != nullptr) stalePose_->PoseOverwritten(*this, 0);
    if (SameBits(p, localPosition_)) return;
    localPosition_ = p;
    ++localPoseVersion_;
    freshParent_ = this;
    MarkTransformDirty();
}

void Object::setLocalRotation(const quat& q) {
    if (stalePose_ != nullptr) stalePose_->PoseOverwritten(*this, 1);
    const quat n = glm::normalize(q);
    if (SameBits(n, localRotation_)) return;
    localRotation_ = n;
    ++localPoseVersion_;
    NewRotationStamp();
    MarkTransformDirty();
}

void Object::setLocalScale(const vec3& s) {
    if (stalePose_ != nullptr) stalePose_->PoseOverwritten(*this, 2);
    if (SameBits(s, localScale_)) return;
    localScale_ = s;
    ++localPoseVersion_;
    MarkTransformDirty();
}

void Object::MarkPoseStale(PoseSource* source) {
    stalePose_ = source;
    freshParent_ = this;  // the late pose may move it
    MarkTransformDirty();
}

vec3 Object::localEulerAngles() const {
    return QuatToEuler(localRotation());
}
void Object::setLocalEulerAngles(const vec3& degrees) {
    setLocalRotation(EulerToQuat(degrees));
}

#if defined(__SSE2__)
namespace {
// ((a0 * b0 + a1 * b1) + a2 * b2) + a3 * b3 per lane: the order of glm's column sums, so the packed
// form gives the scalar form's bits (no FMA on this target, one rounding per operation either way).
inline __m128 Combine(__m128 a0, __m128 a1, __m128 a2, __m128 a3, float b0, float b1, float b2, float b3) {
    __m128 r = _mm_mul_ps(a0, _mm_set1_ps(b0));
    r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_set1_ps(b1)));
    r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_set1_ps(b2)));
    return _mm_add_ps(r, _mm_mul_ps(a3, _mm_set1_ps(b3)));
}

// The same sums with b's lanes as the factors.
inline __m128 Combine(__m128 a0, __m128 a1, __m128 a2, __m128 a3, __m128 b) {
    __m128 r = _mm_mul_ps(a0, _mm_shuffle_ps(b, b, 0x00));
    r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_shuffle_ps(b, b, 0x55)));
    r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_shuffle_ps(b, b, 0xaa)));
    return _mm_add_ps(r, _mm_mul_ps(a3, _mm_shuffle_ps(b, b, 0xff)));
}

// translate(I, p)'s last column: m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] with m the identity.
inline __m128 LocalTranslation(const vec3& p) {
    __m128 t3 = _mm_mul_ps(_mm_setr_ps(1, 0, 0, 0), _mm_set1_ps(p.x));
    t3 = _mm_add_ps(t3, _mm_mul_ps(_mm_setr_ps(0, 1, 0, 0), _mm_set1_ps(p.y)));
    t3 = _mm_add_ps(t3, _mm_mul_ps(_mm_setr_ps(0, 0, 1, 0), _mm_set1_ps(p.z)));
    return _mm_add_ps(t3, _mm_setr_ps(0, 0, 0, 1));
}

inline bool SameBits4(__m128 a, __m128 b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xffff;
}

// The identity's bits (+0 off the diagonal).
inline bool IsIdentity(const float* m) {
    return SameBits4(_mm_loadu_ps(m), _mm_setr_ps(1, 0, 0, 0)) &&
           SameBits4(_mm_loadu_ps(m + 4), _mm_setr_ps(0, 1, 0, 0)) &&
           SameBits4(_mm_loadu_ps(m + 8), _mm_setr_ps(0, 0, 1, 0)) &&
           SameBits4(_mm_loadu_ps(m + 12), _mm_setr_ps(0, 0, 0, 1));
}

// Lanes whose exponent bits are all set (infinity, NaN), as a mask.
inline __m128i NotFinite(__m128 a) {
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(a), exponent), exponent);
}

// The identity times a finite column b, as Combine computes it: lane k sums b_k with the zero
// products +0 * b_j, whose signs are b_j's. A nonzero b_k comes out as itself; zeros sum to -0
// only when every term is -0, that is when every lane of b has its sign bit set. So b is kept
// then, and otherwise b + 0 (which turns only -0 into +0).
inline __m128 IdentityTimes(__m128 b) {
    return _mm_movemask_ps(b) == 0xf ? b : _mm_add_ps(b, _mm_setzero_ps());
}

// The parent's matrix pm times one local column b; `lanewise` when pm has the identity's bits and b
// is finite, where IdentityTimes gives the product's bits.
inline __m128 ParentTimes(const float* pm, bool lanewise, __m128 b) {
    if (lanewise) return IdentityTimes(b);
    return Combine(_mm_loadu_ps(pm), _mm_loadu_ps(pm + 4), _mm_loadu_ps(pm + 8), _mm_loadu_ps(pm + 12), b);
}

inline bool AllFinite(__m128 a) {
    return _mm_movemask_epi8(NotFinite(a)) == 0;
}
inline bool AllFinite(__m128 a, __m128 b, __m128 c, __m128 d) {
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(NotFinite(a), NotFinite(b)),
                                          _mm_or_si128(NotFinite(c), NotFinite(d)))) == 0;
}

// The local matrix's translation column from translate(I, p)'s: Combine(e0, e1, e2, t3, 0, 0, 0, 1).
inline __m128 TranslationColumn(__m128 t3) {
    return Combine(_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0), t3, 0.0f, 0.0f,
                   0.0f, 1.0f);
}
}  // namespace
#endif

// Asked of a clean cache. Its bits change only through a mark, which bumps the version.
inline bool Object::MatrixIsIdentity() const {
    if (identityVersion_ != transformVersion_) {
#if defined(__SSE2__)
        identityMatrix_ = IsIdentity(&localToWorld_[0][0]);
#else
        const mat4 one(1.0f);
        identityMatrix_ = SameBits(localToWorld_, one);
#endif
        identityVersion_ = transformVersion_;
    }
    return identityMatrix_;
}

// translate(I, p) * mat4_cast(q), then scale, then parent * local: the matrix glm's expression
// gives, to the bit (tests/scene/transform_test.cpp compares them), in packed operations. Two
// shortcuts keep those bits: the rotation's columns before the translation's zero products are
// kept while the local rotation's stamp stays (a move alone does not recompute them), and a parent
// whose matrix is the identity's bits (the monsters' containers) is applied lane by lane.
void Object::RecomputeLocalToWorld() const {
    BringPoseUpToDate();
#if defined(__SSE2__)
    const __m128 e0 = _mm_setr_ps(1, 0, 0, 0), e1 = _mm_setr_ps(0, 1, 0, 0), e2 = _mm_setr_ps(0, 0, 1, 0);
    __m128 l0, l1, l2, l3;
    if (localMatrixVersion_ == localPoseVersion_) {
        l0 = _mm_loadu_ps(localMatrix_);
        l1 = _mm_loadu_ps(localMatrix_ + 4);
        l2 = _mm_loadu_ps(localMatrix_ + 8);
        l3 = _mm_loadu_ps(localMatrix_ + 12);
    } else {
        if (rotationPartStamp_ != rotationStamp_) {
            // The first three products and sums of Combine(e0, e1, e2, t3, r[i].x, r[i].y, r[i].z, 0).
            const glm::mat3 r = glm::mat3_cast(localRotation_);
            for (int i = 0; i < 3; ++i) {
                __m128 a = _mm_mul_ps(e0, _mm_set1_ps(r[i].x));
                a = _mm_add_ps(a, _mm_mul_ps(e1, _mm_set1_ps(r[i].y)));
                a = _mm_add_ps(a, _mm_mul_ps(e2, _mm_set1_ps(r[i].z)));
                _mm_storeu_ps(rotationPart_ + 4 * i, a);
            }
            rotationPartStamp_ = rotationStamp_;
        }
        const __m128 t3 = LocalTranslation(localPosition_);
        // times the rotation (columns r[i] with w = 0, then (0, 0, 0, 1)), each column scaled.
        const __m128 tz = _mm_mul_ps(t3, _mm_set1_ps(0.0f));
        l0 = _mm_add_ps(_mm_loadu_ps(rotationPart_), tz);
        l1 = _mm_add_ps(_mm_loadu_ps(rotationPart_ + 4), tz);
        l2 = _mm_add_ps(_mm_loadu_ps(rotationPart_ + 8), tz);
        l3 = TranslationColumn(t3);
        l0 = _mm_mul_ps(l0, _mm_set1_ps(localScale_.x));
        l1 = _mm_mul_ps(l1, _mm_set1_ps(localScale_.y));
        l2 = _mm_mul_ps(l2, _mm_set1_ps(localScale_.z));
        _mm_storeu_ps(localMatrix_, l0);
        _mm_storeu_ps(localMatrix_ + 4, l1);
        _mm_storeu_ps(localMatrix_ + 8, l2);
        _mm_storeu_ps(localMatrix_ + 12, l3);
        localMatrixVersion_ = localPoseVersion_;
    }
    float* out = &localToWorld_[0][0];
    if (parent_ == nullptr) {
        _mm_storeu_ps(out, l0);
        _mm_storeu_ps(out + 4, l1);
        _mm_storeu_ps(out + 8, l2);
        _mm_storeu_ps(out + 12, l3);
    } else {
        const float* pm = &parent_->localToWorld()[0][0];
        // Each world column depends on its local column alone; one test for the four is cheaper.
        const bool lanewise = parent_->MatrixIsIdentity() && AllFinite(l0, l1, l2, l3);
        // All four before any store: the parent's columns are then loaded once.
        const __m128 w0 = ParentTimes(pm, lanewise, l0), w1 = ParentTimes(pm, lanewise, l1),
                     w2 = ParentTimes(pm, lanewise, l2), w3 = ParentTimes(pm, lanewise, l3);
        _mm_storeu_ps(out, w0);
        _mm_storeu_ps(out + 4, w1);
        _mm_storeu_ps(out + 8, w2);
        _mm_storeu_ps(out + 12, w3);
    }
#else
    mat4 local = glm::translate(mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
    local = glm::scale(local, localScale_);
    localToWorld_ = parent_ ? parent_->localToWorld() * local : local;
#endif
    worldDirty_ = false;
    if (parent_ != nullptr && !listedClean_) {
        parent_->cleanKids_.push_back(const_cast<Object*>(this));
        listedClean_ = true;
    }
}

// The matrix's translation column alone, with the operations of the full rebuild: it depends on
// the local position and the parent's matrix only.
vec3 Object::positionBetweenWrites() const {
#if defined(__SSE2__)
    if (!worldDirty_ || FreshPositionValid()) return vec3(localToWorld_[3]);
    BringPoseUpToDate();
    const __m128 l3 = TranslationColumn(LocalTranslation(localPosition_));
    __m128 w3 = l3;
    if (parent_ != nullptr) {
        const float* pm = &parent_->localToWorld()[0][0];
        w3 = ParentTimes(pm, parent_->MatrixIsIdentity() && AllFinite(l3), l3);
    }
    _mm_storeu_ps(&localToWorld_[3][0], w3);
    freshParent_ = parent_;
    freshParentVersion_ = parent_ != nullptr ? parent_->transformVersion_ : 0;
    return vec3(localToWorld_[3]);
#else
    return position();
#endif
}

mat4 Object::worldToLocal() const {
    const uint64_t v = transformVersion();
    if (inverseVersion_ != v) {
        worldToLocal_ = glm::inverse(localToWorld_);
        inverseVersion_ = v;
    }
    return worldToLocal_;
}

void Object::setPosition(const vec3& p) {
    if (parent_ == nullptr) {
        setLocalPosition(p);
    } else {
        setLocalPosition(vec3(parent_->worldToLocal() * vec4(p, 1.0f)));
    }
}

void Object::NewRotationStamp() {
    rotationStamp_ = rotationStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {
bool IsIdentityRotation(const quat& q) {
    const quat one(1.0f, 0.0f, 0.0f, 0.0f);
    return SameBits(q, one);
}

// Every component finite and none -0.
bool PlainComponents(const quat& q) {
#if defined(__SSE2__)
    const __m128i v = _mm_castps_si128(_mm_loadu_ps(&q[0]));
    const __m128i negativeZero = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const __m128i bad =
        _mm_or_si128(_mm_cmpeq_epi32(v, negativeZero), _mm_cmpeq_epi32(_mm_and_si128(v, exponent), exponent));
    return _mm_movemask_epi8(bad) == 0;
#else
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(q[i]) || (q[i] == 0.0f && std::signbit(q[i]))) return false;
    }
    return true;
#endif
}

// p * q as glm computes it. When one factor is the identity's bits and the other has plain
// components, each component sums the other factor's component with zero products only: a nonzero
// one comes out as itself, and a +0 stays +0 whatever the zeros' signs. So the product is the other
// factor, bit for bit (the monsters' containers and most models turn nothing).
quat Product(const quat& p, const quat& q) {
    if (IsIdentityRotation(p) && PlainComponents(q)) return q;
    if (IsIdentityRotation(q) && PlainComponents(p)) return p;
    return p * q;
}
}  // namespace

quat Object::rotation() const {
    uint64_t key = 0;
    bool late = false;
    for (const Object* o = this; o != nullptr; o = o->parent_) {
        key = std::max(key, o->rotationStamp_);
        late |= o->stalePose_ != nullptr;
    }
    if (late) {
        localToWorld();  // brings the late poses along the chain up to date (their caches are dirty)
        key = 0;
        for (const Object* o = this; o != nullptr; o = o->parent_) key = std::max(key, o->rotationStamp_);
    }
    if (rotationKey_ != key) {
        quat q = localRotation_;
        for (const Object* o = parent_; o != nullptr; o = o->parent_) q = Product(o->localRotation_, q);
        worldRotation_ = glm::normalize(q);
        rotationKey_ = key;
    }
    return worldRotation_;
}

void Object::setRotation(const quat& q) {
    if (parent_ == nullptr) {
        setLocalRotation(q);
    } else {
        setLocalRotation(glm::inverse(parent_->rotation()) * q);
    }
}

vec3 Object::eulerAngles() const {
    return QuatToEuler(rotation());
}
void Object::setEulerAngles(const vec3& degrees) {
    setRotation(EulerToQuat(degrees));
}

vec3 Object::lossyScale() const {
    const mat4& m = localToWorld();
    vec3 s(glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2])));
    // Keep the signs of the local scales along the chain (a mirrored object stays mirrored).
    for (const Object* o = this; o != nullptr; o = o->parent_) {
        if (o->localScale_.x < 0) s.x = -s.x;
        if (o->localScale_.y < 0) s.y = -s.y;
        if (o->localScale_.z < 0) s.z = -s.z;
    }
    return s;
}

vec3 Object::forward() const {
    const quat q = rotation();
    if (forwardKey_ != rotationKey_) {  // worldRotation_ is as of rotationKey_
        forward_ = q * vec3(0, 0, 1);
        forwardKey_ = rotationKey_;
    }
    return forward_;
}
vec3 Object::right() const {
    return rotation() * vec3(1, 0, 0);
}
vec3 Object::up() const {
    return rotation() * vec3(0, 1, 0);
}

vec3 Object::TransformPoint(const vec3& local) const {
    return vec3(localToWorld() * vec4(local, 1.0f));
}

vec3 Object::InverseTransformPoint(const vec3& world) const {
    return vec3(worldToLocal() * vec4(world, 1.0f));
}

void Object::LookAt(const vec3& target, const vec3& worldUp) {
    const vec3 d = target - position();
    if (glm::length(d) < 1e-6f) return;
    setRotation(LookRotation(d, worldUp));
}

// --- components ---

Component* Object::FindComponent(const TypeInfo& type) const {
    for (const auto& c : components_)
        if (c->type_ != nullptr && c->type_->IsA(type)) return c.get();
    return nullptr;
}

Component* Object::AddComponent(const TypeInfo& type) {
    if (!type.createComponent) {
        world_->log().Error("scene: '" + path() + "': cannot add component '" + type.name +
                            "' (a record or abstract class)");
        return nullptr;
    }
    return AttachNew(std::unique_ptr<Component>(type.createComponent()), &type);
}

Component* Object::AttachNew(std::unique_ptr<Component> c, const TypeInfo* type) {
    Component* raw = c.get();
    raw->object_ = this;
    raw->type_ = type ? type : FindType(std::type_index(typeid(*raw)));
    components_.push_back(std::move(c));
    ++componentsVersion_;
    detail::Internals(*world_).OnComponentAdded(*raw);
    if (activeInHierarchy_) {
        if (raw->enabled_) raw->OnActiveChanged(true);
        if (auto* b = dynamic_cast<Behaviour*>(raw)) detail::Internals(*world_).AwakeBehaviour(*b);
    }
    return raw;
}

void Object::RemoveComponent(Component* c) {
    auto it =
        std::find_if(components_.begin(), components_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == components_.end()) return;
    detail::Internals(*world_).ForgetComponent(*c);
    std::unique_ptr<Component> owned = std::move(*it);
    components_.erase(it);
    ++componentsVersion_;
}

}  // namespace munch
