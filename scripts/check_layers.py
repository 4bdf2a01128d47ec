#!/usr/bin/env python3
"""Fails when a library of a lower floor includes or links one of a higher floor, libraries link in a cycle,
or a folder reaches what a finer rule keeps from it (chat never the conference code, the peer code and the
session never a widget).

Reads the build folder's compile_commands.json (which include folders each source is compiled with) and
vor_link_graph.txt (what each target links, written by cmake/VorLinkGraph.cmake); a unity build's entry stands
for the sources its unity file includes. Test programs and their sources are not libraries: they may reach any
floor. A check that read nothing fails: no compile commands, no include lines, no link graph, or a rule that met
no file of its folder.

Inside the shell, a feature folder does not include the windows of another (--shell-windows); the shell does
not keep that rule yet, so it is off unless asked, and --count-shell-windows prints its breaches per pair of
folders without failing on them.

Usage: scripts/check_layers.py [--shell-windows] [--count-shell-windows] [--root folder] [build folder]
       (default build folder build/test)
"""
import argparse
import json
import os
import re
import shlex
import sys
from collections import Counter

from unity_sources import unity_members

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
    ("session", ["CLIENT/session"]),
    ("shell", ["CLIENT/shell"]),
]

# The widget toolkits: our own and Qt's widgets module (a header found in a folder of this name).
WIDGET_FOLDERS = ["CLIENT/uikit", "CLIENT/uisupport"]
QT_WIDGETS_FOLDER = "QtWidgets"

# Finer rules inside a floor: what a folder never includes or links, whatever the floors allow. "reaches"
# names folders, or "widgets" for the widget toolkits. "allowed" names files that may break the rule, each
# with its reason.
RULES = [
    {
        "name": "chat never reaches the conference code",
        "folder": "CLIENT/chat",
        "reaches": ["CLIENT/meeting"],
        "allowed": {},
    },
    {
        "name": "the peer code never reaches a widget",
        "folder": "CLIENT/peer",
        "reaches": "widgets",
        "allowed": {
            # The video engines draw into the window handle they are given; this child view over that window is
            # how a picture gets there.
            "CLIENT/peer/media/VideoFrameView.h": "the video display's view inside the given window",
        },
    },
    {
        "name": "the session never reaches a widget",
        "folder": "CLIENT/session",
        "reaches": "widgets",
        "allowed": {},
    },
]

SHELL = "CLIENT/shell"
# The start-up builds the main window: it is above every feature folder, not one of them.
SHELL_NOT_FEATURES = {"app", "tests"}
# The classes a window derives from; Qt's widget classes are found by reading the widgets module's headers.
WINDOW_ROOT = "QWidget"

INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# "class EXPORT_MACRO Name final : public Base, ... {"
CLASS_HEAD = re.compile(
    r"\b(?:class|struct)\s+(?:[A-Z_][A-Z0-9_]*\s+(?!final\b|:))?([A-Za-z_]\w*)\s*(?:final\s*)?:([^;{]*)\{")


class NothingRead(Exception):
    pass


def under(rel_path, prefix):
    return rel_path == prefix or rel_path.startswith(prefix + "/")


def floor_of(rel_path):
    best, best_len = None, -1
    for index, (_, prefixes) in enumerate(FLOORS):
        for prefix in prefixes:
            if under(rel_path, prefix) and len(prefix) > best_len:
                best, best_len = index, len(prefix)
    return best


def is_test_path(rel_path):
    return "/tests/" in rel_path or rel_path.startswith("tests/")


def include_dirs_of(entry):
    """The -I folders and the -isystem folders, searched in this order."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    own, system = [], []
    for i, arg in enumerate(args):
        for flag, dirs in (("-I", own), ("-isystem", system)):
            if arg == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
            elif arg.startswith(flag) and len(arg) > len(flag):
                dirs.append(arg[len(flag):])
    return [os.path.normpath(os.path.join(entry["directory"], d)) for d in own], \
        [os.path.normpath(os.path.join(entry["directory"], d)) for d in system]


class IncludeReader:
    """Every include line of the tree's non-test sources and the headers they reach, resolved to a file."""

    def __init__(self, root, build):
        self.root = root
        self.files = {}  # rel path -> [(line number, written name, resolved absolute path or None, angle)]
        self.include_lines = 0
        self.qt_widgets_dirs = set()
        self._exists = {}
        self._read(self._entries(build))

    def _entries(self, build):
        path = os.path.join(build, "compile_commands.json")
        if not os.path.isfile(path):
            raise NothingRead(f"no {path}: configure the build first")
        with open(path) as f:
            entries = json.load(f)
        work = []
        for entry in entries:
            for source in list(unity_members(entry).values()) or [entry]:
                path = os.path.normpath(os.path.join(source["directory"], source["file"]))
                rel = os.path.relpath(path, self.root)
                if rel.startswith("..") or is_test_path(rel) or floor_of(rel) is None:
                    continue
                work.append((path, include_dirs_of(source)))
        if not work:
            raise NothingRead(f"{len(entries)} compile commands in {build}, none for a library source of CLIENT/")
        return work

    def _isfile(self, path):
        if path not in self._exists:
            self._exists[path] = os.path.isfile(path)
        return self._exists[path]

    def _resolve(self, name, angle, including_file, dirs):
        own, system = dirs
        folders = ([] if angle else [os.path.dirname(including_file)]) + own + system
        for folder in folders:
            candidate = os.path.normpath(os.path.join(folder, name))
            if self._isfile(candidate):
                return candidate
        return None

    def _read(self, work):
        # Headers are read with the include folders of the source that includes them.
        seen = set()
        while work:
            path, dirs = work.pop()
            if path in seen:
                continue
            seen.add(path)
            self.qt_widgets_dirs.update(d for d in dirs[0] + dirs[1] if os.path.basename(d) == QT_WIDGETS_FOLDER)
            includes = []
            with open(path, errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE_LINE.match(line)
                    if not match:
                        continue
                    angle, name = match.group(1) == "<", match.group(2)
                    target = self._resolve(name, angle, path, dirs)
                    includes.append((number, name, target, angle))
                    target_rel = self.inside(target)
                    if target_rel and floor_of(target_rel) is not None and not is_test_path(target_rel):
                        work.append((target, dirs))
            self.include_lines += len(includes)
            self.files[os.path.relpath(path, self.root)] = includes
        if not self.include_lines:
            raise NothingRead(f"read {len(self.files)} files and no include line in them")

    def inside(self, target):
        """The target's path relative to the root, or None when it lies outside the tree."""
        if not target:
            return None
        rel = os.path.relpath(target, self.root)
        return None if rel.startswith("..") else rel


def headers_by_name(root):
    names = {}
    for folder, _, files in os.walk(os.path.join(root, "CLIENT")):
        for name in files:
            if name.endswith(".h"):
                names.setdefault(name, []).append(os.path.join(folder, name))
    return names


def check_floors(reader):
    by_name = headers_by_name(reader.root)
    faults = []
    for rel, includes in sorted(reader.files.items()):
        own = floor_of(rel)
        if own is None:
            continue
        for number, name, target, angle in includes:
            if not target and not angle:
                # Not on this library's include path: an upward include fails to compile, but name it.
                found = [os.path.relpath(c, reader.root) for c in by_name.get(os.path.basename(name), [])]
                floors = [floor_of(c) for c in found if not is_test_path(c) and floor_of(c) is not None]
                if floors and min(floors) > own:
                    faults.append(f"{rel}:{number}: includes {name}, found only on the {FLOORS[min(floors)][0]} floor")
                continue
            target_rel = reader.inside(target)
            reached = floor_of(target_rel) if target_rel else None
            if reached is None or is_test_path(target_rel):
                continue
            if reached > own:
                faults.append(f"{rel}:{number}: includes {target_rel} ({FLOORS[own][0]} -> {FLOORS[reached][0]})")
    return faults


def forbidden_folders(rule):
    return WIDGET_FOLDERS if rule["reaches"] == "widgets" else rule["reaches"]


def is_qt_widgets_header(target):
    return bool(target) and os.path.basename(os.path.dirname(target)) == QT_WIDGETS_FOLDER


def check_rules(reader):
    faults = []
    for rule in RULES:
        met = [rel for rel in reader.files if under(rel, rule["folder"])]
        if not met:
            raise NothingRead(f"the rule \"{rule['name']}\" met no file of {rule['folder']}")
        for rel in sorted(met):
            if rel in rule["allowed"]:
                continue
            for number, name, target, angle in reader.files[rel]:
                target_rel = reader.inside(target)
                if target_rel and any(under(target_rel, folder) for folder in forbidden_folders(rule)):
                    faults.append(f"{rel}:{number}: includes {target_rel} ({rule['name']})")
                elif rule["reaches"] == "widgets" and angle and is_qt_widgets_header(target):
                    faults.append(f"{rel}:{number}: includes <{name}> of Qt's widgets ({rule['name']})")
    return faults


def class_bases(text):
    """Each class the text defines with bases, to the names of its bases (without templates or scopes)."""
    bases = {}
    for match in CLASS_HEAD.finditer(text):
        names = []
        heads, inner = match.group(2), None
        while inner != heads:  # template arguments, innermost first
            inner, heads = heads, re.sub(r"<[^<>]*>", "", heads)
        for base in heads.split(","):
            words = re.findall(r"[A-Za-z_][\w:]*", base)
            words = [w for w in words if w not in ("public", "protected", "private", "virtual")]
            if words:
                names.append(words[-1].split("::")[-1])
        bases.setdefault(match.group(1), []).extend(names)
    return bases


def window_classes(reader):
    bases = {}
    texts = {}
    for folder in reader.qt_widgets_dirs:
        for name in os.listdir(folder):
            if name.endswith(".h"):
                with open(os.path.join(folder, name), errors="replace") as f:
                    for cls, found in class_bases(f.read()).items():
                        bases.setdefault(cls, []).extend(found)
    for rel in reader.files:
        if rel.endswith(".h"):
            with open(os.path.join(reader.root, rel), errors="replace") as f:
                texts[rel] = class_bases(f.read())
            for cls, found in texts[rel].items():
                bases.setdefault(cls, []).extend(found)
    windows = {WINDOW_ROOT}
    grown = True
    while grown:
        grown = False
        for cls, found in bases.items():
            if cls not in windows and windows.intersection(found):
                windows.add(cls)
                grown = True
    return windows, texts


def shell_feature(rel):
    if not under(rel, SHELL) or is_test_path(rel):
        return None
    parts = rel[len(SHELL) + 1:].split("/")
    if len(parts) < 2 or parts[0] in SHELL_NOT_FEATURES:
        return None
    return parts[0]


def shell_window_breaches(reader):
    """(including file, line, window header, pair of folders) for each include of another folder's window."""
    windows, texts = window_classes(reader)
    window_headers = {rel for rel, classes in texts.items() if shell_feature(rel) and windows.intersection(classes)}
    if not window_headers:
        raise NothingRead(f"found no window among the headers of {SHELL}")
    breaches = []
    for rel, includes in sorted(reader.files.items()):
        own = shell_feature(rel)
        if not own:
            continue
        for number, name, target, angle in includes:
            target_rel = reader.inside(target)
            if target_rel in window_headers and shell_feature(target_rel) != own:
                breaches.append((rel, number, target_rel, (own, shell_feature(target_rel))))
    return breaches


def check_links(root, build):
    path = os.path.join(build, "vor_link_graph.txt")
    if not os.path.isfile(path):
        raise NothingRead(f"no {path}: configure the build first")
    targets = {}
    with open(path) as f:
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
            reached_folder = targets[word][1]
            reached = floor_of(reached_folder)
            if reached is not None and reached > own:
                faults.append(f"{name} ({folder}) links {word} ({FLOORS[own][0]} -> {FLOORS[reached][0]})")
            for rule in RULES:
                if under(folder, rule["folder"]) and any(under(reached_folder, f) for f in forbidden_folders(rule)):
                    faults.append(f"{name} ({folder}) links {word} ({rule['name']})")
    if not links:
        raise NothingRead(f"{path} names no library of CLIENT/")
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


def print_shell_counts(breaches):
    pairs = Counter(pair for *_, pair in breaches)
    print(f"{len(breaches)} includes of another shell folder's window, {len(pairs)} pairs of folders:")
    for (own, other), count in sorted(pairs.items(), key=lambda item: (-item[1], item[0])):
        print(f"{count:5}  {own} -> {other}")


def run(args):
    root = os.path.abspath(args.root)
    build = os.path.abspath(args.build or os.path.join(root, "build/test"))
    reader = IncludeReader(root, build)
    faults = check_floors(reader) + check_rules(reader) + check_links(root, build)
    if args.shell_windows or args.count_shell_windows:
        breaches = shell_window_breaches(reader)
        if args.count_shell_windows:
            print_shell_counts(breaches)
        if args.shell_windows:
            faults += [f"{rel}:{number}: includes {target}, a window of shell/{other} ({own} -> {other})"
                       for rel, number, target, (own, other) in breaches]
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} includes or links that break the floors or their rules", file=sys.stderr)
        return 1
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", help="the build folder (default build/test)")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the source tree (default this script's)")
    parser.add_argument("--shell-windows", action="store_true",
                        help="fail when a feature folder of the shell includes another one's window")
    parser.add_argument("--count-shell-windows", action="store_true",
                        help="print those includes per pair of folders")
    args = parser.parse_args(argv)
    try:
        return run(args)
    except NothingRead as nothing:
        print(f"check_layers: {nothing}; nothing was checked", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
