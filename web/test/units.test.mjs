// The page's pure parts, without a browser: places in the score, the tempo
// map, the options of the settings panel and the shared-link codec.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { byteMapper, diagnosticsOf } from '../src/positions.js';
import { TempoMap, buildSchedule } from '../src/synth.js';
import { toOptions } from '../src/settings.js';
import { encodeShare, decodeShare, LinkTooLarge, SHARE_LIMIT_BYTES } from '../src/share.js';
import { SCORE_LIMIT_BYTES, utf8Length } from '../src/limits.js';
import { barBeat, barBeatText } from '../src/meter.js';
import { tsnKeyName, fileBase, visibleTracks } from '../src/names.js';
import { channelEvents, silence, MidiPlayer } from '../src/midiout.js';
import { matchNotes, playedStarts } from '../src/scoreview.js';

describe('places in the score', () => {
  it('turns UTF-8 byte offsets into string indices and back, past any kind of character', () => {
    const text = 'aü€𝄞b'; // 1, 2, 3 and 4 bytes, then 1
    const m = byteMapper(text);
    assert.deepEqual([0, 1, 3, 6, 10, 11].map(m.index), [0, 1, 2, 3, 5, 6]);
    assert.deepEqual([0, 1, 2, 3, 5, 6].map(m.byte), [0, 1, 3, 6, 10, 11]);
  });

  const text = '[ c1 } d ]\n  g ü } h ]\n';
  for (const [name, d, marked] of [
    // Line 1 counts from 0, later lines from 1; the mark steps back from a blank.
    ['line 1, after the brace', { line: 1, char: 6 }, '}'],
    ['line 2, after a two-byte letter', { line: 2, char: 8 }, '}'],
    ['a byte range given by the converter', { line: 9, char: 9, src: [18, 19] }, '}'],
  ]) {
    it(`marks ${name}`, () => {
      const [r] = diagnosticsOf({ diagnostics: [{ severity: 'error', message: 'parse error', ...d }] }, text, byteMapper(text));
      assert.equal(text.slice(r.from, r.to), marked);
      assert.equal(text.slice(0, r.from).split('\n').length, d.src ? 2 : d.line);
    });
  }

  it('marks a character that means nothing whole, once for all its bytes', () => {
    // The converter tells each byte of €, 𝄞 and of the ü of line 2 (char
    // from 1 there) apart, the byte with the hint first.
    const odd = '[ c € 𝄞 d ]\nxü\n';
    const byByte = (line, first, count) => Array.from({ length: count }, (_, k) => ({
      line, char: first + k, severity: 'error', message: 'Unknown character', hint: k === 0 ? 'the byte means nothing' : '',
    }));
    const list = diagnosticsOf({ diagnostics: [...byByte(1, 4, 3), ...byByte(1, 8, 4), ...byByte(2, 2, 2)] }, odd, byteMapper(odd));
    assert.deepEqual(list.map((d) => odd.slice(d.from, d.to)), ['€', '𝄞', 'ü']);
    assert.ok(list.every((d) => d.hint));
  });

  it('makes a diagnostic of a place named only in the printed text, once', () => {
    const result = {
      diagnostics: [{ line: 1, char: 6, severity: 'error', message: 'parse error' }],
      // A place inside an explanation is only part of its text.
      stdout: "ERROR: parse error (line 1, char 6)\n  found '}' but the sequence opened at line 1, char 0 is still open\n"
        + 'Error while processing (ID: 12) \n  a note outside the MIDI key range 0 to 127 at line 2, char 9\n',
    };
    const list = diagnosticsOf(result, text, byteMapper(text));
    assert.deepEqual(list.map((d) => [d.line, d.char]), [[1, 6], [2, 9]]);
    assert.match(list[1].message, /^a note outside/);
  });

  it('keeps a warning of the log that its diagnostic shows without the place', () => {
    const result = {
      diagnostics: [{ line: 1, char: 2, severity: 'warning', message: "Unknown key 'Bb': C major is written" }],
      log: "Unknown key 'Bb': C major is written (line 1, char 3)\n",
    };
    assert.deepEqual(diagnosticsOf(result, text, byteMapper(text)).map((d) => d.severity), ['warning']);
  });
});

describe('the tempo map', () => {
  it('turns ticks into seconds and back across tempo changes', () => {
    // 120 a minute for two quarters, then 60.
    const map = new TempoMap(480, [{ tick: 0, usPerQuarter: 500000 }, { tick: 960, usPerQuarter: 1000000 }]);
    assert.deepEqual([0, 480, 960, 1440].map((t) => map.seconds(t)), [0, 0.5, 1, 2]);
    assert.deepEqual([0.5, 1, 2].map((s) => map.ticks(s)), [480, 960, 1440]);
  });

  it('plays at 120 a minute before the first tempo event', () => {
    assert.equal(new TempoMap(96, [{ tick: 192, usPerQuarter: 1000000 }]).seconds(288), 2);
  });

  it('takes the program and the bend in force on the note\'s channel', () => {
    const s = buildSchedule({
      division: 480,
      notes: [{ channel: 1, key: 60, velocity: 100, on: 480, off: 960 }],
      programs: [{ tick: 0, channel: 1, program: 40 }, { tick: 0, channel: 0, program: 73 }],
      pitchBends: [{ tick: 0, channel: 1, value: 12288 }, { tick: 720, channel: 1, value: 8192 }, { tick: 720, channel: 0, value: 0 }],
    });
    assert.equal(s.notes[0].program, 40);
    assert.deepEqual(s.notes[0].bends, [{ time: 0, cents: 100 }, { time: 0.25, cents: 0 }]);
    assert.equal(s.duration, 1);
  });

  it('schedules a long piece: every note with the program and bends of its channel at its time', () => {
    // 200,000 quarters on two channels in turn, a program change on each
    // channel every 100 notes and a bend in the middle of every 50th note
    // on channel 1.
    const notes = [];
    const programs = [];
    const pitchBends = [];
    for (let i = 0; i < 200000; i++) {
      const channel = i % 2;
      notes.push({ channel, key: 60, velocity: 90, on: i * 480, off: i * 480 + 480 });
      if (i % 100 < 2) programs.push({ tick: i * 480, channel, program: Math.floor(i / 100) % 128 });
      if (channel === 1 && i % 50 === 1) pitchBends.push({ tick: i * 480 + 240, channel, value: 8192 + i % 4096 });
    }
    const s = buildSchedule({ division: 480, notes, programs, pitchBends, tempos: [] });
    assert.equal(s.notes.length, 200000);
    assert.equal(s.duration, 100000);
    // Note 1199 (channel 1) has the program set at note 1101, not the one
    // set on channel 0 at 1200; 1201 its own; the bend in its middle is heard.
    assert.equal(s.notes[1199].program, 11);
    assert.equal(s.notes[1201].program, 12);
    assert.deepEqual(s.notes[1201].bends.map((b) => b.time), [0, 0.25]);
    assert.equal(s.notes[1203].bends[0].cents, s.notes[1201].bends[1].cents, 'a bend holds into the next notes');
  });
});

describe('the settings panel', () => {
  it('writes the command line\'s options, leaving empty fields at their defaults', () => {
    assert.deepEqual(toOptions({ tempo: ' 90 ', ticks: '', format0: true, normal: '0.9', dynamics: 'ff 0.95\n\npp,0.2\nbad' }),
      ['-0', '-sq90', '-sf0.9', '-sdff,0.95', '-sdpp,0.2']);
  });
});

describe('shared links', () => {
  it('round-trips any text and refuses a damaged link', async () => {
    const state = { text: '[ c1 ü 𝄞 ]\n'.repeat(50), settings: { tempo: '72', format0: true } };
    const hash = await encodeShare(state);
    assert.match(hash, /^s=[A-Za-z0-9_-]+$/);
    assert.ok(hash.length < 200, 'the text is compressed');
    assert.deepEqual(await decodeShare('#' + hash), state);
    assert.equal(await decodeShare('#' + hash.slice(0, -10)), null);
    assert.equal(await decodeShare('#other'), null);
  });

  // A stranger's link: a tiny address that inflates far beyond any score is
  // stopped while it inflates; a score one byte over the page's limit is
  // refused whole, one at the limit opens.
  for (const [name, text, refused] of [
    ['a bomb of 100 MB of blanks, before it is inflated whole', ' '.repeat(100 * 1024 * 1024), `more than ${SHARE_LIMIT_BYTES} bytes`],
    ['a score one byte over the limit', 'c'.repeat(SCORE_LIMIT_BYTES + 1), `a score of ${SCORE_LIMIT_BYTES + 1} bytes`],
    ['a score at the limit, in letters of two bytes', 'ü'.repeat(SCORE_LIMIT_BYTES / 2), null],
  ]) {
    it(`${refused ? 'refuses' : 'opens'} ${name}`, async () => {
      const hash = await encodeShare({ text, settings: {} });
      if (refused) await assert.rejects(decodeShare(`#${hash}`), (e) => e instanceof LinkTooLarge && e.message === refused);
      else assert.equal((await decodeShare(`#${hash}`)).text, text);
    });
  }
});

describe('the length of a score', () => {
  it('counts bytes of UTF-8 as the module does', () => {
    for (const t of ['', 'abc', 'aü€𝄞b', '\ud800x']) assert.equal(utf8Length(t), Buffer.byteLength(t, 'utf8'), t);
  });
});

describe('bars and beats', () => {
  // 480 ticks a quarter: 4/4 from the start, 3/4 from bar 3, 6/8 from bar 5.
  const result = { division: 480, timeSignatures: [{ tick: 3840, num: 3, den: 4 }, { tick: 6720, num: 6, den: 8 }] };
  for (const [tick, bar, beat, barTick] of [
    [0, 1, 1, 0], [480, 1, 2, 0], [1920, 2, 1, 1920], [3839, 2, 4.998, 1920],
    [3840, 3, 1, 3840], [5280, 4, 1, 5280], [6240, 4, 3, 5280],
    [6720, 5, 1, 6720], [6960, 5, 2, 6720], [8160, 6, 1, 8160],
  ]) {
    it(`puts tick ${tick} in bar ${bar}, beat ${beat}`, () => {
      const at = barBeat(result, tick);
      assert.deepEqual([at.bar, Math.round(at.beat * 1000) / 1000, at.barTick], [bar, beat, barTick]);
    });
  }

  it('starts a new bar at a time signature that falls inside one', () => {
    const early = { division: 480, timeSignatures: [{ tick: 960, num: 2, den: 4 }] };
    assert.deepEqual([barBeat(early, 960).bar, barBeat(early, 1920).bar], [2, 3]);
    assert.equal(barBeatText(barBeat(result, 6240)), '4:3');
  });
});

describe('names a musician reads', () => {
  it('names keys in the notation\'s octaves', () => {
    assert.deepEqual([60, 71, 59, 72, 61, 36, 0, 127].map(tsnKeyName), ['c1', 'h1', 'h0', 'c2', 'c#1', 'c-1', 'c-4', 'g6']);
  });

  it('names files after the title, plainly', () => {
    for (const [tracks, text, name] of [
      [[{ name: '' }, { name: 'Für Elise' }], '', 'fur-elise'],
      [[], '[ \\title<"Ode, to Joy!"> c ]', 'ode-to-joy'],
      [[{ name: '***' }], '', 'score'],
      [[], '', 'score'],
    ]) assert.equal(fileBase({ tracks }, text), name, JSON.stringify([tracks, text]));
  });

  it('counts the tracks that hold notes: not the tempo track, not a conductor\'s', () => {
    const notes = (...tracks) => tracks.map((track) => ({ track, key: 60 }));
    assert.deepEqual([visibleTracks({ notes: notes(1, 2, 2, 1) }), visibleTracks({ notes: notes(0, 0) }), visibleTracks({ notes: [] }), visibleTracks(null)], [2, 1, 0, 0]);
  });
});

describe('the events sent to a MIDI port', () => {
  // Two tracks; the second uses running status; a tempo change halves the
  // length of a tick at tick 96; a system exclusive message is not sent.
  const file = Uint8Array.from([
    ...Buffer.from('MThd'), 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
    ...Buffer.from('MTrk'), 0, 0, 0, 23,
    0x00, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, // 500000 us a quarter
    0x60, 0xff, 0x51, 3, 0x03, 0xd0, 0x90, // 250000 from tick 96
    0x00, 0xf0, 2, 0x7e, 0xf7,
    0x00, 0xff, 0x2f, 0,
    ...Buffer.from('MTrk'), 0, 0, 0, 22,
    0x00, 0xc1, 5,
    0x00, 0x91, 60, 100,
    0x60, 61, 90, // running status
    0x60, 0x81, 60, 0,
    0x00, 0xe1, 0, 0x50,
    0x00, 0xff, 0x2f, 0,
  ]);

  it('reads every channel message with its time in seconds', () => {
    const { events } = channelEvents(file);
    assert.deepEqual(events.map((e) => [e.tick, e.data, e.sec]), [
      [0, [0xc1, 5], 0], [0, [0x91, 60, 100], 0], [96, [0x91, 61, 90], 0.5], [192, [0x81, 60, 0], 0.75], [192, [0xe1, 0, 0x50], 0.75],
    ]);
  });

  it('silences every channel: all notes off and controllers reset', () => {
    const sent = silence();
    assert.equal(sent.length, 32);
    for (let ch = 0; ch < 16; ch++) {
      assert.ok(sent.some((d) => d[0] === (0xb0 | ch) && d[1] === 123) && sent.some((d) => d[0] === (0xb0 | ch) && d[1] === 121), String(ch));
    }
  });

  it('hands the port the events ahead with timestamps, and first what a channel must have set', () => {
    const sent = [];
    let now = 1000;
    const port = { send: (data, at) => sent.push([data, at]) };
    const player = new MidiPlayer(port, () => now);
    player.start(channelEvents(file), 0.5, 0.1);
    player.stop();
    // The program from before the start, at the start, then the music from 0.5 s.
    assert.deepEqual(sent.slice(0, 4).map(([d, at]) => [d, Math.round(at)]), [
      [[0xc1, 5], 1100], [[0x91, 61, 90], 1100], [[0x81, 60, 0], 1350], [[0xe1, 0, 0x50], 1350],
    ]);
    assert.equal(sent.length, 4 + 32, 'silence after Stop');
    now = 5000;
  });
});

describe('the music unfolded through its repeats', () => {
  const bar = (more = {}) => ({ duration: 1, forward: false, backward: 0, ending: null, ...more });
  for (const [name, measures, starts] of [
    ['no repeats', [bar(), bar()], [[0], [1]]],
    ['a repeat from the start', [bar(), bar({ backward: 2 }), bar()], [[0, 2], [1, 3], [4]]],
    ['a repeat played three times after an intro', [bar(), bar({ forward: true }), bar({ backward: 3 }), bar()], [[0], [1, 3, 5], [2, 4, 6], [7]]],
    ['first and second endings', [bar({ forward: true }), bar({ ending: [1], backward: 2 }), bar({ ending: [2] }), bar()], [[0, 2], [1], [3], [4]]],
    ['two repeats in a row', [bar({ forward: true }), bar({ backward: 2 }), bar({ forward: true }), bar({ backward: 2 })], [[0, 2], [1, 3], [4, 6], [5, 7]]],
    ['a pickup bar', [bar({ duration: 0.25 }), bar({ forward: true }), bar({ backward: 2 })], [[0], [0.25, 2.25], [1.25, 3.25]]],
  ]) {
    it(`plays ${name}`, () => assert.deepEqual(playedStarts(measures), starts));
  }
});

describe('drawn notes matched with the MIDI file', () => {
  // 480 ticks a quarter; onsets of drawn notes are in whole notes.
  const notes = [
    { channel: 0, key: 60, on: 0, off: 1920 },     // 0: a whole note drawn tied over two halves
    { channel: 1, key: 60, on: 0, off: 480 },      // 1: the same key in another part
    { channel: 0, key: 62, on: 1920, off: 2400 },  // 2
    { channel: 0, key: 64, on: 2660, off: 2880 },  // 3: swung, written at 2640
    { channel: 0, key: 62, on: 3840, off: 4320 },  // 4: the repeat of note 2
    { channel: 0, key: 65, on: 5600, off: 6000 },  // 5: late by more than a beat (a tempo change written into the ticks)
  ];
  it('finds each drawn note\'s MIDI note by channel, key and onset, through ties, swing and repeats', () => {
    const drawn = [
      { channel: 0, key: 60, onset: 0, tiedOn: false },
      { channel: 0, key: 60, onset: 0.5, tiedOn: true },
      { channel: 1, key: 60, onset: 0, tiedOn: false },
      { channel: 0, key: 62, onset: 1, tiedOn: false },
      { channel: 0, key: 64, onset: 1.375, tiedOn: false },
      { channel: 0, key: 62, onset: 2, tiedOn: false },
      { channel: 0, key: 65, onset: 2.5, tiedOn: false },
      { channel: 0, key: 67, onset: 1.5, tiedOn: false }, // no such note
      { channel: 1, key: 62, onset: 1, tiedOn: false }, // the key is on another channel
    ];
    assert.deepEqual(matchNotes(drawn, notes, 480), [0, 0, 1, 2, 3, 4, 5, -1, -1]);
  });

  it('finds a note with an ornament sign after the ornament\'s notes', () => {
    // A mordent: d, c, then the main d from tick 240.
    const played = [{ channel: 0, key: 62, on: 0 }, { channel: 0, key: 60, on: 120 }, { channel: 0, key: 62, on: 240 }, { channel: 0, key: 62, on: 960 }];
    assert.deepEqual(matchNotes([{ channel: 0, key: 62, onset: 0, tiedOn: false, ornament: true }], played, 480), [2]);
  });

  it('gives each MIDI note to one drawn note, the nearest', () => {
    const drawn = [
      { channel: -1, key: 62, onset: 1.9, tiedOn: false },
      { channel: -1, key: 62, onset: 2.1, tiedOn: false },
      { channel: -1, key: 62, onset: 1, tiedOn: false },
    ];
    assert.deepEqual(matchNotes(drawn, notes, 480), [4, -1, 2]);
  });
});
