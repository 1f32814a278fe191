#!/usr/bin/env python3
"""Runs one GoogleTest case under `apitrace trace --api egl` and checks the recorded GL calls, so
that what the tests count through the engine's entry-point table is also what reached GL.

  apitrace_calls.py BINARY FILTER [--count NAME=N]... [--deletes CREATE:DELETE]...
                    [--in-order CALL]... [--count-calls CALL=N]...

--count NAME=N        the trace holds exactly N calls of NAME
--count-calls CALL=N  the trace holds exactly N calls starting with the CALL text, as apitrace
                      dumps them ("glTexImage2D(target = GL_TEXTURE_2D, level = 0,
                      internalformat = GL_RGBA"); CALL may hold "=" itself, N follows the last
--deletes CREATE:DELETE
                      every GL name CREATE returned (glCreateProgram) or generated
                      (glGenTextures) is later passed to DELETE
--in-order CALL       the trace holds calls starting with each CALL text, as apitrace dumps
                      them ("glDepthRangef(n = 0, f = 1)", "glDrawElements("), in the order
                      given; other calls may come between
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def trace_calls(binary, test_filter):
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "calls.trace")
        env = dict(os.environ, TALVEK_REQUIRE_GL="1")
        run = subprocess.run(["apitrace", "trace", "--api", "egl", "--output", trace, binary,
                              "--gtest_filter=" + test_filter], env=env, capture_output=True,
                             text=True)
        if run.returncode != 0 or "[  PASSED  ] 1 test" not in run.stdout:
            sys.exit("the traced test did not pass:\n" + run.stdout + run.stderr)
        dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True,
                              text=True, check=True)
    calls = []
    for line in dump.stdout.splitlines():
        match = re.match(r"\d+ (\w+)\((.*)\)(?: = (.*))?$", line)
        if match:
            calls.append(match.groups())
    return calls


def created_names(name, arguments, result):
    if result is not None and not name.startswith("glGen"):
        return {result}
    # glGenTextures(n = 1, textures = &1) or {1, 2}
    listed = re.search(r"= (?:&(\d+)|\{([\d, ]+)\})\s*$", arguments)
    if not listed:
        return set()
    return {v.strip() for v in (listed.group(1) or listed.group(2)).split(",")}


def deleted_names(arguments):
    values = re.findall(r"= (?:&(\d+)|\{([\d, ]+)\}|(\d+))", arguments)
    names = set()
    for single, many, plain in values:
        for v in (single or many or plain).split(","):
            names.add(v.strip())
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("filter")
    parser.add_argument("--count", action="append", default=[])
    parser.add_argument("--deletes", action="append", default=[])
    parser.add_argument("--in-order", action="append", default=[])
    parser.add_argument("--count-calls", action="append", default=[])
    args = parser.parse_args()

    calls = trace_calls(args.binary, args.filter)
    failures = []
    for expectation in args.count:
        name, expected = expectation.split("=")
        seen = sum(1 for call in calls if call[0] == name)
        if seen != int(expected):
            failures.append("%s: %d calls in the trace, expected %s" % (name, seen, expected))
    for expectation in args.deletes:
        create, delete = expectation.split(":")
        made = set()
        for name, arguments, result in calls:
            if name == create:
                made |= created_names(name, arguments, result)
        gone = set()
        for name, arguments, _ in calls:
            if name == delete:
                gone |= deleted_names(arguments)
        if not made:
            failures.append("no %s in the trace" % create)
        missing = sorted(made - gone)
        if missing:
            failures.append("%s names never passed to %s: %s" % (create, delete, missing))
    texts = ["%s(%s)" % (name, arguments) for name, arguments, _ in calls]
    for expectation in args.count_calls:
        prefix, expected = expectation.rsplit("=", 1)
        seen = sum(1 for text in texts if text.startswith(prefix))
        if seen != int(expected):
            failures.append("%s: %d calls in the trace, expected %s" % (prefix, seen, expected))
    if args.in_order:
        position = 0
        for expected in args.in_order:
            while position < len(texts) and not texts[position].startswith(expected):
                position += 1
            if position == len(texts):
                failures.append("no %s after the calls before it in order" % expected)
                break
            position += 1
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
