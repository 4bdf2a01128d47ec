#!/usr/bin/env python3
"""Fails when a library of a lower floor includes or links one of a higher floor, or libraries link in a cycle.

Reads the build folder's compile_commands.json (which include folders each source is compiled with) and
vor_link_graph.txt (what each target links, written by cmake/VorLinkGraph.cmake). Test programs and their
sources are not libraries: they may reach any floor.

Usage: scripts/check_layers.py [build folder]   (default build/test)
"""
import json
import os
import re
import shlex
import sys

# Lowest first. A folder belongs to the floor of the longest prefix that names it; folders of one floor may
# reach each other and everything below.
FLOORS = [
    ("platform", ["CLIENT/platform", "CLIENT/orb_base"]),
    ("common", ["CLIENT/common"]),
    ("protocol", ["CLIENT/protocol"]),
    ("transport and toolkit", ["CLIENT/peer", "CLIENT/uikit", "CLIENT/Libs/avwizard/api", "CLIENT/Libs/picturectl"]),
    ("pages", ["CLIENT/services/web", "CLIENT/Libs/updater", "CLIENT/Libs/idlemon", "CLIENT/Libs/avwizard"]),
    ("ui support", ["CLIENT/uisupport"]),
    ("features", ["CLIENT/chat", "CLIENT/services", "CLIENT/meeting", "CLIENT/Libs"]),
    ("shell", ["CLIENT/shell"]),
]

INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def floor_of(rel_path):
    best, best_len = None, -1
    for index, (_, prefixes) in enumerate(FLOORS):
        for prefix in prefixes:
            if (rel_path == prefix or rel_path.startswith(prefix + "/")) and len(prefix) > best_len:
                best, best_len = index, len(prefix)
    return best


def is_test_path(rel_path):
    return "/tests/" in rel_path or rel_path.startswith("tests/")


def include_dirs_of(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    dirs = []
    for i, arg in enumerate(args):
        if arg == "-I" and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif arg.startswith("-I"):
            dirs.append(arg[2:])
    return [os.path.normpath(os.path.join(entry["directory"], d)) for d in dirs]


def resolve(name, including_file, dirs):
    for folder in [os.path.dirname(including_file)] + dirs:
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def headers_by_name(root):
    names = {}
    for folder, _, files in os.walk(os.path.join(root, "CLIENT")):
        for name in files:
            if name.endswith(".h"):
                names.setdefault(name, []).append(os.path.join(folder, name))
    return names


def check_includes(root, build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    by_name = headers_by_name(root)
    faults = []
    seen = set()
    # Headers are read with the include folders of the source that includes them.
    work = []
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        rel = os.path.relpath(path, root)
        if rel.startswith("..") or is_test_path(rel) or floor_of(rel) is None:
            continue
        work.append((path, include_dirs_of(entry)))
    while work:
        path, dirs = work.pop()
        if path in seen:
            continue
        seen.add(path)
        rel = os.path.relpath(path, root)
        own = floor_of(rel)
        with open(path, errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                target = resolve(match.group(1), path, dirs)
                if not target:
                    # Not on this library's include path: an upward include fails to compile, but name it.
                    found = [os.path.relpath(c, root) for c in by_name.get(os.path.basename(match.group(1)), [])]
                    floors = [floor_of(c) for c in found if not is_test_path(c) and floor_of(c) is not None]
                    if floors and min(floors) > own:
                        name = FLOORS[min(floors)][0]
                        faults.append(f"{rel}:{number}: includes {match.group(1)}, found only on the {name} floor")
                    continue
                target_rel = os.path.relpath(target, root)
                reached = floor_of(target_rel)
                if reached is None or is_test_path(target_rel):
                    continue
                if reached > own:
                    faults.append(f"{rel}:{number}: includes {target_rel} ({FLOORS[own][0]} -> {FLOORS[reached][0]})")
                work.append((target, dirs))
    return faults


def check_links(root, build):
    targets = {}
    with open(os.path.join(build, "vor_link_graph.txt")) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 4:
                targets[parts[0]] = (parts[1], os.path.relpath(parts[2], root), parts[3])
    faults = []
    links = {}
    for name, (kind, folder, linked) in sorted(targets.items()):
        own = floor_of(folder)
        if kind == "EXECUTABLE" or own is None:
            continue
        # Generator expressions wrap some names; every word that names a target of the tree counts.
        words = sorted(set(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", linked)) & set(targets) - {name})
        links[name] = words
        for word in words:
            reached = floor_of(targets[word][1])
            if reached is not None and reached > own:
                faults.append(f"{name} ({folder}) links {word} ({FLOORS[own][0]} -> {FLOORS[reached][0]})")
    return faults + link_cycles(links)


def link_cycles(links):
    faults = []
    state = {}

    def visit(name, path):
        state[name] = "open"
        path.append(name)
        for linked in links.get(name, []):
            if state.get(linked) == "open":
                faults.append("link cycle: " + " -> ".join(path[path.index(linked):] + [linked]))
            elif linked not in state:
                visit(linked, path)
        path.pop()
        state[name] = "done"

    for name in sorted(links):
        if name not in state:
            visit(name, [])
    return faults


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/test"))
    faults = check_includes(root, build) + check_links(root, build)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} reaches from a lower floor to a higher one", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
