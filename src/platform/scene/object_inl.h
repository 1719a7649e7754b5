// Template members of Object.
#pragma once

#include "platform/scene/component.h"

namespace munch {

// Answers world transform reads from the cached matrix and finds or makes components by C++ type.
// Reads rebuild a dirty cache on the way, so writers only have to mark it dirty; the lookups scan
// the component list in order and return the first match.
inline bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ != nullptr && object_->activeInHierarchy();
}

inline const mat4& Object::localToWorld() const {
    if (worldDirty_) RecomputeLocalToWorld();
    return localToWorld_;
}

inline bool Object::FreshPositionValid() const {
    // For a root the first test decides alone: an invalidated translation points freshParent_ at
    // this object, which never equals parent_, null included.
    return freshParent_ == parent_ &&
           (parent_ == nullptr ||
            (!parent_->worldDirty_ && parent_->transformVersion_ == freshParentVersion_));
}

inline vec3 Object::position() const {
    // A translation kept by positionBetweenWrites (freshParent_ is the parent then) may still do.
    if (worldDirty_ && !FreshPositionValid()) RecomputeLocalToWorld();
    return vec3(localToWorld_[3]);
}

inline uint64_t Object::transformVersion() const {
    localToWorld();  // a clean cache guarantees the next change bumps the version
    return transformVersion_;
}

inline void Object::MarkTransformDirty() {
    // A dirty object's descendants are dirty already, since rebuilding a child's cache rebuilds
    // its parents' too, so the walk can stop here.
    if (!worldDirty_) MarkTransformDirtyBelow();
}

template <class T>
T* Object::Get() const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
T* Object::GetInParent() const {
    for (const Object* o = this; o != nullptr; o = o->parent_) {
        if (T* t = o->Get<T>()) return t;
    }
    return nullptr;
}

template <class T>
void Object::GetAll(std::vector<T*>& out) const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
}

template <class T>
T* Object::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    if (const TypeInfo* info = TypeOf<T>()) {
        // With a registered factory the component carries its TypeInfo; otherwise it is attached
        // below with a null type.
        if (info->createComponent) return static_cast<T*>(AddComponent(*info));
    }
    auto* raw = new T();
    AttachNew(std::unique_ptr<Component>(raw), nullptr);
    return raw;
}

}  // namespace munch
