#!/usr/bin/env python3
"""The link check on a small tree: links to pages, folders and headings that
are there pass (also a heading named twice, and links written in code are
not links); a missing file, a missing heading and a link that climbs out of
the tree each fail, named with page and line; a tree without links fails."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_links.py"

GUIDE = """# The guide

## Dynamics ready to use

See [the file](../examples/dynamics.cfg), [the folder](../examples/),
[a web page](https://example.org/x.md) and [below](#notes-and-rests-1).

## Notes and rests
## Notes and rests

```
[not a link](nowhere.md)
```
and `[nor this](nowhere.md)`.
"""


def run(*paths):
    p = subprocess.run([sys.executable, str(CHECK), *map(str, paths)],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout


class CheckLinks(unittest.TestCase):
    def tree(self, readme):
        root = pathlib.Path(self.tmp.name)
        (root / "docs").mkdir()
        (root / "examples").mkdir()
        (root / "examples" / "dynamics.cfg").write_text("-sdf,0.8\n")
        (root / "docs" / "tsn.md").write_text(GUIDE)
        (root / "README.md").write_text(readme)
        return root

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_links_that_hold_pass(self):
        root = self.tree("The [guide](docs/tsn.md#dynamics-ready-to-use).\n")
        self.assertEqual(run(root)[0], 0, run(root)[1])

    def test_each_broken_link_is_named(self):
        root = self.tree("[a](docs/gone.md)\n\n[b](docs/tsn.md#no-such-part)\n[c](../outside.md)\n")
        status, out = run(root / "README.md")
        self.assertEqual(status, 1)
        self.assertIn("README.md:1: docs/gone.md: no such file", out)
        self.assertIn("README.md:3: docs/tsn.md#no-such-part: no such heading", out)
        self.assertIn("README.md:4: ../outside.md: no such file", out)

    def test_a_guide_copied_without_its_examples_fails(self):
        root = self.tree("")
        copy = root / "build" / "docs"
        copy.mkdir(parents=True)
        (copy / "tsn.md").write_text(GUIDE)
        status, out = run(copy)
        self.assertEqual(status, 1)
        self.assertIn("tsn.md:5: ../examples/dynamics.cfg: no such file", out)

    def test_pages_without_links_fail(self):
        root = self.tree("no links here\n")
        self.assertEqual(run(root / "README.md")[0], 2)


if __name__ == "__main__":
    unittest.main()
