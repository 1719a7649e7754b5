// Template parts of the registry that need the Behaviour class.
#pragma once

#include "platform/scene/component.h"

namespace munch::detail {

template <class T>
void Registrar<T>::DetectCallbacks(TypeInfo& info) {
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        // &T::Update names the class that declares the member it finds: Behaviour's own when T (and
        // every class between) does not override it. Comparing the pointers themselves would not
        // work: pointers to a virtual function and to its override compare equal.
        info.hasStart = !std::is_same_v<decltype(&T::Start), void (Behaviour::*)()>;
        info.hasUpdate = !std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>;
        info.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>;
        info.hasTrigger = !std::is_same_v<decltype(&T::OnTriggerEnter), void (Behaviour::*)(Collider&)>;
    } else {
        info.hasStart = info.hasUpdate = info.hasLateUpdate = info.hasTrigger = false;
    }
}

}  // namespace munch::detail
