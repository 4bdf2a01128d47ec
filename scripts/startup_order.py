#!/usr/bin/env python3
"""Writes cmake/startup/<target>.order: for the program and each of its own libraries, the functions of that
binary that run from the start to the main window of a signed-in user, which the linker puts together at the
front of the binary.

The program of a release build (its folder holds our libraries) signs a demo user in to the scripted server
under Callgrind, a few times over, until a while after its contact tree is first drawn; every function that
ran in a binary of that folder in any of the starts is listed by its linker name, sorted, in the file of that
binary's target. The lists are per binary because our static libraries are linked into several of them: a
function that ran in one copy only stays out of the front of the others. Run it again after large changes to
the start-up or the login, or after functions were renamed, under an X server as the start-up benchmark runs
the program (DISPLAY set, QT_QPA_PLATFORM=xcb): some of the start-up runs only on that platform.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

import demo

TREE_DRAWN = "qt.widgets.painting: Drawing "
TREE_CLASS = " of CContactTreeCtrl("
# Callgrind runs the program some fifty times slower.
LIMIT = 600.0
# What runs in the start-up benchmark's two seconds after the tree is drawn (the answers to the login's
# queries, the first presence) is resident when it reads the memory too.
SETTLE = 60.0


def run_signed_in(program, folder, profile):
    """Runs the program under Callgrind until it draws its contact tree and a while after; the file of the
    profile up to then, None when the tree was never drawn."""
    environment = dict(os.environ, VORLAN_HOME=folder, QT_LOGGING_RULES="qt.widgets.painting=true")
    command = ["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile, program]
    process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, errors="replace")
    drawn = threading.Event()

    def watch():
        for line in process.stderr:
            if line.startswith(TREE_DRAWN) and TREE_CLASS in line:
                drawn.set()

    threading.Thread(target=watch, daemon=True).start()
    if drawn.wait(LIMIT):
        time.sleep(SETTLE)
        subprocess.run(["callgrind_control", "--dump", str(process.pid)], stdout=subprocess.DEVNULL,
                       check=True)
    # Killed, not ended: the shutdown would count as start-up code.
    process.kill()
    process.wait()
    # Callgrind numbers the profiles dumped on request.
    return profile + ".1" if drawn.is_set() else None


def functions_run(profile, folder):
    """The linker names of the functions that ran in the binaries of the folder, by binary path."""
    names = {}
    objects = {}
    current = None
    own = {}
    mark = re.compile(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$")
    with open(profile, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            found = mark.match(line.rstrip("\n"))
            if not found:
                continue
            kind, number, name = found.groups()
            table = objects if kind.endswith("ob") else names
            if name:
                table[number] = name
            if kind == "ob":
                current = objects.get(number, "")
            elif kind == "fn" and os.path.dirname(current) == folder:
                # A recursion's deeper levels are named "name'2" and so on.
                own.setdefault(current, set()).add(names[number].split("'")[0])
    # Code without a symbol shows as its address, the program's entry as "(below main)".
    return {path: {name for name in ran if not name.startswith(("0x", "("))} for path, ran in own.items()}


def wide_twins(functions, binary):
    """Valgrind's processor has no AVX-512, so where a function for 256-bit vectors ran, its 512-bit twin is
    what runs on a processor that has it: the twins the binary defines."""
    wanted = {name.replace("256", "512") for name in functions if "256" in name}
    listing = subprocess.run(["nm", "--defined-only", binary], capture_output=True, text=True)
    return wanted & {line.split()[-1] for line in listing.stdout.splitlines() if line.strip()}


def target_name(binary):
    """The CMake target that builds the binary: its file name without the default "lib" and ".so"."""
    name = os.path.basename(binary)
    if name.endswith(".so"):
        name = name[:-len(".so")]
        if name.startswith("lib"):
            name = name[len("lib"):]
    return name


def main():
    root = os.path.dirname(demo.HERE)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(root, "build", "release", "bin", "Vorlan"))
    parser.add_argument("--out", default=os.path.join(root, "cmake", "startup"))
    # Which paths a start takes varies with the timing of the server's answers; several starts cover more.
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    functions = {}
    with tempfile.TemporaryDirectory(prefix="vorlan-order-") as home:
        with open(os.path.join(home, "server.log"), "w", encoding="utf-8") as log:
            server = demo.Fixture("main_server.py", ["--lists", os.path.join(demo.HERE, "demo", "lists.json"),
                                                     "--password", demo.PASSWORD, "--udp", "--ofl"], log)
            # The web pages the start shows come from the demo's site, as in the start-up benchmark.
            site = demo.Fixture("web_site.py", [], log, lifetime=False)
            try:
                port = server.ports["PORT"]
                for run in range(args.runs):
                    folder = os.path.join(home, str(run))
                    os.mkdir(folder)
                    demo.write_config(program, folder, port, "http://127.0.0.1:%d" % site.ports["PORT"])
                    demo.seed_user(folder, demo.USERS[0], port, 80)
                    profile = run_signed_in(program, folder, os.path.join(folder, "callgrind.out"))
                    if not profile:
                        sys.exit("the program drew no contact tree under Callgrind")
                    for binary, ran in functions_run(profile, os.path.dirname(program)).items():
                        functions.setdefault(binary, set()).update(ran)
            finally:
                site.stop()
                server.stop()
    os.makedirs(args.out, exist_ok=True)
    for stale in os.scandir(args.out):
        if stale.name.endswith(".order"):
            os.remove(stale.path)
    for binary, ran in sorted(functions.items()):
        ran |= wide_twins(ran, binary)
        out_path = os.path.join(args.out, target_name(binary) + ".order")
        with open(out_path, "w", encoding="ascii") as out:
            out.write("".join(name + "\n" for name in sorted(ran)))
        print("%d functions in %s" % (len(ran), out_path))


if __name__ == "__main__":
    main()
