"""The include check (check_includes.py) on copies of the modules with one
fault planted in each: every kind of fault it exists for is reported with
the file, the line and the edge, under the real allowed_includes.txt; and
the copy as it stands passes."""

import os
import shutil
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
import check_includes  # beside this test, on PYTHONPATH as the test is registered

RULES = check_includes.Rules(os.path.join(HERE, "allowed_includes.txt"))

# (what is planted, the file, the line put after its last include, a fault
# the check must report; {line} is the planted line's number).
CASES = [
    ("a tool includes the dialog", "tools/box-watch/BoxWatch.cpp", '#include "ui/NGaugeDlg.h"',
     'tools/box-watch/BoxWatch.cpp:{line}: tools -> ui (#include "ui/NGaugeDlg.h") '
     "is not an allowed edge"),
    ("a bench includes test code", "bench/InstantRecognizer.h",
     '#include "tests/testbed/Fixtures.h"',
     "bench/InstantRecognizer.h:{line}: bench -> tests/testbed"),
    ("the test bed includes a tool", "tests/testbed/Fixtures.h",
     '#include "tools/servo-sim/ServoDecoder.h"',
     "tests/testbed/Fixtures.h:{line}: tests/testbed -> tools"),
    ("the application reaches the controller through a dialog's header",
     "app/NGaugeApp.cpp", '#include "ui/SettingsDlg.h"',
     "app/NGaugeApp.cpp:{line}: app reaches speech through ui/SettingsDlg.h -> "
     "control/TrainController.h -> speech/"),
    ("a header of the framework includes the resources, unlisted", "framework/Wnd.h",
     '#include "res/resource.h"',
     "framework/Wnd.h:{line}: framework -> res"),
    ("a header of the controller includes a module it lists but does not export",
     "control/WordMatch.h", '#include "framework/Wnd.h"',
     "control: a header includes framework, so control hands it on"),
    ("an include climbs out of its folder", "tools/servo-sim/ServoSim.cpp",
     '#include "../../ui/NGaugeDlg.h"',
     'tools/servo-sim/ServoSim.cpp:{line}: #include "../../ui/NGaugeDlg.h" climbs out'),
    ("the window includes the application object, which includes the window",
     "framework/Wnd.cpp", '#include "framework/WinApp.h"',
     "include circle: framework/WinApp -> framework/Wnd -> framework/WinApp "
     "(framework/WinApp.cpp:4, framework/Wnd.cpp:{line})"),
    ("the file's real path includes the Windows folder's rule, which includes it", "settings/SettingsFile.cpp",
     '#include "settings/SettingsFolder.h"',
     "include circle: settings/SettingsFile -> settings/SettingsFolder -> settings/SettingsFile"),
]


def copy_modules(into):
    for module in check_includes.MODULES:
        shutil.copytree(os.path.join(REPO, module), os.path.join(into, module),
                        ignore=shutil.ignore_patterns("__pycache__"))


def plant(repo, path, text):
    """Puts `text` on a line after the file's last include; its number."""
    full = os.path.join(repo, path)
    with open(full, encoding="utf-8") as f:
        lines = f.read().split("\n")
    last = max(i for i, line in enumerate(lines) if line.startswith("#include"))
    lines.insert(last + 1, text)
    with open(full, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return last + 2


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.repo = tempfile.mkdtemp(prefix="ngauge-layout-")
        self.addCleanup(shutil.rmtree, self.repo)
        copy_modules(self.repo)

    def test_the_tree_as_it_stands_passes(self):
        self.assertEqual(check_includes.check(self.repo, RULES), [])

    def test_each_planted_fault_is_reported(self):
        for what, path, text, fault in CASES:
            with self.subTest(what):
                shutil.rmtree(self.repo)
                copy_modules(self.repo)
                line = plant(self.repo, path, text)
                found = check_includes.check(self.repo, RULES)
                expected = fault.format(line=line)
                self.assertTrue(any(expected in f for f in found),
                                f"{expected!r} not among {found!r}")

    def test_a_dependency_nothing_uses_is_reported(self):
        # The tools' one edge (res) goes when box-watch stops including it.
        path = os.path.join(self.repo, "tools/box-watch/BoxWatch.cpp")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('#include "res/resource.h"\n', ""))
        found = check_includes.check(self.repo, RULES)
        self.assertIn("tools: res is listed, but nothing in tools includes or reaches it", found)


if __name__ == "__main__":
    unittest.main()
