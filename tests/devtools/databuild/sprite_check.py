#!/usr/bin/env python3
"""Checks of the kit's 2D files through the independent reader (read_data.py) and Pillow.

    sprite_check.py <read_data.py> semantic <sprite>
        the reader's JSON without byte offsets and byte order (what the records say)
    sprite_check.py <read_data.py> field <base sprite> <hooked sprite> <path> <restored path>
        the hooked file's value at the path (a Python subscript of the decoded dict "hooked",
        such as ["fmodules"][1]["fmod.moduleIndex"], or an expression of it) as JSON, then
        "same" when the hooked file decodes as the base once the restored path (a subscript;
        none when empty) takes the base's value again, else "changed"; the reader's error as
        "error: ..." when it stops
    sprite_check.py <read_data.py> pixels <sprite> <picture>
        "ok" when the picture has the size of the sprite's image 0 and every pixel is palette
        0's colour of the image's index there (ARGB against Pillow's RGBA); else the first
        mismatch
    sprite_check.py <read_data.py> root <data root>
        one line per resource of data/Res.array: id, short name, dvd name, "file" or "none"
        (whether the dvd name is a file below the root); then for every pair of resource 4074
        whose sprite is a file: "pair", the sprite and texture ids, the pixels check of the
        sprite against the texture's file (or "none") and the height of the sprite's module 0
"""
import json
import os
import sys


def load(reader_path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(reader_path)))
    import read_data
    return read_data


def semantic(decoded):
    decoded.pop("byteOrder")
    header = decoded["header"]
    for table in ("images", "modules", "rects", "frames", "fmodules", "anims", "aframes"):
        header.pop("sprite." + table)
    for image in decoded["images"]:
        image.pop("img.palettes")
        image.pop("img.data")
        for palette in image["palettes"]:
            palette.pop("pal.colors")
    for frame in decoded["frames"]:
        frame.pop("frame.desc")
    for anim in decoded["anims"]:
        anim.pop("anim.desc")
    return decoded


def read(rd, path):
    with open(path, "rb") as f:
        return rd.read_sprite(f.read())


def pixels(sprite, picture_path):
    import numpy
    from PIL import Image
    image = sprite["images"][0]
    width, height = image["img.width"], image["img.height"]
    colours = numpy.array(image["palettes"][0]["colours"], dtype=numpy.uint32)
    indices = numpy.frombuffer(bytes.fromhex(image["indices"]), dtype=numpy.uint8)
    picture = Image.open(picture_path).convert("RGBA")
    if picture.size != (width, height):
        return "size %dx%d, the image is %dx%d" % (picture.size + (width, height))
    argb = colours[indices].reshape(height, width)
    want = numpy.stack([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24],
                       axis=-1).astype(numpy.uint8)
    found = numpy.asarray(picture)
    wrong = numpy.argwhere((found != want).any(axis=-1))
    if len(wrong):
        y, x = wrong[0]
        return "pixel %d,%d is %s, not %s" % (x, y, tuple(found[y, x]), tuple(want[y, x]))
    return "ok"


def main():
    rd = load(sys.argv[1])
    verb, arguments = sys.argv[2], sys.argv[3:]
    if verb == "semantic":
        print(json.dumps(semantic(read(rd, arguments[0])), separators=(",", ":")))
    elif verb == "field":
        base_path, hooked_path, path, restored = arguments
        base = read(rd, base_path)
        try:
            hooked = read(rd, hooked_path)
        except (ValueError, rd.struct.error) as error:
            print("error: %s" % error)
            return 0
        print(json.dumps(eval("hooked" + path if path.startswith("[") else path)))
        if restored:
            exec("hooked%s = base%s" % (restored, restored))
        print("same" if hooked == base else "changed")
    elif verb == "pixels":
        print(pixels(read(rd, arguments[0]), arguments[1]))
    elif verb == "root":
        root = arguments[0]
        with open(os.path.join(root, "data/Res.array"), "rb") as f:
            index = rd.read_resarray(f.read())
        for i, record in enumerate(index["records"]):
            present = os.path.isfile(os.path.join(root, record["dvd"]))
            print(i, record["short"], record["dvd"], "file" if present else "none")
        dvd = [os.path.join(root, record["dvd"]) for record in index["records"]]
        with open(dvd[4074], "rb") as f:
            table = rd.read_spritetex(f.read())
        for sprite_id, texture_id in table["pairs"]:
            if not os.path.isfile(dvd[sprite_id]):
                continue
            sprite = read(rd, dvd[sprite_id])
            check = pixels(sprite, dvd[texture_id]) if os.path.isfile(dvd[texture_id]) else "none"
            print("pair", sprite_id, texture_id, check, sprite["modules"][0]["mod.height"])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
