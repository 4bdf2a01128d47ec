"""The floor check over a small tree of its own: each rule catches a breach, and a check that reads nothing fails."""
import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_layers  # noqa: E402

# A tree that keeps every rule. The video display's view is the peer code's one allowed widget.
TREE = {
    "CLIENT/common/Record.h": "#pragma once\n#include <string>\n",
    "CLIENT/common/Record.cpp": '#include "Record.h"\n',
    "CLIENT/protocol/Wire.h": '#pragma once\n#include "Record.h"\n',
    "CLIENT/protocol/Wire.cpp": '#include "Wire.h"\n',
    "CLIENT/uikit/SkinDialog.h": "#pragma once\n#include <QDialog>\nclass CSkinDialog : public QDialog {\n};\n",
    "CLIENT/uikit/SkinDialog.cpp": '#include "SkinDialog.h"\n',
    "CLIENT/peer/transport/Channel.cpp": '#include "Wire.h"\n#include <QObject>\n',
    "CLIENT/peer/media/VideoFrameView.h": "#pragma once\n#include <QWidget>\n",
    "CLIENT/peer/media/VideoDisplay.cpp": '#include "VideoFrameView.h"\n',
    "CLIENT/chat/ChatDlg.h": '#pragma once\n#include "SkinDialog.h"\nclass CChatDlg final : public CSkinDialog {\n};\n',
    "CLIENT/chat/ChatDlg.cpp": '#include "ChatDlg.h"\n#include "Wire.h"\n',
    "CLIENT/meeting/RoomDlg.h": '#pragma once\n#include "ChatDlg.h"\n',
    "CLIENT/meeting/RoomDlg.cpp": '#include "RoomDlg.h"\n',
    "CLIENT/session/UserLists.h": '#pragma once\n#include "Record.h"\n',
    "CLIENT/session/UserLists.cpp": '#include "UserLists.h"\n#include "Wire.h"\n',
    "CLIENT/shell/mainwindow/MainDlg.h":
        '#pragma once\n#include "SkinDialog.h"\nclass CMainDlg\n    : public CSkinDialog\n{\n};\n',
    "CLIENT/shell/mainwindow/MainDlg.cpp": '#include "MainDlg.h"\n#include "CallController.h"\n',
    "CLIENT/shell/calls/CallWindow.h":
        "#pragma once\n#include <QWidget>\nclass CCallWindow final : public QWidget {\n};\n",
    "CLIENT/shell/calls/CallController.h": "#pragma once\nclass CCallWindow;\nclass CCallController {\n};\n",
    "CLIENT/shell/calls/CallController.cpp": '#include "CallController.h"\n#include "CallWindow.h"\n',
    "CLIENT/shell/contacts/ContactList.cpp": '#include "CallController.h"\n#include "RoomDlg.h"\n',
    "CLIENT/shell/app/main.cpp": '#include "MainDlg.h"\n',
    "CLIENT/shell/tests/MainDlgTest.cpp": '#include "MainDlg.h"\n#include "CallWindow.h"\n',
}

QT = {
    "QtCore/QObject": '#include "qobject.h"\n',
    "QtCore/qobject.h": "class QObject {\n};\n",
    "QtWidgets/QWidget": '#include "qwidget.h"\n',
    "QtWidgets/qwidget.h": "class Q_WIDGETS_EXPORT QWidget : public QObject, public QPaintDevice\n{\n};\n",
    "QtWidgets/QDialog": '#include "qdialog.h"\n',
    "QtWidgets/qdialog.h": "class Q_WIDGETS_EXPORT QDialog : public QWidget\n{\n};\n",
}

LINKS = [
    ("common", "STATIC_LIBRARY", "CLIENT/common", ""),
    ("protocol", "STATIC_LIBRARY", "CLIENT/protocol", "common Qt6::Core"),
    ("uikit", "STATIC_LIBRARY", "CLIENT/uikit", "Qt6::Widgets"),
    ("peer_transport", "STATIC_LIBRARY", "CLIENT/peer/transport", "protocol"),
    ("peer_media", "STATIC_LIBRARY", "CLIENT/peer/media", "Qt6::Widgets"),
    ("chat", "STATIC_LIBRARY", "CLIENT/chat", "uikit $<LINK_ONLY:protocol>"),
    ("meeting", "STATIC_LIBRARY", "CLIENT/meeting", "chat"),
    ("session", "STATIC_LIBRARY", "CLIENT/session", "protocol"),
    ("shell", "STATIC_LIBRARY", "CLIENT/shell", "meeting chat session"),
    ("shell_tests", "EXECUTABLE", "CLIENT/shell", "shell"),
    ("Vorlan", "EXECUTABLE", "CLIENT/shell/app", "shell"),
]


class Fixture:
    def __init__(self, folder):
        self.root = os.path.join(folder, "tree")
        self.build = os.path.join(folder, "build")
        self.qt = os.path.join(folder, "qt")
        self.files = dict(TREE)
        self.links = list(LINKS)
        self.entries = None
        # Like a unity build: one compile command for a file that includes every source.
        self.unity = False

    def write(self):
        for base, files in ((self.root, self.files), (self.qt, QT)):
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(base, rel)), exist_ok=True)
                with open(os.path.join(base, rel), "w") as f:
                    f.write(text)
        os.makedirs(self.build, exist_ok=True)
        folders = sorted({os.path.dirname(rel) for rel in self.files if rel.startswith("CLIENT/")})
        flags = " ".join(f"-I{os.path.join(self.root, d)}" for d in folders)
        flags += f" -isystem {self.qt}/QtWidgets -isystem {self.qt}/QtCore -isystem {self.qt}"
        entries = self.entries
        if entries is None and self.unity:
            unity = os.path.join(self.build, "CLIENT/CMakeFiles/all.dir/Unity/unity_0_cxx.cxx")
            os.makedirs(os.path.dirname(unity), exist_ok=True)
            with open(unity, "w") as f:
                f.write("".join(f'#include "{os.path.join(self.root, rel)}"\n'
                                for rel in sorted(self.files) if rel.endswith(".cpp")))
            entries = [{"directory": self.build, "file": unity, "command": f"clang++ {flags} -c {unity}"}]
        if entries is None:
            entries = [{"directory": self.build, "file": os.path.join(self.root, rel),
                        "command": f"clang++ {flags} -c {os.path.join(self.root, rel)}"}
                       for rel in sorted(self.files) if rel.endswith(".cpp")]
        with open(os.path.join(self.build, "compile_commands.json"), "w") as f:
            json.dump(entries, f)
        if self.links is not None:
            with open(os.path.join(self.build, "vor_link_graph.txt"), "w") as f:
                for name, kind, folder, linked in self.links:
                    f.write(f"{name}\t{kind}\t{os.path.join(self.root, folder)}\t{linked}\n")

    def check(self, *options):
        self.write()
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = check_layers.main(["--root", self.root, *options, self.build])
        return status, out.getvalue(), err.getvalue()


def add_include(fixture, rel, line):
    fixture.files[rel] += line + "\n"


def add_link(fixture, name, linked):
    fixture.links = [(n, k, d, f"{l} {linked}" if n == name else l) for n, k, d, l in fixture.links]


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="check-layers-")
        self.fixture = self.new_fixture()

    def tearDown(self):
        self.folder.cleanup()

    def new_fixture(self):
        return Fixture(tempfile.mkdtemp(dir=self.folder.name))

    def test_a_tree_that_keeps_the_rules_passes(self):
        for options in ([], ["--shell-windows"]):
            with self.subTest(options=options):
                status, _, err = self.fixture.check(*options)
                self.assertEqual((status, err), (0, ""))

    def test_each_rule_catches_a_breach(self):
        cases = [
            ("a lower floor includes a higher one",
             lambda f: add_include(f, "CLIENT/common/Record.cpp", '#include "Wire.h"'),
             "CLIENT/common/Record.cpp:2: includes CLIENT/protocol/Wire.h (common -> protocol)"),
            ("a lower floor links a higher one", lambda f: add_link(f, "protocol", "chat"),
             "protocol (CLIENT/protocol) links chat (protocol -> features)"),
            ("libraries link in a cycle", lambda f: add_link(f, "common", "$<TARGET_NAME:common_extra>") or
             f.links.append(("common_extra", "STATIC_LIBRARY", "CLIENT/common", "common")),
             "link cycle: common -> common_extra -> common"),
            ("chat includes a conference header",
             lambda f: add_include(f, "CLIENT/chat/ChatDlg.cpp", '#include "RoomDlg.h"'),
             "CLIENT/chat/ChatDlg.cpp:3: includes CLIENT/meeting/RoomDlg.h (chat never reaches the conference"),
            ("a chat header includes a conference header",
             lambda f: add_include(f, "CLIENT/chat/ChatDlg.h", '#include "RoomDlg.h"'),
             "CLIENT/chat/ChatDlg.h:5: includes CLIENT/meeting/RoomDlg.h (chat never reaches"),
            ("chat links the conference library", lambda f: add_link(f, "chat", "meeting"),
             "chat (CLIENT/chat) links meeting (chat never reaches the conference code)"),
            ("the peer code includes Qt's widgets",
             lambda f: add_include(f, "CLIENT/peer/transport/Channel.cpp", "#include <QDialog>"),
             "CLIENT/peer/transport/Channel.cpp:3: includes <QDialog> of Qt's widgets (the peer code never"),
            ("the peer code includes our widgets",
             lambda f: add_include(f, "CLIENT/peer/transport/Channel.cpp", '#include "SkinDialog.h"'),
             "CLIENT/peer/transport/Channel.cpp:3: includes CLIENT/uikit/SkinDialog.h (the peer code never"),
            ("the peer code links our widgets", lambda f: add_link(f, "peer_transport", "uikit"),
             "peer_transport (CLIENT/peer/transport) links uikit (the peer code never reaches a widget)"),
            ("the session includes the shell",
             lambda f: add_include(f, "CLIENT/session/UserLists.cpp", '#include "MainDlg.h"'),
             "CLIENT/session/UserLists.cpp:3: includes CLIENT/shell/mainwindow/MainDlg.h (session -> shell)"),
            ("the session includes our widgets",
             lambda f: add_include(f, "CLIENT/session/UserLists.h", '#include "SkinDialog.h"'),
             "CLIENT/session/UserLists.h:3: includes CLIENT/uikit/SkinDialog.h (the session never reaches a widget)"),
            ("the session includes Qt's widgets",
             lambda f: add_include(f, "CLIENT/session/UserLists.cpp", "#include <QWidget>"),
             "CLIENT/session/UserLists.cpp:3: includes <QWidget> of Qt's widgets (the session never"),
            ("the session links the shell", lambda f: add_link(f, "session", "shell"),
             "session (CLIENT/session) links shell (session -> shell)"),
        ]
        for name, breach, fault in cases:
            with self.subTest(name):
                self.fixture = self.new_fixture()
                breach(self.fixture)
                status, _, err = self.fixture.check()
                self.assertEqual(status, 1)
                self.assertIn(fault, err)

    def test_a_shell_folder_including_another_ones_window_fails_when_asked(self):
        # Directly from the widgets, and through a class of our own over Qt's dialog.
        add_include(self.fixture, "CLIENT/shell/contacts/ContactList.cpp", '#include "CallWindow.h"')
        add_include(self.fixture, "CLIENT/shell/contacts/ContactList.cpp", '#include "MainDlg.h"')
        status, _, err = self.fixture.check()
        self.assertEqual((status, err), (0, ""))
        status, _, err = self.fixture.check("--shell-windows")
        self.assertEqual(status, 1)
        self.assertIn("ContactList.cpp:3: includes CLIENT/shell/calls/CallWindow.h, a window of shell/calls", err)
        self.assertIn("ContactList.cpp:4: includes CLIENT/shell/mainwindow/MainDlg.h, a window of shell/mainwindow",
                      err)

    def test_the_count_of_shell_window_includes_is_per_pair_of_folders_and_does_not_fail(self):
        add_include(self.fixture, "CLIENT/shell/contacts/ContactList.cpp", '#include "CallWindow.h"')
        self.fixture.files["CLIENT/shell/contacts/ContactList.h"] = '#pragma once\n#include "CallWindow.h"\n'
        self.fixture.files["CLIENT/shell/contacts/ContactList.cpp"] += '#include "ContactList.h"\n'
        add_include(self.fixture, "CLIENT/shell/calls/CallController.cpp", '#include "MainDlg.h"')
        status, out, _ = self.fixture.check("--count-shell-windows")
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines(), [
            "3 includes of another shell folder's window, 2 pairs of folders:",
            "    2  contacts -> calls",
            "    1  calls -> mainwindow",
        ])

    def test_the_sources_of_a_unity_build_are_read(self):
        self.fixture.unity = True
        add_include(self.fixture, "CLIENT/common/Record.cpp", '#include "Wire.h"')
        add_include(self.fixture, "CLIENT/shell/contacts/ContactList.cpp", '#include "CallWindow.h"')
        status, _, err = self.fixture.check()
        self.assertEqual(status, 1)
        self.assertIn("CLIENT/common/Record.cpp:2: includes CLIENT/protocol/Wire.h (common -> protocol)", err)
        status, out, _ = self.fixture.check("--count-shell-windows")
        self.assertIn("    1  contacts -> calls", out.splitlines())

    def test_a_check_that_reads_nothing_fails(self):
        def no_chat(f):
            f.files = {rel: text for rel, text in f.files.items() if not rel.startswith("CLIENT/chat/")}
            f.files["CLIENT/meeting/RoomDlg.h"] = "#pragma once\n"

        def no_window(f):
            f.files["CLIENT/shell/mainwindow/MainDlg.h"] = "#pragma once\nclass CMainDlg {\n};\n"
            f.files["CLIENT/shell/calls/CallWindow.h"] = "#pragma once\nclass CCallWindow {\n};\n"

        cases = [
            ("no compile commands", lambda f: setattr(f, "entries", []), [], "0 compile commands"),
            ("compile commands only for tests",
             lambda f: setattr(f, "entries", [{"directory": f.build, "file": os.path.join(f.root, "tests/a.cpp"),
                                               "command": "clang++ -c tests/a.cpp"}]), [], "none for a library"),
            ("no include lines",
             lambda f: setattr(f, "files", {rel: "int x;\n" for rel in f.files}), [], "no include line"),
            ("no link graph", lambda f: setattr(f, "links", None), [], "vor_link_graph.txt: configure"),
            ("a link graph of programs only",
             lambda f: setattr(f, "links", [l for l in f.links if l[1] == "EXECUTABLE"]), [], "names no library"),
            ("a rule meets no file of its folder", no_chat, [], "met no file of CLIENT/chat"),
            ("no window in the shell", no_window, ["--count-shell-windows"], "found no window"),
        ]
        for name, emptied, options, reason in cases:
            with self.subTest(name):
                self.fixture = self.new_fixture()
                emptied(self.fixture)
                status, _, err = self.fixture.check(*options)
                self.assertEqual(status, 1)
                self.assertIn(reason, err)
                self.assertIn("nothing was checked", err)

    def test_no_build_folder_fails(self):
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            status = check_layers.main(["--root", self.folder.name, os.path.join(self.folder.name, "none")])
        self.assertEqual(status, 1)
        self.assertIn("configure the build first; nothing was checked", err.getvalue())


if __name__ == "__main__":
    unittest.main()
