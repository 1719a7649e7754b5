// The scene-wide game manager: the screens of a level scene, the coin balance and its labels, the
// vibration gate, the restart, and the analytics progression events. It keeps no state of its own:
// level and balance are read from the store whenever they are needed, so they are never stale.
// Beside it: LevelLoader (the transition behind every restart), GAScript and Analytics (service
// start-up), and GameInfo (build settings, never read by game code).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

class Animator;
class Joystick;
class NavSurface;
class TextLabel;
class LevelLoader;

class GameManager : public Behaviour {
  public:
    // Kinds of monster and their colours, shared by every monster behaviour.
    enum class Monster : int { player = 0, enemyAI = 1, eatableMonster = 2 };
    enum class MonsterColor : int { pink = 0, green = 1, purple = 2 };

    static void Reflect(Reflector<GameManager>& r);

    // The scene-wide instance, set at creation.
    static GameManager* Instance;

    // --- scene references, in declared order ---
    NavSurface* navMeshSurface = nullptr;  // the arena's walkable surface (the start screen rebuilds it)
  private:
    LevelLoader* levelLoader = nullptr;  // the transition used by every restart
  public:
    Object* groundGO = nullptr;            // the arena's ground; nothing reads it
    bool isOnboardingLevel = false;        // set in the onboarding scene (CheckLevel reads it)
    Object* startPanel = nullptr;          // start screen
    Object* inGamePanel = nullptr;         // in-game display
    Object* levelCompletePanel = nullptr;  // level-complete screen
    Object* levelFailedPanel = nullptr;    // level-failed screen
    Object* joystickPanelGO = nullptr;     // panel holding the on-screen joystick
    Object* newSkinPanel = nullptr;        // new-skin screen; the scene holds it hidden
    Object* settingsPanel = nullptr;       // settings screen
    Joystick* joystick = nullptr;          // the on-screen joystick; nothing reads it
  private:
    std::vector<TextLabel*> coinsTexts;  // every label that shows the coin balance
  public:
    bool isBonus = false;  // bonus level: no progression, stronger enemies
    bool forAds = false;   // nothing reads it

    ~GameManager() override;

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;

    // --- progress and coins ---
    int GetCurrentLevel();
    // A regular level was won: "CurrentLevel" + 1, "LevelProgress" + 1 and the bonus schedule's next
    // count ("WinsSinceBonus"), in one store transaction.
    void CurrentLevelComplete();
    int GetCoins();
    void IncreaseTotalCoinsBy(int amount);
    // Stores max(0, balance - amount) in one write.
    void DecreaseTotalCoinsBy(int amount);
    void SetCoinsText();

    // --- the one vibration gate ---
    void VibrateWithAmountAs(int amount);

    // --- flow ---
    void RestartGame();
    void TapToPlay();

    // --- analytics progression events ---
    void LevelStartedEvent();
    void LevelFailedEvent();
    void LevelCompletedEvent();

  private:
    friend struct GameManagerAccess;  // tests reach the private references through it
};

// The full-screen transition behind every restart: firing "Start" plays it, and its animation calls
// the ReloadScene hook once it covers the screen.
class LevelLoader : public Behaviour {
  public:
    static void Reflect(Reflector<LevelLoader>& r);

    void RestartGame();

  private:
    friend struct GameManagerAccess;
    Animator* transition = nullptr;  // the transition's animation controller
};

// Starts the analytics service at creation, before the first progression event (the tap to play).
class GAScript : public Behaviour {
  public:
    static void Reflect(Reflector<GAScript>& r);
    void Awake() override;
};

// Starts the social SDK and reports app activations: once its initialisation completes, and on
// every resume of the application after that.
class Analytics : public Behaviour {
  public:
    static void Reflect(Reflector<Analytics>& r);
    ~Analytics() override;
    void Awake() override;
    void OnApplicationPause(bool paused) override;
    // Run by the SDK when its initialisation ends.
    void FBInitCallBack();

  private:
    std::shared_ptr<bool> alive_;  // false once this behaviour is gone; the SDK's callback checks it
};

// Build settings: the signing passwords used when the application package is built. Empty in the
// repository (the build environment supplies them); no game code reads them and nothing logs,
// dumps or stores them, which is why this record is not registered with the scene registry.
struct GameInfo {
    std::string keystorePassword;    // password of the signing keystore
    std::string projectKeyPassrowd;  // password of the signing key inside it
};

}  // namespace munch
