"""The check of a change's lines (format) in a small repository of its own: on main it checks the last commit,
on a branch everything since it left main, and what it finds fails it."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
COPIED = ["scripts/change_base.sh", "scripts/check_format.sh", ".clang-format"]

GOOD = "int Twice(int value)\n{\n    return value * 2;\n}\n"
BADLY_FORMATTED = "int Thrice(int value) { return value*3; }\n"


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


if __name__ == "__main__":
    unittest.main()
