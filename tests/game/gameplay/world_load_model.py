#!/usr/bin/env python3
"""Model of the world manager's incremental loading task, written from the task's description.

Each input line is one case, `key=value` words:
  count=N        worlds in the chapter's world list (ids 0 to N - 1 are valid)
  queue=a,b,c    the load queue, front first ('-' for empty); the back is taken first
  loaded=x,y     worlds already loaded and complete ('-' for none)
  target=T       the switch target world (-1 none); the switch target object is -1
  logged=0|1     whether "load sound pool" was logged already in the process
  progress=P     the progress value the caller starts with
  mode=task      the caller calls the task once per frame until it answers true (the host's
                 spinner starts shown); mode=deferred: a deferred load in the frame update (the
                 spinner starts hidden, the update shows it and runs the task to the end)

Output, one line per case, words:
  task mode: per call "call", the call's log lines, "ret=R", "progress=%.6f", "spinner=S";
  deferred mode: every log line, then "spinner=S";
  then "loaded=..." and "queue=..." ('-' when empty).
Log lines are written with ' ' as '~' and a newline as '\\n'.
Floats follow the task's single-precision arithmetic.
"""
import struct
import sys

MAX_WORLDS = 30
LOAD_STEPS = 5


def f32(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def world_step_lines(world_id, step):
    return {
        0: ['--------LoadWorld() world %d!' % world_id, 'World loading: graphical maps'],
        1: ['World loading: game objects'],
        2: ['World loading: physical maps', 'World loading: camera physical maps'],
        3: ['World loading: camera tracks', 'World loading: camera anims'],
        4: [],
    }.get(step, [])


class Task:
    def __init__(self, count, queue, loaded, target, logged):
        self.count = count
        self.queue = list(queue)
        # world id -> load step (5 = complete)
        self.worlds = {w: LOAD_STEPS for w in loaded}
        self.target = target
        self.logged = logged
        self.loading = -1
        self.share = 0.0
        self.spinner = False
        self.log = []

    def listed(self, world_id):
        return 0 <= world_id < self.count

    def unlisted_line(self, world_id):
        self.log.append('WorldManager::RunLoopLoadTask: world %d is not in the world list'
                        % world_id)

    def take(self):
        while self.queue:
            world_id = self.queue.pop()
            if self.listed(world_id):
                return world_id
            self.unlisted_line(world_id)
        return -1

    def switch(self):
        # Without a hero and without a target object only the world becomes current.
        if self.target in self.worlds:
            self.log.append('[World] Setting for current world...')
            # The test worlds hold no ice or fire markers.
            self.log.append('[World] Sky Default... ')
        self.target = -1

    def finish(self):
        self.spinner = False
        return 1

    def delete(self, world_id):
        if world_id in self.worlds:
            del self.worlds[world_id]
            self.log.append('--------WorldManager::UnloadWorld() world %d!' % world_id)

    def step(self, progress):
        if not self.logged and progress > 40.0:
            self.logged = True
            self.log.append('load sound pool')
        if self.loading != -1:
            w = self.loading
            step = self.worlds.setdefault(w, 0)
            complete = step >= LOAD_STEPS
            if not complete:
                self.log.extend(world_step_lines(w, step))
                self.worlds[w] = step + 1
                complete = step + 1 == LOAD_STEPS
            progress = f32(progress + f32(self.share / 5.0))
            self.log.append('-------load pecent %f%%------\n' % progress)
            if not complete:
                return 0, progress
            self.log.append('Finish Loading Map')
            if w == self.target:
                self.switch()
            self.loading = self.take()
            if self.loading != -1:
                return 0, progress
            return self.finish(), progress
        kept = []
        for world_id in self.queue:
            if self.listed(world_id):
                kept.append(world_id)
            else:
                self.unlisted_line(world_id)
        self.queue = kept
        if not self.queue:
            return self.finish(), progress
        for world_id in range(MAX_WORLDS):
            if world_id in self.queue:
                if world_id in self.worlds:
                    self.queue.remove(world_id)
            else:
                self.delete(world_id)
        # An already loaded target is entered once the task has dropped it from the queue.
        if self.target != -1 and self.target in self.worlds and self.target not in self.queue:
            self.switch()
        if not self.queue:
            return self.finish(), progress
        self.share = f32(100.0 / len(self.queue))
        self.loading = self.take()
        return 0, progress


def encode(line):
    return line.replace(' ', '~').replace('\n', '\\n')


def ids(text):
    return [] if text == '-' else [int(v) for v in text.split(',')]


def id_text(values):
    return ','.join(str(v) for v in values) if values else '-'


def run(case):
    task = Task(int(case['count']), ids(case['queue']), ids(case['loaded']),
                int(case['target']), case['logged'] == '1')
    progress = f32(float(case['progress']))
    words = []
    if case['mode'] == 'task':
        task.spinner = True
        ret = 0
        while not ret:
            task.log = []
            ret, progress = task.step(progress)
            words.append('call')
            words.extend(encode(line) for line in task.log)
            words.append('ret=%d' % ret)
            words.append('progress=%.6f' % progress)
            words.append('spinner=%d' % task.spinner)
    else:
        task.spinner = True
        ret = 0
        progress = 0.0
        while not ret:
            ret, progress = task.step(progress)
        words.extend(encode(line) for line in task.log)
        words.append('spinner=%d' % task.spinner)
    words.append('loaded=' + id_text(sorted(task.worlds)))
    words.append('queue=' + id_text(task.queue))
    return words


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if not line.strip():
                continue
            case = dict(word.split('=', 1) for word in line.split())
            print(' '.join(run(case)))


if __name__ == '__main__':
    main()
