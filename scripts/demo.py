#!/usr/bin/env python3
"""Tries the program on one machine: the scripted servers of tests/fixtures on 127.0.0.1 with the demo users
of scripts/demo/, and two copies of the program, each with a data folder of its own, signed in as one
demo user (password remembered, automatic login on).

The main server runs with the peer UDP server and the offline-file side, the file relay and the group
picture server beside it; the server's port goes into each data folder's VorlanConfig.ini. Everything it
starts ends when both programs have ended, or on Ctrl-C (SIGINT) or SIGTERM.

Prints, one line each: "SERVER <port>", "PROGRAM <uid> <pid>" for each program started, "STOPPED" at the
end. The servers' reports go to server.log, each program's output to <uid>.log, in the demo folder.
"""

import argparse
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
PASSWORD = "demo"
USERS = ("20001", "20002")
# The fixtures end by themselves after their lifetime; a demo may run for days.
LIFETIME = str(30 * 24 * 3600)
SETTINGS_SCHEMA = ("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value BLOB NOT NULL);"
                   "CREATE TABLE IF NOT EXISTS lists(seq INTEGER PRIMARY KEY AUTOINCREMENT, list TEXT NOT NULL,"
                   " id INTEGER NOT NULL, text BLOB NOT NULL, UNIQUE(list, id));")


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Fixture:
    """One scripted server: its first line is "PORT <n>"; the lines that follow name further ports and then
    its reports, all kept in the log. Closing its standard input ends it."""

    def __init__(self, script, args, log):
        command = [sys.executable, os.path.join(FIXTURES, script)] + args + ["--lifetime", LIFETIME]
        # A session of its own: Ctrl-C reaches only the demo, which ends everything in order.
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        encoding="utf-8", errors="replace", start_new_session=True)
        self.log = log
        self.ports = {}
        for line in self.process.stdout:
            log.write(line)
            word, _, value = line.strip().partition(" ")
            if word not in ("PORT", "UDP", "OFL"):
                break
            self.ports[word] = int(value)
            if word == "PORT" and script != "main_server.py":
                break
            if word == "OFL":
                break
        log.flush()
        if "PORT" not in self.ports:
            raise RuntimeError("%s did not start; see %s" % (script, log.name))
        threading.Thread(target=self.drain, daemon=True).start()

    def drain(self):
        for line in self.process.stdout:
            self.log.write(line)
            self.log.flush()

    def stop(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def write_config(program, folder, port):
    """The program's VorlanConfig.ini, as a new data folder would get it, with the demo server's port."""
    shipped = os.path.join(os.path.dirname(os.path.abspath(program)), "VorlanConfig.ini")
    text = "[netconfig]\ndefault_port=6218\n"
    if os.path.isfile(shipped):
        with open(shipped, encoding="utf-8") as source:
            text = source.read()
    text = re.sub(r"(?m)^default_port=.*$", "default_port=%d" % port, text)
    with open(os.path.join(folder, "VorlanConfig.ini"), "w", encoding="utf-8") as target:
        target.write(text)


def store(folder, uid):
    os.makedirs(os.path.join(folder, "Users", uid), exist_ok=True)
    db = sqlite3.connect(os.path.join(folder, "Users", uid, "usetting.dat"))
    db.executescript(SETTINGS_SCHEMA)
    return db


def set_values(db, values):
    db.executemany("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)",
                   [(key, value.encode("ascii")) for key, value in values])


def seed_user(folder, uid, port, left):
    """The stores as a login with "remember password" and "automatic login" leaves them, the window at the
    given left edge so that the two programs stand side by side. The password is written in the clear form of
    earlier versions; the program takes it once and keeps it protected."""
    with store(folder, "0") as machine:
        set_values(machine, [("last_user", uid), ("login_type", "1"), ("enable_auto_login", "true"),
                             ("more_server_ip", "127.0.0.1"), ("Mcu_server_ipaddr", "127.0.0.1"),
                             ("Mcu_server_port", str(port))])
        machine.execute("INSERT OR REPLACE INTO lists(list, id, text) VALUES('login', ?, ?)",
                        (int(uid), ("INF -tid 'inf_demo' -uid '%s'\n" % uid).encode("ascii")))
    with store(folder, uid) as own:
        set_values(own, [("is_record_passward", "true"), ("verify_password", PASSWORD),
                         ("save_window_pos_x", str(left)), ("save_window_pos_y", "40"),
                         ("save_window_width", "262"), ("save_window_height", "600")])


class Demo:
    def __init__(self, args):
        self.args = args
        self.fixtures = []
        self.programs = []
        # Set by the signal handler: no lock may be taken there.
        self.interrupted = False

    def start_servers(self, log):
        pictures = os.path.join(self.args.home, "pictures")
        os.makedirs(pictures)
        relay = Fixture("relay_server.py", [], log)
        picture = Fixture("picture_server.py", ["--store", pictures], log)
        self.fixtures += [relay, picture]
        main = Fixture("main_server.py", ["--lists", os.path.join(HERE, "demo", "lists.json"),
                                          "--rooms", os.path.join(HERE, "demo", "rooms.json"),
                                          "--password", PASSWORD, "--udp", "--ofl",
                                          "--tran-port", str(relay.ports["PORT"]),
                                          "--gimg-port", str(picture.ports["PORT"])], log)
        self.fixtures.append(main)
        return main.ports["PORT"]

    def start_program(self, uid, port, left):
        folder = os.path.join(self.args.home, uid)
        os.makedirs(folder)
        write_config(self.args.program, folder, port)
        seed_user(folder, uid, port, left)
        environment = dict(os.environ, VORLAN_HOME=folder)
        # A sanitized build would stop at the web engine's own delete through a smaller type (see
        # scripts/test.sh); the user's own sanitizer settings win.
        environment.setdefault("ASAN_OPTIONS", "new_delete_type_mismatch=0")
        output = open(os.path.join(self.args.home, uid + ".log"), "w")
        process = subprocess.Popen([self.args.program] + self.args.program_arg, env=environment, stdout=output,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        output.close()
        self.programs.append(process)
        say("PROGRAM %s %d" % (uid, process.pid))

    def running(self):
        return not self.interrupted and any(p.poll() is None for p in self.programs)

    def stop(self):
        for process in self.programs:
            if process.poll() is None:
                process.terminate()
        for process in self.programs:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for fixture in reversed(self.fixtures):
            fixture.stop()

    def run(self):
        if not os.access(self.args.program, os.X_OK):
            sys.exit("error: no program at %s; build it first (scripts/run.sh --demo does)" % self.args.program)
        home = self.args.home
        if os.path.isdir(home) and os.listdir(home) and not os.path.isfile(os.path.join(home, "server.log")):
            sys.exit("error: %s is not an earlier demo's folder; choose another with --home" % home)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        with open(os.path.join(self.args.home, "server.log"), "w", encoding="utf-8") as log:
            try:
                port = self.start_servers(log)
                say("SERVER %d" % port)
                for number, uid in enumerate(USERS):
                    self.start_program(uid, port, 80 + 320 * number)
                say("Demo server on 127.0.0.1:%d; users %s, password \"%s\"; Ctrl-C ends the demo."
                    % (port, " and ".join(USERS), PASSWORD))
                while self.running():
                    time.sleep(0.2)
            except RuntimeError as error:
                say("error: %s" % error)
            finally:
                self.stop()
        say("STOPPED")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "bin", "Vorlan"))
    parser.add_argument("--program-arg", action="append", default=[], help="an argument for each program")
    parser.add_argument("--home", default=os.path.join(ROOT, "build", "demo"),
                        help="the demo's folder (made afresh): data folders, logs")
    demo = Demo(parser.parse_args())
    # Ctrl-C and SIGTERM end the wait; the programs and the servers are stopped on the way out.
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda *_: setattr(demo, "interrupted", True))
    demo.run()


if __name__ == "__main__":
    main()
