// The page's pure parts, without a browser: places in the score, the tempo
// map, the options of the settings panel and the shared-link codec.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { byteMapper, diagnosticsOf } from '../src/positions.js';
import { TempoMap, buildSchedule } from '../src/synth.js';
import { toOptions } from '../src/settings.js';
import { encodeShare, decodeShare, LinkTooLarge, SHARE_LIMIT_BYTES } from '../src/share.js';
import { SCORE_LIMIT_BYTES, utf8Length } from '../src/limits.js';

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
