#!/usr/bin/env python3
"""The layering check on small trees: a clean one passes; a cycle, an edge
reached only through another library, a use without a line of its own and
an edge no file has and a stale diagram each fail; a test suite may include what its library uses;
--draw mends the diagram; a test file, a helper of the tests or a script named in another style
than the others of its kind fails naming the name it should have."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"

# app stands on lib, lib on core; tests/app tests app.
LIST = "lib_core:\nlib_lib: lib_core\nlib_app: lib_lib\n"
BUILD = "core lib_core: \nlib lib_lib: lib_core\napp lib_app: lib_lib\ntests/app test_app: lib_app\n"
DIAGRAM = "\n\n    app   ->  lib\n    lib   ->  core\n    core\n\n"
BEGIN = "<!-- the layers, drawn from cmake/layers.txt by scripts/check_layers.py --draw -->"
END = "<!-- end of the layers -->"
FILES = {
    "core/Core.h": "#pragma once\n",
    "lib/Lib.h": '#include "core/Core.h"\n',
    "app/App.cpp": '#include "lib/Lib.h"\n',
    "tests/app/AppTest.cpp": '#include "app/App.h"\n#include "core/Core.h"\n',
    "app/App.h": "#pragma once\n",
    # Names in the style of their kind.
    "tests/app/app_test.cpp": '#include "app/App.h"\nTEST(App, Runs) {}\n',
    "scripts/ci_app.sh": "#!/bin/sh\n",
    "scripts/app_check.py": "",
    "web/test/app-page.test.mjs": "",
}


def run(root, *extra):
    p = subprocess.run([sys.executable, str(CHECK), str(root), str(root / "build" / "layers.txt"),
                        *extra], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout


class CheckLayersTest(unittest.TestCase):
    def tree(self, layers=LIST, diagram=DIAGRAM, files=None):
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        for rel, text in {"cmake/layers.txt": layers, "build/layers.txt": BUILD,
                          "docs/architecture.md": "# A\n" + BEGIN + diagram + END + "\n",
                          **FILES, **(files or {})}.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        return root

    def test_clean_tree_passes(self):
        code, out = run(self.tree())
        self.assertEqual(code, 0, out)
        self.assertIn("6 files checked, 0 problems", out)

    def test_faults_fail_naming_the_fault(self):
        cases = [
            ("cycle", dict(layers="lib_core: lib_app\nlib_lib: lib_core\nlib_app: lib_lib\n"),
             "the libraries make a cycle: lib_core -> lib_app -> lib_lib -> lib_core"),
            ("edge only through another library",
             dict(files={"app/App.cpp": '#include "lib/Lib.h"\n#include "core/Core.h"\n'}),
             'app/App.cpp: includes "core/Core.h" from core/, but the line of lib_app in '
             "cmake/layers.txt does not name lib_core"),
            ("upward edge", dict(files={"core/Core.cpp": '#include "app/App.h"\n'}),
             "the line of lib_core in cmake/layers.txt does not name lib_app"),
            ("use without a line", dict(layers=LIST + "lib_x: lib_gone\n"),
             "lib_x uses lib_gone, which has no line of its own"),
            ("edge the code does not have", dict(layers=LIST.replace("lib_app: lib_lib", "lib_app: lib_lib lib_core")),
             "lib_app names lib_core, but no file of app/ includes from it"),
            ("stale diagram", dict(diagram="\n\n    app   ->  core\n\n"),
             "the diagram is not the one of cmake/layers.txt"),
            ("test file in CamelCase", dict(files={"tests/app/AppLoopTest.cpp": "TEST_F(AppLoop, Ends) {}\n"}),
             "tests/app/AppLoopTest.cpp: should be named app_loop_test.cpp"),
            ("test file without _test", dict(files={"tests/app/loops.cpp": "TEST(Loops, End) {}\n"}),
             "tests/app/loops.cpp: should be named loops_test.cpp"),
            ("helper of the tests in snake_case", dict(files={"tests/app/app_fixture.h": "#pragma once\n"}),
             "tests/app/app_fixture.h: should be named AppFixture.h"),
            ("shell script in kebab-case", dict(files={"scripts/ci-app-web.sh": "#!/bin/sh\n"}),
             "scripts/ci-app-web.sh: should be named ci_app_web.sh"),
            ("Python script in CamelCase", dict(files={"tests/scripts/CheckApp.py": ""}),
             "tests/scripts/CheckApp.py: should be named check_app.py"),
            ("JavaScript test in snake_case", dict(files={"web/test/app_page_test.mjs": ""}),
             "web/test/app_page_test.mjs: should be named app-page.test.mjs"),
        ]
        for name, tree, message in cases:
            with self.subTest(name):
                code, out = run(self.tree(**tree))
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_draw_mends_the_diagram_and_keeps_the_page(self):
        root = self.tree(layers="lib_core:\nlib_lib: lib_core\nlib_app: lib_lib lib_core\n",
                         diagram="\n\nold\n\n",
                         files={"app/App.cpp": '#include "lib/Lib.h"\n#include "core/Core.h"\n'})
        self.assertEqual(run(root)[0], 1)
        code, out = run(root, "--draw")
        self.assertEqual(code, 0, out)
        # The edge app -> core is implied by app -> lib -> core: not drawn.
        self.assertEqual((root / "docs/architecture.md").read_text(),
                         "# A\n" + BEGIN + DIAGRAM + END + "\n")
        self.assertEqual(run(root)[0], 0)


if __name__ == "__main__":
    unittest.main()
