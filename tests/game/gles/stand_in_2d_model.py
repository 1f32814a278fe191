#!/usr/bin/python3
"""Checks the stand-in game's 2D pass in frames the desktop host saved: the text line in font 0
where the font pen model puts its glyphs, and the animated sprite's frame that the game's log
says the pass showed, where the sprite model puts it. The fonts and the sprite are read from the
data root (the index, the sprites, the character table) with the kit's reader.

Usage: stand_in_2d_model.py <read_data.py> <data root> <game log> <frame.png>=<pass>...

<pass> picks the 2D pass whose logged animation frame the picture shows: "pause" the last one
before the game's pause, "last" the last one of the run. Exits non-zero, naming what is wrong,
when a glyph or the animation frame is not where it should be.
"""

import importlib.util
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
PEN_MODEL = os.path.join(HERE, "..", "generic", "texts", "font_pen_model.py")
SPRITE_MODEL = os.path.join(HERE, "..", "generic", "anim", "sprite_model.py")

# What the game draws (its constants) and font 0 of the first language: its sprite and
# character table resources and its spacings in logical units.
TEXT = b"Hello, 2D!"
TEXT_X, TEXT_Y = 24, 250
ANIMATED_SPRITE = "quad_sprite"
ANIMATION_X, ANIMATION_Y = 380, 40
FONT_SPRITE, FONT_TABLE, FONT_LINE, FONT_CHAR = 119, 124, 6, -1
FRAME_LINE = "StandInGame: 2D pass shows animation frame "
PAUSE_LINE = "[Application] Game Pause .... "
# A colour the sprite model paints where the sprite draws nothing; such pixels are not checked.
UNTOUCHED = "010203"


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def resource(root, index, id_):
    with open(os.path.join(root, index["records"][id_]["dvd"]), "rb") as f:
        return f.read()


def glyphs(sprite):
    """Frame 0's frame modules as [w, h, ox, oy, rgb], the colour that of the module's pixels."""
    frame = sprite["frames"][0]
    image = sprite["images"][0]
    indices = bytes.fromhex(image["indices"])
    palette = image["palettes"][0]["colours"]
    result = []
    first = frame["frame.startFModule"]
    for fmod in sprite["fmodules"][first:first + frame["frame.numFModules"]]:
        module = sprite["modules"][fmod["fmod.moduleIndex"]]
        x, y = module["mod.x"], module["mod.y"]
        colour = palette[indices[y * image["img.width"] + x]] & 0xFFFFFF
        result.append([module["mod.width"], module["mod.height"], fmod["fmod.ox"],
                       fmod["fmod.oy"], colour])
    return result


def run_model(script, lines):
    with tempfile.NamedTemporaryFile("w", suffix=".cases", delete=False) as cases:
        cases.write("\n".join(lines) + "\n")
    try:
        return subprocess.run([sys.executable, script, cases.name], check=True,
                              capture_output=True, text=True).stdout.splitlines()
    finally:
        os.unlink(cases.name)


def glyph_rects(font_sprite, codes, width, height):
    case = {"screen": [width, height], "call": "string", "logical": True, "text": TEXT.hex(),
            "x": TEXT_X, "y": TEXT_Y, "align": 0,
            "font": {"codes": codes, "glyphs": glyphs(font_sprite), "char": FONT_CHAR,
                     "line": FONT_LINE}}
    words = [int(w) for w in run_model(PEN_MODEL, [json.dumps(case)])[0].split()]
    return [words[k:k + 5] for k in range(2, len(words), 5)]


def animation_screen(sprite, aframe, width, height):
    """The model's screen of the sprite's animation 0 at that animation frame, rows of
    colour names ("?" unsure) from the top."""
    modules = ";".join("%d,%d,%d,%d" % (m["mod.x"], m["mod.y"], m["mod.width"], m["mod.height"])
                       for m in sprite["modules"])
    frames = []
    for frame in sprite["frames"]:
        first = frame["frame.startFModule"]
        frames.append(":".join("%d,%d,%d,%d" % (f["fmod.moduleIndex"], f["fmod.ox"], f["fmod.oy"],
                                                f["fmod.flags"])
                               for f in sprite["fmodules"][first:first + frame["frame.numFModules"]]))
    anims = []
    for anim in sprite["anims"]:
        first = anim["anim.startFrame"]
        anims.append(":".join("%d,%d,%d,%d" % (a["aframe.frame"], a["aframe.ox"], a["aframe.oy"],
                                               a["aframe.flags"])
                              for a in sprite["aframes"][first:first + anim["anim.numFrames"]]))
    image = sprite["images"][0]
    case = ("id=stand-in screen=%d,%d texture=%d,%d clear=%s alpha=255 scale=1,1 clip=none "
            "region=none anchor=0,0 rotateclip=1 modules=%s frames=%s anims=%s "
            "call=aframe,0,%d,%d,%d,0,0" % (width, height, image["img.width"], image["img.height"],
                                           UNTOUCHED, modules, ";".join(frames), ";".join(anims),
                                           aframe, ANIMATION_X, ANIMATION_Y))
    answer = run_model(SPRITE_MODEL, [case])[0].split(" ", 1)[1]
    rows = []
    for row in answer.split("/"):
        pixels = []
        for run in row.split(","):
            colour, count = run.rsplit("x", 1)
            pixels.extend([colour] * int(count))
        rows.append(pixels)
    return rows


def logged_frames(log_path):
    shown, before_pause = [], None
    with open(log_path, errors="replace") as log:
        for line in log:
            if FRAME_LINE in line:
                shown.append(int(line.split(FRAME_LINE, 1)[1].split()[0]))
            elif PAUSE_LINE in line and before_pause is None and shown:
                before_pause = shown[-1]
    return {"pause": before_pause, "last": shown[-1] if shown else None}


def check_picture(png, rects, screen, aframe):
    from PIL import Image
    image = np.asarray(Image.open(png).convert("RGB")).astype(int)
    height, width, _ = image.shape
    failures = []
    for x0, y0, x1, y1, rgb in rects:
        # Inside by a pixel: neighbouring glyphs may touch.
        inside = image[max(y0 + 1, 0):min(y1 - 1, height), max(x0 + 1, 0):min(x1 - 1, width)]
        expected = np.array([rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255])
        if inside.size == 0 or np.abs(inside - expected).max() > 2:
            failures.append("%s: the glyph at %d,%d-%d,%d is not %06x" % (png, x0, y0, x1, y1, rgb))
    checked = 0
    for y, row in enumerate(screen):
        for x, colour in enumerate(row):
            if colour in (UNTOUCHED, "?"):
                continue
            checked += 1
            expected = np.array([int(colour[k:k + 2], 16) for k in (0, 2, 4)])
            if np.abs(image[y, x] - expected).max() > 2:
                failures.append("%s: animation frame %d: %d,%d is %s, not %s" % (
                    png, aframe, x, y, "%02x%02x%02x" % tuple(image[y, x]), colour))
                break
    if not checked:
        failures.append("%s: animation frame %d draws nothing in the model" % (png, aframe))
    return failures


def main():
    if len(sys.argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    read_data = load(sys.argv[1], "read_data")
    root, log = sys.argv[2], sys.argv[3]
    with open(os.path.join(root, "data", "Res.array"), "rb") as f:
        index = read_data.read_resarray(f.read())
    font_sprite = read_data.read_sprite(resource(root, index, FONT_SPRITE))
    codes = read_data.read_chartable(resource(root, index, FONT_TABLE))["codes"]
    shorts = [record["short"] for record in index["records"]]
    animated = read_data.read_sprite(resource(root, index, shorts.index(ANIMATED_SPRITE)))
    shown = logged_frames(log)
    failures = []
    for argument in sys.argv[4:]:
        png, which = argument.rsplit("=", 1)
        from PIL import Image
        width, height = Image.open(png).size
        aframe = shown.get(which)
        if aframe is None:
            failures.append("%s: the log shows no 2D pass for %s" % (png, which))
            continue
        failures += check_picture(png, glyph_rects(font_sprite, codes, width, height),
                                  animation_screen(animated, aframe, width, height), aframe)
    for failure in failures:
        sys.stderr.write("stand_in_2d_model.py: %s\n" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
