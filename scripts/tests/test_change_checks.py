"""The checks of a change's lines (format) and sources (clang-tidy) in a small repository of their own: on main
they check its last commit, on a branch everything since it left main, and what they find fails them."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
COPIED = ["scripts/change_base.sh", "scripts/check_format.sh", "scripts/check_tidy.py", "scripts/unity_sources.py",
          ".clang-format", ".clang-tidy"]

GOOD = "int Twice(int value)\n{\n    return value * 2;\n}\n"
BADLY_FORMATTED = "int Thrice(int value) { return value*3; }\n"
# modernize-use-override: an override without its word.
BASE_CLASS = "#pragma once\nstruct Shape {\n    virtual ~Shape() = default;\n    virtual int Area() const;\n};\n"
NO_OVERRIDE = "struct Square : Shape {\n    int Area() const;\n};\n"


class Repository:
    def __init__(self, folder):
        self.root = os.path.join(folder, "repo")
        for rel in COPIED:
            os.makedirs(os.path.dirname(os.path.join(self.root, rel)), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, rel), os.path.join(self.root, rel))
        self.git("init", "-q", "-b", "main")
        self.commit("The checks", {"src/Twice.cpp": GOOD})

    def git(self, *args):
        env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid", GIT_COMMITTER_NAME="t",
                   GIT_COMMITTER_EMAIL="t@example.invalid", GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1")
        return subprocess.run(["git", *args], cwd=self.root, env=env, check=True, capture_output=True,
                              text=True).stdout.strip()

    def write(self, files):
        for rel, text in files.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "a") as f:
                f.write(text)

    def commit(self, message, files):
        self.write(files)
        self.git("add", "-A")
        self.git("commit", "-q", "-m", message)

    def run(self, script, *args, base=None):
        env = {k: v for k, v in os.environ.items() if k != "VOR_CHANGE_BASE"}
        if base:
            env["VOR_CHANGE_BASE"] = base
        done = subprocess.run([os.path.join(self.root, script), *args], cwd=self.root, env=env,
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class ChangeChecksTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="change-checks-")
        self.repo = Repository(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def format_check(self, base=None):
        return self.repo.run("scripts/check_format.sh", base=base)

    def test_on_main_the_last_commit_is_checked(self):
        self.repo.commit("Thrice", {"src/Thrice.cpp": BADLY_FORMATTED})
        status, output = self.format_check()
        self.assertEqual(status, 1)
        self.assertIn("value * 3", output)
        self.repo.commit("Twice again", {"src/Twice.cpp": GOOD})
        self.assertEqual(self.format_check()[0], 0)

    def test_on_main_an_uncommitted_line_is_checked(self):
        self.repo.write({"src/Twice.cpp": BADLY_FORMATTED})
        self.assertEqual(self.format_check()[0], 1)

    def test_on_a_branch_everything_since_main_is_checked(self):
        self.repo.commit("Thrice on main", {"src/Thrice.cpp": BADLY_FORMATTED})
        self.repo.git("checkout", "-q", "-b", "work")
        self.assertEqual(self.format_check()[0], 1)
        self.repo.commit("Once", {"src/Once.cpp": "int Once(int v) { return v; }\n"})
        self.repo.commit("Twice again", {"src/Twice.cpp": GOOD})
        status, output = self.format_check()
        self.assertEqual(status, 1)
        self.assertIn("Once.cpp", output)
        self.assertNotIn("Thrice.cpp", output)

    def test_a_named_base_is_checked_from(self):
        first = self.repo.git("rev-parse", "HEAD")
        self.repo.commit("Thrice", {"src/Thrice.cpp": BADLY_FORMATTED})
        self.repo.commit("Twice again", {"src/Twice.cpp": GOOD})
        self.assertEqual(self.format_check()[0], 0)
        self.assertEqual(self.format_check(base=first)[0], 1)
        status, output = self.format_check(base="no-such-commit")
        self.assertEqual(status, 1)
        self.assertIn("names no commit", output)

    def test_a_commit_without_a_parent_fails_instead_of_checking_nothing(self):
        status, output = self.format_check()
        self.assertEqual(status, 1)
        self.assertIn("HEAD has no parent", output)

    def tidy(self, sources):
        build = os.path.join(self.repo.root, "build")
        os.makedirs(build, exist_ok=True)
        entries = [{"directory": build, "file": os.path.join(self.repo.root, rel),
                    "command": f"clang++ -std=c++20 -I{self.repo.root}/src -c {os.path.join(self.repo.root, rel)}"}
                   for rel in sources]
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump(entries, f)
        return self.repo.run("scripts/check_tidy.py", build)

    def test_tidy_fails_on_a_warning_in_a_changed_source_or_header(self):
        # The shapes' header has a warning of its own before the branch.
        self.repo.commit("Shapes", {"src/Shape.h": BASE_CLASS + NO_OVERRIDE.replace("Square", "Circle"),
                                    "src/Square.h": '#pragma once\n#include "Shape.h"\n',
                                    "src/Square.cpp": '#include "Square.h"\n'})
        self.repo.commit("Notes", {"NOTES": "Shapes.\n"})
        self.repo.git("checkout", "-q", "-b", "work")
        cases = [
            ("a changed source", {"src/Square.cpp": NO_OVERRIDE}, 1),
            ("a changed header, through its source", {"src/Square.h": NO_OVERRIDE}, 1),
            ("a header the change leaves alone", {"src/Square.cpp": "int Unrelated();\n"}, 0),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.repo.git("checkout", "-q", "--", ".")
                self.repo.write(files)
                status, output = self.tidy(["src/Square.cpp", "src/Twice.cpp"])
                self.assertEqual(status, expected, output)
                self.assertIn("1 sources changed", output)
                if expected:
                    self.assertIn("[modernize-use-override", output)
                    self.assertIn("Square", output)

    def test_tidy_passes_over_sources_the_build_does_not_compile(self):
        self.repo.commit("Fuzz", {"fuzz/Fuzz.cpp": NO_OVERRIDE})
        status, output = self.tidy(["src/Twice.cpp"])
        self.assertEqual(status, 0, output)
        self.assertIn("0 sources changed", output)
        self.assertIn("passed over: fuzz/Fuzz.cpp", output)

    def test_tidy_without_the_build_fails(self):
        status, output = self.repo.run("scripts/check_tidy.py", os.path.join(self.repo.root, "build"))
        self.assertEqual(status, 1)
        self.assertIn("configure the build first", output)


if __name__ == "__main__":
    unittest.main()
