#!/usr/bin/python3
"""Reference model of where a sprite font's drawing calls put their glyphs on the screen.

Usage: font_pen_model.py CASES

CASES holds one JSON object a line:

    screen   [width, height] of the viewport in pixels
    calls    a list of calls made one after the other on the same fonts (each with call, text,
             x, y, align and what its kind needs), or the case itself is the one call:
    call     "string" (pixels, first and last byte inclusive, each line aligned on its own;
             with "logical": true x and y are logical units and the whole text is drawn),
             "sub" (pixels, start and end exclusive, the range aligned once, inline icons),
             "wrap" (pixels, a wrap table given), "number" (logical units, each byte a glyph)
    text     the text's bytes as hex
    x, y, align, glyph_flags (0x10 and 0x20 mirror each glyph about the pen; 0 when absent)
    range    [first, last] for "string", [start, end] for "sub"
    table, first_line, count   for "wrap" and "page"
    limit    the typewriter limit (-1: none)
    hilight  the highlight state before the call (0 or 1)
    font, partner   {codes, glyphs: [[w, h, ox, oy, rgb]...], char, line, asian, scale, colour}
                    (spacings in logical units, scale [sx, sy] or null, colour the ARGB vertex
                    colour); partner null: the font itself
    icons    {frame: [w, h, ox, oy, rgb]} of the icon sprite's frame module 0

Answers one line a case: the number of unpaired-highlight warnings, the highlight state after the
call, then for each rectangle drawn, in drawing order, x0 y0 x1 y1 (x1, y1 exclusive) and its
RGB (texture colour times vertex colour / 255, truncated).

The pen rules: a glyph g advances by w(g) + ox(0) + char spacing - ox(g), a space by
w(0) + ox(0) + char spacing; a line is h(0) + line spacing high; spacings in pixels are the
logical values times viewport / (480, 320), truncated, in single precision as the ratios are.
A glyph is frame module g of frame 0, placed at pen + (ox, oy) and drawn at the module's size,
both scaled and truncated as a sprite module is.
"""

import bisect
import json
import sys

import numpy as np

F = np.float32
ICONS = {1: (143, 0.8), 2: (146, 0.8), 3: (145, 0.8), 4: (144, 0.8), 5: (149, 0.8),
         6: (151, 0.8), 7: (151, 0.8), 8: (153, 0.7), 9: (154, 0.7)}
MAX_LINES = 99


def trunc(value):
    return int(np.trunc(value))


def decode(data, pos):
    """One UTF-8 character at pos: (code, next position). Continuation bytes are taken as they
    come; a lead byte announcing more than 5 of them is one byte; the end of the text stops."""
    lead = data[pos]
    if lead < 0x80:
        return lead, pos + 1
    follow = 0
    mask = 0x40
    while lead & mask and mask:
        follow += 1
        mask >>= 1
    if follow == 0 or follow > 5:
        return lead, pos + 1
    code = lead & (0x3F >> follow)
    nxt = pos + 1
    for _ in range(follow):
        if nxt >= len(data):
            break
        code = (code << 6) | (data[nxt] & 0x3F)
        nxt += 1
    return code, nxt


class Font:
    def __init__(self, spec, screen):
        self.codes = spec["codes"]
        self.glyphs = spec["glyphs"]
        rx = F(screen[0]) / F(480)
        ry = F(screen[1]) / F(320)
        self.rx, self.ry = rx, ry
        self.char_px = trunc(F(spec["char"]) * rx)
        self.line_px = trunc(F(spec["line"]) * ry)
        self.asian = spec.get("asian", False)
        self.scale = spec.get("scale")
        self.colour = spec.get("colour", 0xFFFFFFFF)

    def scaled(self, value, axis):
        if not self.scale:
            return value
        return trunc(F(value) * F(self.scale[axis]))

    def w(self, g):
        return self.scaled(self.glyphs[g][0], 0)

    def h(self, g):
        return self.scaled(self.glyphs[g][1], 1)

    def ox(self, g):
        return self.scaled(self.glyphs[g][2], 0)

    def char_spacing(self):
        return self.scaled(self.char_px, 0)

    def line_spacing(self):
        return self.scaled(self.line_px, 1)

    def height(self):
        return self.h(0)

    def line_height(self):
        return self.height() + self.line_spacing()

    def glyph(self, code):
        if code > 0xFFFF:
            return 0
        k = bisect.bisect_left(self.codes, code)
        g = k if k < len(self.codes) and self.codes[k] == code else 0
        return g if g < len(self.glyphs) else 0

    def advance(self, g):
        return self.w(g) + self.ox(0) + self.char_spacing() - self.ox(g)

    def space(self):
        return self.w(0) + self.ox(0) + self.char_spacing()

    def size(self, data, first, last):
        """Width and height of the bytes first to last (inclusive) as the font measures them."""
        widest = line = 0
        height = self.height()
        pos = first
        while pos <= last and pos < len(data):
            c, nxt = decode(data, pos)
            if c <= 5 or c == 255 or c == ord("^") or c == 13:
                pass
            elif c == 32:
                line += self.space()
            elif c == 10:
                widest = max(widest, line)
                line = 0
                height += self.height() + self.line_spacing()
            elif c < 33 or c == ord("\\"):
                line += self.advance(0)
            else:
                line += self.advance(self.glyph(c))
            pos = nxt
        widest = max(widest, line)
        if widest > 0:
            widest -= self.ox(0)
        return widest, height


def module_rect(x, y, w, h, scale):
    """The destination of a module drawn at (x, y): its size, shrunk or grown by the scale as
    a sprite module is (edges moved by the truncated difference, in single precision)."""
    x1, y1 = x + w, y + h
    if scale:
        y1 -= trunc(F(h) - F(h) * F(scale[1]))
        x1 -= trunc(F(w) - F(w) * F(scale[0]))
    return [x, y, x1, y1]


def modulate(rgb, argb):
    out = 0
    for shift in (16, 8, 0):
        out |= ((rgb >> shift & 0xFF) * (argb >> shift & 0xFF) // 255) << shift
    return out


def align_x(x, width, align):
    if align & 4:
        return x - width
    if align & 8:
        return x - int(width / 2)
    return x


def align_y(y, height, align):
    if align & 1:
        return y - height
    if align & 2:
        return y - int(height / 2)
    return y


class Pen:
    def __init__(self, case):
        screen = case["screen"]
        self.font = Font(case["font"], screen)
        self.partner = Font(case["partner"], screen) if case.get("partner") else None
        self.icons = {int(k): v for k, v in case.get("icons", {}).items()}
        self.limit = case.get("limit", -1)
        self.count = 0
        self.hilight = bool(case.get("hilight", 0))
        self.warnings = 0
        self.glyph_flags = 0
        self.rects = []

    def paint(self, g, x, y):
        if self.limit >= 0 and self.count >= self.limit:
            return
        if self.limit >= 0:
            self.count += 1
        # A highlighted glyph is the partner's picture of the same index, in its colour.
        source = self.partner if self.hilight and self.partner else self.font
        if g >= len(source.glyphs):
            return
        w, h, ox, oy, rgb = source.glyphs[g]
        scale = self.font.scale
        sox, soy = self.font.scaled(ox, 0), self.font.scaled(oy, 1)
        sw, sh = self.font.scaled(w, 0), self.font.scaled(h, 1)
        # Mirrored glyphs lie on the other side of the pen.
        sx = x + (-sox - sw if self.glyph_flags & 0x10 else sox)
        sy = y + (-soy - sh if self.glyph_flags & 0x20 else soy)
        rect = module_rect(sx, sy, w, h, scale)
        self.rects.append(rect + [modulate(rgb, source.colour)])

    def icon(self, frame, scale, x, y):
        if frame not in self.icons:
            return
        w, h, ox, oy, rgb = self.icons[frame]
        sx = x + trunc(F(ox) * F(scale))
        sy = y + trunc(F(oy) * F(scale))
        self.rects.append(module_rect(sx, sy, w, h, (scale, scale)) + [rgb])

    def end_hilight(self):
        if self.hilight:
            self.warnings += 1
            self.hilight = False

    def line_width(self, data, start, end):
        stop = start
        while stop < min(end, len(data)) and data[stop] != 10:
            stop += 1
        return self.font.size(data, start, stop - 1)[0] if stop > start else 0

    def walk(self, data, x, y, align, start, end, sub):
        font = self.font
        if not font.glyphs:
            return
        if sub:
            width, height = font.size(data, start, end - 1)
        else:
            width, height = self.line_width(data, start, end), font.height()
        left = align_x(x, width, align)
        y = align_y(y, height, align)
        pen = left
        pos = start
        while pos < min(end, len(data)):
            c, nxt = decode(data, pos)
            if c <= 5 or c == 255 or c == 13 or (c in (124, 126) and font.asian):
                pass
            elif c == ord("^"):
                self.hilight = not self.hilight
            elif c == 32:
                pen += font.space()
            elif c == 10:
                y += font.line_height()
                pen = left if sub else align_x(x, self.line_width(data, nxt, end), align)
            elif sub and c == ord("\\"):
                escape = data[pos:pos + 4]
                if (pos + 4 <= end and escape[1:3] == b"x0"
                        and ord("1") <= escape[3] <= ord("9")):
                    frame, scale = ICONS[escape[3] - ord("0")]
                    pen += font.space()
                    self.icon(frame, scale, pen, y + 13)
                    pen += 8
                    nxt = pos + 4
            elif sub and c < 32:
                pass
            else:
                g = 0 if c < 32 or c == ord("\\") else font.glyph(c)
                self.paint(g, pen, y)
                pen += font.advance(g)
            pos = nxt

    def replay(self, data, start, end):
        for b in data[start:end]:
            if b == ord("^"):
                self.hilight = not self.hilight

    def wrap(self, data, table, x, y, first, count, align):
        lines = min(table[0], MAX_LINES)
        if first < 0 or first >= lines:
            return
        font = self.font
        height = font.line_height()
        if count < 0 or count > lines - first:
            count = lines - first

        def line_end(k):
            return 0 if k < 0 else max(0, min(table[1 + 2 * k], len(data)))

        if align & 1:
            y -= count * height
        elif align & 2:
            y -= int((count * height - font.line_spacing()) / 2)
        self.replay(data, 0, line_end(first - 1))
        for k in range(first, first + count):
            start, end = line_end(k - 1), line_end(k)
            if start < end and (data[start] == 10 or
                                (font.asian and data[start] in (124, 126))):
                start += 1
            if start < end:
                self.walk(data, align_x(x, table[2 + 2 * k], align), y, 0, start, end, True)
            y += height
        if first + count < lines:
            self.replay(data, line_end(first + count - 1), line_end(lines - 1))
        else:
            self.end_hilight()

    def number(self, data, x, y, align):
        font = self.font
        if not font.glyphs:
            return
        scale = font.scale
        font.scale = None
        width, height = font.size(data, 0, len(data) - 1)
        font.scale = scale
        pen = align_x(trunc(F(x) * font.rx), width, align)
        top = align_y(trunc(F(y) * font.ry), height, align)
        for b in data:
            g = font.glyph(b)
            w, h, ox, _, _ = font.glyphs[g]
            shift_x = trunc(F(w) * (F(scale[0]) - F(1)) * F(0.5)) if scale else 0
            shift_y = trunc(F(h) * (F(scale[1]) - F(1)) * F(0.5)) if scale else 0
            self.paint(g, pen - shift_x, top - shift_y)
            pen += font.char_px + font.glyphs[0][2] + w - ox


def run(pen, call):
    data = bytes.fromhex(call["text"])
    kind = call["call"]
    pen.glyph_flags = call.get("glyph_flags", 0)
    if call.get("logical") or kind == "page":
        call = dict(call, x=trunc(F(call["x"]) * pen.font.rx), y=trunc(F(call["y"]) * pen.font.ry))
    if kind == "string":
        if data:
            first, last = call.get("range", [0, -1])
            if last < 0 or last > len(data):
                last = len(data)
            first = max(0, min(first, last))
            pen.walk(data, call["x"], call["y"], call["align"], first, last + 1, False)
        pen.end_hilight()
    elif kind == "sub":
        start, end = call["range"]
        end = len(data) if end < 0 else max(0, min(end, len(data)))
        start = max(0, min(start, len(data)))
        if start < end:
            pen.walk(data, call["x"], call["y"], call["align"], start, end, True)
    elif kind == "wrap":
        pen.wrap(data, call["table"], call["x"], call["y"], call["first_line"], call["count"],
                 call["align"])
    elif kind == "page":
        # The table is the font's own, wrapped to the page's width.
        table = call["table"]
        if call["first_line"] < 0 or call["first_line"] >= table[0]:
            pen.hilight = False
        else:
            pen.wrap(data, table, call["x"], call["y"], call["first_line"], call["count"],
                     call["align"])
    elif kind == "number":
        pen.number(data, call["x"], call["y"], call["align"])


def answer(case):
    pen = Pen(case)
    for call in case.get("calls", [case]):
        run(pen, call)
    words = [pen.warnings, int(pen.hilight)]
    for rect in pen.rects:
        words.extend(rect)
    return " ".join(str(w) for w in words)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if line.strip():
                print(answer(json.loads(line)))


if __name__ == "__main__":
    main()
