"""Plain screens for the scenes while tools/scenegen/screens.py (the polished layouts) is not there:
every screen behaviour with each of its fields set and every button bound by name, laid out simply on
a 720 x 1280 point canvas. make_scenes.py uses screens.py when it exists; both follow one contract:

    build(ctx) -> {"objects": [root objects], "refs": {...}}

ctx: kind ('level', 'bonus', 'onboarding'), themes (list of {key, name, skyboxMat, groundMat,
displayImage, envObject}), skinImages (sprite names), groundMesh, playerLabel, rivalLabel (score
label object ids), settingsPanels (extra canvas objects from audio.py, may be empty) and
settingsPanelRef (their panel's reference, or None: the screens then add a plain one).

refs: startPanel, inGamePanel, levelCompletePanel, levelFailedPanel, joystickPanelGO, newSkinPanel,
settingsPanel, joystick, coinsTexts (list), levelLoader.
"""

YELLOW, YELLOW_EDGE, BLUE, TEXT, WHITE = "#FFC531", "#E0A100", "#58C7FF", "#2B2B3A", "#FFFFFF"


def rect(anchor_min=(0.5, 0.5), anchor_max=None, size=(100, 100), pos=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "UIRect", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max or anchor_min),
            "size": list(size), "anchoredPosition": list(pos), "pivot": list(pivot)}


def full():
    return rect((0, 0), (1, 1), (0, 0))


def label(name, text, size, pos, font=44, color=TEXT, oid=None, anchor=(0.5, 0.5), outline=0):
    o = {"name": name, "components": [rect(anchor, None, size, pos),
                                      {"type": "TextLabel", "text": text, "fontSize": font, "color": color,
                                       "outlineColor": TEXT, "outlineWidth": outline}]}
    if oid:
        o["id"] = oid
    return o


def image(name, sprite, size, pos, color=WHITE, oid=None, anchor=(0.5, 0.5), extra=None, raycast=False):
    comps = [rect(anchor, None, size, pos), {"type": "Image", "sprite": sprite, "color": color, "raycastTarget": raycast}]
    if extra:
        comps.extend(extra)
    o = {"name": name, "components": comps}
    if oid:
        o["id"] = oid
    return o


def button(name, text, pos, on_click, size=(420, 120), color=YELLOW, edge=YELLOW_EDGE, oid=None, anchor=(0.5, 0.5),
           active=True):
    o = {"name": name, "active": active,
         "components": [rect(anchor, None, size, pos),
                        {"type": "Image", "sprite": "rounded", "color": color},
                        {"type": "Shadow", "effectColor": edge, "effectDistance": [0, -8]},
                        {"type": "Button", "onClick": on_click,
                         "onDown": [{"target": "@%s_anim" % (oid or name), "op": "SetButtonClicked", "arg": True}],
                         "onUp": [{"target": "@%s_anim" % (oid or name), "op": "SetButtonClicked", "arg": False}]},
                        {"type": "ButtonAnimation", "id": "%s_anim" % (oid or name), "sizeAnimate": True,
                         "startSize": [1, 1, 1], "clickedSize": [0.92, 0.92, 1], "wave": False,
                         "animateDistance": 0.04, "animateSpeed": 3.0, "buttonMoveSpeed": 2.0}],
         "children": [label("Label", text, (size[0], size[1]), (0, 4), font=52, color=WHITE, outline=3)]}
    if oid:
        o["id"] = oid
    return o


def panel(name, oid, children, active=True, comps=None):
    return {"name": name, "id": oid, "active": active, "components": [full()] + (comps or []), "children": children}


def card(name, size, pos, children):
    return {"name": name, "components": [rect((0.5, 0.5), None, size, pos),
                                         {"type": "Image", "sprite": "rounded", "color": "#FFFFFFF2"},
                                         {"type": "Shadow", "effectColor": "#0000002E", "effectDistance": [0, -10]}],
            "children": children}


def build(ctx):
    kind = ctx["kind"]
    themes = ctx["themes"]
    coin_row = lambda oid, pos, anchor: {"name": "Wallet", "id": oid + "_wallet",
                                          "components": [rect(anchor, None, (220, 80), pos)],
                                          "children": [image("Coin", "coin", (64, 64), (-70, 0)),
                                                       label("Amount", "0", (150, 70), (40, 0), font=44, color=WHITE,
                                                             oid=oid, outline=3)]}

    markers = []
    for i in range(3):
        markers.append({"name": "Marker%d" % i, "id": "marker%d" % i,
                        "components": [rect((0.5, 0.5), None, (60, 60), (-110 + 110 * i, 0))],
                        "scale": [1, 0.25, 1],
                        "children": [image("Dot", "dot", (56, 56), (0, 0), color="#2E3A6E",
                                           extra=[{"type": "Shadow", "effectColor": "#1B2347", "effectDistance": [0, -6]}])]})
    popup = panel("ThemePopup", "popupPanel", [
        {"name": "Dim", "components": [full(), {"type": "Image", "sprite": "white", "color": "#00000080"}]},
        image("AwardLight", "rays", (620, 620), (0, 120), color="#FFF3A0", oid="awardLight"),
        image("ThemeImage", themes[0]["displayImage"], (300, 300), (0, 120), oid="popupImage"),
        label("Title", "NEW WORLD!", (600, 90), (0, 380), font=64, color=WHITE, outline=4),
        label("ThemeName", themes[0]["name"], (600, 80), (0, -110), font=52, color=WHITE, oid="popupName", outline=3),
        button("Close", "NICE!", (0, -300), [{"target": "@popupPanel:SkinPopupController", "op": "ClaimButton"}],
               oid="popupClose"),
    ], active=False, comps=[{"type": "SkinPopupController", "awardLight": "@awardLight", "awardLightSpeed": 30,
                             "themeNameTxt": "@popupName:TextLabel", "displayImg": "@popupImage:Image",
                             "themeData": [{"displayImage": t["displayImage"], "themeName": t["name"]}
                                           for t in themes]}])
    start_children = [
        coin_row("startCoins", (-150, -80), (1, 1)),
        label("Level", "LEVEL 0", (600, 100), (0, 430), font=72, color=WHITE, oid="levelText", outline=4),
        {"name": "Progress", "components": [rect((0.5, 0.5), None, (560, 120), (0, 320))],
         "children": [image("Left", themes[0]["displayImage"], (96, 96), (-230, 0), oid="leftImage"),
                      image("Right", themes[1]["displayImage"], (96, 96), (230, 0), oid="rightImage")] + markers},
        button("TapToPlay", "TAP TO PLAY", (0, -380), [{"instance": "GameManager", "op": "TapToPlay"}],
               size=(520, 140), oid="tapToPlay"),
        button("Settings", "", (80, -80), [{"target": "@startPanel:StartPanelController", "op": "SettingsButtonClick"}],
               size=(96, 96), color=BLUE, edge="#3A9FD6", anchor=(0, 1), oid="settingsButton"),
        popup,
    ]
    if kind == "onboarding":
        start_children.append(label("Hint", "HOLD AND SLIDE TO STEER", (640, 70), (0, -250), font=40, color=WHITE,
                                    outline=3))
    start = panel("StartPanel", "startPanel", start_children, comps=[{
        "type": "StartPanelController", "levelTxt": "@levelText:TextLabel", "leftImage": "@leftImage:Image",
        "rightImage": "@rightImage:Image", "green": "#5BD96A", "green_Shadow": "#3AA04A", "yellow": YELLOW,
        "yellow_Shadow": YELLOW_EDGE, "darkBlue": "#2E3A6E", "darkBlue_Shadow": "#1B2347",
        "progressions": ["@marker0", "@marker1", "@marker2"], "normalScale": [1, 0.25, 1],
        "bulgedScale": [1.3, 0.275, 1.3], "bulgeSpeed": 0.5, "groundMesh": ctx["groundMesh"],
        "environmentData": [{"skyboxMat": t["skyboxMat"], "groundMat": t["groundMat"],
                             "displayImage": t["displayImage"], "envObject": t["envObject"]} for t in themes],
        "deleteAll": False, "popupPanel": "@popupPanel"}])

    in_game = panel("InGamePanel", "inGamePanel", [
        image("BarBack", "rounded_small", (480, 40), (0, -110), color="#00000040", anchor=(0.5, 1)),
        image("BarFill", "rounded_small", (470, 30), (0, -110), color=YELLOW, anchor=(0.5, 1), oid="barFill"),
        label("Remaining", "0 PLAYERS LEFT", (600, 60), (0, -170), font=36, color=WHITE, anchor=(0.5, 1),
              oid="remaining", outline=3),
    ], active=False, comps=[{"type": "InGamePanelController", "progressFillImage": "@barFill:Image", "progressBarLerpSpeed": 2,
               "remainingText": "@remaining:TextLabel", "playerScoreText": ctx["playerLabel"] + ":TextLabel",
               "botScoreText": ctx["rivalLabel"] + ":TextLabel"}])
    for c in in_game["children"]:
        if c.get("id") == "barFill":
            c["components"][1].update({"fillMethod": "Horizontal", "fillAmount": 0, "sliced": False})

    complete = panel("LevelCompletePanel", "levelCompletePanel", [
        coin_row("completeCoins", (-150, -80), (1, 1)),
        card("Card", (600, 640), (0, 60), [
            label("Title", "LEVEL COMPLETE!", (560, 90), (0, 240), font=56),
            label("KillsTitle", "KILLS", (260, 60), (-140, 140), font=36),
            label("Kills", "0", (260, 80), (-140, 80), font=60, oid="killsText"),
            label("RewardTitle", "REWARD", (260, 60), (140, 140), font=36),
            label("Reward", "100", (260, 80), (140, 80), font=60, oid="rewardText"),
            image("ThemeBarBack", "rounded_small", (360, 36), (0, -40), color="#E6E6EE"),
            image("ThemeBarFill", "rounded_small", (360, 36), (0, -40), color="#5BD96A", oid="themeFill"),
            image("ThemeLeft", themes[0]["displayImage"], (80, 80), (-230, -40), oid="themeLeft"),
            image("ThemeRight", themes[1]["displayImage"], (80, 80), (230, -40), oid="themeRight"),
        ]),
        {"name": "ClaimText", "id": "claimText", "components": [rect((0.5, 0.5), None, (520, 140), (0, -420))],
         "children": [button("Claim", "CLAIM", (0, 0), [{"target": "@levelCompletePanel:LevelCompletePanelController",
                                                          "op": "TapToClaim"}], size=(460, 130), oid="claimButton")]},
        {"name": "Coins", "id": "coinLayer", "components": [full()]},
        {"name": "CoinSource", "id": "coinSource", "components": [
            rect((0.5, 0.5), None, (10, 10), (0, 80)),
            {"type": "CoinsReward", "rewardPrefab": {"template": "templates/coin_icon.json"},
             "destinaion": "@completeCoins_wallet", "parent": "@coinLayer", "amount": 10, "coinZPos": 0,
             "xYOffset": 140, "callOnStart": False, "lcPanel": True}]},
    ], active=False, comps=[{"type": "LevelCompletePanelController", "killsText": "@killsText:TextLabel",
                            "rewardCashText": "@rewardText:TextLabel", "coinsReward": "@coinSource:CoinsReward",
                            "cashWallet": "@completeCoins_wallet", "lerpSpeed": 2, "claimText": "@claimText",
                            "leftProgress": "@themeLeft:Image", "rightProgress": "@themeRight:Image",
                            "fillImage": "@themeFill:Image", "fillImageSpeed": 1}])
    for c in complete["children"][1]["children"]:
        if c.get("id") == "themeFill":
            c["components"][1].update({"fillMethod": "Horizontal", "fillAmount": 0, "sliced": False})

    failed = panel("LevelFailedPanel", "levelFailedPanel", [
        card("Card", (600, 420), (0, 120), [label("Title", "OH NO!", (560, 100), (0, 90), font=72),
                                             label("Sub", "YOU GOT EATEN", (560, 70), (0, -10), font=40)]),
        button("Retry", "RETRY", (0, -360), [{"target": "@levelFailedPanel:LevelFailedPanelController",
                                               "op": "RetryButton"}], oid="retryButton"),
    ], active=False, comps=[{"type": "LevelFailedPanelController"}])

    skins = ctx["skinImages"]
    new_skin = panel("NewSkinPanel", "newSkinPanel", [
        image("Radial", "rays", (640, 640), (0, 160), color="#FFF3A0", oid="radial"),
        image("SkinBack", skins[1], (320, 320), (0, 160), color="#00000040"),
        image("Skin", skins[1], (320, 320), (0, 160), oid="skinFill"),
        label("Percent", "0%", (300, 90), (0, -60), font=64, color=WHITE, oid="percentText", outline=4),
        button("ClaimSkin", "CLAIM", (0, -330), [{"target": "@newSkinPanel:NewSkinPanelController", "op": "ClaimButton"}],
               oid="claimSkinButton", active=False),
        button("Continue", "CONTINUE", (0, -330), [{"target": "@newSkinPanel:NewSkinPanelController",
                                                     "op": "ContinueButton"}], oid="continueButton", color=BLUE,
               edge="#3A9FD6", active=False),
    ], active=False, comps=[{"type": "NewSkinPanelController", "radial": "@radial", "radialSpeed": 40,
                             "fillImage": "@skinFill:Image", "claimButton": "@claimSkinButton",
                             "continueButton": "@continueButton", "fillImageSpeed": 2, "skinImage": skins,
                             "percentText": "@percentText:TextLabel"}])
    for c in new_skin["children"]:
        if c.get("id") == "skinFill":
            c["components"][1].update({"fillMethod": "Vertical", "fillAmount": 0, "sliced": False})

    joystick_children = [image("Base", "ring", (240, 240), (0, 0), color="#FFFFFF99", oid="stickBase"),
                         image("Knob", "circle", (110, 110), (0, 0), color="#FFFFFFDD", oid="stickKnob")]
    if kind == "onboarding":
        # The steering hint: a hand slides over the stick area, then hides itself.
        joystick_children.append({"name": "SteerHint", "components": [
            rect((0.5, 0.3), None, (140, 140), (0, 0)), {"type": "Image", "sprite": "hand", "raycastTarget": False},
            {"type": "Animator", "controller": "steer_hint"}, {"type": "FunctionalScript"}]})
    joystick_panel = panel("JoystickPanel", "joystickPanel", joystick_children, comps=[
        {"type": "Joystick", "id": "joystick", "radius": 110, "deadZone": 0.1, "background": "@stickBase",
         "handle": "@stickKnob", "hideWhenReleased": True}])

    panels = [joystick_panel, in_game, start, complete, failed, new_skin]
    settings_ref = ctx.get("settingsPanelRef")
    panels.extend(ctx.get("settingsPanels") or [])
    if not settings_ref:
        panels.append(panel("SettingsPanel", "settingsPanel", [
            card("Card", (560, 520), (0, 60), [label("Title", "SETTINGS", (500, 90), (0, 180), font=56)]),
            button("Close", "CLOSE", (0, -300), [{"target": "@settingsPanel:FunctionalScript", "op": "SetThisInactive"}],
                   oid="settingsClose")], active=False, comps=[{"type": "FunctionalScript"}]))
        settings_ref = "@settingsPanel"

    transition = {"name": "Transition", "id": "transition", "components": [
        full(), {"type": "Animator", "controller": "screen_transition"},
        {"type": "LevelLoader", "transition": "@transition:Animator"}, {"type": "FunctionalScript"}],
        "children": [{"name": "Cover", "components": [full(), {"type": "Image", "sprite": "white", "color": BLUE,
                                                                "raycastTarget": False}]},
                     {"name": "Blocker", "position": [0, 20000, 0],
                      "components": [full(), {"type": "Image", "sprite": "white", "color": "#00000000"}]}]}

    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "sortOrder": 10}], "children": panels + [transition]}
    coin_icon = {"name": "CoinIcon", "components": [rect((0.5, 0.5), None, (64, 64), (0, 0)),
                                                     {"type": "Image", "sprite": "coin", "raycastTarget": False},
                                                     {"type": "Animator", "controller": "coin"}]}
    return {"objects": [canvas],
            "templates": {"templates/coin_icon.json": coin_icon},
            "refs": {"startPanel": "@startPanel", "inGamePanel": "@inGamePanel",
                     "levelCompletePanel": "@levelCompletePanel", "levelFailedPanel": "@levelFailedPanel",
                     "joystickPanelGO": "@joystickPanel", "newSkinPanel": "@newSkinPanel",
                     "settingsPanel": settings_ref, "joystick": "@joystick",
                     "coinsTexts": ["@startCoins:TextLabel", "@completeCoins:TextLabel"],
                     "levelLoader": "@transition:LevelLoader"}}
