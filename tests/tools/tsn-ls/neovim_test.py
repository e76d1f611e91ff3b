#!/usr/bin/env python3
"""Debian's Neovim, headless, with its built-in language client: a score
with a mistake opens with it underlined, a hover tells the note, the mended
text loses it, and formatting gives what tsnfmt prints.

usage: neovim_test.py <tsn-ls> <tsnfmt>"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SERVER = TSNFMT = None
HERE = os.path.dirname(os.path.abspath(__file__))


class Neovim(unittest.TestCase):
    def test_the_built_in_client_sees_what_the_server_says(self):
        nvim = shutil.which("nvim")
        if not nvim:
            self.skipTest("Neovim is not installed (apt-get install neovim)")
        with tempfile.TemporaryDirectory() as tmp:
            score = os.path.join(tmp, "song.tsn")
            with open(score, "w") as f:
                f.write("% tune\n[ c1/4 d   xy f|g ]\n")
            out = os.path.join(tmp, "out.json")
            env = dict(os.environ, TSN_LS=SERVER, TSN_SCORE=score, TSN_OUT=out,
                       XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, XDG_STATE_HOME=tmp)
            subprocess.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n",
                            "-c", "luafile " + os.path.join(HERE, "neovim_client.lua")],
                           env=env, timeout=60, check=False, stdin=subprocess.DEVNULL)
            with open(out) as f:
                got = json.load(f)
            self.assertNotIn("error", got)
            opened = got["opened"]
            self.assertEqual(len(opened), 1, opened)
            # The unknown name is underlined where it stands.
            xy = "[ c1/4 d   xy f|g ]".index("xy")
            self.assertEqual((opened[0]["line"], opened[0]["col"], opened[0]["end_col"],
                              opened[0]["severity"]), (1, xy, xy + 2, 1))
            self.assertTrue(opened[0]["message"].startswith("Unknown notename"))
            self.assertIn("MIDI key 60", got["hover"])
            self.assertEqual(got["changed"], [])
            expected = subprocess.run([TSNFMT], input="% tune\n[ c1/4 d   e f|g ]\n",
                                      capture_output=True, text=True, check=True).stdout
            self.assertEqual(got["formatted"], expected.splitlines())


if __name__ == "__main__":
    SERVER, TSNFMT = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
