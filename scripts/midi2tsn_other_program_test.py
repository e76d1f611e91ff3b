#!/usr/bin/python3
"""midi2tsn on files written by another program (mido): they come back
through tsn2midi with the same note starts, keys and channels.

    scripts/midi2tsn_other_program_test.py BUILD_DIR [EMULATOR]

Three files of one piece at 480 ticks to the quarter: format 0 with a melody
in sixteenths and triplets, chords, a held bass and a drum part on channel
9; the same as format 1, one track a part; and the format 1 file played, its
times moved by up to 40 ticks and its velocities varied, which midi2tsn must
put back onto the grid. Exits 1 when a note differs or tsn2midi finds a
bar of the score too long or too short. EMULATOR is the command
that runs a cross build's programs.
"""
import os
import random
import shlex
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from midi2tsn_roundtrip import bar_warnings, notes_of, in_quarters  # noqa: E402

DIVISION = 480
Q = DIVISION


def piece():
    """(channel, start, length, key, velocity) of every note."""
    notes = []
    t = 0
    melody = [(72, Q // 4)] * 4 + [(74, Q // 3)] * 3 + [(76, Q // 2), (77, Q // 2)] + [(79, Q)] * 2
    for bar in range(4):
        for key, length in melody:
            notes.append((0, t, length * 4 // 5, key + (bar % 2), 90))
            t += length
    for bar in range(4):
        for beat in range(0, 4 * Q, 2 * Q):
            for key in (60, 64, 67):
                notes.append((1, bar * 4 * Q + beat, 2 * Q * 4 // 5, key, 70))
        notes.append((1, bar * 4 * Q, 4 * Q - 10, 48, 80))  # held bass under the chords
    for i in range(16 * 4):
        notes.append((9, i * Q // 4, Q // 8, 42, 60))
        if i % 4 == 0:
            notes.append((9, i * Q // 4, Q // 8, 36 if i % 8 == 0 else 38, 100))
    return notes


def track_of(notes, meta=()):
    events = list(meta)
    for channel, start, length, key, velocity in notes:
        events.append((start, 1, mido.Message('note_on', channel=channel, note=key, velocity=velocity)))
        events.append((start + length, 0, mido.Message('note_off', channel=channel, note=key, velocity=0)))
    track = mido.MidiTrack()
    now = 0
    for at, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(message.copy(time=at - now))
        now = at
    return track


def setup():
    return [(0, -1, mido.MetaMessage('set_tempo', tempo=500000)),
            (0, -1, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
            (0, -1, mido.MetaMessage('key_signature', key='D')),
            (0, -1, mido.Message('program_change', channel=0, program=73)),
            (0, -1, mido.Message('program_change', channel=1, program=0))]


def save(path, fmt, notes):
    f = mido.MidiFile(type=fmt, ticks_per_beat=DIVISION)
    if fmt == 0:
        f.tracks.append(track_of(notes, setup()))
    else:
        f.tracks.append(track_of([], setup()))
        for channel in (0, 1, 9):
            f.tracks.append(track_of([n for n in notes if n[0] == channel]))
    f.save(path)


def played(notes, rng):
    out = []
    for channel, start, length, key, velocity in notes:
        s = max(0, start + rng.randint(-40, 40))
        out.append((channel, s, max(10, length + rng.randint(-30, 30)), key,
                    max(1, min(127, velocity + rng.randint(-12, 12)))))
    return out


def main():
    build = os.path.abspath(sys.argv[1])
    emulator = shlex.split(sys.argv[2]) if len(sys.argv) > 2 else []
    rng = random.Random(7)
    written = piece()
    cases = [('format0', 0, written), ('format1', 1, written), ('played', 1, played(written, rng))]
    expected = sorted((s / Q, c, k) for c, s, _, k, _ in written)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, fmt, notes in cases:
            save(os.path.join(tmp, name + '.mid'), fmt, notes)
            for command in ([os.path.join(build, 'midi2tsn'), '-v', name],
                            [os.path.join(build, 'tsn2midi'), name]):
                r = subprocess.run(emulator + command, cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                if r.returncode != 0:
                    print('%s: %s failed: %s %s' % (name, command[0], r.stdout.decode()[-400:], r.stderr.decode()))
                    return 1
                if command[0].endswith('midi2tsn'):
                    print('%s: %s' % (name, r.stdout.decode().splitlines()[1]))
                elif bar_warnings(r.stderr):
                    failures += 1
                    print('%s: tsn2midi questions how the score reads: %s' % (name, bar_warnings(r.stderr)[0]))
            back = in_quarters(*notes_of(os.path.join(tmp, name + '.mid')))
            got = sorted((float(s), c, k) for s, c, k, _, _ in back)
            if got != expected:
                failures += 1
                wrong = [(e, g) for e, g in zip(expected, got) if e != g][:3]
                print('%s: %d notes back for %d, first differences %s' % (name, len(got), len(expected), wrong))
            if name != 'played':
                velocities = sorted((float(s), c, k, v) for s, c, k, v, _ in back)
                want = sorted((s / Q, c, k, v) for c, s, _, k, v in written)
                if velocities != want:
                    failures += 1
                    print('%s: velocities differ' % name)
    print('%d of %d files came back with other notes' % (failures, len(cases)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
