// The count text is formatted into a fixed buffer and written only when it changes, so the display
// costs no allocation per frame in steady play.
#include "screens/in_game_panel_controller.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"

namespace munch {

void InGamePanelController::Reflect(Reflector<InGamePanelController>& r) {
    r.field("progressFillImage", &InGamePanelController::progressFillImage)
        .field("progressBarLerpSpeed", &InGamePanelController::progressBarLerpSpeed)
        .positive()
        .field("remainingText", &InGamePanelController::remainingText)
        .field("playerScoreText", &InGamePanelController::playerScoreText)
        .field("botScoreText", &InGamePanelController::botScoreText);
    // Kept at run time (a scene leaves them alone), registered so that the dump shows them.
    r.field("totalPlayers", &InGamePanelController::totalPlayers);
}

float InGamePanelController::TargetFor(int total, int remaining) {
    if (total <= 0) return 1.0f;  // nobody to eat: the level is as good as done, not 0 / 0
    return static_cast<float>(total - remaining) / static_cast<float>(total);
}

bool InGamePanelController::ParseScore(const TextLabel& label, int& out) {
    std::string_view s = label.text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// --- engine callbacks ---

void InGamePanelController::Start() {
    progressFillImage->fillAmount = 0.0f;
    totalPlayers = LevelManager::Instance->GetTotalPlayers();
}

void InGamePanelController::Update() {
    if (!GameManager::Instance->isBonus) {
        const int c = LevelManager::Instance->GetRemainingEnemies();
        EaseBar(TargetFor(totalPlayers, c));
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%d PLAYERS LEFT", c);
        const std::string_view text(buf, static_cast<size_t>(std::max(n, 0)));
        if (remainingText->text != text) remainingText->SetText(text);
        return;
    }
    int playerScore = 0, botScore = 0;
    // An unreadable label ends this frame's step before the bar moves; the next frame tries again.
    if (!ParseScore(*playerScoreText, playerScore) || !ParseScore(*botScoreText, botScore)) return;
    const float p = static_cast<float>(playerScore) + 1.0f;
    const float b = static_cast<float>(botScore) + 1.0f;
    EaseBar(p / (p + b));
}

void InGamePanelController::EaseBar(float target) {
    float& fill = progressFillImage->fillAmount;
    fill += (target - fill) * std::min(1.0f, Time::deltaTime() * progressBarLerpSpeed);
}

MUNCH_REGISTER(InGamePanelController);

}  // namespace munch
