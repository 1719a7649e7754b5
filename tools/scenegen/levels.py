"""The difficulty curve of the regular level: one row per band of levels, applied by the level manager
to scene 0 before its first frame (LevelRow in src/flow/level_manager.h). Levels 0 and 1 are played
in the onboarding scene and take no row. The bot that tunes it (munch balance) reads neither the level
number nor this table, so the curve it measures comes from the levels themselves.

To re-tune: edit ROWS, run python3 tools/scenegen/make_scenes.py, rebuild nothing (the table is scene
data), and run the balance report of docs/balance.md.
"""

# from: first level of the band. rivals: how many of the scene's 24 stay. rivalMoveSpeed: their
# forward push (x1.5 per evolution; they evolve at score 2 like the player). rivalNavSpeed: their
# agents' top speed. startRadius, startArc: they start on that circle around the centre, spread over
# +-arc degrees about the side away from the player. huntShare: share of a small rival's new targets
# that are turtles. turtles: how many of the crowd stay.
FIELDS = ("from", "rivals", "rivalMoveSpeed", "rivalNavSpeed", "startRadius", "startArc", "huntShare", "turtles")
ROWS = [
    (2, 24, 0.35, 1.0, 13.0, 120.0, 0.3, 10),
    (6, 24, 0.4, 1.15, 13.0, 120.0, 0.3, 10),
    (10, 24, 0.5, 1.3, 13.0, 110.0, 0.3, 10),
    (15, 24, 0.55, 1.45, 13.0, 110.0, 0.3, 10),
    (20, 24, 0.6, 1.6, 13.5, 100.0, 0.3, 10),
    (25, 24, 0.65, 1.7, 13.5, 100.0, 0.3, 10),
    (30, 24, 0.7, 1.8, 14.0, 100.0, 0.3, 10),
    (35, 24, 0.75, 1.9, 14.0, 100.0, 0.3, 10),
    (40, 24, 0.8, 1.95, 14.0, 90.0, 0.3, 10),
    (45, 24, 0.9, 2.05, 14.0, 90.0, 0.3, 10),
    (50, 24, 1.05, 2.1, 14.0, 90.0, 0.3, 11),
    (55, 24, 1.1, 2.15, 14.0, 90.0, 0.3, 11),
    (60, 24, 1.3, 2.2, 14.0, 90.0, 0.0, 9),
    (80, 24, 1.35, 2.2, 14.0, 90.0, 0.0, 9),
]


def level_table():
    """The rows as LevelRow records."""
    return [dict(zip(FIELDS, row)) for row in ROWS]


def level_manager_fields():
    """What the regular level's LevelManager gets from this table."""
    return {"levelTable": level_table()}
