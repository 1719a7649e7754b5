// SceneSky; see scene_sky.h. It sets the sky when its object is shown (a load shows every active
// object before any behaviour's first frame) and leaves it alone when hidden or removed.
#include "platform/render/scene_sky.h"

#include "platform/render/render_system.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {

void SceneSky::Reflect(Reflector<SceneSky>& r) {
    r.field("material", &SceneSky::material);
}

void SceneSky::OnActiveChanged(bool active) {
    if (!active || material == nullptr) return;
    if (material->shader() != ShaderKind::Sky) {
        world().log().Warning("render: SceneSky on '" + object()->path() + "': material '" +
                              material->name() + "' is drawn with shader \"" +
                              ShaderKindName(material->shader()) +
                              "\", expected a \"sky\" material; the sky stays as it was");
        return;
    }
    RenderSystem::Of(world()).SetSkyMaterial(material);
}

MUNCH_REGISTER(SceneSky);

}  // namespace munch
