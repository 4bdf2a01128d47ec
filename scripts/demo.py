#!/usr/bin/env python3
"""Tries the program on one machine: the scripted servers of tests/fixtures on 127.0.0.1 with the demo users
of scripts/demo/, and --users copies of the program (two by default, at most four), each with a data folder
of its own, signed in as one demo user (password remembered, automatic login on).

The main server runs with the peer UDP server, the offline-file side and the conference rooms, the file
relay, the group picture server, the web site and the document briefcase (on its fixed port 6677, when that
is free) beside it. Each demo user gets a data folder, also those no program starts for (one can be started
by hand: VORLAN_HOME=<folder> <program>): its VorlanConfig.ini
names the server's port, offers what the deployment switches can offer (bMenuExtras=1) and points the web
addresses at the web site, whose address the server's web links name too.

The demo follows its programs: a program that starts a new copy of itself ("注销用户", the friend list's
refresh) and any program started with one of the demo's data folders is one of them. Everything it started
ends when no program of its runs any more, or on Ctrl-C (SIGINT) or SIGTERM, which end the programs too.

Prints, one line each: "SERVER <port>", "SITE <port>" (the web site), "PROGRAM <uid> <pid>" for each program
it starts or follows, "STOPPED" at the end. The servers' reports go to server.log, the programs' output to
<uid>.log, in the demo folder.
"""

import argparse
import ctypes
import json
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
USERS = ("20001", "20002", "20003", "20004")
# The fixtures end by themselves after their lifetime; a demo may run for days.
LIFETIME = str(30 * 24 * 3600)
SETTINGS_SCHEMA = ("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value BLOB NOT NULL);"
                   "CREATE TABLE IF NOT EXISTS lists(seq INTEGER PRIMARY KEY AUTOINCREMENT, list TEXT NOT NULL,"
                   " id INTEGER NOT NULL, text BLOB NOT NULL, UNIQUE(list, id));")
# What the deployment switches can turn on.
SWITCHES = {"bMenuExtras": "1"}
# The web addresses of the data folders, on the demo's web site.
WEB_SITES = {"HomePage": "/", "TradePortal": "/portal", "SearchAddress": "/search?q=", "SearchHome": "/search",
             "UserPage": "/user/%u", "PresentPage": "/present/%u", "ChatCardPage": "/card/%u", "RatingHost": "",
             "TradeRoom": "/trade"}
# The document briefcase's port is the program's own, fixed; the demo's briefcase holds one document.
BRIEFCASE_PORT = 6677
BRIEFCASE_DOCUMENT = "DOC 20003 春季面料价目表.txt 春季面料：全棉府绸 18 元/米，真丝双绉 96 元/米。"
# Linux: orphaned descendants (a program's new copy) become the demo's children, which it waits for.
PR_SET_CHILD_SUBREAPER = 36


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Fixture:
    """One scripted server: its first line is "PORT <n>"; the lines that follow name further ports and then
    its reports, all kept in the log. Closing its standard input ends it."""

    def __init__(self, script, args, log, lifetime=True):
        command = [sys.executable, os.path.join(FIXTURES, script)] + args
        if lifetime:
            command += ["--lifetime", LIFETIME]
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

    def control(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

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


def set_key(text, section, key, value):
    """The ini text with key=value in the section: the key's line replaced, else added at the section's end,
    else the section added at the end."""
    head = re.search(r"(?m)^\[%s\][^\n]*\n" % re.escape(section), text)
    if not head:
        return text.rstrip("\n") + "\n\n[%s]\n%s=%s\n" % (section, key, value)
    end = re.compile(r"(?m)^\[").search(text, head.end())
    end = end.start() if end else len(text)
    body = text[head.end():end]
    line = re.compile(r"(?m)^%s=.*$" % re.escape(key))
    if line.search(body):
        body = line.sub(lambda _: "%s=%s" % (key, value), body, count=1)
    else:
        kept = body.rstrip("\n")
        body = kept + ("\n" if kept else "") + "%s=%s\n" % (key, value) + body[len(kept):].removeprefix("\n")
    return text[:head.end()] + body + text[end:]


def write_config(program, folder, port, site):
    """The program's VorlanConfig.ini, as a new data folder would get it, with the demo server's port, what
    the switches can turn on and the web addresses on the demo's web site."""
    shipped = os.path.join(os.path.dirname(os.path.abspath(program)), "VorlanConfig.ini")
    text = "[netconfig]\ndefault_port=6218\n"
    if os.path.isfile(shipped):
        with open(shipped, encoding="utf-8") as source:
            text = source.read()
    text = set_key(text, "netconfig", "default_port", str(port))
    for key, value in SWITCHES.items():
        text = set_key(text, "ClientSettings", key, value)
    for key, path in WEB_SITES.items():
        text = set_key(text, "WebSites", key, site + path)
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
    given left edge so that the programs stand side by side, and the server's web links asked for (the help
    page and the advertisements). The password is written in the clear form of earlier versions; the program
    takes it once and keeps it protected."""
    with store(folder, "0") as machine:
        set_values(machine, [("last_user", uid), ("login_type", "1"), ("enable_auto_login", "true"),
                             ("more_server_ip", "127.0.0.1"), ("Mcu_server_ipaddr", "127.0.0.1"),
                             ("Mcu_server_port", str(port))])
        machine.execute("INSERT OR REPLACE INTO lists(list, id, text) VALUES('login', ?, ?)",
                        (int(uid), ("INF -tid 'inf_demo' -uid '%s'\n" % uid).encode("ascii")))
    with store(folder, uid) as own:
        set_values(own, [("is_record_passward", "true"), ("verify_password", PASSWORD),
                         ("save_window_pos_x", str(left)), ("save_window_pos_y", "40"),
                         ("save_window_width", "262"), ("save_window_height", "600"),
                         ("enable_web_ad", "true")])


def with_site(value, site):
    """The demo's lists with every "WEB" that leads a text replaced by the web site's address."""
    if isinstance(value, dict):
        return {key: with_site(item, site) for key, item in value.items()}
    if isinstance(value, list):
        return [with_site(item, site) for item in value]
    if isinstance(value, str) and value.startswith("WEB/"):
        return site + value[3:]
    return value


def proc_text(pid, name):
    try:
        with open("/proc/%d/%s" % (pid, name), "rb") as source:
            return source.read()
    except OSError:
        return None


class Programs:
    """The demo's programs: those it started, the new copies they start of themselves and any program started
    with one of the demo's data folders, known by their program file and their VORLAN_HOME. A process is
    named by its pid and its start time, so that a pid used again is not taken for it."""

    def __init__(self, program, folders):
        self.program = os.path.realpath(program)
        self.folders = {os.path.realpath(folder): uid for folder, uid in folders.items()}
        self.started = {}
        self.running = {}
        self.looked_at = set()

    @staticmethod
    def state(pid):
        """(state letter, parent pid, start time) of the process, or None when it is gone."""
        stat = proc_text(pid, "stat")
        if stat is None:
            return None
        fields = stat[stat.rfind(b")") + 2:].split()
        return fields[0], int(fields[1]), fields[19]

    def identity(self, pid):
        state = self.state(pid)
        return None if state is None or state[0] == b"Z" else (pid, state[2])

    def start(self, uid, command, environment, log, folder):
        # In its data folder: what the program keeps in its current folder (the briefcase's documents) lands
        # there, never where the demo was started.
        process = subprocess.Popen(command, env=environment, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True, cwd=folder)
        self.started[process.pid] = process
        self.running[self.identity(process.pid) or (process.pid, b"")] = uid
        say("PROGRAM %s %d" % (uid, process.pid))

    # A copy of the program caught in its exec shows no environment yet: it is looked at again.
    NOT_YET = object()

    def uid_of(self, pid):
        """The demo user whose data folder the process runs with, when it runs the program."""
        try:
            exe = os.readlink("/proc/%d/exe" % pid)
        except OSError:
            return None
        if exe.removesuffix(" (deleted)") != self.program:
            return None
        environment = proc_text(pid, "environ")
        if not environment:
            return self.NOT_YET
        home = next((item[12:] for item in environment.split(b"\0") if item.startswith(b"VORLAN_HOME=")), None)
        if home is None:
            return None
        home = os.fsdecode(home)
        if not os.path.isabs(home):
            try:
                home = os.path.join(os.readlink("/proc/%d/cwd" % pid), home)
            except OSError:
                return None
        return self.folders.get(os.path.realpath(home))

    def follow(self, fixtures):
        """Takes up the programs that started since the last look and waits for the demo's children that
        ended, but the fixtures, whose own objects wait for them."""
        for process in self.started.values():
            process.poll()
        own = os.getpid()
        parents = {pid for pid, _ in self.running}
        seen = set()
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            pid = int(name)
            state = self.state(pid)
            if state is None:
                continue
            if state[0] == b"Z":
                if state[1] == own and pid not in self.started and pid not in fixtures:
                    os.waitpid(pid, os.WNOHANG)
                continue
            key = (pid, state[2])
            seen.add(key)
            # A program's own fork is looked at again once it runs on its own (a new copy of the program).
            if key in self.running or key in self.looked_at or state[1] in parents:
                continue
            uid = self.uid_of(pid)
            if uid is self.NOT_YET:
                continue
            self.looked_at.add(key)
            if uid is not None:
                self.running[key] = uid
                say("PROGRAM %s %d" % (uid, pid))
        self.looked_at &= seen
        self.running = {key: uid for key, uid in self.running.items() if key in seen}

    def any_running(self, fixtures):
        self.follow(fixtures)
        return bool(self.running)

    def stop(self, fixtures):
        """Ends every program, also copies started while the others end."""
        for _ in range(5):
            if not self.any_running(fixtures):
                return
            for pid, _ in self.running:
                signal_process(pid, signal.SIGTERM)
            deadline = time.monotonic() + 10
            while self.any_running(fixtures) and time.monotonic() < deadline:
                time.sleep(0.1)
            for pid, _ in self.running:
                signal_process(pid, signal.SIGKILL)


def signal_process(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


class Demo:
    def __init__(self, args):
        self.args = args
        self.fixtures = []
        self.programs = None
        # Set by the signal handler: no lock may be taken there.
        self.interrupted = False

    def start_servers(self, log):
        pictures = os.path.join(self.args.home, "pictures")
        os.makedirs(pictures)
        site = Fixture("web_site.py", [], log, lifetime=False)
        self.fixtures.append(site)
        address = "http://127.0.0.1:%d" % site.ports["PORT"]
        lists = os.path.join(self.args.home, "lists.json")
        with open(os.path.join(HERE, "demo", "lists.json"), encoding="utf-8") as source:
            filled = with_site(json.load(source), address)
        with open(lists, "w", encoding="utf-8") as target:
            json.dump(filled, target, ensure_ascii=False, indent=1)
        if not self.args.no_briefcase:
            self.start_briefcase(log)
        relay = Fixture("relay_server.py", [], log)
        picture = Fixture("picture_server.py", ["--store", pictures], log)
        self.fixtures += [relay, picture]
        main = Fixture("main_server.py", ["--lists", lists,
                                          "--rooms", os.path.join(HERE, "demo", "rooms.json"),
                                          "--password", PASSWORD, "--udp", "--ofl",
                                          "--tran-port", str(relay.ports["PORT"]),
                                          "--gimg-port", str(picture.ports["PORT"])], log)
        self.fixtures.append(main)
        return main.ports["PORT"], address

    def start_briefcase(self, log):
        try:
            briefcase = Fixture("briefcase_server.py", ["--port", str(BRIEFCASE_PORT)], log)
        except RuntimeError:
            say("note: port %d is taken, so the demo runs no document briefcase (\"我的公文包\")" % BRIEFCASE_PORT)
            return
        briefcase.control(BRIEFCASE_DOCUMENT)
        self.fixtures.append(briefcase)

    def prepare_folder(self, number, uid, port, site):
        folder = os.path.join(self.args.home, uid)
        os.makedirs(folder)
        write_config(self.args.program, folder, port, site)
        seed_user(folder, uid, port, 40 + 300 * number)
        return folder

    def start_program(self, uid, folder):
        environment = dict(os.environ, VORLAN_HOME=folder)
        # A sanitized build would stop at the web engine's own delete through a smaller type (see
        # scripts/test.sh); the user's own sanitizer settings win.
        environment.setdefault("ASAN_OPTIONS", "new_delete_type_mismatch=0")
        # The copies a program starts anew write on where it wrote.
        with open(os.path.join(self.args.home, uid + ".log"), "a") as output:
            self.programs.start(uid, [self.args.program] + self.args.program_arg, environment, output, folder)

    def fixture_pids(self):
        return {fixture.process.pid for fixture in self.fixtures}

    def running(self):
        return not self.interrupted and self.programs.any_running(self.fixture_pids())

    def stop(self):
        if self.programs:
            self.programs.stop(self.fixture_pids())
        for fixture in reversed(self.fixtures):
            fixture.stop()

    def run(self):
        if not os.access(self.args.program, os.X_OK):
            sys.exit("error: no program at %s; build it first (scripts/run.sh --demo does)" % self.args.program)
        if not 2 <= self.args.users <= len(USERS):
            sys.exit("error: --users takes 2 to %d" % len(USERS))
        self.args.program = os.path.abspath(self.args.program)
        home = self.args.home = os.path.abspath(self.args.home)
        if os.path.isdir(home) and os.listdir(home) and not os.path.isfile(os.path.join(home, "server.log")):
            sys.exit("error: %s is not an earlier demo's folder; choose another with --home" % home)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        try:
            ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        except (OSError, AttributeError):
            pass
        with open(os.path.join(self.args.home, "server.log"), "w", encoding="utf-8") as log:
            try:
                port, site = self.start_servers(log)
                say("SERVER %d" % port)
                say("SITE %s" % site.rpartition(":")[2])
                folders = {self.prepare_folder(n, uid, port, site): uid for n, uid in enumerate(USERS)}
                self.programs = Programs(self.args.program, folders)
                started = USERS[:self.args.users]
                for folder, uid in folders.items():
                    if uid in started:
                        self.start_program(uid, folder)
                say("Demo server on 127.0.0.1:%d; users %s, password \"%s\"; the tray menu's \"退出\" in every "
                    "window or Ctrl-C ends the demo." % (port, ", ".join(started), PASSWORD))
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
    parser.add_argument("--users", type=int, default=2, help="how many programs start (2 to %d)" % len(USERS))
    parser.add_argument("--no-briefcase", action="store_true",
                        help="no document briefcase, which takes the fixed port %d" % BRIEFCASE_PORT)
    demo = Demo(parser.parse_args())
    # Ctrl-C and SIGTERM end the wait; the programs and the servers are stopped on the way out.
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda *_: setattr(demo, "interrupted", True))
    demo.run()


if __name__ == "__main__":
    main()
