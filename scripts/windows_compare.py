#!/usr/bin/env python3
"""The Windows programs under Wine against the Linux build, score by score.

    scripts/windows_compare.py LINUX_DIR WINDOWS_DIR WORK [--count N]

LINUX_DIR holds tsn2midi and mididump, WINDOWS_DIR tsn2midi.exe and
mididump.exe. The scores are those of `scripts/corpus.py make` (the
examples, the guide's blocks, the fuzz seeds and N random, hostile and
broken scores) and a copy of every example and guide block with CR LF line
ends. Each is converted under two option sets by both builds; the MIDI file,
standard output, standard error, the log file and the exit status must be
the same (the Windows text after CR LF -> LF, the line ends it writes). The
examples are converted a second time over their first output (the file is
replaced) and listed with mididump. All Windows runs go through one batch
file in one Wine session, since starting Wine costs about a second. Then an
example is converted under a file name with non-ASCII characters. Exit
status 0 when everything agrees.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OPTION_SETS = [[], ["-0", "-sm", "-st96", "-lsong.log"]]
UNICODE_NAME = "chanson-\u00e9t\u00e9-\u266a"


# The banner's line that names the guide, and the line before it.
GUIDE_LINE = re.compile(rb"(more about the tesra music notation in the guide:\n)[^\n]*\n")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Run:
    """One score under one option set, in a folder of its own for each build."""

    def __init__(self, work, index, score, options, example):
        self.name = os.path.basename(score)[:-4] + " " + " ".join(options)
        self.options = options
        self.example = example
        self.dirs = {}
        for build in ("linux", "windows"):
            d = os.path.join(work, build, str(index))
            os.makedirs(d)
            shutil.copy(score, os.path.join(d, "song.tsn"))
            self.dirs[build] = d


def run_linux(run, linux_dir):
    d = run.dirs["linux"]
    steps = [("", [os.path.join(linux_dir, "tsn2midi")] + run.options + ["song"])]
    if run.example:
        steps.append(("2", steps[0][1]))
        steps.append(("dump", [os.path.join(linux_dir, "mididump"), "song.mid"]))
    for suffix, cmd in steps:
        try:
            p = subprocess.run(cmd, cwd=d, capture_output=True, timeout=120,
                               stdin=subprocess.DEVNULL)
            status, out, err = p.returncode, p.stdout, p.stderr
        except subprocess.TimeoutExpired:
            status, out, err = "timeout", b"", b""
        for name, data in (("out", out), ("err", err), ("status", str(status).encode())):
            with open(os.path.join(d, name + suffix + ".txt"), "wb") as f:
                f.write(data)
        if suffix == "" and run.example and os.path.exists(os.path.join(d, "song.mid")):
            shutil.copy(os.path.join(d, "song.mid"), os.path.join(d, "first.mid"))


def batch_for(runs, windows_dir):
    exe = windows_path(os.path.join(windows_dir, "tsn2midi.exe"))
    dump = windows_path(os.path.join(windows_dir, "mididump.exe"))
    lines = ["@echo off"]
    for run in runs:
        args = " ".join(run.options + ["song"])
        lines.append('cd /d "%s"' % windows_path(run.dirs["windows"]))
        # A redirection in front: "echo 1>file" would redirect handle 1.
        lines.append('"%s" %s >out.txt 2>err.txt' % (exe, args))
        lines.append(">status.txt echo %ERRORLEVEL%")
        if run.example:
            lines.append("if exist song.mid copy /y song.mid first.mid >nul")
            lines.append('"%s" %s >out2.txt 2>err2.txt' % (exe, args))
            lines.append(">status2.txt echo %ERRORLEVEL%")
            lines.append('"%s" song.mid >outdump.txt 2>errdump.txt' % dump)
            lines.append(">statusdump.txt echo %ERRORLEVEL%")
    return "\r\n".join(lines) + "\r\n"


def compare(run):
    """The differences of one run, as lines."""
    lin, win = run.dirs["linux"], run.dirs["windows"]
    problems = []

    def text(d, name, windows):
        data = read(os.path.join(d, name))
        if data is not None and windows:
            data = data.replace(b"\r\n", b"\n")
        if data is not None:
            # Each system's banner names its own guide (guide_check).
            data = GUIDE_LINE.sub(b"\\1<guide>\n", data)
        return data

    def status(d, name, windows):
        data = read(os.path.join(d, name))
        return data.strip() if data is not None else None

    files = [("song.mid" if not run.example else "first.mid", False)]
    files += [("song.log", True)]
    suffixes = [""] + (["2", "dump"] if run.example else [])
    for suffix in suffixes:
        files += [("out%s.txt" % suffix, True), ("err%s.txt" % suffix, True)]
    if run.example:
        files.append(("song.mid", False))
    for name, is_text in files:
        a = text(lin, name, False) if is_text else read(os.path.join(lin, name))
        b = text(win, name, True) if is_text else read(os.path.join(win, name))
        if a != b:
            problems.append("%s: %s differs (%s vs %s bytes)" % (
                run.name, name, "none" if a is None else len(a), "none" if b is None else len(b)))
    for suffix in suffixes:
        a = status(lin, "status%s.txt" % suffix, False)
        b = status(win, "status%s.txt" % suffix, True)
        if a != b:
            problems.append("%s: exit status%s %r vs %r" % (run.name, suffix, a, b))
    leftovers = [f for f in os.listdir(win) if f.endswith(".tmp")]
    if leftovers:
        problems.append("%s: temporary files left: %s" % (run.name, leftovers))
    return problems


def wine(args, cwd, env, timeout):
    return subprocess.run(["wine"] + args, cwd=cwd, env=env, capture_output=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def unicode_name_check(work, linux_dir, windows_dir, env):
    """A score and its output whose names hold non-ASCII characters."""
    d = os.path.join(work, "unicode")
    os.makedirs(d)
    example = os.path.join(HERE, "..", "examples", "ode-to-joy.tsn")
    shutil.copy(example, os.path.join(d, "song.tsn"))
    shutil.copy(example, os.path.join(d, UNICODE_NAME + ".tsn"))
    subprocess.run([os.path.join(linux_dir, "tsn2midi"), "song"], cwd=d,
                   capture_output=True, check=True)
    p = wine([os.path.join(windows_dir, "tsn2midi.exe"), UNICODE_NAME], d, env, 120)
    problems = []
    expected = read(os.path.join(d, "song.mid"))
    got = read(os.path.join(d, UNICODE_NAME + ".mid"))
    if p.returncode != 0 or got != expected:
        problems.append("non-ASCII name: status %d, output %s" % (
            p.returncode, "missing" if got is None else "differs" if got != expected else "same"))
    converting = ("converting '%s.tsn' to '%s.mid'" % (UNICODE_NAME, UNICODE_NAME)).encode()
    if converting not in p.stdout:
        problems.append("non-ASCII name: the names are not printed as given")
    return problems


def guide_check(work, windows_dir, env):
    """The Windows banner names the guide in docs beside the program, as the
    zip puts it."""
    p = wine([os.path.join(windows_dir, "tsn2midi.exe")], work, env, 120)
    match = GUIDE_LINE.search(p.stdout.replace(b"\r\n", b"\n"))
    want = (windows_path(windows_dir) + "\\docs\\tsn.md").encode()
    got = p.stdout.replace(b"\r\n", b"\n")[match.end(1):match.end() - 1] if match else b""
    if got.lower() != want.lower():
        return ["banner: the guide is named %r, not %r" % (got, want)]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("linux_dir")
    parser.add_argument("windows_dir")
    parser.add_argument("work")
    parser.add_argument("--count", type=int, default=300)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    args.linux_dir = os.path.abspath(args.linux_dir)
    args.windows_dir = os.path.abspath(args.windows_dir)
    scores_dir = os.path.join(work, "scores")
    subprocess.run([sys.executable, os.path.join(HERE, "corpus.py"), "make", scores_dir,
                    "--count", str(args.count), "--tokens", str(args.count // 2)], check=True,
                   stdout=subprocess.DEVNULL)
    scores = sorted(os.path.join(scores_dir, f) for f in os.listdir(scores_dir))
    for score in list(scores):
        base = os.path.basename(score)
        if base.startswith(("ex-", "guide-")):
            crlf_score = os.path.join(scores_dir, "crlf-" + base)
            with open(score, "rb") as f, open(crlf_score, "wb") as g:
                g.write(crlf(f.read()))
            scores.append(crlf_score)

    runs = []
    for score in scores:
        example = os.path.basename(score).startswith("ex-")
        for options in OPTION_SETS:
            runs.append(Run(work, len(runs), score, options, example))

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        list(pool.map(lambda r: run_linux(r, args.linux_dir), runs))

    env = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.setdefault("WINEPREFIX", os.path.join(work, "wineprefix"))
    batch = os.path.join(work, "run.bat")
    with open(batch, "w", newline="") as f:
        f.write(batch_for(runs, args.windows_dir))
    p = wine(["cmd", "/c", windows_path(batch)], work, env, 1800)
    if p.returncode != 0:
        sys.stderr.write(p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace"))
    # Status 9009 is the command interpreter's "not recognized": now and then
    # Wine's cmd fails to start a program at all. Those runs go once more.
    again = [r for r in runs if any(
        (read(os.path.join(r.dirs["windows"], "status%s.txt" % s)) or b"").strip() == b"9009"
        for s in ("", "2", "dump"))]
    if again:
        for r in again:
            d = r.dirs["windows"]
            for f in os.listdir(d):
                if f != "song.tsn":
                    os.remove(os.path.join(d, f))
        with open(batch, "w", newline="") as f:
            f.write(batch_for(again, args.windows_dir))
        wine(["cmd", "/c", windows_path(batch)], work, env, 1800)
        print("windows: %d runs that Wine did not start went again" % len(again))

    problems = []
    for run in runs:
        problems += compare(run)
    problems += unicode_name_check(work, args.linux_dir, args.windows_dir, env)
    problems += guide_check(work, args.windows_dir, env)
    for line in problems:
        print(line)
    print("windows: %d runs of %d scores under Wine, %d differences" % (
        len(runs), len(scores), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
