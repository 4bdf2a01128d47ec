#!/usr/bin/env python3
"""Lists the sources a unity build must compile on their own (cmake/VorUnityBuild.cmake, VOR_UNITY_ALONE).

Two sources of one target that both define a file-local name (in an anonymous namespace, static, or a
namespace-scope constant) cannot share a unity file: the names clash, or one file's call quietly takes the
other's overload. For each target of a build that is NOT a unity build, this reads the sources for such names
and, with --objects, the local symbols of the compiled objects (which also catches what the reading misses),
then picks the fewest sources to leave alone so that no name is defined twice among the rest.

    python3 scripts/unity_alone.py build/test [--objects] [--skip chat,chat_tests]
prints the entries "target:path" in the list's form."""
import argparse
import collections
import json
import os
import re
import subprocess
import sys

DECLARATION = re.compile(
    r"^(?:static\s+|inline\s+|constexpr\s+|const\s+|constinit\s+|thread_local\s+|\[\[\w+\]\]\s+)*"
    r"(?:(?:class|struct|union|enum(?:\s+class)?)\s+(\w+)"
    r"|using\s+(\w+)\s*="
    r"|[\w:<>,\s*&]*?[\w>*&]\s+\**&?(\w+)\s*(?:\(|=|\[|\{|;))")
SKIPPED_STARTS = ("TEST", "return", "using namespace", "extern", "template", "typedef", "friend")


def targets_and_sources(build, root):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    sources = collections.defaultdict(list)
    for entry in commands:
        output = re.search(r"-o (\S+)", entry["command"])
        if not output or "autogen" in entry["file"] or not entry["file"].endswith(".cpp"):
            continue
        target = re.search(r"CMakeFiles/([^/]+)\.dir/(.+)\.o$", output.group(1))
        if target:
            path = os.path.relpath(entry["file"], root)
            obj = os.path.join(entry["directory"], output.group(1))
            sources[target.group(1)].append((path, obj))
    return sources


def names_read(path):
    """File-local names defined at the start of a line: this tree does not indent namespace contents."""
    names = set()
    in_anonymous = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if re.match(r"^namespace\s*\{", line):
                in_anonymous = True
                continue
            if in_anonymous and re.match(r"^\}\s*(//.*)?$", line):
                in_anonymous = False
                continue
            if not line or line[0] in " \t#/}{" or line.startswith(SKIPPED_STARTS):
                continue
            if not in_anonymous and not re.match(r"^(static|constexpr|const)\b", line):
                continue
            match = DECLARATION.match(line)
            if not match or re.search(r"\b\w+::\w+\s*\(", line.split("=")[0]):
                continue
            name = match.group(1) or match.group(2) or match.group(3)
            if name and name not in ("operator", "main"):
                names.add(name)
    return names


def names_compiled(obj):
    """Local functions and variables the object defines, by name."""
    listing = subprocess.run(["nm", "-C", "--defined-only", obj], capture_output=True, text=True).stdout
    names = set()
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3 or parts[1] not in "tdbr":
            continue
        match = re.match(r"^(?:\(anonymous namespace\)::)?([A-Za-z][A-Za-z0-9_]*)(?:::([A-Za-z_~]\w*))?(?:\(|$|\[abi)",
                         parts[2])
        if not match or (match.group(2) and not parts[2].startswith("(anonymous")):
            continue
        name = match.group(1)
        if name in ("constinit", "asan") or name.startswith(("GCC_", "qt_")) or name.endswith("_Test"):
            continue
        names.add(name)
    return names


def alone(sources, root, objects):
    owners = collections.defaultdict(set)
    for path, obj in sources:
        found = names_read(os.path.join(root, path))
        if objects and os.path.exists(obj):
            found |= names_compiled(obj)
        for name in found:
            owners[name].add(path)
    clashes = [paths for paths in owners.values() if len(paths) > 1]
    left = set()
    while True:
        live = [paths - left for paths in clashes if len(paths - left) > 1]
        if not live:
            return sorted(left)
        counts = collections.Counter(path for paths in live for path in paths)
        left.add(max(sorted(counts), key=counts.get))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--objects", action="store_true", help="also read the compiled objects' local symbols")
    parser.add_argument("--skip", default="", help="targets to leave out, comma-separated")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    skip = set(filter(None, args.skip.split(",")))
    for target, sources in sorted(targets_and_sources(args.build, root).items()):
        if target in skip or len(sources) < 2:
            continue
        for path in alone(sources, root, args.objects):
            print(f"  {target}:{path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
