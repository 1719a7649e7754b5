// The skin shop, opened from the start screen: a grid of every skin. An owned skin's tile wears it
// at a tap; a locked one shows its price, and a tap selects it for the buy button, whose purchase
// (the coin debit, the owned set and the choice) is one store transaction. A purchase that fails
// says why; the player's monster is dressed again at once. The shop stores nothing while the player
// only looks: keys are written by a purchase or by wearing another owned skin.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Image;
class Object;
class PlayerSkinManager;
class TextLabel;
struct Sprite;

class SkinShopPanelController : public Behaviour {
  public:
    // One skin's tile in the grid.
    struct SkinTile {
        static void Reflect(Reflector<SkinTile>& r);

        Image* picture = nullptr;        // the skin's picture, tinted while locked
        Object* priceTag = nullptr;      // coin and price, shown while locked
        TextLabel* priceText = nullptr;  // the price in coins
        TextLabel* stateText = nullptr;  // "WEARING" or "OWNED" once owned, empty while locked
        Object* selection = nullptr;     // the frame of the selected tile
    };

    static void Reflect(Reflector<SkinShopPanelController>& r);

    static constexpr const char* kWearingText = "WEARING";
    static constexpr const char* kOwnedText = "OWNED";

    // --- fields ---
    std::vector<const Sprite*> skinImage;     // pictures of every skin, indexed like the skins
    std::vector<int> prices;                  // coins per skin (skin 0's is never asked)
    std::vector<SkinTile> tiles;              // one per skin, in skin order
    Object* buyButton = nullptr;              // shown while a locked skin is selected
    TextLabel* buyText = nullptr;             // "BUY <price>"
    TextLabel* messageText = nullptr;         // what the last tap did, or why a purchase failed
    PlayerSkinManager* playerSkin = nullptr;  // dressed again when the worn skin changes
    Color lockedTint{0.3f, 0.3f, 0.4f, 1.0f};

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;
    const char* Validate() const override;

    // --- operations, bound to the screen's buttons ---
    void Open();   // shows the shop with the worn skin selected
    void Close();  // hides it
    void SelectTile(int skin);
    void BuyButton();

    int selected() const { return selected_; }
    int skinCount() const;

  private:
    void Refresh();
    void Say(const char* text);

    int selected_ = 0;
};

}  // namespace munch
