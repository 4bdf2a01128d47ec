#!/usr/bin/env python3
"""Runs clang-tidy with the tree's .clang-tidy over the C++ sources a change touches; fails on any warning.

The change is everything since scripts/change_base.sh's commit, committed or not. A changed header is checked
through the source of its name beside it, and only the changed headers' own warnings are shown. Sources are
compiled as the build compiles them (its compile_commands.json; a unity build's sources as their unity file is)
but without its precompiled headers, so the
build must have made its generated headers; sources it does not compile (fuzz/, bench/) are passed over.

Usage: scripts/check_tidy.py [build folder]   (default build/test; VOR_CLANG_TIDY names the program)
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from unity_sources import unity_members

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def git(*args):
    return subprocess.run(["git", *args], cwd=ROOT, check=True, capture_output=True, text=True).stdout


def changed_files():
    base = subprocess.run([os.path.join(ROOT, "scripts/change_base.sh")], check=True, capture_output=True,
                          text=True).stdout.strip()
    names = git("diff", "--name-only", "--diff-filter=d", "-M", base, "--", "*.cpp", "*.h").split("\n")
    return base, [name for name in names if name]


def without_precompiled_header(entry):
    """The entry with its arguments listed and the build's precompiled header left out: the tidy program
    need not be the compiler's version, and the header may not be built yet."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    kept = []
    i = 0
    while i < len(args):
        if args[i:i + 2] == ["-Xclang", "-include-pch"] and i + 3 < len(args):
            i += 4
            continue
        kept.append(args[i])
        i += 1
    return {"directory": entry["directory"], "file": entry["file"], "arguments": kept}


def sources_to_check(changed, entries):
    by_path = {}
    for e in entries:
        by_path.update(unity_members(e))
    by_path.update({os.path.normpath(os.path.join(e["directory"], e["file"])): e for e in entries})
    chosen, passed_over = {}, []
    for name in changed:
        source = os.path.join(ROOT, name)
        if name.endswith(".h"):
            source = os.path.splitext(source)[0] + ".cpp"
            if not os.path.isfile(source):
                continue
        entry = by_path.get(os.path.normpath(source))
        if entry:
            chosen[os.path.normpath(source)] = entry
        else:
            passed_over.append(name)
    return chosen, passed_over


def header_filter(changed):
    headers = [re.escape(name) for name in changed if name.endswith(".h")]
    # A pattern no file name matches: the sources' own warnings only.
    return "(^|/)(" + "|".join(headers) + ")$" if headers else "^$"


def run_tidy(program, database, source, headers):
    done = subprocess.run([program, "-p", database, "--quiet", "--warnings-as-errors=*",
                           f"--header-filter={headers}", source], cwd=ROOT, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/test"))
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        print(f"check_tidy: no {database}: configure the build first", file=sys.stderr)
        return 1
    with open(database) as f:
        entries = json.load(f)
    base, changed = changed_files()
    chosen, passed_over = sources_to_check(changed, entries)
    label = git("log", "-1", "--format=%h %s", base).strip()
    print(f"check_tidy: {len(chosen)} sources changed since {label}")
    if passed_over:
        print(f"check_tidy: not compiled by {build}, passed over: {' '.join(passed_over)}")
    if not chosen:
        return 0
    program = os.environ.get("VOR_CLANG_TIDY", "clang-tidy")
    headers = header_filter(changed)
    with tempfile.TemporaryDirectory(prefix="vor-tidy-") as folder:
        with open(os.path.join(folder, "compile_commands.json"), "w") as f:
            json.dump([without_precompiled_header(e) for e in chosen.values()], f)
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda source: run_tidy(program, folder, source, headers), sorted(chosen)))
    failed = 0
    for (code, output), source in zip(results, sorted(chosen)):
        if code != 0:
            failed += 1
            print(output.strip() or f"{source}: {program} failed with status {code}", file=sys.stderr)
    if failed:
        print(f"check_tidy: {failed} of {len(chosen)} sources have warnings (.clang-tidy)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
