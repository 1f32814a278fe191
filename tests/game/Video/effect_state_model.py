"""The effect manager's states, fades and waiting fades, written from the rules in plain Python.

One case a line: "<world> <op> <op> ...", world 1 when the gameplay has a world. Ops:
  P<s> push state s, O pop, S<s> switch to s, R reset,
  I<sec> fade in (to black), F<sec> fade out (from black), T<sec> fade out two (emerging),
  V<id> keep an object visible, C<frames> flicker an image, D render, U<ms> update.
The answer: one word a op, the state after it (see word()).
"""
import struct
import sys

INT_MAX = 2**31 - 1
TYPES = [0, 2, 4, 5, 6]  # the proxies in list order


class Night:
    def __init__(self, kind):
        self.kind = kind
        self.visible = []
        self.elapsed = 0
        self.duration = 3000
        self.mode = 3
        self.auto_pop = True
        self.alpha = 0

    def reinit(self):
        self.visible = []
        self.elapsed = 0
        self.mode = 3

    def update(self, ms):
        if self.mode == 3:
            return
        over = self.elapsed > self.duration
        if over:
            self.auto_pop = True
        else:
            self.elapsed = max(-2**31, min(INT_MAX, self.elapsed + ms))
        if over and self.duration > 0:
            return
        faded = 255
        if self.duration > 0:
            faded = max(0, min(255, trunc_div(self.elapsed * 255, self.duration)))
        self.alpha = 255 - faded if self.mode in (1, 2) else faded

    def can_auto_pop(self):
        return self.mode == 1 and self.auto_pop

    def render(self):
        pass


class Plain:
    def __init__(self, kind):
        self.kind = kind

    def reinit(self):
        pass

    def update(self, ms):
        pass

    def can_auto_pop(self):
        return False

    def render(self):
        pass


class Flicker(Plain):
    def __init__(self):
        super().__init__(6)
        self.shown = 0
        self.to_show = 0

    def update(self, ms):
        if self.shown >= self.to_show:
            self.shown = self.to_show = 0

    def can_auto_pop(self):
        return self.shown >= self.to_show

    def render(self):
        self.shown += 1


def trunc_div(a, b):
    """Integer division as C++ does it, towards zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def as_float(text):
    """The seconds as the game's float holds them."""
    return struct.unpack("f", struct.pack("f", float(text)))[0]


def fade_duration(seconds):
    if not seconds > 0:
        return 0
    ms = seconds * 1000.0
    return INT_MAX if ms >= INT_MAX else int(ms)


class Manager:
    def __init__(self, world):
        self.world = world
        self.night = Night(4)
        self.flicker = Flicker()
        self.proxies = [Plain(0), Plain(2), self.night, Night(5), self.flicker]
        self.current = self.proxies[0]
        self.stack = []
        self.pending_seconds = -1.0
        self.pending_mode = 3
        self.push(0)

    def set_current(self, state):
        for p in self.proxies:
            if p.kind == state:
                self.current = p
                return

    def push(self, state):
        self.stack.append(state)
        self.set_current(state)

    def pop(self):
        if len(self.stack) <= 1:
            return
        self.current.reinit()
        self.stack.pop()
        self.set_current(self.stack[-1])

    def switch(self, state):
        if self.stack:
            self.current.reinit()
            self.stack.pop()
        self.push(state)

    def reset(self):
        self.stack = []
        self.push(0)

    @staticmethod
    def start(night, mode, seconds):
        d = fade_duration(seconds)
        night.mode = mode
        night.duration = d if d > 0 else 1000
        night.elapsed = 0 if d > 0 else 1000
        night.auto_pop = False
        night.alpha = 255

    def fade(self, mode, seconds, defer):
        if self.current.kind == 5:
            self.pop()
        if defer and self.current.kind == 4:
            self.pending_seconds, self.pending_mode = seconds, mode
            return
        if self.current.kind != 4:
            self.push(4)
        self.start(self.night, mode, seconds)

    def visible(self, ident):
        if self.current.kind != 4:
            self.push(4)
        self.night.visible.append(ident)

    def flicker_image(self, frames):
        self.push(6)
        self.flicker.to_show = frames
        self.flicker.shown = 0

    def update(self, ms):
        self.current.update(ms)
        if not self.world:
            return
        if self.pending_mode != 3 and self.current.kind in (4, 5) and self.current.auto_pop:
            self.start(self.current, self.pending_mode, self.pending_seconds)
            self.pending_mode = 3
        if self.current.can_auto_pop():
            self.pop()

    def word(self):
        n = self.night
        return "%s:%d:%d,%d,%d,%d,%d,%d:%d,%d:%d,%d" % (
            ".".join(str(s) for s in self.stack), self.current.kind, n.mode, n.duration,
            n.elapsed, int(n.auto_pop), n.alpha, len(n.visible), self.pending_mode,
            fade_duration(self.pending_seconds), self.flicker.shown, self.flicker.to_show)


def run(line):
    words = line.split()
    m = Manager(words[0] == "1")
    out = []
    for op in words[1:]:
        code, arg = op[0], op[1:]
        if code == "P":
            m.push(int(arg))
        elif code == "O":
            m.pop()
        elif code == "S":
            m.switch(int(arg))
        elif code == "R":
            m.reset()
        elif code in "IFT":
            m.fade({"I": 0, "F": 1, "T": 2}[code], as_float(arg), code != "T")
        elif code == "V":
            m.visible(int(arg))
        elif code == "C":
            m.flicker_image(int(arg))
        elif code == "D":
            m.current.render()
        elif code == "U":
            m.update(int(arg))
        else:
            raise ValueError(op)
        out.append(m.word())
    return " ".join(out)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            print(run(line))


if __name__ == "__main__":
    main()
