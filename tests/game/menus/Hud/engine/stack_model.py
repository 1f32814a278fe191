#!/usr/bin/env python3
"""The widget engine's menu stack, from its rules: what each push, pop and switch leaves on the
stack and which levels are visible.

    stack_model.py '<json list of operations>'
An operation is ["push", name, keep], ["switch", name, keep], ["pop"], ["popall"] or
["popunder"]. Prints one JSON line: per operation {"result": r, "levels": [[name, visible,
hides_lower], ...]} (bottom first; r is 0 or 1 for pushes and switches, null otherwise;
hides_lower: the level's push hid the menus below it).
"""
import json
import sys

LEVELS = 16


def push(stack, name, keep):
    # A full stack, or the same name on top, refuses the push and changes nothing.
    if len(stack) == LEVELS or (stack and stack[-1]["name"] == name):
        return 0
    for level in stack:
        if not keep:
            level["visible"] = False
    stack.append({"name": name, "visible": True, "hides": not keep})
    return 1


def pop(stack):
    if not stack:
        return
    stack.pop()
    if not stack:
        return
    stack[-1]["visible"] = True
    # Down from the level under the top, until a level whose upper neighbour hid it.
    for index in range(len(stack) - 2, -1, -1):
        if stack[index + 1]["hides"]:
            break
        stack[index]["visible"] = True


def pop_under(stack):
    del stack[:-1]


def main():
    operations = json.loads(sys.argv[1])
    stack = []
    out = []
    for operation in operations:
        result = None
        if operation[0] == "push":
            result = push(stack, operation[1], operation[2])
        elif operation[0] == "switch":
            result = push(stack, operation[1], operation[2])
            pop_under(stack)
        elif operation[0] == "pop":
            pop(stack)
        elif operation[0] == "popall":
            while stack:
                pop(stack)
        elif operation[0] == "popunder":
            pop_under(stack)
        out.append({"result": result,
                    "levels": [[level["name"], level["visible"], level["hides"]]
                               for level in stack]})
    json.dump(out, sys.stdout, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
