// Component state changes that the World has to hear about: enabling a behaviour may make it due
// for Start, and engine components follow activeInHierarchy && enabled through OnActiveChanged.
#include "platform/scene/component.h"

#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/scene/world_internal.h"

namespace munch {

World& Component::world() const {
    return object_->world();
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    const bool was = isActiveAndEnabled();
    enabled_ = enabled;
    if (object_ == nullptr) return;
    if (auto* b = dynamic_cast<Behaviour*>(this)) {
        if (enabled) detail::Internals(world()).MarkRunnable(*b);
        if (enabled && b->awakeCalled_ && !b->startCalled_ && object_->activeInHierarchy())
            detail::Internals(world()).QueueStart(*b);
    }
    const bool now = isActiveAndEnabled();
    if (attached_ && now != was) OnActiveChanged(now);
}

}  // namespace munch
