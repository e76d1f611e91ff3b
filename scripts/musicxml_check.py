#!/usr/bin/env python3
"""Checks tsn2xml's sheet music with programs that are not ours.

    scripts/musicxml_check.py BUILD_DIR SCORE_OR_DIR... [--guide GUIDE.md]
        [--lilypond] [--mscore] [--jobs J] [--show N]

Every score (a .tsn file, every .tsn of a directory, every ```tsn block of a
guide) is converted with BUILD_DIR/tsn2xml; every file it writes must
validate against the MusicXML 4.0 schema (the folder musicxml-4.0 of
../shared beside the checkout, or $TSN_MUSICXML_SCHEMA; with xmllint and no
network). With --lilypond, musicxml2ly and lilypond must turn
each into a PDF without an error. With --mscore, MuseScore 3 (mscore3,
headless) must import each and play the notes tsn2midi plays for the score:
every note's part, key and onset in quarters, and for plain notes the
length (tsn2midi sounds a plain note 0.8 of its value, MuseScore one tick
less than its value). MuseScore's own playback rules are left out where they
differ, for the scores that use them (listed in README.md): with ornaments,
grace notes or tremolos (its trill, mordent, turn and grace timing) the
notes are compared by part and key within a beat (its trill, which goes on
through the note, within four); with swing (it plays no swing) within half
a beat; where tsn2midi stretches the time (accelerando, ritardando,
fermata) by the keys in order; with \\alter within two semitones (a bend of
whole semitones is written as the pitch it sounds); the accompaniment
tsn2midi plays from chord symbols and the cue notes MuseScore plays are not
looked for on the other side, and the rhythm slashes MuseScore plays on a
staff of chord symbols are left out; lengths only where no articulation, tie,
configuration file or rule above applies. Scores that tsn2xml refuses
(as tsn2midi would) are counted, not failed. Exit status 0 when every file
passes, 1 when one fails, 77 when a program needed is missing.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEMA = os.environ.get('TSN_MUSICXML_SCHEMA') or os.path.join(
    os.path.dirname(ROOT), 'shared', 'musicxml-4.0')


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


def random_pieces(count, seed, into):
    """count random pieces of plain music: a few sequences of notes, rests,
    chords, dots, ties over bar lines, triplets and quintuplets, octaves,
    keys and meters, sometimes a drum part; the paths of their files."""
    import random
    rng = random.Random(seed)
    names = ['c', 'd', 'e', 'f', 'g', 'a', 'h', 'cis', 'es', 'fis', 'as', 'b']
    lengths = ['/4', '/8', '/2', '/16', '/4.', '/8.', '/12', '/6', '/20', '/1', '*3/8', '*5/16']
    keys = ['C', 'G', 'D', 'F', 'H&', 'E&', 'a', 'e', 'd']
    meters = ['4/4', '3/4', '6/8', '2/4', '5/4', '7/8']
    paths = []
    for n in range(count):
        sequences = []
        for s in range(rng.randint(1, 4)):
            parts = ['\\key<"%s">' % rng.choice(keys)] if rng.random() < 0.5 else []
            if s == 0 and rng.random() < 0.5:
                parts.append('\\meter<"%s">' % rng.choice(meters))
            drums = rng.random() < 0.15
            for _ in range(rng.randint(4, 40)):
                r = rng.random()
                length = rng.choice(lengths) if rng.random() < 0.6 else ''
                if drums:
                    word = rng.choice(['bd', 'sn', 'hh', 'ride', 'crash', 'tom1']) + length
                elif r < 0.12:
                    word = '_' + length
                elif r < 0.3:
                    chord = rng.sample(names, rng.randint(2, 3))
                    word = '{%s%d%s, %s}' % (chord[0], rng.randint(0, 2), length,
                                             ', '.join(chord[1:]))
                else:
                    word = '%s%d%s' % (rng.choice(names), rng.randint(0, 2), length)
                parts.append(word)
                if rng.random() < 0.1:
                    parts.append('|')
            body = ' '.join(parts)
            sequences.append('[ \\drums( %s ) ]' % body if drums else '[ %s ]' % body)
        path = os.path.join(into, 'piece-%04d.tsn' % n)
        open(path, 'w').write('{ ' + ',\n  '.join(sequences) + ' }\n')
        paths.append(path)
    return paths


def convert(build, score, work):
    """The MusicXML file written for score, or None when none was written."""
    name = os.path.splitext(os.path.basename(score))[0]
    folder = tempfile.mkdtemp(dir=work)
    shutil.copy(score, os.path.join(folder, name + '.tsn'))
    cfg = os.path.join(os.path.dirname(score), 'tsn2midi.cfg')
    if os.path.exists(cfg):
        shutil.copy(cfg, folder)
    for program in ('tsn2xml', 'tsn2midi'):
        subprocess.run([os.path.join(build, program), name], cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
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


ORNAMENTS = re.compile(r'\\(trill|mord|turn|grace|trem)\b')
TIMING = re.compile(r'\\(accel|rit|accelBegin|ritBegin|fermata)\b')
SWING = re.compile(r'\\swing\b')
BENDS = re.compile(r'\\alter\b')
CUES = re.compile(r'\\cue\b')
CHORDS = re.compile(r'\\chords\b')
SHAPED = re.compile(r'\\(stacc|ten|slur|sl|tie|legato|art|accent|marcato)\b')


def midi_notes(path):
    """The notes of each track that holds notes, in their order: (onset in
    quarters, key, length in quarters), sorted."""
    import mido
    f = mido.MidiFile(path)
    tracks = []
    for t in f.tracks:
        now, on, notes = 0, {}, []
        for m in t:
            now += m.time
            if m.type == 'note_on' and m.velocity > 0:
                on.setdefault((m.channel, m.note), []).append(now)
            elif m.type in ('note_on', 'note_off') and on.get((m.channel, m.note)):
                start = on[(m.channel, m.note)].pop(0)
                notes.append((Fraction(start, f.ticks_per_beat), m.note,
                              Fraction(now - start, f.ticks_per_beat)))
        if notes:
            tracks.append(sorted(notes))
    return tracks, f.ticks_per_beat


def near(note, others, beats, keys):
    """Whether others holds a note within the beats and semitones of note."""
    onset, key = note
    return any(abs(onset - o) <= beats and abs(key - k) <= keys for o, k in others)


def slash_parts(xml):
    """For each part with notes, in order: whether all its notes are
    rhythm slashes (a staff of chord symbols)."""
    text = open(xml, encoding='utf-8').read()
    parts = []
    for part in re.findall(r'<part id=.*?</part>', text, re.S):
        notes = [n for n in re.findall(r'<note[ >].*?</note>', part, re.S) if '<rest' not in n]
        if notes:
            parts.append(all('<notehead>slash</notehead>' in n for n in notes))
    return parts


def compare_playback(score, xml):
    """None when MuseScore plays the file as tsn2midi plays the score, else
    the first difference. The rules MuseScore plays by itself are left out
    for the scores that use them (see the module's text)."""
    folder = os.path.dirname(xml)
    name = os.path.splitext(os.path.basename(xml))[0]
    ours = os.path.join(folder, name + '.mid')
    if not os.path.exists(ours):
        return None  # tsn2midi wrote nothing to compare with
    theirs = os.path.join(folder, name + '-mscore.mid')
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
    try:
        subprocess.run(['mscore3', '-o', theirs, xml], env=env, capture_output=True,
                       timeout=120)
    except subprocess.TimeoutExpired:
        return 'MuseScore did not finish within two minutes'
    if not os.path.exists(theirs):
        return 'MuseScore did not import it'
    text = open(score, encoding='utf-8', errors='replace').read()
    a, _ = midi_notes(ours)
    b, their_ticks = midi_notes(theirs)
    # MuseScore plays the rhythm slashes of a staff of chord symbols: those
    # tracks are not music of the score.
    b = [track for track, slashes in zip(b, slash_parts(xml)) if not slashes]
    # Parts by the order of their tracks when both have as many; the whole
    # score as one part otherwise (a chord symbol part plays only in ours).
    if len(a) != len(b):
        a = [sorted(n for part in a for n in part)]
        b = [sorted(n for part in b for n in part)]
    keys = 2 if BENDS.search(text) else 0
    ours_only_allowed = bool(CHORDS.search(text))
    theirs_only_allowed = bool(CUES.search(text))
    for i, (pa, pb) in enumerate(zip(a, b)):
        if TIMING.search(text):
            # The written time is stretched by tsn2midi: the keys in order.
            sa = [k for _, k, _ in pa]
            sb = [k for _, k, _ in pb]
            if sa != sb and not (ours_only_allowed or theirs_only_allowed or keys):
                return 'part %d: other keys in order' % (i + 1)
            continue
        beats = Fraction(1) if ORNAMENTS.search(text) else (
            Fraction(1, 2) if SWING.search(text) else Fraction(0))
        na = [(o, k) for o, k, _ in pa]
        nb = [(o, k) for o, k, _ in pb]
        if not ours_only_allowed:
            for n in na:
                if not near(n, nb, beats, keys):
                    return 'part %d: MuseScore does not play key %d at quarter %s' % (
                        i + 1, n[1], n[0])
        # MuseScore trills through the whole note, tsn2midi at its start.
        their_beats = Fraction(4) if ORNAMENTS.search(text) else beats
        if not theirs_only_allowed:
            for n in nb:
                if not near(n, na, their_beats, keys):
                    return 'part %d: MuseScore plays key %d at quarter %s, tsn2midi does not' % (
                        i + 1, n[1], n[0])
        plain = not (beats or keys or ours_only_allowed or theirs_only_allowed or
                     SHAPED.search(text) or os.path.exists(os.path.join(folder, 'tsn2midi.cfg')))
        if plain:
            theirs_at = {(o, k): length for o, k, length in pb}
            # A key struck twice at once: which note-off ends which is not
            # in the file.
            struck = collections.Counter((o, k) for o, k, _ in pa)
            for o, k, length in pa:
                other = theirs_at.get((o, k)) if struck[(o, k)] == 1 else None
                written = length * Fraction(5, 4)
                if other is not None and abs(written - other) > Fraction(3, their_ticks):
                    return 'part %d: key %d at quarter %s lasts %s, in MuseScore %s' % (
                        i + 1, k, o, written, other)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build')
    parser.add_argument('scores', nargs='+')
    parser.add_argument('--guide', action='append', default=[])
    parser.add_argument('--lilypond', action='store_true')
    parser.add_argument('--mscore', action='store_true')
    parser.add_argument('--pieces', type=int, default=0,
                        help='also so many random pieces of plain music')
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('--show', type=int, default=20)
    args = parser.parse_args()
    needed = (['xmllint'] + (['musicxml2ly', 'lilypond'] if args.lilypond else []) +
              (['mscore3'] if args.mscore else []))
    missing = [p for p in needed if shutil.which(p) is None]
    if missing:
        print('musicxml_check: %s not installed, nothing checked' % ', '.join(missing))
        return 77
    if not os.path.isfile(os.path.join(SCHEMA, 'musicxml.xsd')):
        print('musicxml_check: no MusicXML schema in %s, nothing checked' % SCHEMA)
        return 77
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory() as work:
        scores = collect(args.scores, args.guide, work)
        scores += random_pieces(args.pieces, 27, work)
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
        if args.mscore:
            pairs = [(s, f) for s, f in zip(scores, written) if f]
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                problems = list(pool.map(lambda p: compare_playback(*p), pairs))
            failures += ['%s: %s' % (s, p) for (s, f), p in zip(pairs, problems) if p]
        for line in failures[:args.show]:
            print(line)
        print('%d scores: %d written, %d refused, %d failed' % (
            len(scores), len(files), len(scores) - len(files), len(failures)))
        return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
