#!/usr/bin/env python3
"""Writes cmake/startup.order: the functions of the program and of its own libraries that run from the
start to the main window of a signed-in user, which the linker puts together at the front of each binary.

The program of a release build (its folder holds our libraries) signs a demo user in to the scripted server
under Callgrind, until its contact tree is first drawn; every function of a binary of that folder that ran
is listed by its linker name, sorted. Run it again after large changes to the start-up or the login.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading

import demo

TREE_DRAWN = "qt.widgets.painting: Drawing "
TREE_CLASS = " of CContactTreeCtrl("
# Callgrind runs the program some fifty times slower.
LIMIT = 600.0


def run_signed_in(program, folder, profile):
    """Runs the program under Callgrind until it draws its contact tree; False when it never does."""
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
    drawn.wait(LIMIT)
    process.terminate()
    process.wait()
    return drawn.is_set()


def functions_run(profile, folder):
    """The linker names of the functions that ran in the binaries of the folder."""
    names = {}
    objects = {}
    current = None
    own = set()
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
                own.add(names[number].split("'")[0])
    # Code without a symbol shows as its address, the program's entry as "(below main)".
    return sorted(name for name in own if not name.startswith(("0x", "(")))


def main():
    root = os.path.dirname(demo.HERE)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(root, "build", "release", "bin", "Vorlan"))
    parser.add_argument("--out", default=os.path.join(root, "cmake", "startup.order"))
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="vorlan-order-") as home:
        with open(os.path.join(home, "server.log"), "w", encoding="utf-8") as log:
            server = demo.Fixture("main_server.py", ["--lists", os.path.join(demo.HERE, "demo", "lists.json"),
                                                     "--password", demo.PASSWORD, "--udp", "--ofl"], log)
            try:
                port = server.ports["PORT"]
                demo.write_config(program, home, port)
                demo.seed_user(home, demo.USERS[0], port, 80)
                profile = os.path.join(home, "callgrind.out")
                if not run_signed_in(program, home, profile):
                    sys.exit("the program drew no contact tree under Callgrind")
            finally:
                server.stop()
        functions = functions_run(profile, os.path.dirname(program))
    with open(args.out, "w", encoding="ascii") as out:
        out.write("".join(name + "\n" for name in functions))
    print("%d functions in %s" % (len(functions), args.out))


if __name__ == "__main__":
    main()
