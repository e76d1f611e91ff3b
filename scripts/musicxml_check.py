#!/usr/bin/env python3
"""Checks tsn2xml's sheet music with programs that are not ours.

    scripts/musicxml_check.py BUILD_DIR SCORE_OR_DIR... [--guide GUIDE.md]
        [--lilypond] [--jobs J] [--show N]

Every score (a .tsn file, every .tsn of a directory, every ```tsn block of a
guide) is converted with BUILD_DIR/tsn2xml; every file it writes must
validate against the MusicXML 4.0 schema (tests/data/musicxml-4.0, with
xmllint and no network). With --lilypond, musicxml2ly and lilypond must turn
each into a PDF without an error. Scores that tsn2xml refuses (as tsn2midi
would) are counted, not failed. Exit status 0 when every file passes, 1 when
one fails, 77 when xmllint (or, with --lilypond, LilyPond) is missing.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEMA = os.path.join(ROOT, 'tests', 'data', 'musicxml-4.0')


def collect(paths, guides, into):
    scores = []
    for p in paths:
        if os.path.isdir(p):
            scores += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith('.tsn'))
        else:
            scores.append(p)
    for guide in guides:
        text = open(guide, encoding='utf-8').read()
        for i, block in enumerate(re.findall(r'```tsn\n(.*?)```', text, re.S)):
            path = os.path.join(into, '%s-%02d.tsn' % (os.path.basename(guide), i))
            open(path, 'w', encoding='utf-8').write(block)
            scores.append(path)
    return scores


def convert(build, score, work):
    """The MusicXML file written for score, or None when none was written."""
    name = os.path.splitext(os.path.basename(score))[0]
    folder = tempfile.mkdtemp(dir=work)
    shutil.copy(score, os.path.join(folder, name + '.tsn'))
    cfg = os.path.join(os.path.dirname(score), 'tsn2midi.cfg')
    if os.path.exists(cfg):
        shutil.copy(cfg, folder)
    subprocess.run([os.path.join(build, 'tsn2xml'), name], cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    out = os.path.join(folder, name + '.musicxml')
    return out if os.path.exists(out) else None


def validate(files):
    """The files xmllint rejects, with its words."""
    env = dict(os.environ, XML_CATALOG_FILES=os.path.join(SCHEMA, 'catalog.xml'))
    bad = {}
    for start in range(0, len(files), 200):
        batch = files[start:start + 200]
        r = subprocess.run(['xmllint', '--noout', '--nonet', '--schema',
                            os.path.join(SCHEMA, 'musicxml.xsd')] + batch,
                           env=env, capture_output=True, text=True)
        for line in r.stderr.splitlines():
            for f in batch:
                if line.startswith(f) and not line.endswith('validates'):
                    bad.setdefault(f, line[len(f):].strip())
    return bad


def engrave(xml):
    """None when LilyPond makes a PDF of the file, else what went wrong."""
    folder = os.path.dirname(xml)
    ly = os.path.join(folder, 'score.ly')
    r = subprocess.run(['musicxml2ly', '--no-beaming', '-o', ly, xml], cwd=folder,
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0 or not os.path.exists(ly):
        return 'musicxml2ly: ' + (r.stderr.strip().splitlines() or ['failed'])[-1]
    r = subprocess.run(['lilypond', '--loglevel=ERROR', '-o', os.path.join(folder, 'score'), ly],
                       cwd=folder, capture_output=True, text=True, timeout=300)
    if r.returncode != 0 or not os.path.exists(os.path.join(folder, 'score.pdf')):
        return 'lilypond: ' + (r.stderr.strip().splitlines() or ['failed'])[-1]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build')
    parser.add_argument('scores', nargs='+')
    parser.add_argument('--guide', action='append', default=[])
    parser.add_argument('--lilypond', action='store_true')
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('--show', type=int, default=20)
    args = parser.parse_args()
    needed = ['xmllint'] + (['musicxml2ly', 'lilypond'] if args.lilypond else [])
    missing = [p for p in needed if shutil.which(p) is None]
    if missing:
        print('musicxml_check: %s not installed, nothing checked' % ', '.join(missing))
        return 77
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory() as work:
        scores = collect(args.scores, args.guide, work)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            written = list(pool.map(lambda s: convert(build, s, work), scores))
        files = [f for f in written if f]
        failures = []
        bad = validate(files)
        for score, f in zip(scores, written):
            if f in bad:
                failures.append('%s: not valid MusicXML: %s' % (score, bad[f]))
        if args.lilypond:
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                problems = list(pool.map(engrave, files))
            origin = {f: s for s, f in zip(scores, written) if f}
            failures += ['%s: %s' % (origin[f], p) for f, p in zip(files, problems) if p]
        for line in failures[:args.show]:
            print(line)
        print('%d scores: %d written, %d refused, %d failed' % (
            len(scores), len(files), len(scores) - len(files), len(failures)))
        return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
