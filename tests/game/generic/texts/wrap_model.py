#!/usr/bin/env python3
"""A model of how a sprite font measures and wraps UTF-8 text, written from the font's
description (glyph advances, the size walk, the wrap walk), not from the game's code.

Reads a file of JSON lines and prints one answer line for each:
  {"font": {...}}                             defines the font of the lines after it -> "font"
  {"op": "size", "text": hex, "first": f, "last": l}        -> "width height" (pixels)
  {"op": "size_scaled", "text": hex, "first": f, "last": l} -> "width height" (logical)
  {"op": "wrap", "text": hex, "max": pixels}                -> the wrap table "n end0 width0 ..."
  {"op": "wrapped", "text": hex, "max": logical}            -> "lines width height width_l height_l"
  {"op": "chars", "text": hex}                              -> "code:length ..." forward decoding

A font: codes (the character table after its skipped first value, as stored), glyphs: a list of
[module width, module height, frame-module ox] in frame order, char_spacing and line_spacing
(logical units), viewport [width, height], scale null or [x, y], asian, auto_break.
"""
import json
import sys

import numpy as np

F32 = np.float32
MAX_LINES = 99


def trunc(value):
    return int(value)  # toward zero, as a C cast


def decode(data, pos):
    """One character at pos: (code, next position). Never passes the terminating zero (the end
    of data); a cut sequence is made of the bytes before it."""
    if pos >= len(data):
        return 0, pos
    lead = data[pos]
    if lead < 0xC0:
        extra = 0
    elif lead < 0xE0:
        extra = 1
    elif lead < 0xF0:
        extra = 2
    elif lead < 0xF8:
        extra = 3
    elif lead < 0xFC:
        extra = 4
    elif lead < 0xFE:
        extra = 5
    else:
        extra = 0
    if extra == 0:
        return lead, pos + 1
    value = lead & ((1 << (6 - extra)) - 1)
    pos += 1
    for _ in range(extra):
        if pos >= len(data):
            break
        value = (value << 6) | (data[pos] & 0x3F)
        pos += 1
    return value, pos


def s16(value):
    value &= 0xFFFF
    return value - 0x10000 if value & 0x8000 else value


SYMBOLS = {8220, 8221, 8230, 12290, 65281, 65288, 65289, 65292, 65306, 65311}


def is_num_or_letter(c):
    return 48 <= c <= 57 or 65 <= c <= 90 or 97 <= c <= 122


def is_symbol(c):
    return 33 <= c <= 47 or 58 <= c <= 63 or 91 <= c <= 96 or 123 <= c <= 126 or c in SYMBOLS


def can_break(previous, current):
    if is_symbol(current):
        return False
    if not is_num_or_letter(current):
        return True
    return not is_num_or_letter(previous)


class Font:
    def __init__(self, spec):
        self.codes = spec["codes"]
        self.glyphs = spec["glyphs"]
        vw, vh = spec["viewport"]
        if vw > 0 and vh > 0:
            self.rx = F32(vw) / F32(480)
            self.ry = F32(vh) / F32(320)
        else:
            self.rx = self.ry = F32(1)
        self.scale = spec["scale"]
        self.cs = trunc(F32(spec["char_spacing"]) * self.rx)
        self.ls = trunc(F32(spec["line_spacing"]) * self.ry)
        self.asian = spec["asian"]
        self.auto = spec["auto_break"]

    def sx(self, v):
        return trunc(F32(v) * F32(self.scale[0])) if self.scale else v

    def sy(self, v):
        return trunc(F32(v) * F32(self.scale[1])) if self.scale else v

    def glyph(self, g):
        return self.glyphs[g if 0 <= g < len(self.glyphs) else 0]

    def width(self, g):
        return self.sx(self.glyph(g)[0])

    def height(self):
        return self.sy(self.glyph(0)[1])

    def ox(self, g):
        return self.sx(self.glyph(g)[2])

    def spacing(self):
        return self.sx(self.cs)

    def line_spacing(self):
        return self.sy(self.ls)

    def advance(self, g):
        return self.width(g) + self.ox(0) + self.spacing() - self.ox(g)

    def space(self):
        return self.width(0) + self.ox(0) + self.spacing()

    def lookup(self, code):
        if code > 0xFFFF:
            return 0
        low, high = 0, len(self.codes) - 1
        while low <= high:
            middle = (low + high) // 2
            if self.codes[middle] == code:
                return middle
            if self.codes[middle] < code:
                low = middle + 1
            else:
                high = middle - 1
        return 0

    def size(self, data, first, last):
        if not self.glyphs:
            return 0, 0
        if last < 0 or last > len(data):
            last = len(data)
        first = min(max(first, 0), last)
        height = self.height()
        widest = line = 0
        pos = first
        while pos < len(data) and pos <= last:
            c, pos = decode(data, pos)
            if c <= 5 or c == 255 or c == ord("^") or c == 13:
                continue
            if c == 32:
                line += self.space()
            elif c == 10:
                widest = max(widest, line)
                line = 0
                height += self.height() + self.line_spacing()
            elif c < 33 or c == ord("\\"):
                line += self.advance(0)
            else:
                line += self.advance(self.lookup(c))
        widest = max(widest, line)
        if widest > 0:
            widest -= self.ox(0)
        return widest, height

    def wrap(self, data, max_width):
        lines = []
        if self.glyphs:
            lines = self.wrap_lines(data, max_width)
        if not lines:
            return [1, 0, 0]
        table = [len(lines)]
        for end, width in lines:
            table += [end, width]
        return table

    def wrap_lines(self, data, max_width):
        space = s16(self.space())
        spacing = s16(self.spacing())
        lines = []
        full = [False]
        state = {}

        def reset(scan_start):
            state.update(width=0, since=0, candidate=False, scan=scan_start)

        def record(end, width, scan_start):
            if len(lines) == MAX_LINES:
                full[0] = True
                return False
            lines.append((end, s16(width)))
            reset(scan_start)
            return True

        def breaking_space(byte):
            return byte == 32 or (self.asian and byte == 124)

        reset(0)
        last_space = 0
        pos = 0
        while pos < len(data):
            start = pos
            c, pos = decode(data, pos)
            if c <= 5 or c == 255:
                state["width"] = s16(state["width"] + spacing)
            elif c == 10:
                if not record(start, state["width"], start + 1):
                    break
            elif c == ord("^") or c < 32 or (self.asian and c == ord("~")):
                pass
            elif c == 32 or (self.asian and c == ord("|")):
                last_space = start
                before = state["width"]
                state["width"] = s16(state["width"] + space)
                if state["width"] > max_width:
                    width = before
                    k = start - 1
                    while k >= state["scan"] and breaking_space(data[k]):
                        width = s16(width - space)
                        k -= 1
                    end = start
                    if not self.asian:
                        while end < len(data) and data[end] == 32:
                            end += 1
                        pos = end
                    if not record(end, width, pos):
                        break
                else:
                    state["candidate"] = True
                    state["since"] = 0
            else:
                advance = s16(self.advance(self.lookup(c)))
                state["width"] = s16(state["width"] + advance)
                state["since"] = s16(state["since"] + advance)
                if state["width"] > max_width:
                    if state["candidate"] and state["since"] < state["width"]:
                        end = last_space + 1
                        pos = end
                        if not record(end, state["width"] - state["since"] - space, end):
                            break
                    elif self.auto and start > state["scan"] and can_break(c, c):
                        # The character starts the next line and takes its width there.
                        if not record(start, state["width"] - advance, start):
                            break
                        state["width"] = advance
                        state["since"] = advance
        if not full[0] and state["width"] > 0:
            record(len(data), state["width"], 0)
        return lines

    def logical(self, w, h):
        return trunc(F32(w) / self.rx), trunc(F32(h) / self.ry)


def main():
    font = None
    out = []
    with open(sys.argv[1]) as cases:
        for line in cases:
            line = line.strip()
            if not line:
                continue
            case = json.loads(line)
            if "font" in case:
                font = Font(case["font"])
                out.append("font")
                continue
            data = bytes.fromhex(case.get("text", ""))
            # The text ends at its first zero byte, as a C string does.
            if 0 in data:
                data = data[: data.index(0)]
            op = case["op"]
            if op == "size":
                out.append("%d %d" % font.size(data, case["first"], case["last"]))
            elif op == "size_scaled":
                w, h = font.size(data, case["first"], case["last"])
                out.append("%d %d" % font.logical(w, h))
            elif op == "wrap":
                out.append(" ".join(str(v) for v in font.wrap(data, case["max"])))
            elif op == "wrapped":
                pixels = trunc(F32(case["max"]) * font.rx)
                table = font.wrap(data, pixels)
                n = table[0]
                width = max([0] + [table[2 + 2 * k] for k in range(n)])
                height = n * (font.height() + font.line_spacing())
                lw, lh = font.logical(width, height)
                out.append("%d %d %d %d %d" % (n, width, height, lw, lh))
            elif op == "chars":
                pos = 0
                words = []
                while pos < len(data):
                    c, nxt = decode(data, pos)
                    words.append("%d:%d" % (c, nxt - pos))
                    pos = nxt
                out.append(" ".join(words) if words else "-")
            else:
                raise SystemExit("unknown op " + op)
    print("\n".join(out))


if __name__ == "__main__":
    main()
