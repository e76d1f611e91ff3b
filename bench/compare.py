#!/usr/bin/env python3
"""Side-by-side speed of tsn2midi, the nearest peer and a baseline loop.

    bench/compare.py [--build DIR] [--quick]

The same random music is written as a TSN score and as an ABC tune; each
size is converted by build/tsn2midi, by abc2midi (Debian's abcmidi) when it
is installed, and by build/bench/bench_baseline_loop (a tight loop that
writes the same bytes as tsn2midi for one sequence of plain notes; its
output is compared with tsn2midi's byte for byte). Runs are paired: the
programs take turns, so a busy machine slows all of them alike. The table
gives the median wall time, the peak memory and the ratios.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

NAMES = ["c", "d", "e", "f", "g", "a", "h"]
ABC = ["C", "D", "E", "F", "G", "A", "B"]


def write_music(folder, name, notes, voices):
    rng = random.Random(notes * 31 + voices)
    per_voice = notes // voices
    tsn_seqs, abc_voices = [], []
    for v in range(voices):
        tsn, abc = [], []
        for i in range(per_voice):
            k, octave, div = rng.randrange(7), rng.choice([0, 1]), rng.choice([4, 8])
            tsn.append("%s%d/%d" % (NAMES[k], octave + 1, div))
            abc.append((ABC[k] if octave == 0 else ABC[k].lower()) + ("" if div == 8 else "2"))
            if i % 8 == 7:
                tsn.append("|")
                abc.append("|")
        tsn_seqs.append("[ " + " ".join(tsn) + " ]")
        abc_voices.append("V:%d\n%s\n" % (v + 1, " ".join(abc)))
    score = tsn_seqs[0] + "\n" if voices == 1 else "{ " + ",\n".join(tsn_seqs) + " }\n"
    with open(os.path.join(folder, name + ".tsn"), "w") as f:
        f.write(score)
    with open(os.path.join(folder, name + ".abc"), "w") as f:
        f.write("X:1\nT:bench\nM:4/4\nL:1/8\nQ:1/4=100\nK:C\n" + "".join(abc_voices))


def peak_memory(cmd, cwd):
    """The program's peak memory in bytes, measured by /usr/bin/time (a
    child of this process would count this process's memory too)."""
    if not os.path.exists("/usr/bin/time"):
        return None
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    return int(p.stderr.strip().splitlines()[-1]) * 1024


def run_once(cmd, cwd):
    null = os.open(os.devnull, os.O_WRONLY)
    here = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(cmd[0], cmd, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(here)
        os.close(null)
    return elapsed, os.waitstatus_to_exitcode(status)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--quick", action="store_true", help="fewer runs and sizes")
    args = ap.parse_args()
    tsn2midi = os.path.join(args.build, "tsn2midi")
    baseline = os.path.join(args.build, "bench", "bench_baseline_loop")
    peer = shutil.which("abc2midi")
    for program in (tsn2midi, baseline):
        if not os.path.exists(program):
            sys.exit("build it first: %s is missing" % program)
    cases = [("100 notes", 100, 1, 500), ("10k notes", 10000, 1, 30), ("50k notes", 50000, 1, 15),
             ("500k notes, 10 voices", 500000, 10, 5), ("1M notes", 1000000, 1, 5),
             ("4M notes", 4000000, 1, 3)]
    if args.quick:
        cases = [(c[0], c[1], c[2], max(3, c[3] // 10)) for c in cases[:5]]
    print("| score | tsn2midi | peer (abc2midi) | baseline loop | tsn2midi / peer | tsn2midi / baseline "
          "| tsn2midi memory |")
    print("|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for label, notes, voices, runs in cases:
            write_music(folder, "s", notes, voices)
            programs = {"tsn": [tsn2midi, "s"]}
            if peer:
                programs["peer"] = [peer, "s.abc", "-o", "peer.mid"]
            if voices == 1:
                programs["base"] = [baseline, "s.tsn", "base.mid"]
            times = {k: [] for k in programs}
            for _ in range(runs):
                for key, cmd in list(programs.items()):
                    t, code = run_once(cmd, folder)
                    if code != 0 and key == "peer":
                        # The peer cannot convert this size: it is left out.
                        del programs[key], times[key]
                        continue
                    if code != 0:
                        sys.exit("%s failed on %s" % (cmd[0], label))
                    times[key].append(t)
            memory = peak_memory(programs["tsn"], folder)
            if "base" in programs:
                with open(os.path.join(folder, "s.mid"), "rb") as a, \
                        open(os.path.join(folder, "base.mid"), "rb") as b:
                    if a.read() != b.read():
                        sys.exit("the baseline loop wrote other bytes than tsn2midi for " + label)
            med = {k: statistics.median(v) for k, v in times.items()}

            def cell(key):
                return "%.4f s" % med[key] if key in med else "-"

            def ratio(key):
                return "%.2f" % (med["tsn"] / med[key]) if key in med else "-"

            peak = "-" if memory is None else "%.1f MB (%.0f B/note)" % (memory / 1e6, memory / notes)
            print("| %s | %s | %s | %s | %s | %s | %s |" % (
                label, cell("tsn"), cell("peer"), cell("base"), ratio("peer"), ratio("base"), peak))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
