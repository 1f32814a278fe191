#!/usr/bin/python3
"""Reference model of HUD presses: host touches on an 800 x 480 screen become touch records of
the 480 x 320 touch screen (its event queue takes events up to the first of the opposite kind a
frame); the widget engine maps each down record to a widget of the tree in four touch slots,
moves an already mapped finger to a widget that accepts moved fingers and frees the slots of
released records; then the tree updates and each widget runs its press state machine, with one
long-press count and one click lock for all widgets. Written from the press tables, the touch
slot rules and the animation clock, in 32-bit floats where the game keeps floats.

Usage: press_model.py CASES

Each line of CASES is one case:

    W <x> <y> <zone w> <zone h> <press loop> <lock 0|1> <moved 0|1> <pressed anim> ...
    F <dt> <events> ...

Widgets (W, any number, children of a root that is never hit) are centred at (x, y); the
pressed anim is -1 (none) or an anim of the test sprite (see ANIMS). Frames (F) last dt ms;
<events> is "-" or host events joined by "/": d:x:y:id (down), m:x:y:id (move), u:x:y:id (up),
in host pixels. The answer is one word a frame: per widget "<press state>.<next>.<clicked>"
joined by ",", where clicked is what IsClicked answers after the frame.
"""

import sys

import numpy as np

F32 = np.float32
# Durations (animation time units, 30 a second) of the test sprite's anims: 0 is the rest anim.
ANIMS = {0: 100, 1: 5, 2: 10, 3: 5, 4: 5, 5: 5, 6: 5, 7: 5}
MS_PER_UNIT = F32(33.333332)
HELD_MS = 300
SLOTS = 4
# Events the touch screen holds; a full queue drops the event.
QUEUE_SIZE = 256
LONG_PRESS_MS = 200


def to_logical(pixels, viewport, logical):
    scaled = F32(pixels) / (F32(viewport) / F32(logical))
    return int(max(min(scaled, F32(32767)), F32(-32768)))


class Anim:
    """The anim object's clock (one-shot anims only)."""

    def __init__(self):
        self.anim = -1
        self.time = F32(0)
        self.step = F32(1)
        self.loop = 0

    def set(self, anim, loop):
        if anim != self.anim:
            self.anim = anim
            self.time = F32(0)
        self.loop = loop

    def length(self):
        return F32(ANIMS.get(self.anim, 0))

    def update(self, dt):
        self.step = F32(dt) / MS_PER_UNIT
        if self.anim == -1:
            return
        length = self.length()
        if length <= 0:
            self.time = F32(0)
            return
        nxt = F32(self.time + self.step)
        self.time = nxt
        if nxt >= length:
            self.time = F32(length - 1)
        if nxt < 0:
            self.time = F32(0)

    def over(self):
        length = self.length()
        if length <= 1:
            return False
        return F32(self.time + self.step) >= length


class Screen:
    def __init__(self):
        self.points = {}
        self.queue = []
        self.now = 0

    def post(self, kind, x, y, pid):
        if len(self.queue) == QUEUE_SIZE:
            return
        self.queue.append((kind, pid, to_logical(x, 800, 480), to_logical(y, 480, 320)))

    def update(self, now):
        self.now = now
        for pid in sorted(self.points):
            p = self.points[pid]
            if not p["down"] and p["time"] + HELD_MS < now:
                del self.points[pid]
        stop = None
        while self.queue:
            if self.queue[0][0] == stop:
                break
            event = self.queue.pop(0)
            self.process(event)
            if stop is None and event[0] == "d":
                stop = "u"
            elif stop is None and event[0] == "u":
                stop = "d"

    def process(self, event):
        kind, pid, x, y = event
        if kind == "d":
            p = self.points.setdefault(pid, {})
            p.update(x=x, y=y, sx=x, sy=y, down=True, time=self.now, state=0)
            return
        p = self.points.get(pid)
        if p is None:
            return
        p["time"] = self.now
        if kind == "u":
            p.update(x=x, y=y, sx=x, sy=y, down=False, state=1)
        else:
            p.update(x=x, y=y, state=2)


class World:
    """The shared state: the touch screen, the slots, the lock and the hold count."""

    def __init__(self):
        self.screen = Screen()
        self.slots = [[-1, None] for _ in range(SLOTS)]
        self.lock = False
        self.hold = 0

    def info(self, w):
        for slot in self.slots:
            if slot[1] is w and slot[0] != -1:
                p = self.screen.points.get(slot[0])
                if p is None:
                    slot[0], slot[1] = -1, None
                    w.reset_touch()
                return p
        return None


class Widget:
    def __init__(self, world, x, y, zw, zh, press_loop, lock, moved, pressed_anim, touchable=True):
        self.world = world
        self.x, self.y, self.zw, self.zh = x, y, zw, zh
        self.press_loop, self.lock, self.moved = press_loop, lock, moved
        self.pressed_anim = pressed_anim
        self.touchable = touchable
        self.children = []
        self.ps = self.nps = 0
        self.pressed = False
        self.once = 0
        self.touched = False
        self.pending = False
        self.clicked = False
        self.tx = self.ty = F32(-1)
        self.anim = None
        if pressed_anim != -1:
            self.anim = Anim()
            self.anim.set(0, 0)

    def set_anim(self, index, loop):
        if self.anim is None:
            return
        if index >= 0:
            if index >= len(ANIMS):
                index = 0
            self.anim.set(index, loop)

    def reset_touch(self):
        self.touched = self.pressed = self.clicked = False
        self.once = 0
        self.tx = self.ty = F32(-1)

    def in_zone(self, px, py):
        if self.zw <= 0 or self.zh <= 0:
            return False
        if px < 0 or px > 480 or py < 0 or py > 320:
            return False
        hw, hh = self.zw // 2, self.zh // 2
        if px < self.x - hw or px > self.x + hw or py < self.y - hh or py > self.y + hh:
            return False
        self.pressed = True
        if self.once == 0:
            self.once = 1
        return True

    def collide(self, px, py, mapped):
        hit = None
        for child in self.children:
            found = child.collide(px, py, mapped)
            if found is not None:
                hit = found
        if hit is not None:
            return hit
        if self.touchable and (not mapped or self.moved) and self.in_zone(px, py):
            return self
        return None

    def touch_info(self):
        info = self.world.info(self)
        if info is not None and info["down"]:
            self.tx, self.ty = F32(info["x"]), F32(info["y"])
            self.touched = True
        else:
            self.pressed = False
            self.once = 0
            self.touched = False

    def on_touch_up(self):
        self.ps = self.nps = 0

    def state_anim(self, dt):
        zone = self.in_zone(self.tx, self.ty)
        inside = zone or self.touched
        held = self.world.lock
        down = self.ps in (1, 3)
        long_test = False
        if self.ps == 6 and self.nps == 6:
            pass
        elif self.lock and self.ps == 4 and self.nps == 0:
            self.ps = self.nps = 6
        elif down and not inside and self.lock and held:
            self.ps = self.nps = 0
        elif down and not inside:
            self.ps, self.nps = 4, 0
            self.pending = True
            self.world.lock = True
        elif self.ps == 2 and self.nps in (0, 1) and not inside:
            self.ps = self.nps = 5
        elif inside:
            self.world.hold += dt
            if not zone and self.press_loop < 1:
                self.ps, self.nps = 2, 0
            elif not (self.lock and held):
                self.ps = self.nps = 1
            long_test = True
        else:
            # Only the widget that was pressing gives the shared count up.
            if self.ps != 0:
                self.world.hold = 0
            self.ps = 0
            long_test = True
        if long_test:
            if self.ps == 3:
                if not zone:
                    self.ps = 0
                    self.world.hold = 0
            elif self.world.hold > LONG_PRESS_MS:
                self.ps = self.nps = 3
                self.world.hold = 0
        # The anims of the press state.
        if self.ps == 0:
            if self.anim is not None and self.anim.over():
                self.set_anim(0, 0)
        elif self.ps in (1, 3):
            self.set_anim(-1, 0)
        elif self.ps == 2:
            self.set_anim(0, 0)
        elif self.ps == 4:
            if not self.lock:
                self.ps = self.nps = 0
            self.set_anim(self.pressed_anim, 0)
        elif self.ps == 5:
            self.set_anim(0, 0)
            self.on_touch_up()
        if self.anim is not None:
            self.anim.update(dt)

    def click_status(self):
        if not self.pending:
            return
        if self.anim is not None and self.pressed_anim >= 0:
            if self.pressed_anim == 0 or not self.anim.over():
                return
        self.pending = False
        self.world.lock = False
        if self.lock:
            self.ps = self.nps = 0
        self.clicked = True

    def update(self, dt):
        self.clicked = False
        self.touch_info()
        self.state_anim(dt)
        self.click_status()
        for child in self.children:
            child.update(dt)

    def is_clicked(self):
        if self.lock and self.world.lock:
            return False
        return self.clicked


def map_touch(world, pid, w):
    for slot in world.slots:
        if slot[0] == -1:
            slot[0], slot[1] = pid, w
            w.touch_info()
            return


def remap_touch(world, pid, w):
    for slot in world.slots:
        if slot[0] == pid:
            if slot[1] is w:
                return
            previous = slot[1]
            slot[1] = w
            w.touch_info()
            previous.touch_info()
            previous.reset_touch()
            previous.on_touch_up()
            return


def unmap_touch(world, pid):
    for slot in world.slots:
        if slot[0] == pid:
            if slot[1] is not None:
                slot[1].reset_touch()
            slot[0], slot[1] = -1, None


def run(words):
    world = World()
    root = Widget(world, 0, 0, 0, 0, 0, 0, 0, -1, touchable=False)
    frames = []
    i = 0
    while i < len(words):
        if words[i] == "W":
            x, y, zw, zh, loop, lock, moved, pressed = (int(v) for v in words[i + 1 : i + 9])
            root.children.append(Widget(world, x, y, zw, zh, loop, lock, moved, pressed))
            i += 9
        elif words[i] == "F":
            frames.append((int(words[i + 1]), words[i + 2]))
            i += 3
        else:
            raise SystemExit("bad word " + words[i])
    now = 0
    answer = []
    for dt, events in frames:
        if events != "-":
            for event in events.split("/"):
                kind, x, y, pid = event.split(":")
                world.screen.post(kind, int(x), int(y), int(pid))
        now += dt
        world.screen.update(now)
        for pid in sorted(world.screen.points):
            p = world.screen.points[pid]
            if not p["down"]:
                unmap_touch(world, pid)
                continue
            mapped = any(slot[0] == pid for slot in world.slots)
            hit = root.collide(F32(p["x"]), F32(p["y"]), mapped)
            if hit is not None:
                if mapped:
                    remap_touch(world, pid, hit)
                else:
                    map_touch(world, pid, hit)
        root.update(dt)
        answer.append(
            ",".join("%d.%d.%d" % (w.ps, w.nps, int(w.is_clicked())) for w in root.children)
        )
    return " ".join(answer)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if line.strip():
                print(run(line.split()))


if __name__ == "__main__":
    main()
