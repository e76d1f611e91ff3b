#!/usr/bin/env python3
"""Round trip of midi2tsn: score -> tsn2midi -> midi2tsn -> tsn2midi.

    scripts/midi2tsn_roundtrip.py BUILD_DIR SCORE_OR_DIR... [--guide GUIDE.md] [--jobs J] [--show N]

With --guide, every ```tsn block of the guide is a score too. Every score
that tsn2midi converts with status 0 is converted, its MIDI file
turned back into a score by midi2tsn and that score converted again. The
notes of the two MIDI files (start, channel, key, velocity and sounding
length, in quarter notes) must be the same, and tsn2midi must read the
score midi2tsn wrote without a warning about a bar (--bar-warnings allows a
few) or the spelling of a note against the key. A key hint that the original
did not draw either is counted apart and does not fail: a random piece may
set a key and never play the notes its signature alters, only their
naturals, and then the hint is tsn2midi's fair advice on that music.
Prints one line per failure and
a summary; exits 1 when any piece fails.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import shlex
import subprocess
import sys
import tempfile


def read_varlen(data, pos):
    value = 0
    while True:
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos


def notes_of(path):
    """(division, sorted list of notes) of a Standard MIDI File; a note is
    (start, channel, key, velocity, length), note-offs ending the oldest
    note on their key first."""
    data = open(path, 'rb').read()
    assert data[:4] == b'MThd'
    tracks = int.from_bytes(data[10:12], 'big')
    division = int.from_bytes(data[12:14], 'big')
    pos = 8 + int.from_bytes(data[4:8], 'big')
    notes = []
    for _ in range(tracks):
        assert data[pos:pos + 4] == b'MTrk'
        end = pos + 8 + int.from_bytes(data[pos + 4:pos + 8], 'big')
        pos += 8
        now = 0
        status = 0
        sounding = collections.defaultdict(collections.deque)
        while pos < end:
            delta, pos = read_varlen(data, pos)
            now += delta
            if data[pos] & 0x80:
                status = data[pos]
                pos += 1
            if status == 0xFF:
                pos += 1
                length, pos = read_varlen(data, pos)
                pos += length
                continue
            if status in (0xF0, 0xF7):
                length, pos = read_varlen(data, pos)
                pos += length
                continue
            kind = status & 0xF0
            size = 1 if kind in (0xC0, 0xD0) else 2
            args = data[pos:pos + size]
            pos += size
            channel = status & 0x0F
            if kind == 0x90 and args[1] > 0:
                sounding[(channel, args[0])].append((now, args[1]))
            elif kind in (0x80, 0x90) and sounding[(channel, args[0])]:
                start, velocity = sounding[(channel, args[0])].popleft()
                notes.append((start, channel, args[0], velocity, now - start))
        for (channel, key), left in sounding.items():
            for start, velocity in left:
                notes.append((start, channel, key, velocity, now - start))
        pos = end
    return division, sorted(notes)


def in_quarters(division, notes):
    from fractions import Fraction
    return sorted((Fraction(s, division), c, k, v, Fraction(l, division)) for s, c, k, v, l in notes)


KEY_HINT = ' is played as written, without the '


def bar_warnings(log):
    """The warnings tsn2midi wrote while it read a score about how it reads:
    a bar too long or too short, a note spelled against the key signature."""
    return [line for line in log.decode(errors='replace').splitlines()
            if line.startswith('Warning: bar ') or KEY_HINT in line]


def round_trip(build, score, emulator=()):
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(score, os.path.join(tmp, 'orig.tsn'))
        run = lambda *args: subprocess.run(list(emulator) + list(args), cwd=tmp, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, timeout=120)
        first = run(os.path.join(build, 'tsn2midi'), 'orig')
        if first.returncode != 0:
            return 'skipped', ''
        back = run(os.path.join(build, 'midi2tsn'), '-f', 'orig')
        if back.returncode != 0:
            return 'failed', 'midi2tsn: ' + back.stderr.decode(errors='replace').strip()[-300:]
        shutil.copy(os.path.join(tmp, 'orig.tsn'), os.path.join(tmp, 'back.tsn'))
        again = run(os.path.join(build, 'tsn2midi'), 'back')
        if again.returncode != 0:
            return 'failed', 'tsn2midi on the score: ' + again.stdout.decode(errors='replace').strip()[-300:]
        a = in_quarters(*notes_of(os.path.join(tmp, 'orig.mid')))
        b = in_quarters(*notes_of(os.path.join(tmp, 'back.mid')))
        bars = bar_warnings(again.stderr)
        if a == b and bars and all(KEY_HINT in line for line in bars):
            if KEY_HINT in first.stderr.decode(errors='replace'):
                return 'same', ''
            return 'key hint', bars[0]
        if a == b and bars:
            return 'bars', [line for line in bars if KEY_HINT not in line][0]
        if a == b:
            return 'same', ''
        key = lambda n: n[:4]
        if sorted(map(key, a)) == sorted(map(key, b)):
            diff = [(x, y) for x, y in zip(a, b) if x != y][:2]
            return 'lengths', 'sounding lengths differ: %s' % diff
        missing = collections.Counter(map(key, a)) - collections.Counter(map(key, b))
        extra = collections.Counter(map(key, b)) - collections.Counter(map(key, a))
        return 'failed', 'notes differ: %d missing (%s), %d extra (%s)' % (
            sum(missing.values()), list(missing)[:2], sum(extra.values()), list(extra)[:2])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build')
    parser.add_argument('scores', nargs='+')
    parser.add_argument('--guide', action='append', default=[])
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('--show', type=int, default=20)
    parser.add_argument('--bar-warnings', type=int, default=0,
                        help='how many scores may come back with bar warnings (known cases of random scores)')
    parser.add_argument('--emulator', default='', help='command that runs a cross build\'s programs')
    args = parser.parse_args()
    scores = []
    for s in args.scores:
        if os.path.isdir(s):
            scores += sorted(os.path.join(s, f) for f in os.listdir(s) if f.endswith('.tsn'))
        else:
            scores.append(s)
    guide_dir = tempfile.TemporaryDirectory()
    for guide in args.guide:
        text = open(guide, encoding='utf-8').read()
        for i, block in enumerate(re.findall(r'```tsn\n(.*?)```', text, re.S)):
            path = os.path.join(guide_dir.name, '%s-%02d.tsn' % (os.path.basename(guide), i))
            open(path, 'w', encoding='utf-8').write(block)
            scores.append(path)
    build = os.path.abspath(args.build)
    counts = collections.Counter()
    shown = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for score, (outcome, why) in zip(scores, pool.map(lambda s: round_trip(build, s, shlex.split(args.emulator)), scores)):
            counts[outcome] += 1
            if outcome in ('failed', 'lengths', 'bars', 'key hint') and shown < args.show:
                print('%s: %s' % (score, why))
                shown += 1
    print('%d scores: %d the same, %d the same but with bar warnings, %d the same with a key hint of their '
          'own, %d with other sounding lengths, %d failed, %d not convertible' % (
              len(scores), counts['same'], counts['bars'], counts['key hint'], counts['lengths'],
              counts['failed'], counts['skipped']))
    return 1 if counts['failed'] or counts['lengths'] or counts['bars'] > args.bar_warnings else 0


if __name__ == '__main__':
    sys.exit(main())
