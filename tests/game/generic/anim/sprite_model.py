#!/usr/bin/python3
"""Reference model of where a sprite's modules land on the screen: the placement of modules,
frame modules, frames and animation frames on the 480 x 320 logical screen, with mirroring, the
quarter turn, rotation about an anchor, scaling, partial drawing, a clip region, the turned
picture inside a clip window and the alpha, over a picture of four quadrants. Pixel ratios and
the truncations are in single precision (numpy float32), as the game computes them.

Usage: sprite_model.py CASES

Each line of CASES is one case of space-separated key=value words:

    id=<name> screen=<width>,<height> texture=<width>,<height> clear=<rrggbb> alpha=<a>
    scale=<x>,<y> clip=<type>,<fraction>|none region=<l>,<t>,<r>,<b>|none anchor=<x>,<y>
    rotateclip=0|1
    modules=<x>,<y>,<w>,<h>;...              the sprite's modules
    frames=<m>,<ox>,<oy>,<flags>:<m>,...;...  each frame's frame modules
    anims=<frame>,<ox>,<oy>,<flags>:...;...   each animation's frames
    call=module,<m>,<x>,<y>,<angle>,<flags> | frame,<f>,<x>,<y>,<angle>,<flags> |
         aframe,<anim>,<k>,<x>,<y>,<angle>,<flags> | fmodule,<f>,<k>,<x>,<y>,<angle>,<flags>

scale, clip, region and anchor are the values handed to SetScale, SetClip, SetClipRegion and
SetRotateAnchor (logical units); x and y of a call are logical units.

The picture is the texture split in four quadrants: red upper left, green upper right, blue
lower right, white lower left. The answer to a case is one line: the id, then the screen row
by row (top row first), rows separated by "/", each row as runs <colour>x<count> where colour is
the expected rrggbb, or "?" for a pixel too close to an edge to be sure of (a neighbour of
another colour).
"""

import sys

import numpy as np

F = np.float32
QUADRANTS = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (1, 1): (0, 0, 255), (0, 1): (255, 255, 255)}


def trunc(value):
    return int(np.trunc(value))


def parse_list(text, convert=float):
    return [convert(v) for v in text.split(",")]


class Case:
    def __init__(self, line):
        words = dict(word.split("=", 1) for word in line.split())
        self.id = words["id"]
        self.width, self.height = parse_list(words["screen"], int)
        self.tex_w, self.tex_h = parse_list(words["texture"], int)
        clear = int(words["clear"], 16)
        self.clear = ((clear >> 16) & 255, (clear >> 8) & 255, clear & 255)
        self.alpha = int(words["alpha"])
        self.ratio_x = F(self.width) / F(480)
        self.ratio_y = F(self.height) / F(320)
        sx, sy = (F(v) for v in parse_list(words["scale"]))
        # Factors within a hundredth of 1 switch scaling off.
        self.has_scale = sx <= F(0.99) or sx >= F(1.01) or sy <= F(0.99) or sy >= F(1.01)
        self.scale_x, self.scale_y = (sx, sy) if self.has_scale else (F(1), F(1))
        self.clip = None
        if words["clip"] != "none":
            kind, fraction = words["clip"].split(",")
            self.clip = (int(kind), F(fraction))
        self.region = None
        if words["region"] != "none":
            l, t, r, b = parse_list(words["region"], int)
            self.region = (trunc(F(l) * self.ratio_x), trunc(F(t) * self.ratio_y),
                           trunc(F(r) * self.ratio_x), trunc(F(b) * self.ratio_y))
        ax, ay = parse_list(words["anchor"])
        self.anchor = (F(ax) * self.ratio_x, F(ay) * self.ratio_y)
        self.rotate_clip = words["rotateclip"] == "1"
        self.modules = [parse_list(m, int) for m in words["modules"].split(";")]
        self.frames = [[parse_list(p, int) for p in f.split(":") if p]
                       for f in words.get("frames", "").split(";")]
        self.anims = [[parse_list(p, int) for p in a.split(":") if p]
                      for a in words.get("anims", "").split(";")]
        self.call = words["call"].split(",")
        self.image = np.zeros((self.height, self.width, 3), dtype=np.int32)
        self.image[:, :] = self.clear
        ys, xs = np.mgrid[0:self.height, 0:self.width]
        self.px = xs + 0.5
        self.py = ys + 0.5

    # ---- The calls ------------------------------------------------------------------------

    def run(self):
        kind, args = self.call[0], [int(v) for v in self.call[1:]]
        if kind == "module":
            m, x, y, angle, flags = args
            self.module_notrans(m, trunc(F(x) * self.ratio_x), trunc(F(y) * self.ratio_y), angle,
                                flags)
        elif kind == "fmodule":
            f, k, x, y, angle, flags = args
            self.fmodule(f, k, x, y, angle, flags)
        elif kind == "frame":
            f, x, y, angle, flags = args
            self.frame(f, x, y, angle, flags)
        elif kind == "aframe":
            a, k, x, y, angle, flags = args
            frame, ox, oy, aflags = self.anims[a][k]
            if ox != 0:
                x += trunc(F(ox) * self.scale_x / self.ratio_x)
            if oy != 0:
                y += trunc(F(oy) * self.scale_y / self.ratio_y)
            self.frame(frame, x, y, angle, flags ^ (aflags & 0x0F))
        else:
            raise ValueError(kind)

    def frame(self, f, x, y, angle, flags):
        for k in range(len(self.frames[f])):
            self.fmodule(f, k, x, y, angle, flags)

    def fmodule(self, f, k, x, y, angle, flags):
        m, ox, oy, fflags = self.frames[f][k]
        w, h = self.modules[m][2], self.modules[m][3]
        if self.has_scale:
            ox, w = trunc(F(ox) * self.scale_x), trunc(F(w) * self.scale_x)
            oy, h = trunc(F(oy) * self.scale_y), trunc(F(h) * self.scale_y)
        sx = trunc(F(x) * self.ratio_x) + (-ox - w if flags & 0x10 else ox)
        sy = trunc(F(y) * self.ratio_y) + (-oy - h if flags & 0x20 else oy)
        self.module_notrans(m, sx, sy, angle, flags ^ ((fflags << 4) & 0xFF))

    def module_notrans(self, m, x, y, angle, flags):
        if self.alpha <= 0:
            return
        mx, my, w, h = self.modules[m]
        dl, dt, dr, db = x, y, x + w, y + h
        sl, st, sr, sb = mx, my, mx + w, my + h
        if self.clip and self.clip[0] in (0, 1):
            kind, fraction = self.clip
            if fraction <= 0:
                return
            if fraction < 1:
                kept = trunc(fraction * F(w))
                if kind == 0:
                    dr, sr = dl + kept, sl + kept
                else:
                    dl, sl = dr - kept, sr - kept
        # Texture rectangle, mirrored by swapping its edges.
        tl, tr = (sr, sl) if flags & 0x10 else (sl, sr)
        tt, tb = (sb, st) if flags & 0x20 else (st, sb)
        if self.has_scale:
            height = db - dt
            width = dr - dl
            db -= trunc(F(height) - F(height) * self.scale_y)
            dr -= trunc(F(width) - F(width) * self.scale_x)
        turned = angle + 90 if flags & 0x40 else angle
        if turned != 0 and self.region and not self.rotate_clip:
            self.rotate_clipped(turned, (sl, st, sr, sb))
            return
        px, py = self.px, self.py
        if turned != 0:
            # The picture is turned by the angle about the centre; a pixel shows the point of
            # the unturned rectangle that the opposite turn brings it to.
            cx = F(dr + dl) / F(2) + self.anchor[0]
            cy = F(db + dt) / F(2) + self.anchor[1]
            px, py = rotate(px, py, float(cx), float(cy), -turned)
        inside = (px >= dl) & (px < dr) & (py >= dt) & (py < db)
        if self.region:
            rl, rt, rr, rb = self.region
            inside &= (px >= rl) & (px < rr) & (py >= rt) & (py < rb)
        if dr == dl or db == dt:
            return
        u = tl + (px - dl) / (dr - dl) * (tr - tl)
        v = tt + (py - dt) / (db - dt) * (tb - tt)
        self.paint(inside, u, v)

    def rotate_clipped(self, angle, source):
        sl, st, sr, sb = source
        ax, ay = trunc(self.anchor[0]), trunc(self.anchor[1])
        sl, sr, st, sb = sl + ax, sr + ax, st + ay, sb + ay
        cx = int((sr + sl) / 2)
        cy = int((sb + st) / 2)
        rl, rt, rr, rb = self.region
        w, h = rr - rl, rb - rt
        al, ar = trunc(F(cx) - F(w) / F(2)), trunc(F(cx) + F(w) / F(2))
        at, ab = trunc(F(cy) - F(h) / F(2)), trunc(F(cy) + F(h) / F(2))
        px, py = self.px, self.py
        inside = (px >= rl) & (px < rr) & (py >= rt) & (py < rb)
        if w == 0 or h == 0:
            return
        # The window's corners carry the area's corners turned by -angle about the centre.
        qx = al + (px - rl) / w * (ar - al)
        qy = at + (py - rt) / h * (ab - at)
        u, v = rotate(qx, qy, cx, cy, -angle)
        self.paint(inside, u, v)

    def paint(self, inside, u, v):
        # Nearest texels, clamped to the texture's edge.
        tx = np.clip(np.floor(u), 0, self.tex_w - 1).astype(np.int64)
        ty = np.clip(np.floor(v), 0, self.tex_h - 1).astype(np.int64)
        right = tx >= self.tex_w // 2
        lower = ty >= self.tex_h // 2
        a = (self.alpha & 0xFF) / 255.0
        for (qx, qy), colour in QUADRANTS.items():
            mask = inside & (right == bool(qx)) & (lower == bool(qy))
            for c in range(3):
                channel = self.image[:, :, c]
                channel[mask] = np.round(colour[c] * a + channel[mask] * (1 - a))

    # ---- The answer -----------------------------------------------------------------------

    def answer(self):
        packed = (self.image[:, :, 0] << 16) | (self.image[:, :, 1] << 8) | self.image[:, :, 2]
        sure = np.ones(packed.shape, dtype=bool)
        padded = np.pad(packed, 1, mode="edge")
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                shifted = padded[1 + dy:1 + dy + self.height, 1 + dx:1 + dx + self.width]
                sure &= shifted == packed
        codes = np.where(sure, packed, -1)
        rows = []
        for y in range(self.height):
            row = codes[y]
            starts = np.concatenate(([0], np.flatnonzero(row[1:] != row[:-1]) + 1))
            ends = np.concatenate((starts[1:], [self.width]))
            rows.append(",".join("%sx%d" % ("?" if row[a] < 0 else "%06x" % row[a], b - a)
                                 for a, b in zip(starts, ends)))
        return self.id + " " + "/".join(rows)


def rotate(x, y, cx, cy, degrees):
    """The points turned by the angle about (cx, cy): x' = x cos - y sin, y' = x sin + y cos."""
    r = np.radians(degrees)
    c, s = np.cos(r), np.sin(r)
    dx, dy = x - cx, y - cy
    return cx + dx * c - dy * s, cy + dx * s + dy * c


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if line.strip():
                case = Case(line)
                case.run()
                print(case.answer())


if __name__ == "__main__":
    main()
