#!/usr/bin/env python3
"""Writes the game's scenes and the content they name:

  content/scenes.json                         the scene list (0 level, 1 bonus, 2 onboarding)
  content/scenes/{level,bonus,onboarding}.json
  content/screens.json                        the level scene's screens, for the tests that visit each
  content/templates/*.json                    turtle, puffs, coin icon
  content/materials/game.json, content/models/*.json, content/particles/*.json

Each scene is the world (world.py), the screens (screens.py), the sound manager and the settings
screen (audio.py) and the flow objects assembled here. The output is
committed, so neither the game nor CI needs Python. Run: python3 tools/scenegen/make_scenes.py
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))

import art  # noqa: E402
import audio  # noqa: E402
import levels  # noqa: E402
import screens  # noqa: E402
import world  # noqa: E402

SCENES = [("level", "scenes/level.json"), ("bonus", "scenes/bonus.json"), ("onboarding", "scenes/onboarding.json")]


def write_json(rel, data, compact=False):
    path = os.path.join(CONTENT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        if compact:
            json.dump(data, f, separators=(",", ":"))
        else:
            json.dump(data, f, indent=1)
        f.write("\n")


# Animation controllers of the scenes themselves: the start-of-scene hook and the steering hint.
HOOK_ANIM = {
    "clips": {
        "scene_start_hook": {"length": 1.0, "events": [{"time": 0, "op": "CheckLevel"}]},
        "steer_hint_slide": {
            "length": 1.6,
            "tracks": [{"property": "position", "keys": [[0, [-90, 0, 0]], [0.8, [90, 0, 0], "InOutSine"],
                                                         [1.6, [-90, 0, 0], "InOutSine"]]},
                       {"property": "scale", "keys": [[0, [0, 0, 0]], [0.1, [-0.12, -0.12, 0], "OutQuad"],
                                                      [0.7, [-0.12, -0.12, 0]], [0.8, [0, 0, 0], "OutQuad"],
                                                      [1.5, [-0.12, -0.12, 0]], [1.6, [0, 0, 0]]]}]},
    },
    "controllers": {
        "scene_hooks": {"layers": [{"name": "Base", "default": "Start",
                                    "states": {"Start": {"clip": "scene_start_hook", "loop": False, "next": "Done"},
                                               "Done": {}}}]},
        # Slides until the first move; the SteerHint behaviour on the same object hides it then.
        "steer_hint": {"layers": [{"name": "Base", "default": "Slide",
                                   "states": {"Slide": {"clip": "steer_hint_slide", "loop": True}}}]},
    },
}


def components_of(obj, type_name):
    """Every component of `type_name` in an object tree."""
    found = [c for c in obj.get("components", []) if c.get("type") == type_name]
    for child in obj.get("children", []):
        found += components_of(child, type_name)
    return found


def objects_with(obj, type_name, field, value):
    """Objects of a tree carrying a component of `type_name` whose `field` is `value`."""
    found = [obj] if any(c.get("type") == type_name and c.get(field) == value for c in obj.get("components", [])) else []
    for child in obj.get("children", []):
        found += objects_with(child, type_name, field, value)
    return found


def scene(kind):
    w = world.build(kind)
    refs = w["refs"]
    audio_part = {"objects": [audio.sound_manager()], "canvas": [audio.settings_panel()],
                  "refs": {"settingsPanel": "@" + audio.SETTINGS_PANEL_ID}}
    ctx = {"kind": kind, "themes": refs["themes"], "skinImages": refs["skinImages"], "groundMesh": refs["groundMesh"],
           "playerLabel": refs["playerLabel"], "rivalLabel": refs["rivalLabel"], "firstTheme": world.first_theme(kind),
           "settingsPanels": audio_part.get("canvas", []), "settingsPanelRef": audio_part.get("refs", {}).get("settingsPanel")}
    s = screens.build(ctx)
    sr = s["refs"]
    # The steering hint hides at the first move.
    for root in s["objects"]:
        for holder in objects_with(root, "Animator", "controller", "steer_hint"):
            if not any(c.get("type") == "SteerHint" for c in holder["components"]):
                holder["components"].append({"type": "SteerHint"})
    # The in-game display names the two score labels in every scene (they are read in bonus levels).
    for root in s["objects"]:
        for comp in components_of(root, "InGamePanelController"):
            comp.setdefault("playerScoreText", refs["playerLabel"] + ":TextLabel")
            comp.setdefault("botScoreText", refs["rivalLabel"] + ":TextLabel")
    gm = {"type": "GameManager", "navMeshSurface": refs["navMeshSurface"], "levelLoader": sr["levelLoader"],
          "groundGO": refs["groundGO"], "isOnboardingLevel": kind == "onboarding", "startPanel": sr["startPanel"],
          "inGamePanel": sr["inGamePanel"], "levelCompletePanel": sr["levelCompletePanel"],
          "levelFailedPanel": sr["levelFailedPanel"], "joystickPanelGO": sr["joystickPanelGO"],
          "newSkinPanel": sr["newSkinPanel"], "settingsPanel": sr["settingsPanel"], "joystick": sr["joystick"],
          "coinsTexts": sr["coinsTexts"], "isBonus": kind == "bonus", "forAds": False}
    lm = dict({"type": "LevelManager"}, **world.level_manager_fields(refs))
    if kind == "level":
        lm.update(levels.level_manager_fields())
    managers = {"name": "Managers", "id": "managers",
                "components": [gm, lm, {"type": "GAScript"}, {"type": "Analytics"}]}
    objects = [managers]
    if kind == "level":
        # Levels 0 and 1 are played in the onboarding scene: this hook sends them there at once.
        objects.append({"name": "SceneHooks", "components": [{"type": "Animator", "controller": "scene_hooks"},
                                                             {"type": "FunctionalScript"}]})
    objects += w["objects"] + s["objects"] + audio_part.get("objects", [])
    templates = dict(w["templates"])
    templates.update(s.get("templates", {}))
    data = {"objects": objects}
    audio.apply_sound_events(data, templates)
    return data, templates, s["screens"]


def main():
    write_json("materials/game.json", {"materials": art.materials()})
    for name, model in art.models().items():
        write_json("models/%s.json" % name, model)
    for name, fx in art.particles().items():
        write_json("particles/%s.json" % name, fx)
    write_json("anim/scene_hooks.json", HOOK_ANIM)
    all_templates = {}
    for kind, rel in SCENES:
        data, templates, shown = scene(kind)
        write_json(rel, data, compact=True)
        all_templates.update(templates)
        if kind == "level":
            write_json("screens.json", {"scene": rel, "screens": shown})
    for rel, obj in all_templates.items():
        write_json(rel, obj)
    write_json("scenes.json", {"scenes": [rel for _, rel in SCENES]})
    print("scenegen: wrote %d scenes, %d templates, %d models to %s" % (len(SCENES), len(all_templates),
                                                                       len(art.models()), CONTENT))


if __name__ == "__main__":
    main()
