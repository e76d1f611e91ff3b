#!/usr/bin/env python3
"""A corpus of scores for checking that a change keeps every output byte.

    scripts/corpus.py make DIR [--count N] [--seed S]   write the scores
                      [--tokens T]
    scripts/corpus.py run DIR BIN MANIFEST [--jobs J]   convert each score
                      [--emulator CMD]                  under several option
                                                        sets, record results
    scripts/corpus.py compare OLD NEW [--fields F,...]  list every difference

The scores are the examples, every ```tsn block of the guides, the fuzz
seeds, and N random scores: mostly well-formed music that uses every tag,
range, chord and ornament form, some hostile (huge repeats, deep nesting,
values at and past their limits) and some plainly broken, and T scores of
token soup (notes, their parts, brackets, tags and stray characters in any
order). For each score and
option set the manifest records the SHA-256 of the MIDI file (or that none
was written), of standard output, of standard error and of the log file, and
the exit status. Two manifests made before and after a change must be equal,
and so must two made by builds for different machines (--emulator runs a
cross-built BIN, e.g. --emulator qemu-s390x). The banner's line naming the
guide depends on where the program runs from (its build folder or an
installation): standard output is recorded with that line as an installed
program prints it, so builds in different folders compare equal.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Every set but the first sends the log to a file of its own.
OPTION_SETS = [
    [],
    ["-lsong.log"],
    ["-0", "-lsong.log"],
    ["-sq90", "-st480", "-sf1.0", "-ss0.3", "-lsong.log"],
    ["-st96", "-si0.5", "-sdpp,0.2", "-sdmf,0.6", "-sdff,0.95", "-sr0.5", "-lsong.log"],
    ["-sm", "-scf,9", "-sct,9", "-se1.0", "-sa1.5", "-sz0.9", "-sl0.7", "-lsong.log"],
]

NOTES = ["c", "d", "e", "f", "g", "a", "h", "b", "cis", "dis", "fis", "gis",
         "ais", "do", "re", "mi", "fa", "sol", "la", "si", "ti", "_", "_"]
TEXTS = ['"Allegro"', '"1/4=120"', '"3/8=40"', '"4/4"', '"6/8"', '"3/4"',
         '"C"', '"G"', '"f#"', '"a&"', '"H&"', '"MIDI 1"', '"MIDI 40"',
         '"Piano"', '"x"', '"mf"', '"pp"', '"ff"', '""']
ARG_TAGS = {
    "intens": ['"mf"', '0.7', '"pp", 0.2', '"ff"', '0.3'],
    "i": ['0.9', '"mf"'],
    "tempo": ['"Allegro", "1/4=120"', '"1/8=200"', '"Largo", "1/2=40"',
              '"Fast", "3/8=90"'],
    "instr": ['"Flute", "MIDI 73"', '"Piano", "MIDI 0"', '"x", "MIDI 1"'],
    "staff": ['"Violin"', '"Bass", 2, 32'],
    "meter": ['"4/4"', '"3/4"', '"6/8"', '"5/4"', '"7/0"'],
    "key": ['"G"', '"D"', '"f#"', '"a&"', '"H&"', '3', '-2', '"zz"'],
    "oct": ['1', '-1', '2', '0'],
    "alter": ['2', '-3', '0'],
    "trem": ['16', '32', '0', '8'],
    "grace": ['32', '16'],
    "text": ['"hello"'], "t": ['"la"'], "title": ['"Song"'],
    "composer": ['"Anon"'], "mark": ['"A"'], "label": ['"b1"'],
    "cresc": ['"", 0.9', '"ff", 1.0'], "dim": ['"", 0.3', '"pp", 0.1'],
    "accel": ['"", "1/4=160"'], "rit": ['"", "1/4=60"'],
}
RANGE_TAGS = ["stacc", "accent", "marcato", "ten", "slur", "sl", "tie",
              "fermata", "cue", "trill", "mord", "turn", "beam", "bm"]
PLAIN_TAGS = ["bar", "doubleBar", "beamsAuto", "beamsOff", "stemsUp",
              "stemsDown", "stemsAuto", "clef", "tactus", "unknownTag"]


def note(rng):
    s = rng.choice(NOTES)
    if rng.random() < 0.15:
        s += rng.choice(["#", "&", "##", "&&"])
    if rng.random() < 0.4:
        s += str(rng.choice([-1, 0, 1, 2, 3]))
    r = rng.random()
    if r < 0.3:
        s += "/" + str(rng.choice([1, 2, 4, 8, 16, 32, 3, 6, 12, 5]))
    elif r < 0.35:
        s += "*" + str(rng.choice([2, 3]))
    if rng.random() < 0.1:
        s += rng.choice([".", ".."])
    return s


def chord(rng):
    return "{" + ", ".join(note(rng) for _ in range(rng.randint(2, 4))) + "}"


def items(rng, depth, n):
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.55:
            out.append(note(rng))
        elif r < 0.63:
            out.append(chord(rng))
        elif r < 0.68:
            out.append("|")
        elif r < 0.78:
            tag = rng.choice(list(ARG_TAGS))
            out.append("\\%s<%s>" % (tag, rng.choice(ARG_TAGS[tag])))
        elif r < 0.9 and depth < 4:
            tag = rng.choice(RANGE_TAGS + list(ARG_TAGS))
            arg = ""
            if tag in ARG_TAGS:
                arg = "<%s>" % rng.choice(ARG_TAGS[tag])
            out.append("\\%s%s( %s )" % (tag, arg,
                                          " ".join(items(rng, depth + 1, rng.randint(1, 4)))))
        elif r < 0.94 and depth < 3:
            out.append("\\repeatBegin %s \\repeatEnd<%d>" % (
                " ".join(items(rng, depth + 1, rng.randint(1, 5))), rng.randint(1, 3)))
        elif r < 0.96 and depth == 0:
            out.append("\\crescBegin %s \\crescEnd<\"\", 0.9>" %
                       " ".join(items(rng, 4, 3)))
        elif r < 0.98 and depth == 0:
            out.append("\\accelBegin %s \\accelEnd<\"\", \"1/4=150\">" %
                       " ".join(items(rng, 4, 3)))
        else:
            out.append("\\" + rng.choice(PLAIN_TAGS))
    return out


def well_formed(rng):
    seqs = []
    for _ in range(rng.randint(1, 4)):
        seqs.append("[ " + " ".join(items(rng, 0, rng.randint(3, 40))) + " ]")
    if len(seqs) == 1 and rng.random() < 0.5:
        return seqs[0] + "\n"
    return "{ " + ",\n  ".join(seqs) + " }\n"


def hostile(rng):
    kind = rng.randrange(10)
    if kind == 0:
        return "[ \\repeatBegin c d \\repeatEnd<%d> ]\n" % rng.choice([65535, 2147483647, 100000])
    if kind == 1:
        d = rng.randint(30, 40)
        return "[ " + "\\stacc( " * d + "c" + " )" * d + " ]\n"
    if kind == 2:
        return "[ \\trem<64>( c*%d ) ]\n" % rng.choice([1000, 100000, 4000000])
    if kind == 3:
        return "[ c/3 c/7 c/11 c/13 c/17 c/19 c/23 c/29 c/31 d/4 e f g ]\n"
    if kind == 4:
        return "[ c%d d-%d \\oct<%d> e ]\n" % (rng.randint(5, 12), rng.randint(2, 9), rng.randint(-9, 9))
    if kind == 5:
        return "[ \\intens<%s> c \\tempo<\"x\", \"1/4=%d\"> d ]\n" % (
            rng.choice(["2.0", "-1", "1e30", "\"nope\""]), rng.choice([0, 1, 65535, 70000]))
    if kind == 6:
        return "{ " + ", ".join("[ c ]" for _ in range(rng.choice([17, 40]))) + " }\n"
    if kind == 7:
        return "".join(rng.choice("[]{}(),<>\\|c/*.#&\"0123 \n") for _ in range(rng.randint(5, 200)))
    if kind == 8:
        return "[ " + "c/%d " % rng.choice([0, 2147483647, 4294967296]) + "d ]\n"
    return "[ \\alter<%d>( c ) \\key<%d> \\meter<\"%d/%d\"> d ]\n" % (
        rng.randint(-20, 20), rng.randint(-9, 9), rng.randint(0, 300), rng.randint(0, 9))


def broken(rng):
    s = well_formed(rng)
    pos = rng.randrange(len(s))
    cut = rng.random()
    if cut < 0.4:
        return s[:pos]
    if cut < 0.7:
        return s[:pos] + rng.choice(["]", "}", ")", "(", "[", "<", "\\", "\"", "(*", "%", "C D E"]) + s[pos:]
    return s[:pos] + s[pos + 1:]


# The pieces of token soup: notes and their parts, every bracket, tags, texts,
# comments, bar lines, numbers at their limits and characters that mean
# nothing, so that a score tests how notes end and what may stand between
# their parts and after them.
SOUP = ["c", "d", "e", "f", "g", "a", "h", "b", "_", "cis", "fis", "sol", "la", "do", "ti", "x", "cm",
        "in", "es", "#", "&", "+", "-", "*", "/", ".", "..", "<", ">", "(", ")", "(*", "*)", "{", "}",
        ",", "|", " ", " ", " ", "\n", "[", "]", "\\oct<1>", "\\tempo<120>", "\\cresc<\"ff\", 1.0>(",
        "\\bm(", "\\t<\"la\">", "\\mark<\"x\">", "\\repeatBegin", "\\repeatEnd<2>", "\\trill(",
        "\\grace<32>", "\"x\"", "\"", ":", "=", "%", "X", "\x01", "2", "3", "4", "8", "12", "0",
        "99999999999", "2.5", "1", "-1", "+2", "*3", "/8", "/4", "/16", "\\", "\\1"]


def soup_note(rng):
    return (rng.choice(["c", "d", "e", "f", "g", "a", "h", "_", "cis", "sol"]) +
            rng.choice(["", "", "#", "&", "##"]) + rng.choice(["", "1", "2", "-1", "+1", "0", "3"]) +
            rng.choice(["", "", "*2", "*3"]) + rng.choice(["", "/4", "/8", "/16", "/3"]) +
            rng.choice(["", "", "", ".", ".."]))


def token_soup(rng):
    out = []
    for _ in range(rng.randint(1, 40)):
        if rng.random() < 0.5:
            out.append(soup_note(rng) + rng.choice([" ", " ", "", "|", " | ", "\n"]))
        else:
            out.append(rng.choice(SOUP))
    body = "".join(out)
    if rng.random() < 0.1:
        n = rng.randint(8, 30)
        tag = rng.choice(["\\oct<1>(", "\\bm(", "\\cresc<\"ff\", 1.0>("])
        body = (tag + " ") * n + body + " )" * n
    if rng.random() < 0.85:
        return "[ " + body + " ]\n"
    return "{ [ " + body + " ], [ " + soup_note(rng) + " " + soup_note(rng) + " ] }\n"


def guide_blocks():
    out = []
    for doc in ("docs/tsn.md", "docs/options.md", "README.md"):
        path = os.path.join(ROOT, doc)
        if not os.path.exists(path):
            continue
        text = open(path, encoding="utf-8").read()
        out += re.findall(r"```tsn\n(.*?)```", text, re.S)
    return out


def make(args):
    os.makedirs(args.dir, exist_ok=True)
    n = 0

    def put(name, data):
        nonlocal n
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(args.dir, name + ".tsn"), mode) as f:
            f.write(data)
        n += 1

    for f in sorted(os.listdir(os.path.join(ROOT, "examples"))):
        if f.endswith(".tsn"):
            put("ex-" + f[:-4], open(os.path.join(ROOT, "examples", f), "rb").read())
    for i, b in enumerate(guide_blocks()):
        put("guide-%03d" % i, b)
    seeds = os.path.join(ROOT, "fuzz", "score_fuzz", "seeds")
    if os.path.isdir(seeds):
        for f in sorted(os.listdir(seeds)):
            put("seed-" + f, open(os.path.join(seeds, f), "rb").read())
    rng = random.Random(args.seed)
    for i in range(args.count):
        r = rng.random()
        if r < 0.75:
            put("rand-%05d" % i, well_formed(rng))
        elif r < 0.88:
            put("hostile-%05d" % i, hostile(rng))
        else:
            put("broken-%05d" % i, broken(rng))
    # Drawn apart from the others, so that adding them changed no other score.
    soup = random.Random(args.seed + 1)
    for i in range(args.tokens):
        put("tokens-%05d" % i, token_soup(soup))
    print("corpus: %d scores in %s" % (n, args.dir))


# The banner's line that names the guide, and the line before it; recorded as
# a program installed under /usr/local names it.
GUIDE_LINE = re.compile(rb"(more about the tesra music notation in the guide:\n)[^\n]*\n")
INSTALLED_GUIDE = b"/usr/local/share/doc/tsn2midi/tsn.md"


def without_guide_path(out):
    return GUIDE_LINE.sub(lambda m: m.group(1) + INSTALLED_GUIDE + b"\n", out, count=1)


def digest(data):
    return hashlib.sha256(data).hexdigest()[:20]


def run_one(command, score_path, opts):
    name = os.path.basename(score_path)[:-4]
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(score_path, os.path.join(tmp, "song.tsn"))
        # The folder holds no tsn2midi.cfg: only the options given are used.
        cmd = command + opts + ["song"]
        try:
            p = subprocess.run(cmd, cwd=tmp, capture_output=True, timeout=60,
                               stdin=subprocess.DEVNULL)
            status = p.returncode
            out, err = p.stdout, p.stderr
        except subprocess.TimeoutExpired:
            status, out, err = "timeout", b"", b""
        mid = os.path.join(tmp, "song.mid")
        log = os.path.join(tmp, "song.log")
        return (name + " " + " ".join(opts), {
            "mid": digest(open(mid, "rb").read()) if os.path.exists(mid) else None,
            "out": digest(without_guide_path(out)), "err": digest(err),
            "log": digest(open(log, "rb").read()) if os.path.exists(log) else None,
            "status": status,
        })


def run(args):
    command = shlex.split(args.emulator or "") + [os.path.abspath(args.bin)]
    scores = sorted(os.path.join(args.dir, f) for f in os.listdir(args.dir) if f.endswith(".tsn"))
    result = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_one, command, s, opts) for s in scores for opts in OPTION_SETS]
        for f in futures:
            key, value = f.result()
            result[key] = value
    with open(args.manifest, "w") as f:
        json.dump(result, f, indent=0, sort_keys=True)
    statuses = {}
    for v in result.values():
        statuses[str(v["status"])] = statuses.get(str(v["status"]), 0) + 1
    print("corpus: %d conversions, exit statuses %s" % (len(result), statuses))


def compare(args):
    old = json.load(open(args.old))
    new = json.load(open(args.new))
    fields = args.fields.split(",") if args.fields else None

    def pick(v):
        if v is None or fields is None:
            return v
        return {f: v.get(f) for f in fields}

    diffs = 0
    for key in sorted(set(old) | set(new)):
        if pick(old.get(key)) != pick(new.get(key)):
            diffs += 1
            if diffs <= 40:
                print("differs: %s\n  old %s\n  new %s" % (key, old.get(key), new.get(key)))
    print("corpus: %d of %d conversions differ" % (diffs, len(set(old) | set(new))))
    return 1 if diffs else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    m = sub.add_parser("make")
    m.add_argument("dir")
    m.add_argument("--count", type=int, default=3000)
    m.add_argument("--seed", type=int, default=1)
    m.add_argument("--tokens", type=int, default=600, help="scores of token soup")
    r = sub.add_parser("run")
    r.add_argument("dir")
    r.add_argument("bin")
    r.add_argument("manifest")
    r.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    r.add_argument("--emulator", help="command that runs BIN, e.g. qemu-s390x")
    c = sub.add_parser("compare")
    c.add_argument("old")
    c.add_argument("new")
    c.add_argument("--fields", help="compare only these, e.g. mid,status (of mid,out,err,log,status)")
    args = ap.parse_args()
    if args.cmd == "make":
        make(args)
    elif args.cmd == "run":
        run(args)
    else:
        sys.exit(compare(args))


if __name__ == "__main__":
    main()
