"""The 3D world of a level scene: the floating island and its navigation surface, the eight theme
sets of props on the island's edge band, the waypoints, the player's monster, the enemies of the
three colours, the turtle crowd (from the turtle template), the camera with its in-play aim, the
confetti, the three puffs and the off-screen pointers.

build(kind) returns plain dicts in the scene-file format; make_scenes.py adds the flow objects and the
screens. Every monster is written out whole (its form models inlined from art.py) so that the skin
lists and the animators can be named by path.
"""
import math

import art

# --- tuning: the scene-supplied values of the monsters and the arena ----------------------------
# Size is strength: every monster starts at one root scale, a growth step (one per unit of worth
# eaten) adds sizeFactor up to the score maxSizeLevel and a diminishing step past it (pastCapGrowth:
# the target scale then rises like score^0.4), so a score at least double another's is drawn at least
# a quarter larger at every score reached in play. The camera's field of view widens a little per
# step and its distance follows the player's scale (CAMERA["distanceFollowsScale"]).
ARENA = {
    "clampLength": 16.0,      # monsters are held within this distance of the origin (world units)
    "groundRadius": 18.0,     # the island's top disc; props stand between the clamp and the rim
    "maxSizeLevel": 3,
    "sizeFactor": 0.18,       # scale added per growth step below maxSizeLevel
    "pastCapGrowth": 0.4,
    "sizeIncreaseFOVIncrement": 0.15,
}

# Evolution multiplies moveSpeed (the forward push) by 1.5 twice; an enemy's navigation speed is added
# unscaled. Everybody evolves at the same scores (fat at 2, monster once fat), so a monster's form
# follows its size: small until its first meal, the monster form after it. The level table
# (levels.py) sets the enemies' speeds per band of levels.
PLAYER = {"moveSpeed": 0.85, "turnSpeed": 5.0, "scale": 0.55, "smallToFat": 2, "fatToMonster": 2, "baseScore": 0}
ENEMY = {"moveSpeed": 0.35, "turnSpeed": 2.0, "scale": 0.55, "smallToFat": 2, "fatToMonster": 2, "baseScore": 0,
         "navSpeed": 1.0}
# Turtles are slow food: a small monster (0.85) catches them, so the first meal comes early.
TURTLE = {"moveSpeed": 0.2, "turnSpeed": 2.0, "scale": 0.42, "navSpeed": 0.3}

# The mouth volume: a thin box in front of the body whose depth is its local z scale. The mouth
# collider adds (10 - level) x 0.2 to that scale at creation, so a scene depth of 6 keeps the mouth
# open (positive depth) up to level 39 and reaches 2 units deeper on the first level.
MOUTH_DEPTH_SCALE = 3.8
MOUTH_BOX = [0.7, 0.9, 0.05]
# The enemies' mouths reach further and wider than the player's: they grab turtles in passing and
# grow early, so the player has to outgrow them before hunting them.
ENEMY_MOUTH_DEPTH_SCALE = 7.0
ENEMY_MOUTH_BOX = [0.75, 0.9, 0.05]
# The mouth box reaches from just under the ground to above the body's middle (the mouth object sits
# 0.42 up), so a grown monster still takes a turtle off the ground: the volume scales with the root.
MOUTH_BOX_DROP = -0.05

CAMERA = {
    # The start screen's overview: 48 units from a point 4 units past the island's centre, so the
    # player and the rivals' arc fill the width between the screen's panels (the rim runs off it).
    "start": {"position": [0, 39.3, -23.55], "rotation": [55, 0, 0], "fov": 60},
    # In play: the aim keeps this displacement from the player's start position; it looks a little
    # past the player (52 degrees against a 55 degree line), which puts the player below the centre.
    # 11.4 units from the player at the start: its monster stands some 60 points tall.
    "aimOffset": [0, 9.35, -6.55], "aimRotation": [52, 0, 0],
    "camLerpSpeed": 6.0, "rotationSpeed": 6.0, "fovLerpSpeed": 4.0,
    # The in-play distance grows with the player's scale to this power: a grown monster keeps room,
    # and stands larger on the screen as it grows (five times its start scale: 1.6 times as tall).
    "distanceFollowsScale": 0.7,
}

COLORS = ["pink", "green", "purple"]

# Score labels: their font size in world units (times the monster's scale), and the smallest font
# size they are drawn at on the 720 x 1280 canvas (the digits then stand 28 points tall) however far
# the camera pulls back as the player grows. They belong to play: on the start screen's overview,
# seen from afar, they would stand larger than the monsters under them and hide them.
SCORE_LABEL = {"worldSize": 0.9, "minScreenSize": 48.0, "hideBeforeStart": True}


def vec(v):
    return [round(float(x), 4) for x in v]


def polar(r, deg, y=0.0):
    a = math.radians(deg)
    return [round(r * math.sin(a), 3), y, round(r * math.cos(a), 3)]


# --- helpers -------------------------------------------------------------------------------------
def inline_parts(parts, id_prefix=None):
    """Model parts as scene child objects (nesting by 'parent'), each with a mesh and a material."""
    by_name = {}
    roots = []
    for p in parts:
        mesh = p["primitive"] + (":smooth" if p.get("smooth") else "")
        comps = [{"type": "MeshFilter", "mesh": mesh}, {"type": "MeshRenderer", "material": p["material"]}]
        if p.get("blobShadow"):
            comps.append({"type": "BlobShadow", "radius": 0.62, "opacity": 0.3})
        o = {"name": p["name"], "position": vec(p["position"]), "rotation": vec(p["rotation"]),
             "scale": vec(p["scale"]), "components": comps}
        by_name[p["name"]] = o
        if p.get("parent"):
            by_name[p["parent"]].setdefault("children", []).append(o)
        else:
            roots.append(o)
    return roots


def crumbs(food):
    """The crumb burst of a swallow: the swallowed monster is hidden the moment it reaches the eater's
    mouth, and this emitter at its root bursts there, in the food's colours."""
    return {"name": "Crumbs", "components": [{"type": "ParticleEmitter", "effect": art.crumbs_effect_name(food),
                                              "playOnAwake": False, "playOnHide": True, "tint": "#00000000"}]}


def monster(mid, kind, color, position, yaw, skin_materials=None, nav_speed=None, camera="@camera",
            trail=None, extra=None):
    """One monster (player or enemy): body volume, mouth, three form models, pathOne, mouth anchors,
    score label. `skin_materials` (player) is the body material per form; enemies wear their colour."""
    t = PLAYER if kind == "player" else ENEMY
    forms = []
    for form, oid, active in (("small", "Small", True), ("fat", "Fat", False), ("strong", "Monster", False)):
        body = skin_materials[form] if skin_materials else "monster_%s_%s" % (color, form)
        parts = art.resolve(art.monster_parts(form), body, "monster_%s_feet" % color)
        forms.append({"name": oid, "id": "%s_%s" % (mid, form), "active": active,
                      "components": [{"type": "Animator", "controller": "monster"}, {"type": "FunctionalScript"}],
                      "children": inline_parts(parts)})
    pc = {"type": "PlayerController", "monsterType": kind, "monsterColor": color,
          "turnSpeed": t["turnSpeed"], "moveSpeed": t["moveSpeed"],
          "smallCharAnim": "@%s_small" % mid, "fatCharAnim": "@%s_fat" % mid, "monsterCharAnim": "@%s_strong" % mid,
          # A monster's current animator is its form's; the turtle slot points at the small form too.
          "turtleAnim": "@%s_small" % mid,
          "smallToFat": t["smallToFat"], "fatToMonster": t["fatToMonster"], "iiiii": 1.96,
          "monsterHolder": "@%s_holder" % mid, "pathOne": "@%s_path" % mid, "baseScore": t["baseScore"]}
    if trail:
        pc["referenceTrail"] = trail
    if extra:
        pc.update(extra)
    comps = [pc, {"type": "Body", "useGravity": True},
             {"type": "Collider", "shape": "sphere", "radius": 0.46, "center": [0, 0.46, 0]}]
    if kind != "player":
        comps.append({"type": "NavAgent", "speed": nav_speed or ENEMY["navSpeed"], "angularSpeed": 240,
                      "acceleration": 8, "radius": 0.35, "stoppingDistance": 0})
    depth, box = (MOUTH_DEPTH_SCALE, MOUTH_BOX) if kind == "player" else (ENEMY_MOUTH_DEPTH_SCALE, ENEMY_MOUTH_BOX)
    children = [
        {"name": "Mouth", "position": [0, 0.42, 0.4], "scale": [1, 1, depth],
         "components": [{"type": "Collider", "shape": "box", "size": box, "center": [0, MOUTH_BOX_DROP, box[2] / 2]},
                        {"type": "MouthCollider"}]},
        {"name": "Models", "children": forms},
        {"name": "PathOne", "id": mid + "_path", "position": [0, 0.95, 0.95]},
        {"name": "Holder", "id": mid + "_holder",
         "components": [{"type": "MonsterHolder", "smallMouth": "@%s_m0" % mid, "fatMouth": "@%s_m1" % mid,
                         "strongMouth": "@%s_m2" % mid}],
         "children": [{"name": "SmallMouth", "id": mid + "_m0", "position": [0, 0.42, 0.36]},
                      {"name": "FatMouth", "id": mid + "_m1", "position": [0, 0.4, 0.44]},
                      {"name": "StrongMouth", "id": mid + "_m2", "position": [0, 0.38, 0.46]}]},
        {"name": "ScoreLabel", "id": mid + "_label", "position": [0, 1.55, 0],
         "components": [{"type": "TextLabel", "text": "1", "worldSpace": True, "worldSize": SCORE_LABEL["worldSize"],
                         "minScreenSize": SCORE_LABEL["minScreenSize"],
                         "color": "#FFFFFF", "outlineColor": "#2B2B3A", "outlineWidth": 3},
                        {"type": "FaceToCam", "target": camera, "scoreTxt": "@%s_label" % mid,
                         "playerController": "@" + mid, "hideBeforeStart": SCORE_LABEL["hideBeforeStart"]}]},
        crumbs("player" if kind == "player" else color),
    ]
    return {"name": mid.capitalize() if kind == "player" else "%s_%s" % (color.capitalize(), mid),
            "id": mid, "tag": "Monster", "position": vec(position), "rotation": [0, yaw, 0],
            "scale": t["scale"], "components": comps, "children": children}


def turtle_object():
    """The tiny monster, also the spawner's template. It keeps the arrangement of the plain template
    the monster tests know (root "Turtle", ids pathOne / holder / turtleModel and the three anchors)
    and adds the model parts; every controller slot names its one model."""
    model = {"name": "Turtle", "id": "turtleModel", "active": True,
             "components": [{"type": "Animator", "controller": "turtle"}, {"type": "FunctionalScript"}],
             "children": inline_parts(art.turtle_parts())}
    pc = {"type": "PlayerController", "monsterType": "eatableMonster", "monsterColor": "green",
          "turnSpeed": TURTLE["turnSpeed"], "moveSpeed": TURTLE["moveSpeed"],
          "smallCharAnim": "@turtleModel", "fatCharAnim": "@turtleModel", "monsterCharAnim": "@turtleModel",
          "turtleAnim": "@turtleModel", "smallToFat": 3, "fatToMonster": 7, "iiiii": 1.96,
          "monsterHolder": "@holder", "pathOne": "@pathOne", "baseScore": 0}
    anchors = [{"name": n, "id": i, "position": [0, 0.22, 0.55]}
               for n, i in (("SmallMouth", "smallMouth"), ("FatMouth", "fatMouth"), ("StrongMouth", "strongMouth"))]
    return {"name": "Turtle", "tag": "Monster", "scale": TURTLE["scale"],
            "components": [pc, {"type": "Body", "useGravity": True},
                           {"type": "Collider", "shape": "sphere", "radius": 0.45, "center": [0, 0.3, 0]},
                           {"type": "NavAgent", "speed": TURTLE["navSpeed"], "angularSpeed": 180, "acceleration": 6,
                            "radius": 0.25, "stoppingDistance": 0}],
            "children": [{"name": "Models", "children": [model]},
                         {"name": "PathOne", "id": "pathOne", "position": [0, 0.5, 0.6]},
                         {"name": "Holder", "id": "holder",
                          "components": [{"type": "MonsterHolder", "smallMouth": "@smallMouth",
                                          "fatMouth": "@fatMouth", "strongMouth": "@strongMouth"}],
                          "children": anchors},
                         crumbs("turtle")]}


def puff_object(color):
    """Evolution puff: a pop of the monster's colour and a ring of white smoke, both left in place."""
    return {"name": "Puff" + color.capitalize(),
            "components": [{"type": "ParticleEmitter", "effect": "puff", "playOnAwake": True,
                            "tint": art.MONSTER_COLORS[color]["small"] + "FF"}],
            "children": [{"name": "Pop", "position": [0, 0.6, 0],
                          "components": [{"type": "MeshFilter", "mesh": "icosphere:smooth"},
                                         {"type": "MeshRenderer", "material": "puff_" + color},
                                         {"type": "Animator", "controller": "puff"}]},
                         {"name": "Smoke", "position": [0, 0.3, 0],
                          "components": [{"type": "ParticleEmitter", "effect": "puff", "playOnAwake": True}]}]}


def first_theme(kind):
    """The theme a scene's island wears as loaded: meadow, or candy in the bonus level."""
    return art.THEMES[0 if kind != "bonus" else 3]["key"]


def island(kind):
    r = ARENA["groundRadius"]
    nav_r = ARENA["clampLength"] + 0.4
    first = first_theme(kind)
    return {"name": "Ground", "id": "ground", "position": [0, 0, 0],
            "components": [{"type": "NavSurface", "discRadius": nav_r, "discSegments": 48, "cellSize": 0.25,
                            "agentRadius": 0.3}],
            "children": [
                {"name": "Top", "id": "groundTop", "position": [0, -0.2, 0], "scale": [2 * r, 0.4, 2 * r],
                 "components": [{"type": "MeshFilter", "mesh": "cylinder"},
                                {"type": "MeshRenderer", "material": "ground_" + first}]},
                {"name": "Cliff", "position": [0, -0.7, 0], "scale": [2 * r * 0.99, 0.7, 2 * r * 0.99],
                 "components": [{"type": "MeshFilter", "mesh": "cylinder"},
                                {"type": "MeshRenderer", "material": "island_rock"}]},
                {"name": "Underside", "position": [0, -3.0, 0], "rotation": [180, 0, 0],
                 "scale": [2 * r * 0.97, 4.0, 2 * r * 0.97],
                 "components": [{"type": "MeshFilter", "mesh": "cone"},
                                {"type": "MeshRenderer", "material": "island_rock_dark"}]}]}


# The black hole stands on the edge band of the space theme, on the camera's side of the island, so
# the start view and the play near that rim show it. Its mesh is measured without the object's scale
# (and rotation): a capsule of height 2 puts its waist 0.5 and its poles 1 from the centre, so the
# hole is black out to half a unit and fades out at one; the capsule is flattened into a disc for the
# eye, wider than that reach. It floats a little above the ground because the material sinks the
# disc's middle towards the hole.
BLACK_HOLE_THEME = "space"
BLACK_HOLE_AT = (17.0, 244.0)  # radius, degrees (polar(); 180 is the camera's side)


def black_hole():
    height = 0.3
    return {"name": "BlackHole", "position": polar(*BLACK_HOLE_AT),
            "children": [
                {"name": "Centre", "id": "blackHoleCentre", "position": [0, height, 0]},
                {"name": "Swirl", "position": [0, height, 0], "scale": [2.6, 0.04, 2.6],
                 "components": [{"type": "MeshFilter", "mesh": "capsule:smooth"},
                                {"type": "MeshRenderer", "material": "black_hole_disc"},
                                {"type": "BlackHoleEffeck", "BlackHoleGO": "@blackHoleCentre"}]},
                {"name": "Halo", "position": [0, 0.05, 0], "scale": [3.0, 1, 3.0],
                 "components": [{"type": "MeshFilter", "mesh": "disc"},
                                {"type": "MeshRenderer", "material": "black_hole_rim"}]}]}


def theme_sets(kind):
    """One inactive-by-default object per theme holding its props, on the island's edge band."""
    sets = []
    band_min, band_max = ARENA["clampLength"] + 0.9, ARENA["groundRadius"] - 0.5
    active_index = next(i for i, t in enumerate(art.THEMES) if t["key"] == first_theme(kind))
    for ti, t in enumerate(art.THEMES):
        props = []
        count = 14
        for i in range(count):
            kind_name = t["props"][i % len(t["props"])]
            # Deterministic scatter: golden-angle spacing with a per-theme phase.
            deg = (i * 360.0 / count + ti * 17 + (i * 37) % 11) % 360
            rad = band_min + (band_max - band_min) * ((i * 7 + ti * 3) % 5) / 4.0
            s = 0.8 + 0.35 * ((i * 5 + ti) % 4) / 3.0
            props.append({"name": "%s_%d" % (kind_name, i), "position": polar(rad, deg),
                          "rotation": [0, (i * 53 + ti * 29) % 360, 0], "scale": round(s, 3),
                          "children": inline_parts(art.prop_parts(kind_name, t["key"]))})
        if t["key"] == BLACK_HOLE_THEME:
            props.append(black_hole())
        sets.append({"name": "Env_" + t["key"], "id": "env_" + t["key"], "active": ti == active_index,
                     "children": props})
    return sets


def ring(eid, position):
    """A rival's ground ring: follows it, grows with it (its referenceTrail) and shows whether the
    player can eat it."""
    rid = eid + "_ring"
    return {"name": "Ring_" + eid, "id": rid, "position": [position[0], 0.03, position[2]],
            "scale": [ENEMY["scale"], 0.25, ENEMY["scale"]],
            "components": [{"type": "MeshFilter", "mesh": "torus"},
                           {"type": "MeshRenderer", "material": "ring_edible"},
                           {"type": "TrailFollow", "targetGO": "@" + eid},
                           {"type": "RivalRing", "rival": "@" + eid, "ring": "@%s:MeshRenderer" % rid,
                            "edibleMat": "ring_edible", "dangerMat": "ring_danger"}]}


def waypoints():
    pts = [[0, 0, 0]]
    for r, n, phase in ((3.0, 6, 0), (6.5, 10, 20), (10.0, 14, 9), (13.0, 18, 4), (15.0, 20, 13)):
        for i in range(n):
            pts.append(polar(r, phase + i * 360.0 / n))
    objs = [{"name": "W%d" % i, "id": "wp%d" % i, "position": p} for i, p in enumerate(pts)]
    return {"name": "Wavepoints", "children": objs}, ["@wp%d" % i for i in range(len(pts))]


LAYOUTS = {
    # enemies: (colour, radius, angle); turtles: count
    # The level table (levels.py) keeps as many of these as its row says, and places them.
    # Its starters stand in a short line straight ahead of the player (it faces +z): the first meal
    # comes within about two seconds at every level, however shallow the level makes the mouth.
    "level": {"enemies": [(COLORS[i % 3], 12.0 + 3.0 * ((i * 5) % 4) / 3.0, 15 + i * 15.0) for i in range(24)],
              "turtles": 60, "starters": ((0.0, 1.3), (-0.5, 2.3), (0.5, 3.1), (0.0, 4.0))},
    "onboarding": {"enemies": [("green", 8.0, 60), ("purple", 8.5, 180), ("pink", 8.0, 300), ("green", 9.0, 0)],
                   "turtles": 16},
    "bonus": {"enemies": [("purple", 8.0, 180)], "turtles": 24},
}

PLAYER_START = [0, 0, -2.5]


def build(kind):
    """The world of scene `kind` ('level', 'bonus' or 'onboarding'): root objects and the references
    the flow objects and the screens need."""
    layout = LAYOUTS[kind]
    objects = []
    objects.append(island(kind))
    # The scene's own sky, the one of the theme the island starts in; a regular level's start screen
    # then applies the current theme's, a bonus level keeps this one.
    objects.append({"name": "Sky", "components": [{"type": "SceneSky", "material": "sky_" + first_theme(kind)}]})
    objects.append({"name": "Environment", "children": theme_sets(kind)})
    wp_root, wp_refs = waypoints()
    objects.append(wp_root)

    skin0 = {"small": "skin0_small", "fat": "skin0_fat", "strong": "skin0_strong"}
    player = monster("player", "player", "pink", PLAYER_START, 0, skin_materials=skin0, trail="@playerRing")
    player["components"].append({
        "type": "PlayerSkinManager",
        "skinData": [{"smallMat": "skin%d_small" % i, "fatMat": "skin%d_fat" % i, "strongMat": "skin%d_strong" % i}
                     for i in range(len(art.SKINS))],
        "smallMatList": ["@player_small/Body:MeshRenderer"],
        "fatMatList": ["@player_fat/Body:MeshRenderer"],
        "strongMatList": ["@player_strong/Body:MeshRenderer"]})
    objects.append(player)

    enemies = []
    enemy_ids = []
    for i, (color, r, deg) in enumerate(layout["enemies"]):
        eid = "enemy%d" % i
        enemy_ids.append(eid)
        yaw = (deg + 180 + 40) % 360  # facing roughly across the arena
        enemies.append(monster(eid, "enemyAI", color, polar(r, deg), yaw, trail="@%s_ring" % eid))
    objects.append({"name": "Enemies", "id": "enemies", "children": enemies})
    objects.append({"name": "Rings", "children": [ring(eid, enemies[i]["position"]) for i, eid in enumerate(enemy_ids)]})

    turtles = []
    # A few turtles right in front of the player: the first seconds always start with a meal.
    for i, (dx, dz) in enumerate(layout.get("starters", ((-1.2, 2.0), (1.3, 2.6), (0.0, 4.0), (-1.8, 4.6)))):
        pos = [PLAYER_START[0] + dx, 0, PLAYER_START[2] + dz]
        turtles.append({"name": "Starter%d" % i, "id": "starter%d" % i, "include": "templates/turtle.json",
                        "position": pos, "rotation": [0, (i * 97) % 360, 0]})
    n = layout["turtles"]
    for i in range(n):
        r = 3.5 + (ARENA["clampLength"] - 5.0) * ((i * 7) % n) / max(1, n - 1)
        deg = i * 137.5
        turtles.append({"name": "Turtle%d" % i, "id": "turtle%d" % i, "include": "templates/turtle.json",
                        "position": polar(r, deg), "rotation": [0, (i * 71) % 360, 0]})
    objects.append({"name": "Turtles", "id": "turtles", "children": turtles})

    # The player's ring: follows it on the ground and grows with it (its referenceTrail).
    objects.append({"name": "PlayerRing", "id": "playerRing", "position": [PLAYER_START[0], 0.03, PLAYER_START[2]],
                    "scale": [PLAYER["scale"], 0.25, PLAYER["scale"]],
                    "components": [{"type": "MeshFilter", "mesh": "torus"},
                                   {"type": "MeshRenderer", "material": "ring_player"},
                                   {"type": "TrailFollow", "targetGO": "@player"}]})

    cam = CAMERA
    aim = [PLAYER_START[i] + cam["aimOffset"][i] for i in range(3)]
    objects.append({"name": "Main Camera", "id": "camera", "tag": "MainCamera",
                    "position": cam["start"]["position"], "rotation": cam["start"]["rotation"],
                    "components": [{"type": "Camera", "fieldOfView": cam["start"]["fov"], "nearClipPlane": 0.3,
                                    "farClipPlane": 200},
                                   {"type": "CameraController", "cameraAimPos": "@cameraAim",
                                    "camLerpSpeed": cam["camLerpSpeed"], "rotationSpeed": cam["rotationSpeed"],
                                    "fovLerpSpeed": cam["fovLerpSpeed"],
                                    "distanceFollowsScale": cam["distanceFollowsScale"]}],
                    "children": [{"name": "Confetti", "id": "confetti", "position": [0, -3.0, 9.0],
                                  "components": [{"type": "ParticleEmitter", "effect": "confetti",
                                                  "playOnAwake": True}]}]})
    objects.append({"name": "CameraAimPos", "id": "cameraAim", "position": vec(aim), "rotation": cam["aimRotation"]})

    # Off-screen pointers: one arrow per enemy on an overlay canvas under the screens.
    arrows = [{"name": "Arrow_" + eid, "components": [
        {"type": "UIRect", "size": [64, 64]},
        {"type": "Image", "sprite": "arrow", "color": art.MONSTER_COLORS[layout["enemies"][i][0]]["small"],
         "raycastTarget": False},
        {"type": "FaceArrowScript", "goTarget": "@" + eid}]} for i, eid in enumerate(enemy_ids)]
    objects.append({"name": "PointerCanvas", "components": [{"type": "Canvas", "sortOrder": 1}], "children": arrows})

    refs = {
        "navMeshSurface": "@ground:NavSurface", "groundGO": "@ground", "groundMesh": "@groundTop:MeshRenderer",
        "wavepoints": wp_refs, "enemyAIParent": "@enemies", "turtleAIParent": "@turtles", "confettiGO": "@confetti",
        "playerObj": "@player", "camera": "@camera", "playerLabel": "@player_label",
        "rivalLabel": "@%s_label" % enemy_ids[0], "enemyIds": enemy_ids,
        "themes": [{"key": t["key"], "name": t["name"], "skyboxMat": "sky_" + t["key"], "groundMat": "ground_" + t["key"],
                    "displayImage": "theme_" + t["key"], "envObject": "@env_" + t["key"]} for t in art.THEMES],
        "skinImages": ["skin_%d" % i for i in range(len(art.SKINS))],
    }
    templates = {"templates/turtle.json": turtle_object()}
    for c in COLORS:
        templates["templates/puff_%s.json" % c] = puff_object(c)
    return {"objects": objects, "refs": refs, "templates": templates}


def level_manager_fields(refs):
    """The level manager's scene-supplied values."""
    return {"wavepoints": refs["wavepoints"], "enemyAIParent": refs["enemyAIParent"],
            "turtleAIParent": refs["turtleAIParent"], "maxSizeLevel": ARENA["maxSizeLevel"],
            "sizeFactor": ARENA["sizeFactor"], "sizeIncreaseFOVIncrement": ARENA["sizeIncreaseFOVIncrement"],
            "pastCapGrowth": ARENA["pastCapGrowth"],
            "confettiGO": refs["confettiGO"], "clampLength": ARENA["clampLength"], "playerObj": "@player",
            "pinkExplosionGO": {"template": "templates/puff_pink.json"},
            "purpleExplosionGO": {"template": "templates/puff_purple.json"},
            "greenExplosionGO": {"template": "templates/puff_green.json"},
            "tinyMonsterPrefab": {"template": "templates/turtle.json"}}
