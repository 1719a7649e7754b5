// Template parts of the registry that need the Behaviour class.
#pragma once

#include "platform/scene/component.h"

namespace munch::detail {

template <class T>
void Registrar<T>::DetectCallbacks(TypeInfo& info) {
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        // A class that does not override a callback names the Behaviour's own member.
        info.hasStart = &T::Start != &Behaviour::Start;
        info.hasUpdate = &T::Update != &Behaviour::Update;
        info.hasLateUpdate = &T::LateUpdate != &Behaviour::LateUpdate;
        info.hasTrigger = &T::OnTriggerEnter != &Behaviour::OnTriggerEnter;
    } else {
        info.hasStart = info.hasUpdate = info.hasLateUpdate = info.hasTrigger = false;
    }
}

}  // namespace munch::detail
