"""The screens of a level scene, as scene-file dicts: the start screen with its marker row and the
theme popup, the in-game display, the level-complete screen with the coin flight, the level-failed
screen, the new-skin screen, the joystick panel, the settings screen (from audio.py) and, on a canvas
of its own above everything, the transition whose full-screen blocker takes every touch from the
moment its "Start" trigger fires until the reload.

Look: rounded white cards at 95 % with soft shadows, big yellow buttons with a darker bottom edge,
a blue secondary button, dark text on light and white outlined text over the 3D view, numbers of
28 points and more, a coin icon in the wallet. The canvas is the screen in points, at least
720 x 1280 (the reference scaled whole into any window): bars anchor to the top, buttons to the
bottom, cards to the centre, so the same layout fits 9:16 to 9:21 phones, 3:4 tablets and 16:9 to
21:9 desktops; the content of every full-screen panel stays inside the screen's safe area.

build(ctx) returns {"objects": [...], "templates": {...}, "refs": {...}}: the root objects to add to
the scene, the template files to write (the coin icon), and the references the game manager's
screen fields take (make_scenes.py builds ctx from world.py's refs and audio.py's settings screen).

Paths a bot or a test presses (World::Find):
    /Canvas/StartPanel/PlayButton, /Canvas/StartPanel/TopBar/SettingsButton,
    /Canvas/StartPanel/Popup/Card/ClaimButton, /Canvas/LevelCompletePanel/Card/ClaimButton,
    /Canvas/LevelFailedPanel/Card/RetryButton, /Canvas/NewSkinPanel/Card/ClaimButton,
    /Canvas/NewSkinPanel/Card/ContinueButton, /Canvas/StartPanel/TopBar/SkinsButton,
    /Canvas/SkinShopPanel/Card/Grid/Tile<i>, /Canvas/SkinShopPanel/Card/BuyButton,
    /Canvas/SkinShopPanel/Card/CloseButton
"""

# --- palette (ART.md) -----------------------------------------------------------------------------
TEXT_DARK = "#2B2B3A"
WHITE = "#FFFFFF"
OUTLINE = "#2B2B3AC0"
PRIMARY = "#FFC531"
PRIMARY_EDGE = "#E0A100"
SECONDARY = "#58C7FF"
SECONDARY_EDGE = "#2F9FD8"
PANEL = [1.0, 1.0, 1.0, 0.95]
BACKDROP = [0.08, 0.07, 0.16, 0.55]
BAR_BACK = "#2B2B3A59"
BAR_FILL = "#5BD96A"
MARKERS = {"green": "#5BD96A", "green_Shadow": "#2E9A41", "yellow": PRIMARY, "yellow_Shadow": PRIMARY_EDGE,
           "darkBlue": "#34406E", "darkBlue_Shadow": "#1C2444"}

# --- tuning ----------------------------------------------------------------------------------------
PRESSED = [0.92, 0.92, 1.0]     # a pressed button's scale
COIN_ICONS = 10                 # icons per coin flight
SHINE = {"offset": 300.0, "speed": 0.7, "minDelay": 1.4, "maxDelay": 3.2}
COIN_TEMPLATE = "templates/coin_icon.json"
TRANSITION_CONTROLLER = "screen_transition"   # content/anim/screens.json
BLOCKER_PARK = 20000.0          # points above the screen where the blocker waits (the clip brings it down)
# Skin prices in coins, by skin (skin 0 is the starting one). A won level pays 100 + 10 per swallow,
# about 300 coins with the bot (bonus levels included), so a skin costs about five won levels; the
# later skins a little more.
SKIN_PRICES = [0, 1200, 1300, 1400, 1500, 1600, 1700, 1800]


# --- small builders --------------------------------------------------------------------------------
def rect(anchor_min=(0.5, 0.5), anchor_max=None, size=(100, 100), pos=(0, 0), pivot=(0.5, 0.5)):
    anchor_max = anchor_min if anchor_max is None else anchor_max
    return {"type": "UIRect", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "size": list(size), "anchoredPosition": list(pos)}


def stretch(pos=(0, 0)):
    return rect((0, 0), (1, 1), (0, 0), pos)


def image(sprite="white", color=WHITE, raycast=False, **extra):
    c = {"type": "Image", "sprite": sprite, "color": color, "raycastTarget": raycast}
    c.update(extra)
    return c


def obj(name, components=None, children=None, oid=None, active=None):
    o = {"name": name}
    if oid:
        o["id"] = oid
    if active is not None:
        o["active"] = active
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def shown(o, name, main, title, by):
    """Marks `o` as a screen the player sees, for content/screens.json (the tests that visit every
    screen read it): its `name`, its main button and its title (paths below `o`; main "" when it has
    none), and how a player brings it up: {"press": path}, {"show": path} or {"state": "start", "play",
    "won", "lost" or "newSkin"}. build() takes the marks out of the scene."""
    o["_screen"] = {"name": name, "main": main, "title": title, "by": by}
    return o


def label(name, text, size, pos, font, color=TEXT_DARK, align="Center", oid=None, outline=0.0,
          anchor=(0.5, 0.5)):
    comps = [rect(anchor, size=size, pos=pos),
             {"type": "TextLabel", "text": text, "fontSize": font, "color": color, "alignH": align,
              "outlineWidth": outline, "outlineColor": OUTLINE}]
    return obj(name, comps, oid=oid)


def card(size, pos=(0, 0), children=(), name="Card"):
    """A rounded white card with its soft shadow drawn first."""
    w, h = size
    return obj(name, [rect(size=size, pos=pos)], [
        obj("Shadow", [rect(size=(w + 40, h + 40), pos=(0, -12)), image("shadow", [0, 0, 0, 0.35])]),
        obj("Back", [rect(size=size), image("rounded", PANEL, raycast=True)]),
    ] + list(children))


def button(name, size, pos, on_click, text, face=PRIMARY, edge=None, anchor=(0.5, 0.5),
           oid=None, pulse=False, shine=True, font=48, active=None, default=False, cancel=False,
           click_on_press=False):
    """A raised button: the darker edge under the face, the label on the face, an optional shine strip
    under a mask, and the press animation (and, for `pulse`, the idle breathing until play begins).
    `default`: Enter and the gamepad's A press it; `cancel`: Escape and B press it; `click_on_press`:
    it acts when the finger lands, so the finger can stay down (tap to play, then steer)."""
    edge = edge or (PRIMARY_EDGE if face == PRIMARY else SECONDARY_EDGE)
    w, h = size
    anim_id = (oid or name) + "_anim"
    children = [obj("Edge", [rect(size=size, pos=(0, -9)), image("rounded", edge)]),
                obj("Face", [rect(size=size), image("rounded", face)])]
    if shine:
        children.append(obj("ShineMask", [rect(size=(w - 12, h - 12)), image("rounded", [1, 1, 1, 0.0]),
                                          {"type": "Mask", "showMaskGraphic": False}],
                            [obj("Shine", [rect(size=(70, h * 1.6), pos=(-SHINE["offset"], 0)),
                                           image("shine", [1, 1, 1, 0.45])])]))
    children.append(label("Label", text, (w - 24, h - 16), (0, 4), font, color=WHITE, outline=3.0))
    press = {"type": "Button", "onClick": on_click,
             "onDown": [{"target": "@" + anim_id, "op": "SetButtonClicked", "arg": True}],
             "onUp": [{"target": "@" + anim_id, "op": "SetButtonClicked", "arg": False}]}
    press.update(key_roles(default, cancel))
    if click_on_press:
        press["clickOnPress"] = True
    comps = [rect(anchor, size=size, pos=pos),
             image("white", [1, 1, 1, 0], raycast=True),
             press,
             {"type": "ButtonAnimation", "id": anim_id, "sizeAnimate": True, "startSize": [1, 1, 1],
              "clickedSize": PRESSED, "animateDistance": 0.04 if pulse else 0.0, "animateSpeed": 3.0,
              "buttonMoveSpeed": 1.2, "currentSize": [1, 1, 1]}]
    if shine:
        comps.append({"type": "UIShine", "shine": "@%s/ShineMask/Shine" % (oid or anim_id + "_obj"),
                      "offset": SHINE["offset"], "speed": SHINE["speed"], "minDelay": SHINE["minDelay"],
                      "maxDelay": SHINE["maxDelay"], "barAnimation": False})
    return obj(name, comps, children, oid=oid or anim_id + "_obj", active=active)


def key_roles(default=False, cancel=False):
    """The Button fields that let keys and the gamepad press it: every screen marks the button Enter
    and A press (its main action) and, where there is one, the button Escape and B press (a close)."""
    roles = {}
    if default:
        roles["isDefault"] = True
    if cancel:
        roles["isCancel"] = True
    return roles


def coin_pill(name, text_id, anchor, pos, oid=None):
    """The wallet: a dark translucent pill with the coin icon and the balance."""
    return obj(name, [rect(anchor, size=(210, 72), pos=pos)], [
        obj("Back", [rect(size=(210, 72)), image("rounded", "#2B2B3A80")]),
        obj("Coin", [rect(size=(64, 64), pos=(-70, 0)), image("coin")]),
        label("Coins", "0", (130, 64), (30, 2), 40, color=WHITE, oid=text_id, outline=2.5),
    ], oid=oid)


# --- the screens -----------------------------------------------------------------------------------
def start_panel(kind, refs):
    themes = refs["themes"]
    # The current marker's height is pulsed between scale 0.25 and 0.30 (fixed numbers of the start
    # screen), so a marker is drawn 4 x taller than wide and rests at a quarter height: a round dot.
    markers = []
    for i in range(3):
        markers.append(obj("M%d" % i, [rect(size=(64, 64), pos=(-96 + 96 * i, 0))], [
            obj("Face", [rect(size=(56, 224)), image("dot", MARKERS["darkBlue"]),
                         {"type": "Shadow", "effectColor": MARKERS["darkBlue_Shadow"], "effectDistance": [0, -6]}])],
            oid="sp_marker%d" % i))
        # Rest at normalScale in the scene too: a bonus level's start screen never sets the row.
        markers[-1]["scale"] = [1, 0.25, 1]
    # As loaded, the row shows the theme the island wears and the next one; a regular level's start
    # screen repaints it from the progress, a bonus level's never does.
    first = next(i for i, t in enumerate(themes) if t["key"] == refs["firstTheme"])
    row = card((600, 132), children=[
        obj("Left", [rect(size=(104, 104), pos=(-228, 0)), image(themes[first]["displayImage"])], oid="sp_left"),
        obj("Links", [rect(size=(250, 10)), image("rounded_small", MARKERS["darkBlue"])]),
        obj("Markers", [rect(size=(300, 80))], markers),
        obj("Right", [rect(size=(104, 104), pos=(228, 0)),
                      image(themes[min(first + 1, len(themes) - 1)]["displayImage"])], oid="sp_right"),
    ], name="Row")
    row["components"] = [rect((0.5, 1), size=(600, 132), pos=(0, -330))]
    if kind == "bonus":
        # A bonus level's start screen never sets the row, so it would show a row of nothing: the
        # markers stay (the controller needs three) but hidden, and the scene's text takes the place.
        row["active"] = False

    top = obj("TopBar", [rect((0, 1), (1, 1), (0, 120), (0, -70))], [
        coin_pill("Wallet", "sp_coins", (0, 0.5), (130, 0)),
        shop_button(),
        obj("SettingsButton", [rect((1, 0.5), size=(96, 96), pos=(-70, 0)), image("circle", SECONDARY, raycast=True),
                               {"type": "Button", "onClick": [{"target": "@startPanel:StartPanelController",
                                                               "op": "SettingsButtonClick"}]}],
            [obj("Gear", [rect(size=(60, 60)), image("gear", WHITE)])]),
    ])
    play = button("PlayButton", (460, 136), (0, 250), [{"instance": "GameManager", "op": "TapToPlay"}],
                  "TAP TO PLAY", anchor=(0.5, 0), oid="sp_play", pulse=True, font=52, default=True,
                  click_on_press=True)
    popup = theme_popup(refs)
    controller = {"type": "StartPanelController", "levelTxt": "@sp_level", "leftImage": "@sp_left",
                  "rightImage": "@sp_right", "progressions": ["@sp_marker0", "@sp_marker1", "@sp_marker2"],
                  "normalScale": [1, 0.25, 1], "bulgedScale": [1.3, 0.275, 1.3], "bulgeSpeed": 1.6,
                  "groundMesh": refs["groundMesh"], "popupPanel": "@sp_popup", "deleteAll": False,
                  "environmentData": [{"skyboxMat": t["skyboxMat"], "groundMat": t["groundMat"],
                                       "displayImage": t["displayImage"], "envObject": t["envObject"]}
                                      for t in themes]}
    controller.update(MARKERS)
    hint = label("Hint", "EAT SMALLER MONSTERS!", (640, 60), (0, 410), 34, color=WHITE, outline=3.0,
                 anchor=(0.5, 0))
    return shown(obj("StartPanel", [stretch(), controller], [
        top,
        # A bonus level's start screen never writes the level number: the scene names the level.
        label("Level", "BONUS LEVEL" if kind == "bonus" else "LEVEL 0", (600, 110), (0, -220), 84, color=WHITE,
              oid="sp_level", outline=5.0, anchor=(0.5, 1)),
        row, hint, play, popup] + bonus_announcement(kind), oid="startPanel"),
                 "start", "PlayButton", "Level", {"state": "start"})


def bonus_announcement(kind):
    """The bonus level names itself and its rule in text; the start screen writes nothing into it."""
    if kind != "bonus":
        return []
    card_ = card((600, 150), children=[
        label("Line1", "ONE GIANT, LOTS OF FOOD", (560, 56), (0, 28), 38),
        label("Line2", "EAT FAST, GROW TRIPLE, EAT THE GIANT!", (560, 48), (0, -32), 30, color="#6B6B80"),
    ], name="BonusRule")
    card_["components"] = [rect((0.5, 1), size=(600, 150), pos=(0, -340))]
    return [card_]


def shop_button():
    """The start screen's way into the skin shop: a round button with a monster face and its name."""
    return obj("SkinsButton", [rect((1, 0.5), size=(96, 96), pos=(-186, 0)),
                               image("circle", PRIMARY, raycast=True),
                               {"type": "Button", "onClick": [{"target": "@" + SHOP_ID + ":SkinShopPanelController",
                                                               "op": "Open"}]}],
               [obj("Face", [rect(size=(76, 76), pos=(0, 2)), image("skin_0")]),
                label("Caption", "SKINS", (120, 36), (0, -66), 28, color=WHITE, outline=2.5)])


SHOP_ID = "skinShopPanel"
SETTINGS_OPENED_BY = {"press": "/Canvas/StartPanel/TopBar/SettingsButton"}
SHOP_COLUMNS = 4


def skin_shop_panel(kind, refs):
    """The skin shop: a grid of every skin (owned ones wear at a tap, locked ones show their price),
    the message line, the buy button (the Enter key's default) and the close button (Escape)."""
    skins = refs["skinImages"]
    me = "@%s:SkinShopPanelController" % SHOP_ID
    tile_w, tile_h, gap = 136, 196, 12
    rows = (len(skins) + SHOP_COLUMNS - 1) // SHOP_COLUMNS
    tiles, tile_refs = [], []
    for i, sprite in enumerate(skins):
        col, row = i % SHOP_COLUMNS, i // SHOP_COLUMNS
        x = (col - (SHOP_COLUMNS - 1) / 2.0) * (tile_w + gap)
        y = ((rows - 1) / 2.0 - row) * (tile_h + gap)
        t = "shop_tile%d" % i
        tiles.append(obj("Tile%d" % i, [rect(size=(tile_w, tile_h), pos=(x, y)), image("white", [1, 1, 1, 0], raycast=True),
                                        {"type": "Button", "onClick": [{"target": me, "op": "SelectTile", "arg": i}]}], [
            obj("Selection", [rect(size=(tile_w + 14, tile_h + 14)), image("rounded", PRIMARY)], oid=t + "_sel",
                active=False),
            obj("Back", [rect(size=(tile_w, tile_h)), image("rounded", "#EDEDF4")]),
            obj("Picture", [rect(size=(112, 112), pos=(0, 30)), image(sprite)], oid=t + "_pic"),
            obj("Price", [rect(size=(tile_w, 44), pos=(0, -58))], [
                obj("Coin", [rect(size=(34, 34), pos=(-40, 0)), image("coin")]),
                label("Amount", str(SKIN_PRICES[i]), (90, 40), (18, 0), 28, oid=t + "_price"),
            ], oid=t + "_tag"),
            label("State", "", (tile_w, 40), (0, -58), 28, color="#2E9A41", oid=t + "_state"),
        ]))
        tile_refs.append({"picture": "@%s_pic:Image" % t, "priceTag": "@%s_tag" % t,
                          "priceText": "@%s_price:TextLabel" % t, "stateText": "@%s_state:TextLabel" % t,
                          "selection": "@%s_sel" % t})
    grid_h = rows * tile_h + (rows - 1) * gap
    buy = button("BuyButton", (420, 124), (0, -380), [{"target": me, "op": "BuyButton"}], "BUY", oid="shop_buy",
                 font=48, active=False, default=True)
    close = button("CloseButton", (96, 96), (280, 470), [{"target": me, "op": "Close"}], "X", face=SECONDARY,
                   shine=False, font=44, oid="shop_close", cancel=True)
    c = card((640, 1040), children=[
        label("Title", "SKINS", (400, 90), (0, 450), 60),
        coin_pill("Wallet", "shop_coins", (0.5, 0.5), (0, 360)),
        obj("Grid", [rect(size=(SHOP_COLUMNS * (tile_w + gap), grid_h), pos=(0, 90))], tiles),
        label("Message", "TAP A SKIN TO WEAR OR BUY IT", (600, 90), (0, -220), 32, color="#6B6B80",
              oid="shop_message"),
        buy, close,
    ])
    controller = {"type": "SkinShopPanelController", "skinImage": skins, "prices": SKIN_PRICES[:len(skins)],
                  "tiles": tile_refs, "buyButton": "@shop_buy", "buyText": "@shop_buy/Label:TextLabel",
                  "messageText": "@shop_message:TextLabel", "playerSkin": refs["playerSkin"],
                  "lockedTint": [0.32, 0.32, 0.42, 1.0]}
    return shown(obj("SkinShopPanel", [stretch(), image("white", BACKDROP, raycast=True), controller], [c],
                     oid=SHOP_ID, active=False),
                 "skin_shop", "Card/CloseButton", "Card/Title", {"press": "/Canvas/StartPanel/TopBar/SkinsButton"})


def theme_popup(refs):
    themes = refs["themes"]
    c = card((600, 780), children=[
        label("Title", "NEW WORLD!", (560, 90), (0, 300), 60),
        obj("AwardLight", [rect(size=(560, 560), pos=(0, 60)), image("rays", "#FFC53199")], oid="sp_awardLight"),
        obj("Picture", [rect(size=(280, 280), pos=(0, 60)), image(themes[0]["displayImage"])], oid="sp_themePicture"),
        label("ThemeName", themes[0]["name"].upper(), (560, 80), (0, -150), 52, oid="sp_themeName"),
        button("ClaimButton", (400, 124), (0, -280), [{"target": "@sp_popup:SkinPopupController", "op": "ClaimButton"}],
               "AWESOME!", oid="sp_popupClaim", default=True, cancel=True),
    ])
    return shown(obj("Popup", [stretch(), image("white", BACKDROP, raycast=True),
                         {"type": "SkinPopupController", "awardLight": "@sp_awardLight", "awardLightSpeed": 40,
                          "themeNameTxt": "@sp_themeName", "displayImg": "@sp_themePicture",
                          "themeData": [{"displayImage": t["displayImage"], "themeName": t["name"].upper()}
                                        for t in themes]}],
               [c], oid="sp_popup", active=False),
                 "theme_popup", "Card/ClaimButton", "Card/Title", {"show": "/Canvas/StartPanel/Popup"})


def in_game_panel(kind, refs):
    bar_w = 520
    controller = {"type": "InGamePanelController", "progressFillImage": "@ig_fill", "progressBarLerpSpeed": 2.0,
                  "remainingText": "@ig_remaining"}
    if kind == "bonus":
        controller["playerScoreText"] = refs["playerLabel"]
        controller["botScoreText"] = refs["rivalLabel"]
    bar = obj("Bar", [rect((0.5, 1), size=(bar_w, 44), pos=(0, -110))], [
        obj("Back", [rect(size=(bar_w + 16, 60)), image("rounded", BAR_BACK)]),
        obj("Fill", [rect(size=(bar_w, 40)), image("rounded", PRIMARY if kind == "bonus" else BAR_FILL,
                                                   fillMethod="Horizontal", fillOrigin=0, fillAmount=0.0)],
            oid="ig_fill"),
    ])
    text = "VS" if kind == "bonus" else "0 PLAYERS LEFT"
    return shown(obj("InGamePanel", [stretch(), controller], [
        bar, label("Remaining", text, (600, 64), (0, -180), 40, color=WHITE, oid="ig_remaining", outline=3.5,
                   anchor=(0.5, 1))] + lessons(kind), oid="inGamePanel", active=False),
                 "play", "", "Remaining", {"state": "play"})


def lessons(kind):
    """The onboarding lessons' banner on the in-game display, under the bar: it takes no touch."""
    if kind != "onboarding":
        return []
    return [obj("LessonBanner", [rect((0.5, 1), size=(660, 92), pos=(0, -270)), image("rounded", "#2B2B3AB8")], [
        label("Text", "", (640, 80), (0, 2), 30, color=WHITE, oid="lesson_text", outline=2.5)], oid="lesson_banner",
        active=False)]


def lessons_root(kind, refs):
    """The onboarding's lessons: their behaviour, and the bright cone (point down) they float over the
    turtle or the rival a lesson is about. The first rival is the big one the flee lesson needs: it
    starts grown by a few steps, far from the player."""
    if kind != "onboarding":
        return []
    controller = {"type": "OnboardingLessons", "steerHint": "@js_steerHint", "banner": "@lesson_banner",
                  "bannerText": "@lesson_text:TextLabel", "pointer": "@lesson_pointer",
                  "eatText": "EAT THE SMALLER ONES, LIKE THIS!", "fleeText": "RED RING: IT'S BIGGER. RUN AWAY!",
                  "fleeRange": 12.0, "fleeSeconds": 4.0, "bigRival": refs["bigRival"], "bigRivalGrowth": 5}
    pointer = obj("Pointer", [{"type": "MeshFilter", "mesh": "cone:smooth"},
                              {"type": "MeshRenderer", "material": "lesson_pointer"}], oid="lesson_pointer", active=False)
    pointer.update({"rotation": [180, 0, 0], "scale": [0.55, 0.75, 0.55]})
    return [obj("Lessons", [controller], [pointer])]


def level_complete_panel(kind, refs):
    themes = refs["themes"]
    theme_bar = obj("ThemeBar", [rect(size=(440, 40), pos=(0, 200))], [
        obj("Back", [rect(size=(360, 36)), image("rounded", "#2B2B3A26")]),
        obj("Fill", [rect(size=(352, 28)), image("rounded", BAR_FILL, fillMethod="Horizontal", fillAmount=0.0)],
            oid="lc_fill"),
        obj("Left", [rect(size=(84, 84), pos=(-230, 0)), image(themes[0]["displayImage"])], oid="lc_left"),
        obj("Right", [rect(size=(84, 84), pos=(230, 0)), image(themes[min(1, len(themes) - 1)]["displayImage"])],
            oid="lc_right"),
    ])
    claim = button("ClaimButton", (420, 132), (0, -300), [{"target": "@levelCompletePanel:LevelCompletePanelController",
                                                             "op": "TapToClaim"}], "CLAIM", oid="lc_claim", font=56, default=True)
    c = card((620, 860), children=[
        label("Title", "LEVEL COMPLETE!", (580, 90), (0, 340), 58),
        theme_bar,
        label("KillsCaption", "KILLS", (260, 50), (-120, 90), 32, color="#6B6B80"),
        label("Kills", "0", (260, 90), (-120, 30), 72, oid="lc_kills"),
        label("RewardCaption", "REWARD", (260, 50), (120, 90), 32, color="#6B6B80"),
        obj("Reward", [rect(size=(260, 90), pos=(120, 30))], [
            obj("Coin", [rect(size=(72, 72), pos=(-78, 0)), image("coin")]),
            label("Amount", "100", (170, 90), (40, 0), 72, oid="lc_reward"),
        ]),
        obj("CoinFlight", [rect(size=(10, 10), pos=(120, 30)),
                           {"type": "CoinsReward", "rewardPrefab": {"template": COIN_TEMPLATE},
                            "destinaion": "@lc_wallet", "parent": "@levelCompletePanel", "amount": COIN_ICONS,
                            "coinZPos": 100, "xYOffset": 60, "callOnStart": False, "lcPanel": True}],
            oid="lc_flight"),
        claim,
    ])
    wallet = coin_pill("Wallet", "lc_coins", (1, 1), (-130, -70), oid="lc_wallet")
    return shown(obj("LevelCompletePanel", [
        stretch(), image("white", BACKDROP, raycast=True),
        {"type": "LevelCompletePanelController", "killsText": "@lc_kills", "rewardCashText": "@lc_reward",
         "coinsReward": "@lc_flight", "cashWallet": "@lc_wallet", "lerpSpeed": 4.0, "claimText": "@lc_claim",
         "leftProgress": "@lc_left", "rightProgress": "@lc_right", "fillImage": "@lc_fill",
         "fillImageSpeed": 2.5}],
        [c, wallet], oid="levelCompletePanel", active=False),
                 "level_complete", "Card/ClaimButton", "Card/Title", {"state": "won"})


def level_failed_panel(kind, refs):
    c = card((600, 620), children=[
        label("Title", "OOPS!", (560, 110), (0, 190), 84),
        label("Subtitle", "YOU GOT EATEN", (560, 60), (0, 90), 38, color="#6B6B80"),
        obj("Face", [rect(size=(150, 150), pos=(0, -40)), image("skin_0", "#D8D8E0")]),
        button("RetryButton", (420, 132), (0, -200), [{"target": "@levelFailedPanel:LevelFailedPanelController",
                                                         "op": "RetryButton"}], "RETRY", oid="lf_retry", font=56,
                default=True),
    ])
    return shown(obj("LevelFailedPanel", [stretch(), image("white", BACKDROP, raycast=True),
                                          {"type": "LevelFailedPanelController"}], [c],
                     oid="levelFailedPanel", active=False),
                 "level_failed", "Card/RetryButton", "Card/Title", {"state": "lost"})


def new_skin_panel(kind, refs):
    skins = refs["skinImages"]
    me = "@newSkinPanel:NewSkinPanelController"
    c = card((620, 900), children=[
        label("Title", "NEW SKIN", (580, 90), (0, 360), 60),
        obj("Radial", [rect(size=(600, 600), pos=(0, 90)), image("rays", "#58C7FF80")], oid="ns_radial"),
        obj("Silhouette", [rect(size=(320, 320), pos=(0, 90)), image(skins[min(1, len(skins) - 1)], "#2B2B3A40")],
            oid="ns_silhouette"),
        obj("Picture", [rect(size=(320, 320), pos=(0, 90)),
                        image(skins[min(1, len(skins) - 1)], WHITE, fillMethod="Vertical", fillOrigin=0,
                              fillAmount=0.0)], oid="ns_picture"),
        label("Percent", "0%", (400, 100), (0, -130), 80, oid="ns_percent"),
        button("ClaimButton", (420, 132), (0, -320), [{"target": me, "op": "ClaimButton"}], "CLAIM",
               oid="ns_claim", font=56, active=False, default=True),
        button("ContinueButton", (420, 132), (0, -320), [{"target": me, "op": "ContinueButton"}], "CONTINUE",
               face=SECONDARY, oid="ns_continue", font=52, active=False, default=True),
    ])
    return shown(obj("NewSkinPanel", [stretch(), image("white", BACKDROP, raycast=True),
                                {"type": "NewSkinPanelController", "radial": "@ns_radial", "radialSpeed": 30,
                                 "fillImage": "@ns_picture", "claimButton": "@ns_claim",
                                 "continueButton": "@ns_continue", "fillImageSpeed": 2.0, "skinImage": skins,
                                 "percentText": "@ns_percent"}], [c],
               oid="newSkinPanel", active=False),
                 "new_skin", "Card/ClaimButton", "Card/Title", {"state": "newSkin"})


def joystick_panel(kind):
    """The lower two thirds of the screen take the thumb; the stick appears where it lands. In the
    onboarding scene a hand slides over the stick area for the first seconds, then hides itself."""
    children = [obj("Base", [rect(size=(240, 240)), image("ring", [1, 1, 1, 0.55])], [
        obj("Knob", [rect(size=(110, 110)), image("circle", [1, 1, 1, 0.85])], oid="js_knob")], oid="js_base")]
    if kind == "onboarding":
        children.append(obj("SteerHint", [rect((0.5, 0.3), size=(140, 140)), image("hand"),
                                          {"type": "Animator", "controller": "steer_hint"},
                                          {"type": "FunctionalScript"}], oid="js_steerHint"))
    return obj("JoystickPanel", [rect((0, 0), (1, 0.7), (0, 0)), image("white", [1, 1, 1, 0], raycast=True),
                                 {"type": "Joystick", "id": "joystick", "radius": 110, "deadZone": 0.1,
                                  "background": "@js_base", "handle": "@js_knob", "hideWhenReleased": True}],
               children, oid="joystickPanel", active=False)


def plain_settings_panel():
    """Only while audio.py's settings screen is not built into the game: a card that closes."""
    close = button("CloseButton", (360, 120), (0, -200), [{"target": "@settingsPanel:FunctionalScript",
                                                            "op": "SetThisInactive"}], "CLOSE", oid="st_close",
                   shine=False, default=True, cancel=True)
    return shown(obj("SettingsPanel", [stretch(), image("white", BACKDROP, raycast=True),
                                       {"type": "FunctionalScript"}],
                     [card((560, 520), children=[label("Title", "SETTINGS", (500, 90), (0, 160), 56), close])],
                     oid="settingsPanel", active=False),
                 "settings", "Card/CloseButton", "Card/Title", SETTINGS_OPENED_BY)


def transition():
    """Above every screen: the LevelLoader's animator. Its Idle state keeps the cover at scale 0 and
    the blocker parked above the screen; "Start" brings the blocker down at once (it takes every touch
    in draw order from the next frame on) and grows the cover, whose end calls ReloadScene."""
    return obj("TransitionCanvas", [{"type": "Canvas", "sortOrder": 100}], [
        obj("Transition", [stretch(), {"type": "Animator", "controller": TRANSITION_CONTROLLER},
                           {"type": "LevelLoader", "transition": "@transition:Animator"},
                           {"type": "FunctionalScript"}], [
            obj("Cover", [rect(size=(4200, 4200)), image("circle", TEXT_DARK)]),
            obj("Blocker", [stretch((0, BLOCKER_PARK)), image("white", [0, 0, 0, 0], raycast=True)]),
        ], oid="transition")])


def coin_icon():
    """The coin copied by the flight: an icon that spins a little while it flies."""
    return obj("CoinIcon", [rect(size=(56, 56)), image("coin"), {"type": "Animator", "controller": "coin"}])


def is_stretch(o):
    """Whether an object's rect covers its parent whole (a panel or a backdrop)."""
    r = next((c for c in o.get("components", []) if c.get("type") == "UIRect"), None)
    return r is not None and r["anchorMin"] == [0, 0] and r["anchorMax"] == [1, 1] and r["size"] == [0, 0]


def keep_in_safe_area(panel):
    """A full-screen panel's content (bars, cards, buttons) anchors inside the screen's safe area
    (a notch, rounded corners); the panel and nested full-screen panels (a popup's backdrop) still
    cover the whole screen."""
    for child in panel.get("children", []):
        if is_stretch(child):
            keep_in_safe_area(child)
            continue
        for c in child.get("components", []):
            if c.get("type") == "UIRect":
                c["safeArea"] = True


def find_path(root, path):
    """The object at an absolute path ("/Canvas/StartPanel/Popup") under `root`, or None."""
    names = path.strip("/").split("/")
    if names[0] != root["name"]:
        return None
    o = root
    for n in names[1:]:
        o = next((c for c in o.get("children", []) if c["name"] == n), None)
        if o is None:
            return None
    return o


def take_screens(canvas):
    """Takes the shown() marks out of the canvas tree: the screens with absolute paths, in tree order.
    A path that names no object stops the generator (the tests would look for it in vain)."""
    found = []

    def walk(o, parent):
        path = parent + "/" + o["name"]
        mark = o.pop("_screen", None)
        if mark:
            found.append({"name": mark["name"], "panel": path,
                          "mainButton": path + "/" + mark["main"] if mark["main"] else "",
                          "title": path + "/" + mark["title"], "shownBy": mark["by"]})
        for child in o.get("children", []):
            walk(child, path)

    walk(canvas, "")
    for s in found:
        paths = [s["panel"], s["title"]] + ([s["mainButton"]] if s["mainButton"] else [])
        paths += [p for k, p in s["shownBy"].items() if k in ("press", "show")]
        for p in paths:
            if find_path(canvas, p) is None:
                raise SystemExit("scenegen: screen '%s' names %s, which the canvas does not hold" % (s["name"], p))
    return found


def build(ctx):
    """ctx: kind, themes, skinImages, groundMesh, playerLabel, rivalLabel, firstTheme (the key of the
    theme the island is loaded in), settingsPanels (canvas objects from audio.py, may be empty) and
    settingsPanelRef (their reference, or None)."""
    kind = ctx["kind"]
    refs = {"themes": ctx["themes"], "skinImages": ctx["skinImages"], "groundMesh": ctx["groundMesh"],
            "playerLabel": ctx["playerLabel"], "rivalLabel": ctx["rivalLabel"],
            "firstTheme": ctx.get("firstTheme", ctx["themes"][0]["key"]),
            "playerSkin": ctx.get("playerSkin", "@player:PlayerSkinManager"),
            "bigRival": ctx.get("bigRival", "@enemy0:PlayerController")}
    screens = [joystick_panel(kind), in_game_panel(kind, refs), start_panel(kind, refs),
               level_complete_panel(kind, refs), level_failed_panel(kind, refs), new_skin_panel(kind, refs),
               skin_shop_panel(kind, refs)]
    settings_ref = ctx.get("settingsPanelRef")
    screens.extend(ctx.get("settingsPanels") or [])
    if not settings_ref:
        screens.append(plain_settings_panel())
        settings_ref = "@settingsPanel"
    for panel in screens:
        if is_stretch(panel):
            keep_in_safe_area(panel)
    canvas = obj("Canvas", [{"type": "Canvas", "sortOrder": 10}], screens, oid="canvas")
    objects = [canvas, transition()] + lessons_root(kind, refs)
    return {"objects": objects, "screens": take_screens(canvas),
            "templates": {COIN_TEMPLATE: coin_icon()},
            "refs": {"startPanel": "@startPanel", "inGamePanel": "@inGamePanel",
                     "levelCompletePanel": "@levelCompletePanel", "levelFailedPanel": "@levelFailedPanel",
                     "joystickPanelGO": "@joystickPanel", "newSkinPanel": "@newSkinPanel",
                     "settingsPanel": settings_ref, "joystick": "@joystick",
                     "coinsTexts": ["@sp_coins:TextLabel", "@lc_coins:TextLabel", "@shop_coins:TextLabel"],
                     "levelLoader": "@transition:LevelLoader"}}
