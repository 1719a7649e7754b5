// Template members of Object.
#pragma once

#include "platform/scene/component.h"

namespace munch {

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
        if (info->createComponent) return static_cast<T*>(AddComponent(*info));
    }
    auto* raw = new T();
    AttachNew(std::unique_ptr<Component>(raw), nullptr);
    return raw;
}

}  // namespace munch
