"""Sound wiring of the scenes: the sound manager with one record per sound of the sound bank, the
settings screen, and the sound cues that make scene events play sounds.

No game code plays a sound: every sound starts from a scene event, and content/sounds/events.json is
the one table of which event plays which sound. This module applies that table to the scene dicts
the generator assembles (apply_sound_events) and writes the cue controllers the table needs into
content/anim/sound_cues.json (write_cue_controllers). tests/audio checks the generated scenes and a
scripted level against the same table.

Run it on its own to rewrite content/anim/sound_cues.json and the test fixture scenes:
    python3 tools/scenegen/audio.py
"""

import json
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CONTENT = os.path.join(ROOT, "content")
SOUND_TABLE = os.path.join(CONTENT, "sounds", "sounds.json")
EVENTS_TABLE = os.path.join(CONTENT, "sounds", "events.json")
CUES_FILE = os.path.join(CONTENT, "anim", "sound_cues.json")

# ---------------------------------------------------------------------------------------------
# The records: how loud each sound plays and which switch governs it. Music sits well under the
# effects; the gulps are varied by record pitch as well as by their own notes.
MIX = {
    #  name           volume pitch  loop   isSFX
    "tap":          (0.70, 1.00, False, True),
    "gulp1":        (0.90, 1.00, False, True),
    "gulp2":        (0.90, 1.00, False, True),
    "gulp3":        (0.90, 1.00, False, True),
    "evolve":       (0.85, 1.00, False, True),
    "coin_tick":    (0.60, 1.00, False, True),
    "coin_arrive":  (0.70, 1.00, False, True),
    "win":          (0.90, 1.00, False, True),
    "fail":         (0.80, 1.00, False, True),
    "skin_unlock":  (0.90, 1.00, False, True),
    "theme_unlock": (0.90, 1.00, False, True),
    "music":        (0.40, 1.00, True,  False),
}

SOUND_MANAGER_ID = "soundManager"
SETTINGS_PANEL_ID = "settingsPanel"


def _read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def bank_names():
    """Sound names of the sound bank, in table order."""
    return [s["name"] for s in _read_json(SOUND_TABLE)["sounds"]]


def sound_records():
    """One AudioManager record per sound of the bank (the clip is named like the sound)."""
    names = bank_names()
    missing = [n for n in names if n not in MIX]
    extra = [n for n in MIX if n not in names]
    if missing or extra:
        raise ValueError("audio.py: the mix table and content/sounds/sounds.json disagree: "
                         "no mix for %s, no sound for %s" % (missing, extra))
    records = []
    for n in names:
        volume, pitch, loop, is_sfx = MIX[n]
        records.append({"name": n, "clip": n, "volume": volume, "pitch": pitch, "loop": loop,
                        "isSFX": is_sfx})
    return records


def events():
    """The rows of content/sounds/events.json."""
    return _read_json(EVENTS_TABLE)["events"]


# ---------------------------------------------------------------------------------------------
# Event calls for button and animation bindings.

def play(sound):
    return {"instance": "AudioManager", "op": "Play", "arg": sound}


def stop(sound):
    return {"instance": "AudioManager", "op": "Stop", "arg": sound}


def cue_controller(sound):
    return "sound_cue_" + sound


def cue(sound):
    """A child object whose animator plays `sound` when it is shown or created (time 0 of its
    default state); a cue row of events.json with several times gets them all."""
    return {"name": "SoundCue_" + sound,
            "components": [{"type": "Animator", "controller": cue_controller(sound)}]}


# ---------------------------------------------------------------------------------------------
# The sound manager.

def sound_manager():
    """The sound manager's object, for the scene root. It keeps itself across loads at creation;
    its own cue starts the music once per run (a later copy removes itself before it can fire)."""
    return {"name": "SoundManager", "id": SOUND_MANAGER_ID,
            "components": [
                {"type": "AudioManager", "sounds": sound_records()},
                {"type": "Animator", "controller": cue_controller("music")}]}


# ---------------------------------------------------------------------------------------------
# The settings screen: a dimmed backdrop that takes every touch, a rounded white card with three
# rows (name on the left, an ON/OFF toggle on the right) and a round close button on its corner.

TEXT_DARK = "#2B2B3A"
PRIMARY = "#FFC531"
PRIMARY_EDGE = "#E0A100"
SECONDARY = "#58C7FF"
SECONDARY_EDGE = "#2F9FD8"
PANEL = [1.0, 1.0, 1.0, 0.95]


def _rect(anchor_min=(0.5, 0.5), anchor_max=(0.5, 0.5), size=(100, 100), pos=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "UIRect", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "size": list(size), "anchoredPosition": list(pos)}


def _label(name, text, size, pos, font_size, color=TEXT_DARK, align="Center", oid=None, outline=0.0):
    o = {"name": name,
         "components": [_rect(size=size, pos=pos),
                        {"type": "TextLabel", "text": text, "fontSize": font_size, "color": color,
                         "alignH": align, "outlineWidth": outline, "outlineColor": "#00000060"}]}
    if oid:
        o["id"] = oid
    return o


def _button(name, size, pos, face, edge, on_click, label=None, label_id=None, label_size=40, sprite="rounded"):
    """A raised button: a darker edge under the face, the label on the face (without screens.py)."""
    children = [{"name": "Edge", "components": [_rect(size=size, pos=(0, -8)),
                                                {"type": "Image", "sprite": sprite, "color": edge,
                                                 "raycastTarget": False}]},
                {"name": "Face", "components": [_rect(size=size),
                                                {"type": "Image", "sprite": sprite, "color": face,
                                                 "raycastTarget": False}]}]
    if label is not None:
        children.append(_label("Label", label, size, (0, 2), label_size, color="#FFFFFF", oid=label_id,
                               outline=3.0))
    return {"name": name,
            "components": [_rect(size=size, pos=pos),
                           {"type": "Image", "sprite": "white", "color": [1, 1, 1, 0]},
                           {"type": "Button", "onClick": on_click}],
            "children": children}


def music_button_click():
    """The music toggle's binding: the switch flips, then the music record is stopped and played
    again, so the player hears the change at once (Play respects the new switch)."""
    return [{"target": "@" + SETTINGS_PANEL_ID + ":SettingsPanelController", "op": "MusicButtonClick"},
            stop("music"), play("music")]


def _shared_builders():
    """screens.py's card and raised-button builders, so the settings screen looks and presses like
    every other screen (press animation, shine); None while screens.py does not exist."""
    try:
        import screens  # noqa: F401  (tools/scenegen is on the path of the generator and of this script)
    except ImportError:
        return None
    return screens if all(hasattr(screens, f) for f in ("card", "button", "label")) else None


def _with_label_id(button, label_id):
    for c in button.get("children", []):
        if c.get("name") == "Label":
            c["id"] = label_id
    return button


def settings_panel(shared_look=True):
    """The settings screen's object, for the canvas; the game manager's settingsPanel is
    '@settingsPanel'. Taps on its buttons are added by apply_sound_events like every button's.
    shared_look=False builds plain buttons (no press animation), for the fixture that has no
    game or level manager for the press animation to reach."""
    me = "@" + SETTINGS_PANEL_ID + ":SettingsPanelController"
    rows = [("Music", "MUSIC", "settingsMusicText", music_button_click()),
            ("SFX", "SOUND", "settingsSfxText", [{"target": me, "op": "SFXButtonClick"}]),
            ("Vibrations", "VIBRATION", "settingsVibrationsText", [{"target": me, "op": "VibrationsButtonClick"}])]
    card_w, card_h = 600, 640
    shared = _shared_builders() if shared_look else None

    def toggle(key, text_id, click):
        if shared:
            b = shared.button(key + "Button", (200, 96), (150, 4), click, "ON", font=40, oid="settings" + key + "Button")
        else:
            b = _button(key + "Button", (200, 96), (150, 4), PRIMARY, PRIMARY_EDGE, click, label="ON")
        return _with_label_id(b, text_id)

    row_children = []
    for i, (key, title, text_id, click) in enumerate(rows):
        y = 110 - i * 150
        row_children.append({"name": key + "Row", "components": [_rect(size=(520, 120), pos=(0, y))],
                             "children": [_label("Name", title, (280, 80), (-110, 0), 40, align="Left"),
                                          toggle(key, text_id, click)]})
    close_click = [{"target": me, "op": "CrossButton"}]
    inner = [_label("Title", "SETTINGS", (card_w, 90), (0, card_h / 2 - 80), 56),
             {"name": "Rows", "components": [_rect(size=(card_w, card_h - 160), pos=(0, -40))],
              "children": row_children}]
    if shared:
        close = shared.button("CloseButton", (96, 96), (card_w / 2 - 20, card_h / 2 - 20), close_click, "X",
                              face=SECONDARY, shine=False, font=44, oid="settingsCloseButton", default=True,
                              cancel=True)
        card = shared.card((card_w, card_h), (0, 20), inner + [close])
    else:
        close = _button("CloseButton", (96, 96), (card_w / 2 - 20, card_h / 2 - 20), SECONDARY, SECONDARY_EDGE,
                        close_click, label="X", label_size=44, sprite="circle")
        # Enter and Escape close the screen, as the shared look's close does.
        close["components"][-1].update({"isDefault": True, "isCancel": True})
        card = {"name": "Card",
                "components": [_rect(size=(card_w, card_h), pos=(0, 20))],
                "children": [
                    {"name": "Shadow", "components": [_rect(size=(card_w + 36, card_h + 36), pos=(0, -10)),
                                                      {"type": "Image", "sprite": "shadow",
                                                       "color": [0, 0, 0, 0.35], "raycastTarget": False}]},
                    {"name": "Back", "components": [_rect(size=(card_w, card_h)),
                                                    {"type": "Image", "sprite": "rounded", "color": PANEL}]},
                ] + inner + [close]}
    panel = {"name": "SettingsPanel", "id": SETTINGS_PANEL_ID,
             "components": [_rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)),
                            {"type": "Image", "sprite": "white", "color": [0.08, 0.07, 0.16, 0.55]},
                            {"type": "SettingsPanelController", "musicBtnTxt": "@settingsMusicText",
                             "sfxBtnTxt": "@settingsSfxText", "vibrationsBtnTxt": "@settingsVibrationsText"}],
             "children": [card]}
    if shared:  # the game's screen: the tests that visit every screen visit it too
        shared.shown(panel, "settings", "Card/CloseButton", "Card/Title", shared.SETTINGS_OPENED_BY)
    return panel


# ---------------------------------------------------------------------------------------------
# Applying the table to assembled scenes.

def _walk(obj, fn, parent=None):
    fn(obj, parent)
    for c in obj.get("children", []):
        _walk(c, fn, obj)


def _calls_op(binding, op):
    """Whether an event binding calls `op` ("Class.Op" or "Op")."""
    cls, _, name = op.rpartition(".")
    for call in binding:
        if call.get("op") != name:
            continue
        target = call.get("instance") or call.get("target", "")
        if not cls or cls in target:
            return True
    return False


def _has_play(binding, sound):
    return any(c == play(sound) for c in binding)


def _add_cue(obj, sound):
    if not any(c.get("name") == "SoundCue_" + sound for c in obj.get("children", [])):
        obj.setdefault("children", []).append(cue(sound))


def _ids(trees):
    """Objects and components by id within one file (ids are per file)."""
    found = {}

    def visit(o, _p):
        if "id" in o:
            found[o["id"]] = o
        for c in o.get("components", []):
            if "id" in c:
                found[c["id"]] = c
    for t in trees:
        _walk(t, visit)
    return found


def _use_controller(trees, cls, field, base, controller):
    """Points the animator a `cls.field` reference names at `controller` when it plays `base`, within
    one file (a turtle's one model, named by all three fields, keeps its own controller)."""
    ids = None

    def visit(o, _p):
        nonlocal ids
        for comp in o.get("components", []):
            ref = comp.get(field) if comp.get("type") == cls else None
            if not isinstance(ref, str) or not ref.startswith("@"):
                continue
            ids = ids if ids is not None else _ids(trees)
            target = ids.get(ref[1:].split(":")[0])
            if target is None:
                continue
            animators = [target] if target.get("type") == "Animator" else \
                [c for c in target.get("components", []) if c.get("type") == "Animator"][:1]
            for a in animators:
                if a.get("controller") == base:
                    a["controller"] = controller
    for t in trees:
        _walk(t, visit)


def apply_sound_events(scene, templates=None):
    """Adds the table's bindings to a scene dict ({"objects": [...]}) and to the template dicts it
    references ({path: template object}), in place; returns the scene. "state" rows need nothing
    unless they name the animator that must use a sound variant of its controller (animatorOf).
    Also rewrites content/anim/sound_cues.json, so the cues the scenes name always exist."""
    templates = templates or {}
    rows = events()
    roots = scene["objects"]
    write_cue_controllers()

    def each(fn):
        for r in roots:
            _walk(r, fn)
        for t in templates.values():
            _walk(t, fn)

    for row in rows:
        kind, sound = row["on"], row["sound"]
        if kind == "click":
            def add_click(o, _p, row=row, sound=sound):
                for comp in o.get("components", []):
                    if comp.get("type") != "Button":
                        continue
                    click = comp.setdefault("onClick", [])
                    if ("op" in row and not _calls_op(click, row["op"])) or _has_play(click, sound):
                        continue
                    click.append(play(sound))
            each(add_click)
        elif kind == "show" and "component" in row:
            def add_show(o, _p, row=row, sound=sound):
                if any(c.get("type") == row["component"] for c in o.get("components", [])):
                    if row["component"] == "AudioManager":
                        return  # the manager's own animator is its cue (sound_manager())
                    _add_cue(o, sound)
            each(add_show)
        elif kind == "create":
            cls, _, field = row["templateOf"].partition(".")

            def add_create(o, _p, cls=cls, field=field, sound=sound):
                for comp in o.get("components", []):
                    if comp.get("type") != cls:
                        continue
                    ref = comp.get(field)
                    if isinstance(ref, dict) and ref.get("template") in templates:
                        _add_cue(templates[ref["template"]], sound)
            for r in roots:
                _walk(r, add_create)
        elif kind == "state" and "animatorOf" in row:
            cls, _, field = row["animatorOf"].partition(".")
            _use_controller(roots, cls, field, row["derivedFrom"], row["controller"])
            for t in templates.values():
                _use_controller([t], cls, field, row["derivedFrom"], row["controller"])
    return scene


# ---------------------------------------------------------------------------------------------
# The cue controllers: one per sound that a cue row plays, a play-once state at the cue's times.

def _anim_library():
    """Every clip and controller of content/anim except the generated cues."""
    clips, controllers = {}, {}
    folder = os.path.dirname(CUES_FILE)
    for f in sorted(os.listdir(folder)):
        if f.endswith(".json") and os.path.join(folder, f) != CUES_FILE:
            doc = _read_json(os.path.join(folder, f))
            clips.update(doc.get("clips", {}))
            controllers.update(doc.get("controllers", {}))
    return clips, controllers


def _is_sound_event(e):
    return e.get("instance") == "AudioManager" and e.get("op") == "Play"


def _derived_controller(row, lib_clips, lib_controllers, clips):
    """A copy of row["derivedFrom"] whose row["state"] plays row["sound"] instead of its own sound."""
    base = lib_controllers.get(row["derivedFrom"])
    if base is None:
        raise ValueError("audio.py: events.json row for '%s' derives from controller '%s', which "
                         "content/anim does not define" % (row["sound"], row["derivedFrom"]))
    ctrl = json.loads(json.dumps(base))
    layer = next((l for l in ctrl["layers"] if l["name"] == row["layer"]), None)
    if layer is None or row["state"] not in layer["states"]:
        raise ValueError("audio.py: controller '%s' has no state '%s' on layer '%s'"
                         % (row["derivedFrom"], row["state"], row["layer"]))
    state = layer["states"][row["state"]]
    clip = json.loads(json.dumps(lib_clips[state["clip"]]))
    clip["events"] = [e for e in clip.get("events", []) if not _is_sound_event(e)] + \
        [{"time": row.get("time", 0), "instance": "AudioManager", "op": "Play", "arg": row["sound"]}]
    clip_name = state["clip"] + "_" + row["sound"]
    clips[clip_name] = clip
    state["clip"] = clip_name
    return ctrl


def cue_document():
    times = {}
    for row in events():
        if row["on"] in ("show", "create"):
            times.setdefault(row["sound"], set()).update(row.get("times", [0]))
    clips, controllers = {}, {}
    lib_clips, lib_controllers = _anim_library()
    for row in events():
        if row["on"] == "state" and "derivedFrom" in row:
            controllers[row["controller"]] = _derived_controller(row, lib_clips, lib_controllers, clips)
    for sound in sorted(times):
        ts = sorted(times[sound])
        name = cue_controller(sound)
        clips[name] = {"length": round(max(ts) + 0.05, 3),
                       "events": [{"time": t, "instance": "AudioManager", "op": "Play", "arg": sound} for t in ts]}
        controllers[name] = {"layers": [{"name": "Cue", "default": "Play",
                                         "states": {"Play": {"clip": name, "loop": False, "next": "Done"},
                                                    "Done": {}}}]}
    return {"clips": clips, "controllers": controllers}


def _dump(doc):
    return json.dumps(doc, indent=1, sort_keys=False) + "\n"


def write_cue_controllers(path=CUES_FILE):
    with open(path, "w", encoding="utf-8") as f:
        f.write(_dump(cue_document()))


# ---------------------------------------------------------------------------------------------
# Test fixture: the settings screen and the sound manager on a small canvas, as the scenes get them
# but with plain buttons (the real scenes' press animation needs the game and level managers).

FIXTURE_DIR = os.path.join(ROOT, "tests", "audio", "fixtures")


def settings_fixture():
    canvas = {"name": "Canvas", "id": "canvas", "components": [{"type": "Canvas"}],
              "children": [settings_panel(shared_look=False)]}
    scene = {"objects": [sound_manager(), canvas]}
    return apply_sound_events(scene)


def write_fixtures():
    os.makedirs(FIXTURE_DIR, exist_ok=True)
    with open(os.path.join(FIXTURE_DIR, "settings_scene.json"), "w", encoding="utf-8") as f:
        f.write(_dump(settings_fixture()))


if __name__ == "__main__":
    write_cue_controllers()
    write_fixtures()
    print("audio.py: wrote %s and %s" % (os.path.relpath(CUES_FILE, ROOT),
                                         os.path.relpath(FIXTURE_DIR, ROOT)), file=sys.stderr)
