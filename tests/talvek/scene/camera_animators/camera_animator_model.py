#!/usr/bin/python3
"""Reference model of the two camera animators, written with numpy in double precision from the
steps they follow: the first-person walker (keys move, strafe and jump it by elapsed time, the
cursor's offset from the centre turns it) and the orbiting camera (button 0 orbits, 2 pans,
0 and 2 together or 1 zoom; a drag is kept when its button is released).

Usage: camera_animator_model.py OUTDIR

Writes OUTDIR/cases.txt, one scripted sequence a line:

    fps <id> <cursor> <rotate speed> <move speed> <jump speed> <no vertical> <position xyz>
        <target xyz> <up xyz> <steps> then per step:
        <dt ms> <mx> <my> <keys> <position xyz> <target xyz>

    maya <id> <rotate speed> <zoom speed> <move speed> <position xyz> <target xyz> <steps>
        then per step:
        <mx> <my> <buttons> <position xyz> <target xyz> <up xyz>

fps: <cursor> 1 means a cursor control (mx, my are its relative position, moved there and
reported with a move event before the step); 0 means none (mx, my are the move event's pixels).
mx < 0: no move event in that step. <keys>: bit a held for action a (0 forward, 1 backward,
2 strafe +side, 3 strafe -side, 4 jump), reported by key events where it changes. The camera
starts at <position> looking at <target>; the first step is the animator's first update.

maya: the camera sits at <position> (looking at <target>, up +y) when the animator is added; the
cursor control is moved to (mx, my) and a move event sent, then presses and releases of pointer
buttons 0, 1, 2 (bits of <buttons>) where they change, then one animation step and one frame
(which rebuilds the view frustum from where the step left the camera: 72 degree field of view,
aspect 4/3, planes at 1 and 3000). Expected values follow each step.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frustum_model import corner, look_at, perspective, planes_of  # noqa: E402


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v


def wrap(degrees):
    if degrees < 0:
        return degrees + 360.0
    if degrees >= 360:
        return degrees - 360.0
    return degrees


def heading(v):
    """Pitch (down positive) and yaw (from +z towards +x) of a direction, degrees in [0, 360)."""
    x, y, z = v
    yaw = math.degrees(math.atan2(x, z))
    pitch = math.degrees(math.atan2(math.hypot(x, z), y)) - 90.0
    return wrap(pitch), wrap(yaw)


def look_direction(pitch, yaw):
    p, w = math.radians(pitch), math.radians(yaw)
    return np.array([math.cos(p) * math.sin(w), -math.sin(p), math.cos(p) * math.cos(w)])


class Walker:
    MAX_PITCH = 88.0

    def __init__(self, cursor, rotate, move, jump, no_vertical, position, target, up):
        self.cursor = cursor
        self.rotate = rotate
        self.move = move / 1000.0
        self.jump = jump
        self.no_vertical = no_vertical
        self.pos = np.array(position, dtype=float)
        self.target = np.array(target, dtype=float)
        self.up = np.array(up, dtype=float)
        self.fake = np.array([0.5, 0.5])
        self.at = self.fake.copy()
        self.centre = self.fake.copy()
        self.keys = 0
        self.first = True
        self.last = 0

    def move_event(self, mx, my):
        if self.cursor:
            self.fake = np.array([mx, my])
            self.at = self.fake.copy()
        else:
            self.at = np.array([(mx - 320.0) / 640.0 + 0.5, (my - 240.0) / 480.0 + 0.5])

    def step(self, now):
        if self.first:
            if self.cursor:
                self.centre = self.fake.copy()
                self.at = self.fake.copy()
            self.first = False
            dt = 0.0
        else:
            dt = float(now - self.last)
        self.last = now
        pitch, yaw = heading(self.target - self.pos)
        if not self.cursor or not np.array_equal(self.at, self.centre):
            yaw += (0.5 - self.at[0]) * self.rotate
            pitch -= (0.5 - self.at[1]) * self.rotate
            m = self.MAX_PITCH
            if 2 * m < pitch < 360 - m:
                pitch = 360 - m
            elif m < pitch < 360 - m:
                pitch = m
            if self.cursor:
                self.fake = np.array([0.5, 0.5])
                self.at = self.fake.copy()
            self.centre = self.at.copy()
        look = 100.0 * look_direction(pitch, yaw)
        walk = unit(look_direction(0.0, yaw) if self.no_vertical else look)
        pos = self.pos.copy()
        if self.keys & 1:
            pos += walk * dt * self.move
        if self.keys & 2:
            pos -= walk * dt * self.move
        side = np.cross(self.up, look)
        if self.no_vertical:
            side[1] = 0.0
        side = unit(side)
        if self.keys & 4:
            pos += side * dt * self.move
        if self.keys & 8:
            pos -= side * dt * self.move
        if self.keys & 16:
            pos += self.up * dt * self.jump
        self.pos = pos
        self.target = pos + look


def turn(point, degrees, centre, a, b):
    """Turns point about centre in the plane of axes a and b: a' = c a - s b, b' = s a + c b."""
    r = math.radians(degrees)
    c, s = math.cos(r), math.sin(r)
    out = np.array(point, dtype=float)
    da, db = point[a] - centre[a], point[b] - centre[b]
    out[a] = c * da - s * db + centre[a]
    out[b] = s * da + c * db + centre[b]
    return out


X, Y, Z = 0, 1, 2


class Orbiter:
    def __init__(self, rotate, zoom, move, position, target):
        self.rotate, self.zoom_speed, self.move = rotate, zoom, move
        self.cam_pos = np.array(position, dtype=float)
        self.cam_target = np.array(target, dtype=float)
        self.cam_up = np.array([0.0, 1.0, 0.0])
        self.pos = self.cam_pos.copy()
        self.buttons = [False, False, False]
        self.zooming = self.rotating = self.translating = False
        self.zoom = 70.0
        self.rot = [0.0, 0.0]
        self.zoom_start = self.rotate_start = self.translate_start = None
        self.mouse = np.array([0.5, 0.5])
        self.old_target = None
        self.frustum_edge()

    def frustum_edge(self):
        vp = (look_at(self.cam_pos, self.cam_target, self.cam_up) @
              perspective(1.2566371, 4.0 / 3.0, 1.0, 3000.0))
        planes = planes_of(vp)
        FAR, _, LEFT, RIGHT, BOTTOM, _ = range(6)
        self.edge = corner(planes, FAR, BOTTOM, LEFT) - corner(planes, FAR, BOTTOM, RIGHT)

    def press(self, button, down):
        # Pointer buttons 0, 1, 2 drive the orbit, pan and zoom states 0, 2, 1.
        self.buttons[{0: 0, 1: 2, 2: 1}[button]] = down

    def step(self):
        if self.old_target is None:
            self.old_target = self.cam_target.copy()
        target = self.cam_target.copy()
        b = self.buttons
        new_zoom = self.zoom
        if (b[0] and b[2]) or b[1]:
            if not self.zooming:
                self.zoom_start = self.mouse.copy()
                self.zooming = True
            else:
                new_zoom = max(0.1, self.zoom + (self.zoom_start[0] - self.mouse[0]) *
                               self.zoom_speed)
        elif self.zooming:
            zoomed = self.zoom + (self.zoom_start[0] - self.mouse[0]) * self.zoom_speed
            if zoomed >= 0:
                self.zoom = zoomed
            new_zoom = self.zoom
            self.zooming = False
        side_x = unit(np.cross(self.cam_up, self.pos - target))
        if self.cam_up[1] > 0:
            side_y = unit(np.cross(self.pos - target, self.edge))
        else:
            side_y = unit(np.cross(target - self.pos, self.edge))

        def dragged(start):
            return (side_x * (start[0] - self.mouse[0]) * self.move +
                    side_y * (start[1] - self.mouse[1]) * self.move)

        translate = self.old_target.copy()
        if b[2] and not self.zooming:
            if not self.translating:
                self.translate_start = self.mouse.copy()
                self.translating = True
            else:
                translate = translate + dragged(self.translate_start)
        elif self.translating:
            translate = translate + dragged(self.translate_start)
            self.old_target = translate.copy()
            self.translating = False
        new_rot = list(self.rot)
        if b[0] and not self.zooming:
            if not self.rotating:
                self.rotate_start = self.mouse.copy()
                self.rotating = True
            else:
                new_rot = [self.rot[i] + (self.rotate_start[i] - self.mouse[i]) * self.rotate
                           for i in range(2)]
        elif self.rotating:
            self.rot = [self.rot[i] + (self.rotate_start[i] - self.mouse[i]) * self.rotate
                        for i in range(2)]
            new_rot = list(self.rot)
            self.rotating = False
        pos = translate + np.array([new_zoom, 0.0, 0.0])
        pos = turn(pos, new_rot[1], translate, X, Z)
        pos = turn(pos, new_rot[0], translate, X, Y)
        up = turn(np.array([0.0, 1.0, 0.0]), -new_rot[1], np.zeros(3), X, Z)
        up = turn(up, new_rot[0] + 180.0, np.zeros(3), X, Y)
        self.pos = pos
        self.cam_pos, self.cam_target, self.cam_up = pos.copy(), translate.copy(), up
        self.frustum_edge()


def text(values):
    return " ".join("%.9g" % v for v in values)


# (cursor, rotate, move, jump, no vertical, position, target, up, steps of (dt, mx, my, keys))
FPS_SCRIPTS = [
    # Walks forward, turns right with the cursor, strafes, backs off; the cursor returns to
    # the centre after each turn.
    (1, 100.0, 500.0, 0.0, 0, (0, 0, 0), (0, 0, 100), (0, 1, 0),
     [(0, -1, -1, 1), (100, -1, -1, 1), (16, 0.6, 0.5, 1), (16, -1, -1, 0), (33, 0.45, 0.4, 4),
      (50, -1, -1, 8), (20, 0.5, 0.7, 2), (20, -1, -1, 3)]),
    # Without vertical movement, looking down, every walk and strafe keeps the height; jumping
    # rises along the up vector.
    (1, 100.0, 500.0, 0.25, 1, (10, 50, -20), (40, 20, 60), (0, 1, 0),
     [(0, -1, -1, 0), (40, 0.5, 0.62, 1), (40, 0.3, 0.55, 5), (25, -1, -1, 9), (60, -1, -1, 16),
      (10, 0.52, 0.48, 17)]),
    # Without a cursor control the move event's pixels count and the turn repeats every step.
    (0, 60.0, 300.0, 0.0, 0, (5, 0, 5), (5, 10, 105), (0, 1, 0),
     [(0, 352, 240, 0), (10, -1, -1, 1), (10, -1, -1, 1), (10, 300, 260, 1), (10, -1, -1, 4)]),
    # A steep look up passes the limit: the pitch holds at 272 (-88); a tilted up vector.
    (1, 200.0, 1000.0, 0.0, 0, (0, 0, 0), (0, 0, 100), (0.2, 1, 0),
     [(0, -1, -1, 0), (10, 0.5, 0.0, 1), (10, 0.5, 0.1, 1), (10, 0.8, 0.5, 4), (10, -1, -1, 1)]),
]

# (rotate, zoom, move, position, target, steps of (mx, my, buttons))
MAYA_SCRIPTS = [
    # Orbit with pointer button 0, zoom with button 2, then pan with button 1.
    (-1500.0, 200.0, 1500.0, (0, 0, 0), (0, 0, 100),
     [(0.5, 0.5, 0), (0.5, 0.5, 1), (0.45, 0.52, 1), (0.4, 0.55, 1), (0.4, 0.55, 0),
      (0.4, 0.55, 4), (0.3, 0.55, 4), (0.35, 0.55, 0), (0.35, 0.55, 2), (0.37, 0.5, 2),
      (0.4, 0.45, 2), (0.4, 0.45, 0), (0.4, 0.45, 0)]),
    # Buttons 0 and 1 together zoom; dragging far pins the zoom at 0.1 while it lasts and the
    # release keeps the old zoom when the sum falls below 0. Button 0 still held then orbits.
    (-900.0, 300.0, 800.0, (30, 20, -10), (5, -5, 40),
     [(0.5, 0.5, 0), (0.5, 0.5, 3), (0.6, 0.5, 3), (0.9, 0.5, 3), (0.9, 0.5, 1), (0.8, 0.4, 1),
      (0.8, 0.4, 0), (0.8, 0.4, 2), (0.7, 0.6, 2), (0.7, 0.6, 0), (0.5, 0.5, 4), (0.45, 0.5, 4),
      (0.45, 0.5, 0)]),
    # An orbit that turns the up vector over (its y below 0) before a pan.
    (-1500.0, 200.0, 1500.0, (0, 0, 0), (0, 10, 50),
     [(0.5, 0.5, 1), (0.5, 0.5, 1), (0.4, 0.5, 1), (0.4, 0.5, 0), (0.4, 0.5, 2), (0.45, 0.6, 2),
      (0.45, 0.6, 0), (0.45, 0.6, 0)]),
]


def main(out):
    lines = []
    for index, (cursor, rotate, move, jump, no_vertical, position, target, up,
                steps) in enumerate(FPS_SCRIPTS):
        walker = Walker(cursor, rotate, move, jump, no_vertical, position, target, up)
        fields = [cursor, rotate, move, jump, no_vertical] + list(position) + list(target) + \
            list(up) + [len(steps)]
        now = 0
        for dt, mx, my, keys in steps:
            now += dt
            walker.keys = keys
            if mx >= 0:
                walker.move_event(mx, my)
            walker.step(now)
            fields += [dt, mx, my, keys] + list(walker.pos) + list(walker.target)
        lines.append("fps %d %s" % (index, text(fields)))
    for index, (rotate, zoom, move, position, target, steps) in enumerate(MAYA_SCRIPTS):
        orbiter = Orbiter(rotate, zoom, move, position, target)
        fields = [rotate, zoom, move] + list(position) + list(target) + [len(steps)]
        held = 0
        for mx, my, buttons in steps:
            orbiter.mouse = np.array([mx, my])
            for button in range(3):
                if (buttons ^ held) & (1 << button):
                    orbiter.press(button, bool(buttons & (1 << button)))
            held = buttons
            orbiter.step()
            fields += [mx, my, buttons] + list(orbiter.pos) + list(orbiter.cam_target) + \
                list(orbiter.cam_up)
        lines.append("maya %d %s" % (index, text(fields)))
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
