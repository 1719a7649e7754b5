"""The look of Munch Arena as data: palette, materials, the monster and turtle models built from
primitives, the eight environment themes with their props, the skins and the particle effects.

Everything here is plain dicts; make_scenes.py writes them to content/materials, content/models and
content/particles, and world.py inlines the model parts into the scenes (so skin lists can name each
renderer by path). Only primitive names the mesh registry knows are used ("sphere", "cone:smooth"...),
because scene files name meshes without options.
"""

# --- palette (ART.md; monsters differ in luminance too, so they read for colour-blind players) ---
# Every body colour (rivals, skins, the turtle's shell) stands at least 3:1 in luminance against every
# theme's ground as drawn: the grounds are deep, the monsters bright, and the stronger forms only a
# little darker than the small one (tests/content/contrast_test.cpp measures it).
MONSTER_COLORS = {
    "pink": {"small": "#FF7DBE", "fat": "#F978B8", "strong": "#F273B2", "feet": "#C73C80"},
    "green": {"small": "#5BD96A", "fat": "#55D064", "strong": "#4FC75E", "feet": "#2E9A3E"},
    "purple": {"small": "#B896FF", "fat": "#B08EFB", "strong": "#A886F5", "feet": "#6E48C8"},
}
EYE_WHITE = "#FFFFFF"
PUPIL = "#1E1B2E"
MOUTH = "#3A1030"
TEETH = "#FFF8EC"
BELLY = "#FFF1F6"
CHEEK = "#FF9FC8"
HORN = "#FFE7A8"
BROW = "#2A1E3A"
TURTLE_SHELL = "#F2C14E"
TURTLE_FACET = "#D9A232"
TURTLE_SKIN = "#9ADF8F"
BLACK_HOLE = {"disc": "#C77DFF", "hole": "#07051A", "rim": "#63F2FF", "strength": 1.0}
RING_EDIBLE = "#2FE0A0"  # a rival the player may eat
RING_DANGER = "#FF6A2A"  # a rival that can eat the player
ISLAND_ROCK = "#8C6F57"
ISLAND_ROCK_DARK = "#6E5442"

# Skins: body colour per form (small, fat, strong); the sprite skin_k shows the same body colour.
SKINS = [
    ("pink", "#FF7DBE"), ("orange", "#FF9F43"), ("sky", "#4FC3F7"), ("yellow", "#FFD23F"),
    ("mint", "#3DDCB4"), ("cherry", "#FF7A7E"), ("lilac", "#C99AFF"), ("snow", "#EEF2FF"),
]


def shade(hex_color, factor):
    """The colour darkened (factor < 1) or lightened towards white (factor > 1)."""
    r, g, b = (int(hex_color[i:i + 2], 16) for i in (1, 3, 5))
    if factor <= 1.0:
        r, g, b = (int(c * factor) for c in (r, g, b))
    else:
        t = min(1.0, factor - 1.0)
        r, g, b = (int(c + (255 - c) * t) for c in (r, g, b))
    return "#%02X%02X%02X" % (r, g, b)


# --- themes: sky top, sky bottom, ground, display sprite, props --------------------------------
THEMES = [
    {"key": "meadow", "name": "MEADOW", "sky": ("#7EC8FF", "#D8F1FF"), "ground": "#22472A",
     "props": ["tree", "tree", "bush", "rock", "flower", "tree", "bush", "flower"]},
    {"key": "desert", "name": "DESERT", "sky": ("#FFB36B", "#FFE3B8"), "ground": "#4E321E",
     "props": ["cactus", "rock", "cactus", "dune", "rock", "cactus", "skull_rock"]},
    {"key": "ice", "name": "ICE LAND", "sky": ("#9FD8FF", "#F0FAFF"), "ground": "#1B3850",
     "props": ["ice_block", "snow_pine", "crystal_ice", "ice_block", "snow_pine", "snowball", "crystal_ice"]},
    {"key": "candy", "name": "CANDY TOWN", "sky": ("#FF9AD5", "#FFE0F2"), "ground": "#4B2C27",
     "props": ["lollipop", "gumdrop", "lollipop", "donut", "gumdrop", "candy_tree", "donut"]},
    {"key": "volcano", "name": "VOLCANO", "sky": ("#5A2A4A", "#FF7A59"), "ground": "#3A2424",
     "props": ["lava_rock", "lava_crystal", "lava_rock", "cone_volcano", "lava_crystal", "lava_rock"]},
    {"key": "night", "name": "STARRY NIGHT", "sky": ("#1B2A5A", "#4D6BB5"), "ground": "#1C2A44",
     "props": ["glow_mushroom", "dark_pine", "glow_mushroom", "rock_blue", "dark_pine", "lamp", "glow_mushroom"]},
    {"key": "jungle", "name": "JUNGLE", "sky": ("#48B28A", "#C7F2DD"), "ground": "#163A2E",
     "props": ["palm", "fern", "mushroom", "palm", "fern", "rock_moss", "palm", "mushroom"]},
    {"key": "space", "name": "OUTER SPACE", "sky": ("#0D0B26", "#3A2D7A"), "ground": "#2A2250",
     "props": ["space_crystal", "planet", "space_rock", "space_crystal", "antenna", "space_rock", "planet"]},
]


def part(name, prim, pos, scale, mat, rot=(0, 0, 0), smooth=False, parent=None, shadow=False):
    if prim.endswith(":smooth"):
        prim, smooth = prim[:-len(":smooth")], True
    p = {"name": name, "primitive": prim, "position": list(pos), "rotation": list(rot),
         "scale": list(scale) if isinstance(scale, (list, tuple)) else [scale] * 3, "material": mat,
         "smooth": smooth}
    if parent:
        p["parent"] = parent
    if shadow:
        p["blobShadow"] = True
    return p


# --- monster models -------------------------------------------------------------------------
# Local frame: feet on y = 0, facing +z, body about 1 unit across. The animator sits on the form's
# object; the tracks name FootL, FootR and Mouth, so those part names are fixed.

def _face(parts, eye_y, eye_z, eye_x, eye_size, mouth_y, mouth_z, mouth_w, brow=False, teeth=False):
    for side, sx in (("L", -1), ("R", 1)):
        x = sx * eye_x
        parts.append(part("Eye" + side, "sphere", (x, eye_y, eye_z), eye_size, "monster_eye", smooth=True))
        parts.append(part("Pupil" + side, "sphere", (x * 1.02, eye_y - 0.01, eye_z + eye_size * 0.38),
                          eye_size * 0.5, "monster_pupil", smooth=True))
        parts.append(part("Shine" + side, "sphere", (x - sx * eye_size * 0.12, eye_y + eye_size * 0.2,
                                                      eye_z + eye_size * 0.55), eye_size * 0.18,
                          "monster_eye", smooth=True))
        if brow:
            parts.append(part("Brow" + side, "box", (x, eye_y + eye_size * 0.62, eye_z + 0.04),
                              (eye_size * 1.2, 0.06, 0.08), "monster_brow", rot=(0, 0, sx * 18)))
    # The mouth is a dark flattened half-ball; the swallow layer stretches it open (y scale).
    parts.append(part("Mouth", "halfsphere", (0, mouth_y, mouth_z), (mouth_w, 0.14, 0.16), "monster_mouth",
                      rot=(180, 0, 0), smooth=True))
    if teeth:
        for i, x in enumerate((-0.12, 0.12)):
            parts.append(part("Tooth%d" % i, "cone", (x, mouth_y - 0.035, mouth_z + 0.05), (0.07, 0.09, 0.07),
                              "monster_teeth", rot=(180, 0, 0)))


def monster_parts(form):
    """Parts of one form ('small', 'fat' or 'strong'); 'Body' carries the skin or colour material."""
    parts = []
    # The three forms stand equally tall (about 1 unit at root scale 1): a monster's drawn size is its
    # root scale alone, so an evolution changes the look and never the size.
    if form == "small":
        parts.append(part("Body", "sphere:smooth", (0, 0.5, 0), (0.92, 0.98, 0.92), "@body", shadow=True))
        parts.append(part("Belly", "sphere", (0, 0.42, 0.2), (0.62, 0.6, 0.58), "monster_belly", smooth=True))
        _face(parts, 0.74, 0.33, 0.19, 0.26, 0.42, 0.43, 0.36)
        feet = 0.2
    elif form == "fat":
        parts.append(part("Body", "sphere:smooth", (0, 0.49, 0), (1.26, 0.96, 1.12), "@body", shadow=True))
        parts.append(part("Belly", "sphere", (0, 0.4, 0.25), (0.9, 0.62, 0.66), "monster_belly", smooth=True))
        for side, sx in (("L", -1), ("R", 1)):
            parts.append(part("Cheek" + side, "sphere", (sx * 0.42, 0.48, 0.38), (0.2, 0.14, 0.12), "monster_cheek",
                              smooth=True))
        _face(parts, 0.7, 0.4, 0.22, 0.27, 0.4, 0.52, 0.46)
        feet = 0.28
    else:
        parts.append(part("Body", "sphere:smooth", (0, 0.47, 0), (1.2, 0.88, 1.1), "@body", shadow=True))
        parts.append(part("Belly", "sphere", (0, 0.38, 0.26), (0.8, 0.56, 0.6), "monster_belly", smooth=True))
        for side, sx in (("L", -1), ("R", 1)):
            parts.append(part("Horn" + side, "cone:smooth", (sx * 0.3, 0.89, 0.02), (0.16, 0.3, 0.16), "monster_horn",
                              rot=(0, 0, -sx * 22)))
        for i, (z, y) in enumerate(((-0.2, 0.88), (-0.42, 0.74), (-0.54, 0.52))):
            parts.append(part("Spike%d" % i, "cone", (0, y, z), (0.14, 0.2, 0.14), "@feet", rot=(-40 - 20 * i, 0, 0)))
        _face(parts, 0.68, 0.41, 0.22, 0.25, 0.38, 0.51, 0.5, brow=True, teeth=True)
        feet = 0.3
    for side, sx in (("L", -1), ("R", 1)):
        parts.append(part("Foot" + side, "sphere", (sx * feet, 0.07, 0.1), (0.26, 0.14, 0.34), "@feet", smooth=True))
    return parts


def turtle_parts():
    parts = [
        part("Shell", "halfsphere", (0, 0.12, 0), (0.8, 0.55, 0.9), "turtle_shell", shadow=True),
        part("Rim", "cylinder", (0, 0.12, 0), (0.84, 0.06, 0.94), "turtle_facet"),
        part("Head", "sphere:smooth", (0, 0.22, 0.52), 0.3, "turtle_skin"),
    ]
    # Darker facets on the dome: a top plate and a ring of six.
    parts.append(part("FacetTop", "cylinder", (0, 0.66, 0), (0.26, 0.03, 0.28), "turtle_facet"))
    import math
    for i in range(6):
        a = math.radians(60 * i + 30)
        x, z = 0.27 * math.sin(a), 0.3 * math.cos(a)
        tilt_x, tilt_z = -math.degrees(math.atan2(z, 0.5)) * 0.9, math.degrees(math.atan2(x, 0.5)) * 0.9
        parts.append(part("Facet%d" % i, "cylinder", (x, 0.55, z), (0.2, 0.03, 0.2), "turtle_facet",
                          rot=(-tilt_x, 0, -tilt_z)))
    for side, sx in (("L", -1), ("R", 1)):
        parts.append(part("Eye" + side, "sphere", (sx * 0.08, 0.28, 0.64), 0.09, "monster_eye", smooth=True))
        parts.append(part("Pupil" + side, "sphere", (sx * 0.08, 0.28, 0.68), 0.05, "monster_pupil", smooth=True))
    for i, (x, z) in enumerate(((-0.3, 0.28), (0.3, 0.28), (-0.3, -0.28), (0.3, -0.28))):
        parts.append(part("Leg%d" % i, "sphere", (x, 0.06, z), (0.18, 0.12, 0.22), "turtle_skin", smooth=True))
    return parts


def resolve(parts, body, feet):
    """Parts with the '@body' / '@feet' placeholders replaced by material names."""
    out = []
    for p in parts:
        q = dict(p)
        if q["material"] == "@body":
            q["material"] = body
        elif q["material"] == "@feet":
            q["material"] = feet
        out.append(q)
    return out


# --- props -------------------------------------------------------------------------------------
def prop_parts(kind, theme):
    g = "prop_%s_" % theme
    P = []
    if kind in ("tree", "snow_pine", "dark_pine", "candy_tree"):
        P.append(part("Trunk", "cylinder", (0, 0.5, 0), (0.28, 1.0, 0.28), g + "trunk"))
        for i, (y, s) in enumerate(((1.3, 1.5), (1.95, 1.15), (2.5, 0.8))):
            P.append(part("Crown%d" % i, "cone", (0, y, 0), (s, 1.0, s), g + "leaf"))
    elif kind in ("bush", "fern"):
        for i, (x, z, s) in enumerate(((0, 0, 1.0), (0.5, 0.2, 0.7), (-0.45, 0.15, 0.75))):
            P.append(part("Ball%d" % i, "icosphere", (x, 0.35 * s, z), (s, 0.8 * s, s), g + "leaf"))
    elif kind in ("rock", "rock_blue", "rock_moss", "lava_rock", "space_rock", "skull_rock"):
        P.append(part("Rock", "icosphere", (0, 0.35, 0), (1.1, 0.75, 0.9), g + "rock", rot=(10, 30, 5)))
        P.append(part("Pebble", "icosphere", (0.65, 0.18, 0.3), (0.45, 0.35, 0.4), g + "rock", rot=(0, 70, 15)))
    elif kind == "flower":
        P.append(part("Stem", "cylinder", (0, 0.35, 0), (0.06, 0.7, 0.06), g + "leaf"))
        P.append(part("Bloom", "sphere", (0, 0.75, 0), (0.4, 0.2, 0.4), g + "accent", smooth=True))
        P.append(part("Heart", "sphere", (0, 0.82, 0), 0.16, g + "accent2", smooth=True))
    elif kind == "cactus":
        P.append(part("Stem", "capsule", (0, 0.9, 0), (0.45, 0.9, 0.45), g + "leaf", smooth=True))
        P.append(part("ArmL", "capsule", (-0.42, 1.0, 0), (0.22, 0.3, 0.22), g + "leaf", smooth=True))
        P.append(part("ArmR", "capsule", (0.42, 1.3, 0), (0.22, 0.25, 0.22), g + "leaf", smooth=True))
        P.append(part("Flower", "sphere", (0, 1.85, 0), 0.18, g + "accent", smooth=True))
    elif kind == "dune":
        P.append(part("Dune", "halfsphere", (0, 0, 0), (2.0, 0.6, 1.4), g + "rock", smooth=True))
    elif kind in ("ice_block",):
        P.append(part("Block", "box", (0, 0.45, 0), (0.9, 0.9, 0.9), g + "accent", rot=(0, 25, 0)))
        P.append(part("Block2", "box", (0.55, 0.3, 0.4), (0.6, 0.6, 0.6), g + "accent", rot=(0, 60, 0)))
    elif kind in ("crystal_ice", "lava_crystal", "space_crystal"):
        P.append(part("Crystal", "octahedron", (0, 0.8, 0), (0.55, 1.6, 0.55), g + "accent", rot=(0, 20, 8)))
        P.append(part("Crystal2", "octahedron", (0.45, 0.45, 0.2), (0.35, 0.9, 0.35), g + "accent", rot=(0, 50, -20)))
        P.append(part("Crystal3", "octahedron", (-0.4, 0.4, 0.25), (0.3, 0.8, 0.3), g + "accent2", rot=(0, 10, 25)))
    elif kind == "snowball":
        P.append(part("Ball", "sphere", (0, 0.45, 0), 0.9, g + "accent2", smooth=True))
        P.append(part("Top", "sphere", (0, 1.1, 0), 0.55, g + "accent2", smooth=True))
    elif kind == "lollipop":
        P.append(part("Stick", "cylinder", (0, 0.8, 0), (0.08, 1.6, 0.08), g + "trunk"))
        P.append(part("Candy", "cylinder", (0, 1.8, 0), (0.9, 0.2, 0.9), g + "accent", rot=(90, 0, 0)))
        P.append(part("Swirl", "torus", (0, 1.8, 0.11), (0.6, 0.6, 0.6), g + "accent2", rot=(90, 0, 0)))
    elif kind == "gumdrop":
        P.append(part("Drop", "halfsphere", (0, 0, 0), (0.9, 1.0, 0.9), g + "accent", smooth=True))
        P.append(part("Sugar", "sphere", (0.1, 0.5, 0.1), 0.18, g + "accent2", smooth=True))
    elif kind == "donut":
        P.append(part("Ring", "torus", (0, 0.22, 0), (1.3, 1.6, 1.3), g + "trunk", smooth=True))
        P.append(part("Icing", "torus", (0, 0.3, 0), (1.32, 0.8, 1.32), g + "accent", smooth=True))
    elif kind == "cone_volcano":
        P.append(part("Mount", "cone", (0, 0.9, 0), (2.0, 1.8, 2.0), g + "rock"))
        P.append(part("Lava", "sphere", (0, 1.75, 0), (0.55, 0.2, 0.55), g + "accent", smooth=True))
    elif kind in ("glow_mushroom", "mushroom"):
        P.append(part("Stem", "cylinder", (0, 0.35, 0), (0.25, 0.7, 0.25), g + "trunk"))
        P.append(part("Cap", "halfsphere", (0, 0.65, 0), (0.9, 0.55, 0.9), g + "accent", smooth=True))
        P.append(part("Dot", "sphere", (0.18, 0.95, 0.12), 0.14, g + "accent2", smooth=True))
    elif kind == "lamp":
        P.append(part("Post", "cylinder", (0, 0.8, 0), (0.1, 1.6, 0.1), g + "trunk"))
        P.append(part("Light", "sphere", (0, 1.7, 0), 0.35, g + "accent2", smooth=True))
    elif kind == "palm":
        P.append(part("Trunk", "cylinder", (0, 1.0, 0), (0.25, 2.0, 0.25), g + "trunk", rot=(0, 0, 6)))
        for i in range(5):
            P.append(part("Leaf%d" % i, "sphere", (0, 2.05, 0), (0.3, 0.08, 1.3), g + "leaf",
                          rot=(18, 72 * i, 0)))
    elif kind == "planet":
        P.append(part("Globe", "sphere", (0, 1.4, 0), 1.0, g + "accent", smooth=True))
        P.append(part("Ring", "torus", (0, 1.4, 0), (1.7, 0.5, 1.7), g + "accent2", rot=(20, 0, 10)))
        P.append(part("Pillar", "cylinder", (0, 0.45, 0), (0.12, 0.9, 0.12), g + "trunk"))
    elif kind == "antenna":
        P.append(part("Mast", "cylinder", (0, 0.9, 0), (0.1, 1.8, 0.1), g + "trunk"))
        P.append(part("Dish", "halfsphere", (0, 1.6, 0.1), (0.8, 0.3, 0.8), g + "accent2", rot=(60, 0, 0)))
        P.append(part("Tip", "sphere", (0, 1.9, 0), 0.16, g + "accent", smooth=True))
    else:
        raise ValueError("art: unknown prop kind '%s'" % kind)
    return P


THEME_PROP_COLORS = {
    # trunk, leaf, rock, accent, accent2
    "meadow": ("#9A6B47", "#4FAF5A", "#A7A6A0", "#FF7FA8", "#FFE26B"),
    "desert": ("#B07A4A", "#5FAF6A", "#D9A062", "#FF6FB5", "#F4E7D0"),
    "ice": ("#8FA9BF", "#4E8D7A", "#B9CFE0", "#A8E6FF", "#FFFFFF"),
    "candy": ("#FFFFFF", "#7EE0B2", "#F7C6E0", "#FF5FA8", "#7FD8FF"),
    "volcano": ("#3E2F2F", "#5A4A40", "#4A3A3A", "#FF6B3D", "#FFB347"),
    "night": ("#5C6A8A", "#2F4F6A", "#4A5C8A", "#7FF0FF", "#FFF3A0"),
    "jungle": ("#8A6A45", "#3FA060", "#7C8C6A", "#FF8A3D", "#FFE066"),
    "space": ("#A0A0C0", "#6C5BA8", "#5A4E8A", "#63F2FF", "#FF9AE6"),
}

# Shade props flat (low-poly facets); monsters smooth.
def materials():
    """Every shared material of the game, as material-file entries."""
    m = []

    def lit(name, color, **extra):
        e = {"name": name, "shader": "lit", "_Color": color}
        e.update(extra)
        m.append(e)

    for color, c in MONSTER_COLORS.items():
        for form in ("small", "fat", "strong"):
            lit("monster_%s_%s" % (color, form), c[form])
        lit("monster_%s_feet" % color, c["feet"])
    for i, (_, body) in enumerate(SKINS):
        lit("skin%d_small" % i, body)
        lit("skin%d_fat" % i, shade(body, 0.97))
        lit("skin%d_strong" % i, shade(body, 0.94))
    lit("monster_eye", EYE_WHITE)
    lit("monster_pupil", PUPIL)
    lit("monster_mouth", MOUTH)
    lit("monster_teeth", TEETH)
    lit("monster_belly", BELLY)
    lit("monster_cheek", CHEEK)
    lit("monster_horn", HORN)
    lit("monster_brow", BROW)
    lit("turtle_shell", TURTLE_SHELL)
    lit("turtle_facet", TURTLE_FACET)
    lit("turtle_skin", TURTLE_SKIN)
    lit("island_rock", ISLAND_ROCK)
    lit("island_rock_dark", ISLAND_ROCK_DARK)
    # Edibility rings under the rivals: bright forms of Okabe-Ito's bluish green and vermillion, which
    # differ in luminance as well as hue and stand out on the deep grounds.
    m.append({"name": "ring_player", "shader": "unlit", "_Color": "#FFFFFFCC"})
    m.append({"name": "ring_edible", "shader": "unlit", "_Color": RING_EDIBLE})
    m.append({"name": "ring_danger", "shader": "unlit", "_Color": RING_DANGER})
    m.append({"name": "lesson_pointer", "shader": "unlit", "_Color": "#FFE14D"})
    m.append({"name": "puff_pink", "shader": "lit", "_Color": MONSTER_COLORS["pink"]["small"]})
    m.append({"name": "puff_green", "shader": "lit", "_Color": MONSTER_COLORS["green"]["small"]})
    m.append({"name": "puff_purple", "shader": "lit", "_Color": MONSTER_COLORS["purple"]["small"]})
    # The black hole of the space theme: an accretion disc that darkens into the hole at its centre,
    # on a bright halo.
    m.append({"name": "black_hole_disc", "shader": "blackhole", "_Color": BLACK_HOLE["disc"],
              "_HoleColor": BLACK_HOLE["hole"], "_Strength": BLACK_HOLE["strength"]})
    m.append({"name": "black_hole_rim", "shader": "unlit", "_Color": BLACK_HOLE["rim"]})
    for t in THEMES:
        k = t["key"]
        m.append({"name": "sky_" + k, "shader": "sky", "_TopColor": t["sky"][0], "_BottomColor": t["sky"][1]})
        lit("ground_" + k, t["ground"])
        trunk, leaf, rock, accent, accent2 = THEME_PROP_COLORS[k]
        for n, c in (("trunk", trunk), ("leaf", leaf), ("rock", rock), ("accent", accent), ("accent2", accent2)):
            lit("prop_%s_%s" % (k, n), c)
    return m


def models():
    """Model descriptions (content/models): every form in every colour, the player forms, turtle, props."""
    out = {}
    for color, c in MONSTER_COLORS.items():
        for form in ("small", "fat", "strong"):
            name = "monster_%s_%s" % (color, form)
            out[name] = {"name": name, "parts": resolve(monster_parts(form), "monster_%s_%s" % (color, form),
                                                       "monster_%s_feet" % color)}
    out["turtle"] = {"name": "turtle", "parts": turtle_parts()}
    for t in THEMES:
        for kind in sorted(set(t["props"])):
            name = "prop_%s_%s" % (t["key"], kind)
            out[name] = {"name": name, "parts": prop_parts(kind, t["key"])}
    return out


def particles():
    """Particle effects (content/particles): confetti in the five UI colours, the puff, the crumbs."""
    out = {
        "confetti": {"name": "confetti", "burst": 160, "lifetime": [2.2, 3.2], "speed": [5, 9],
                     "direction": [0, 1, 0], "spread": 55, "gravity": -6, "drag": 0.6, "size": [0.12, 0.22],
                     "spin": [-8, 8], "fade": True, "shape": "square", "maxParticles": 200,
                     "colors": ["#FFC531", "#58C7FF", "#FF6FB5", "#5BD96A", "#9B6BFF"]},
        "puff": {"name": "puff", "burst": 26, "lifetime": [0.45, 0.7], "speed": [1.5, 3.0],
                 "direction": [0, 1, 0], "spread": 90, "gravity": 0, "drag": 3.0, "size": [0.3, 0.5],
                 "growth": 0.8, "fade": True, "shape": "circle", "maxParticles": 32, "colors": ["#FFFFFF"]},
    }
    out.update(crumbs_effects())
    return out


# The crumb burst of a swallow, in the food's colours: a turtle leaves shell and skin crumbs, an enemy
# crumbs of its own colour, the player's monster (which wears any skin) cream ones. Square chips that
# tumble read as bits of food; a handful, gone in about half a second.
def crumb_palettes():
    """Crumb colours per food: 'turtle', each monster colour, and 'player'."""
    # The turtle's green skin would vanish on the green grounds: shell colours and white only.
    pal = {"turtle": [TURTLE_SHELL, TURTLE_FACET, shade(TURTLE_SHELL, 1.4), "#FFFFFF"],
           "player": ["#FFFFFF", HORN, "#FFC531"]}
    for color, c in MONSTER_COLORS.items():
        pal[color] = [c["small"], shade(c["small"], 1.45), c["feet"], "#FFFFFF"]
    return pal


def crumbs_effect_name(food):
    return "crumbs_" + food


def crumbs_effects():
    return {crumbs_effect_name(food): {
        "name": crumbs_effect_name(food), "burst": 10, "lifetime": [0.35, 0.6], "speed": [2.2, 3.6],
        "direction": [0, 1, 0], "spread": 75, "gravity": -10, "drag": 0.4, "size": [0.13, 0.21],
        "spin": [-10, 10], "fade": True, "shape": "square", "maxParticles": 10, "colors": colors}
        for food, colors in crumb_palettes().items()}
