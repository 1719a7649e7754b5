// Opening routine, theme advance and theme application of the start screen. The advance's two writes
// go in one store transaction: a process killed between them would either lose the theme step or
// replay it. The theme index itself is never clamped in the store, only where it is read.
#include "screens/start_panel_controller.h"

#include <cmath>
#include <string>

#include "flow/game_manager.h"
#include "flow/stored_keys.h"
#include "platform/nav/nav_agent.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/services/store.h"
#include "platform/ui/elements.h"
#include "screens/level_complete_panel_controller.h"

namespace munch {

void StartPanelController::EnvironmentDetails::Reflect(Reflector<EnvironmentDetails>& r) {
    r.field("skyboxMat", &EnvironmentDetails::skyboxMat)
        .field("groundMat", &EnvironmentDetails::groundMat)
        .field("displayImage", &EnvironmentDetails::displayImage)
        .field("envObject", &EnvironmentDetails::envObject);
}

void StartPanelController::Reflect(Reflector<StartPanelController>& r) {
    r.field("levelTxt", &StartPanelController::levelTxt)
        .field("leftImage", &StartPanelController::leftImage)
        .field("rightImage", &StartPanelController::rightImage)
        .field("green", &StartPanelController::green)
        .field("green_Shadow", &StartPanelController::green_Shadow)
        .field("yellow", &StartPanelController::yellow)
        .field("yellow_Shadow", &StartPanelController::yellow_Shadow)
        .field("darkBlue", &StartPanelController::darkBlue)
        .field("darkBlue_Shadow", &StartPanelController::darkBlue_Shadow)
        .field("progressions", &StartPanelController::progressions)
        .field("normalScale", &StartPanelController::normalScale)
        .positive()
        .field("bulgedScale", &StartPanelController::bulgedScale)
        .positive()
        .field("bulgeSpeed", &StartPanelController::bulgeSpeed)
        .field("groundMesh", &StartPanelController::groundMesh)
        .field("environmentData", &StartPanelController::environmentData)
        .field("deleteAll", &StartPanelController::deleteAll)
        .field("popupPanel", &StartPanelController::popupPanel);
    // Kept at run time (a scene leaves them alone), registered so that the dump shows them.
    r.field("progress", &StartPanelController::progress);
    r.op("SettingsButtonClick", &StartPanelController::SettingsButtonClick);
}

// --- engine callbacks ---

void StartPanelController::Awake() {
    if (deleteAll) GameStore(world()).DeleteAll();
    // Objects built in code skip the loader's check: say so once here instead of indexing -1 later.
    if (const char* problem = Validate())
        LogError("screens: StartPanelController on '" + object()->path() + "': " + problem);
}

void StartPanelController::Start() {
    if (GameManager::Instance->isBonus) return;
    levelTxt->SetText("LEVEL " + std::to_string(GameManager::Instance->GetCurrentLevel()));
    progress = ReadStored(GameStore(world()), keys::kLevelProgress);
    SetProgress();
}

void StartPanelController::Update() {
    if (GameManager::Instance->isBonus) return;
    if (progress < 0 || static_cast<size_t>(progress) >= progressions.size()) return;
    Object* marker = progressions[static_cast<size_t>(progress)];
    vec3 s = marker->localScale();
    s.y = kPulseMidHeight + kPulseHeight * std::sin(angle);
    marker->setLocalScale(s);
    angle += bulgeSpeed * Time::deltaTime();
}

const char* StartPanelController::Validate() const {
    if (environmentData.empty())
        return "'environmentData' is empty (expected at least one environment theme: the start screen "
               "applies "
               "the current one)";
    if (progressions.size() < static_cast<size_t>(kLevelsPerTheme))
        return "'progressions' holds fewer than 3 markers (expected one marker per level of a theme)";
    return nullptr;
}

// --- operations ---

bool StartPanelController::IsFirstLevel() {
    return progressions[0]->child(0)->Get<Image>()->color == yellow;
}

void StartPanelController::SettingsButtonClick() {
    GameManager::Instance->settingsPanel->SetActive(true);
}

// --- the row and the theme ---

void StartPanelController::PaintMarker(Object* marker, const vec3& scale, const Color& body,
                                       const Color& shadow) {
    marker->setLocalScale(scale);
    Object* face = marker->child(0);
    face->Get<Image>()->color = body;
    face->Get<Shadow>()->effectColor = shadow;
}

void StartPanelController::SetProgress() {
    if (!GameManager::Instance->isBonus && TakeThemeStep(GameStore(world()))) {
        progress = 0;
        popupPanel->SetActive(true);
    }
    // The stored count reads 0..INT_MAX and anything past the last level of a theme was reset above,
    // so `progress` indexes one of the (at least three) markers.
    for (Object* marker : progressions) PaintMarker(marker, normalScale, darkBlue, darkBlue_Shadow);
    for (int i = 0; i < progress; ++i)
        PaintMarker(progressions[static_cast<size_t>(i)], normalScale, green, green_Shadow);
    PaintMarker(progressions[static_cast<size_t>(progress)], bulgedScale, yellow, yellow_Shadow);

    GameManager::Instance->levelCompletePanel->Get<LevelCompletePanelController>()->currentProgress =
        progress;
    SetProgress_External();
}

void StartPanelController::SetProgress_External() {
    if (environmentData.empty()) return;  // rejected at load; built in code, logged in Awake
    const int e = ReadStored(GameStore(world()), keys::kEnvironmentProgress);
    const int n = static_cast<int>(environmentData.size());
    const int current = e < n - 1 ? e : n - 1;
    const int next = e < n - 1 ? e + 1 : n - 1;
    const EnvironmentDetails& theme = environmentData[static_cast<size_t>(current)];

    leftImage->sprite = theme.DisplayImage();
    rightImage->sprite = environmentData[static_cast<size_t>(next)].DisplayImage();
    if (RenderSystem* render = world().system<RenderSystem>()) render->SetSkyMaterial(theme.SkyboxMat());
    groundMesh->SetSharedMaterial(theme.GroundMat());
    for (const EnvironmentDetails& d : environmentData)
        if (d.EnvObject() != nullptr) d.EnvObject()->SetActive(false);
    if (theme.EnvObject() != nullptr) theme.EnvObject()->SetActive(true);
    // After the scenery and the ground changed: the agents must walk the new layout.
    BakeGround();

    auto* complete = GameManager::Instance->levelCompletePanel->Get<LevelCompletePanelController>();
    complete->left = leftImage->sprite;
    complete->right = rightImage->sprite;
}

void StartPanelController::BakeGround() {
    GameManager::Instance->navMeshSurface->RequestBake();
}

MUNCH_REGISTER(StartPanelController);
MUNCH_REGISTER_NAMED(StartPanelController::EnvironmentDetails, EnvironmentDetails);

}  // namespace munch
