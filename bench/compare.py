#!/usr/bin/env python3
"""Side-by-side speed of tsn2midi, the nearest peer and a plain loop.

    bench/compare.py [--build DIR] [--quick] [--dir DIR] [--fresh]

The same random music is written as a TSN score and as an ABC tune (with
no meter, so the peer has no bar to warn about: its output is checked to
say nothing but its banner and the file it writes); each size is converted
by build/tsn2midi, by abc2midi (Debian's abcmidi: `./build.sh bench`
installs it) and by build/bench/bench_baseline_loop (the plainest pointer
loop writing the same bytes as tsn2midi for one sequence of plain notes,
linked statically like the programs; its output is compared with
tsn2midi's byte for byte). A second table puts mididump's listing beside
midicsv and midi2tsn beside midi2abc (abcmidi's importer) on the file
tsn2midi writes for a million notes. Runs are paired: the programs take turns, so a
busy machine slows all of them alike. The table gives the median wall time,
the peak memory and the ratios, and the ratio of the median processor times
(user and system), which a busy machine moves less. --dir runs in another folder (a tmpfs or a
disk), --fresh removes the outputs before every run, so no file is
replaced.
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
    """Random notes of two lengths; the voices share their rhythm, so that
    they end together and neither program has anything to warn about."""
    rng = random.Random(notes * 31 + voices)
    per_voice = notes // voices
    rhythm = [rng.choice([4, 8]) for _ in range(per_voice)]
    tsn_seqs, abc_voices = [], []
    for v in range(voices):
        tsn, abc = [], []
        for i, div in enumerate(rhythm):
            k, octave = rng.randrange(7), rng.choice([0, 1])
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
        f.write("X:1\nT:bench\nM:none\nL:1/8\nQ:1/4=100\nK:C\n" + "".join(abc_voices))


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
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(here)
        os.close(null)
    # The processor time (user and system) the program took: on a busy
    # machine it moves less than the wall time.
    return elapsed, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def messages(cmd, cwd, is_message):
    """Runs cmd once: its exit code and the lines it prints that are
    messages about the music (a warning a bar would be work the other
    programs do not do)."""
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       errors="replace")
    return p.returncode, [line for line in p.stdout.splitlines() if is_message(line)]


def check_silent(name, label, found):
    if found:
        sys.exit("%s is not silent on %s (%d lines), e.g.: %s" % (name, label, len(found), found[0]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--quick", action="store_true", help="fewer runs and sizes")
    ap.add_argument("--dir", help="the folder to run in (default: a new temporary folder)")
    ap.add_argument("--fresh", action="store_true", help="remove the outputs before every run")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    tsn2midi = os.path.join(args.build, "tsn2midi")
    baseline = os.path.join(args.build, "bench", "bench_baseline_loop")
    peer = shutil.which("abc2midi")
    for program in (tsn2midi, baseline):
        if not os.path.exists(program):
            sys.exit("build it first: %s is missing" % program)
    cache = os.path.join(args.build, "CMakeCache.txt")
    if os.path.exists(cache) and "CMAKE_BUILD_TYPE:STRING=Debug" in open(cache).read():
        sys.exit("%s is a Debug build: time an optimised one (cmake -S . -B build-bench, "
                 "then --build build-bench)" % args.build)
    if not peer:
        sys.exit("the peer is missing: ./build.sh bench installs it (apt-get install abcmidi)")
    cases = [("100 notes", 100, 1, 500), ("1k notes", 1000, 1, 200), ("10k notes", 10000, 1, 50),
             ("50k notes", 50000, 1, 20), ("200k notes, 8 voices", 200000, 8, 9),
             ("500k notes, 10 voices", 500000, 10, 7), ("1M notes", 1000000, 1, 5),
             ("4M notes", 4000000, 1, 3)]
    if args.quick:
        cases = [(c[0], c[1], c[2], max(3, c[3] // 10)) for c in cases[:7]]
    print("| score | tsn2midi | peer (abc2midi) | plain loop | tsn2midi / peer | tsn2midi / loop "
          "| tsn2midi / peer, processor time | tsn2midi memory |")
    print("|---|---|---|---|---|---|---|---|")
    outputs = {"tsn": "s.mid", "peer": "peer.mid", "base": "base.mid"}
    with tempfile.TemporaryDirectory(dir=args.dir) as folder:
        for label, notes, voices, runs in cases:
            write_music(folder, "s", notes, voices)
            programs = {"tsn": [tsn2midi, "s"]}
            # The peer prints its banner and the file it writes, anything else
            # is a message; tsn2midi's messages are warnings and errors. Past
            # some size the peer gives up: it is then left out.
            code, found = messages([peer, "s.abc", "-o", "peer.mid"], folder,
                                   lambda line: not line.endswith(" abc2midi")
                                   and not line.startswith("writing MIDI file"))
            if code == 0:
                check_silent("abc2midi", label, found)
                programs["peer"] = [peer, "s.abc", "-o", "peer.mid"]
            _, found = messages(programs["tsn"], folder,
                                lambda line: line.lstrip().startswith(("Warning", "ERROR")))
            check_silent("tsn2midi", label, found)
            if voices == 1:
                programs["base"] = [baseline, "s.tsn", "base.mid"]
            times = {k: [] for k in programs}
            cpu = {k: [] for k in programs}
            for _ in range(runs):
                for key, cmd in programs.items():
                    if args.fresh and os.path.exists(os.path.join(folder, outputs[key])):
                        os.remove(os.path.join(folder, outputs[key]))
                    t, c, code = run_once(cmd, folder)
                    if code != 0:
                        sys.exit("%s failed on %s" % (cmd[0], label))
                    times[key].append(t)
                    cpu[key].append(c)
            memory = peak_memory(programs["tsn"], folder)
            if "base" in programs:
                with open(os.path.join(folder, "s.mid"), "rb") as a, \
                        open(os.path.join(folder, "base.mid"), "rb") as b:
                    if a.read() != b.read():
                        sys.exit("the plain loop wrote other bytes than tsn2midi for " + label)
            med = {k: statistics.median(v) for k, v in times.items()}
            medCpu = {k: statistics.median(v) for k, v in cpu.items()}

            def cell(key):
                return "%.4f s" % med[key] if key in med else "-"

            def ratio(key):
                return "%.2f" % (med["tsn"] / med[key]) if key in med else "-"

            peak = "-" if memory is None else "%.1f MB (%.0f B/note)" % (memory / 1e6, memory / notes)
            cpuRatio = ("%.2f" % (medCpu["tsn"] / medCpu["peer"])
                        if "peer" in medCpu and medCpu["peer"] > 0 else "-")
            print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                label, cell("tsn"), cell("peer"), cell("base"), ratio("peer"), ratio("base"),
                cpuRatio, peak))
            sys.stdout.flush()
        tools_table(args.build, folder, 100000 if args.quick else 1000000, 3 if args.quick else 7)


def tools_table(build, folder, notes, runs):
    """mididump's listing beside midicsv, and midi2tsn beside midi2abc
    (abcmidi's importer), on the file tsn2midi writes for one sequence of
    notes; peers that are not installed are left out."""
    write_music(folder, "t", notes, 1)
    if run_once([os.path.join(build, "tsn2midi"), "t"], folder)[2] != 0:
        sys.exit("tsn2midi failed on the file for the tools")
    pairs = [("mididump listing", [os.path.join(build, "mididump"), "t.mid"],
              "midicsv", ["midicsv", "t.mid"]),
             ("midi2tsn", [os.path.join(build, "midi2tsn"), "-f", "t"],
              "midi2abc", ["midi2abc", "-f", "t.mid", "-o", "peer.abc"])]
    print()
    print("| %s notes | ours | peer | ours / peer | ours / peer, processor time | our memory |"
          % format(notes, ","))
    print("|---|---|---|---|---|---|")
    for name, ours, peer_name, peer in pairs:
        if not os.path.exists(ours[0]):
            continue
        programs = {"ours": ours}
        if shutil.which(peer[0]):
            programs["peer"] = [shutil.which(peer[0])] + peer[1:]
        times = {k: [] for k in programs}
        cpu = {k: [] for k in programs}
        for _ in range(runs):
            for key, cmd in programs.items():
                elapsed, used, code = run_once(cmd, folder)
                if code != 0:
                    sys.exit("%s failed on the file for the tools" % cmd[0])
                times[key].append(elapsed)
                cpu[key].append(used)
        med = {k: statistics.median(v) for k, v in times.items()}
        medCpu = {k: statistics.median(v) for k, v in cpu.items()}
        memory = peak_memory(ours, folder)
        print("| %s beside %s | %.3f s | %s | %s | %s | %s |" % (
            name, peer_name, med["ours"], "%.3f s" % med["peer"] if "peer" in med else "-",
            "%.2f" % (med["ours"] / med["peer"]) if "peer" in med else "-",
            "%.2f" % (medCpu["ours"] / medCpu["peer"]) if medCpu.get("peer") else "-",
            "-" if memory is None else "%.0f MB (%.0f B/note)" % (memory / 1e6, memory / notes)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
