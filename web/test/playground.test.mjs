// The playground in headless Chromium: what a musician does with it, checked
// against the command-line converter's own output.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { encodeShare } from '../src/share.js';
import { SCORE_LIMIT_BYTES, tooLongMessage } from '../src/limits.js';
import { pageForTests, downloadsOf, openPage, setScore, settle, midiNotes, repo, commandLine, rollNotes, TWO_VOICES } from './harness.mjs';

const EXAMPLES = fs.readdirSync(path.join(repo, 'examples')).filter((f) => f.endsWith('.tsn')).sort();

const session = pageForTests();
let page;
before(async () => {
  ({ page } = await session.ready);
});

describe('the piano roll', () => {
  for (const [name, text, options] of [
    ['a typed two-voice score', TWO_VOICES, ['-st480']],
    ['an example in format 0', fs.readFileSync(path.join(repo, 'examples/greensleeves.tsn'), 'utf8'), ['-0']],
  ]) {
    it(`draws the notes of the MIDI file: ${name}`, async () => {
      await page.evaluate((o) => window.tsnPlayground.setSettings(o), options.includes('-0') ? { format0: true } : { ticks: '480' });
      await setScore(page, text);
      const expected = midiNotes(commandLine(text, options).midi);
      const drawn = (await rollNotes(page)).map(([track, key, start, end]) => [track, key, start, end]);
      assert.ok(expected.length > 0);
      assert.equal(drawn.length, expected.length);
      const sortKey = (a, b) => a[2] - b[2] || a[0] - b[0] || a[1] - b[1];
      assert.deepEqual(drawn.sort(sortKey), expected.map(([track, , key, , start, end]) => [track, key, start, end]).sort(sortKey));
    });
  }

  it('puts a note where its tick and key say, with a bar number for each bar', async () => {
    await page.evaluate(() => window.tsnPlayground.setSettings({ ticks: '480' }));
    await setScore(page, '[ \\meter<"3/4"> c1/4 d e | f/2. | g/4 ]');
    const geometry = await page.$eval('#roll-box svg', (svg) => ({
      scale: Number(svg.dataset.scale),
      top: Number(svg.dataset.top),
      highest: Number(svg.dataset.highestKey),
      notes: [...svg.querySelectorAll('rect.note')].map((r) => ({
        x: Number(r.getAttribute('x')), y: Number(r.getAttribute('y')), key: Number(r.dataset.key), start: Number(r.dataset.start),
      })),
      bars: [...svg.querySelectorAll('.bar-numbers text')].map((t) => t.textContent),
    }));
    assert.ok(Math.abs(geometry.scale - 32 / 480) < 1e-9);
    for (const n of geometry.notes) {
      assert.ok(Math.abs(n.x - (48 + n.start * geometry.scale)) < 0.01);
      assert.ok(Math.abs(n.y - (geometry.top + (geometry.highest - n.key) * 8)) < 0.01);
    }
    // Three bars of 3/4 and the start of a fourth.
    assert.deepEqual(geometry.bars, ['1', '2', '3']);
  });
});

describe('mistakes in the score', () => {
  before(() => page.evaluate(() => window.tsnPlayground.setSettings({})));

  // Each score, where the command line says the mistake is, and the
  // character the underline must be on.
  for (const [name, text, mark] of [
    ['a stray brace on line 2', '[ c1 d e f |\n  g a } h ]\n', { line: 2, text: '}' }],
    ['a capital letter on line 1', '[ c1 D d ]', { line: 1, text: 'D' }],
    // Noticed at the next note, but the message names the note itself.
    ['a note out of range', '[ c1 d\n  e c8 f ]', { line: 2, text: 'c8' }],
  ]) {
    it(`underlines ${name} where the command line places it`, async () => {
      const printed = commandLine(text).stdout;
      const place = /(?:\(|at )line (\d+), char (\d+)/.exec(printed);
      assert.ok(place, printed);
      await setScore(page, text);
      const shown = await page.evaluate(() => {
        const { state } = window.tsnPlayground.view;
        const marks = [...document.querySelectorAll('.cm-lintRange-error')].map((e) => e.textContent);
        const items = [...document.querySelectorAll('#diagnostics li.error')].map((li) => li.textContent);
        const lines = [...document.querySelectorAll('.cm-lintRange-error')].map((e) => {
          const pos = window.tsnPlayground.view.posAtDOM(e);
          return state.doc.lineAt(pos).number;
        });
        return { marks, items, lines };
      });
      assert.deepEqual(shown.marks, [mark.text]);
      assert.deepEqual(shown.lines, [mark.line]);
      assert.ok(shown.items.some((i) => i.includes(`line ${place[1]}, char ${place[2]}`)), shown.items.join('\n'));
    });
  }

  it('keeps the last good roll, dimmed, and the text, when a score fails', async () => {
    await setScore(page, TWO_VOICES);
    const good = await rollNotes(page);
    const broken = `${TWO_VOICES.slice(0, -5)} c8 ] }\n`; // octave 8: above the MIDI keys
    await setScore(page, broken);
    assert.deepEqual(await rollNotes(page), good);
    assert.ok(await page.$eval('#roll-box', (b) => b.classList.contains('stale')));
    assert.equal(await page.evaluate(() => window.tsnPlayground.view.state.doc.toString()), broken);
    await setScore(page, TWO_VOICES);
    assert.ok(!(await page.$eval('#roll-box', (b) => b.classList.contains('stale'))));
  });

  it('lists a message on its line with its hint under it, on a wide and on a narrow screen', async () => {
    await setScore(page, '[ c1 d e qq ]');
    for (const width of [1400, 390]) {
      await page.setViewport({ width, height: 860 });
      const box = await page.$eval('#diagnostics li.error', (li) => {
        const part = (name) => li.querySelector(name).getBoundingClientRect().toJSON();
        const style = getComputedStyle(li.querySelector('.text'));
        return { text: part('.text'), hint: part('.hint'), line: parseFloat(style.lineHeight) || 1.3 * parseFloat(style.fontSize) };
      });
      assert.ok(box.hint.top >= box.text.bottom - 1, `${width}: the hint is under the message`);
      assert.ok(box.text.height < 2 * box.line, `${width}: "Unknown notename, replaced by rest." is one line`);
    }
    await page.setViewport({ width: 1400, height: 860 });
  });

  it('ends an endless tremolo with the converter\'s own message', async () => {
    const hostile = '[ \\trem<64>( c1*60000 ) ]';
    const expected = /too large for a MIDI file/;
    assert.match(commandLine(hostile).stdout, expected);
    await setScore(page, hostile);
    const items = await page.$$eval('#diagnostics li', (lis) => lis.map((li) => li.textContent).join('\n'));
    assert.match(items, expected);
  });

  it('refuses a score past the page\'s limit with its message, and converts the next one', async () => {
    const text = `[ c1 d e ] (* ${'x'.repeat(SCORE_LIMIT_BYTES)} *)`;
    await setScore(page, text);
    const said = await page.$$eval('#diagnostics li', (lis) => lis.map((li) => li.textContent).join('\n'));
    assert.ok(said.includes(tooLongMessage(text.length)), said);
    await setScore(page, '[ c1 d e f ]');
    assert.equal((await rollNotes(page)).length, 4);
  });

  it('restarts a converter that takes too long and converts again', async () => {
    await page.evaluate(() => window.tsnPlayground.setTimeoutMs(0));
    await setScore(page, '[ c1 d e ]');
    const said = await page.$$eval('#diagnostics li', (lis) => lis.map((li) => li.textContent).join('\n'));
    assert.match(said, /stopped; the converter was restarted/);
    await page.evaluate(() => window.tsnPlayground.setTimeoutMs(5000));
    await setScore(page, '[ c1 d e f ]');
    assert.equal((await rollNotes(page)).length, 4);
  });
});

describe('playing', () => {
  // RMS of the rendering in windows of 20 ms.
  async function loudness(text) {
    await page.evaluate(() => window.tsnPlayground.setSettings({}));
    await setScore(page, text);
    const { sampleRate, samples } = await page.evaluate(() => window.tsnPlayground.renderOffline(8000));
    const duration = await page.evaluate(() => window.tsnPlayground.schedule().duration);
    const step = sampleRate / 50;
    const rms = [];
    for (let i = 0; i + step <= samples.length; i += step) {
      let sum = 0;
      for (let k = i; k < i + step; k++) sum += samples[k] * samples[k];
      rms.push(Math.sqrt(sum / step));
    }
    const at = (from, to) => rms.slice(Math.round(from * 50), Math.round(to * 50));
    return { duration, at, length: samples.length / sampleRate };
  }

  // At 120 quarters a minute a quarter lasts 0.5 s and sounds for 0.4 s; the
  // file ends with the last note-off.
  for (const [name, text, duration, sound, silence] of [
    ['notes and rests', '[ \\tempo<"", "1/4=120"> c1/4 _ e _ g ]', 2.4,
      [[0.02, 0.36], [1.02, 1.36], [2.02, 2.36]], [[0.6, 0.98], [1.6, 1.98]]],
    ['a slower tempo from the third beat', '[ \\tempo<"", "1/4=120"> c1/4 _ \\tempo<"", "1/4=60"> e _ g ]', 3.8,
      [[0.02, 0.36], [1.02, 1.76], [3.02, 3.76]], [[0.6, 0.98], [2.1, 2.98]]],
    // A tone would sound on to 0.8 s.
    ['drums, heard as short hits', '[ \\tempo<"", "1/4=120"> \\staff<1, 9, 0> c-1/2 _ d-1/2 ]', 2.8,
      [[0, 0.1], [2, 2.1]], [[0.5, 1.98], [2.5, 2.8]]],
  ]) {
    it(`sounds where the notes are and is silent in the rests: ${name}`, async () => {
      const r = await loudness(text);
      assert.ok(Math.abs(r.duration - duration) < 0.001, `duration ${r.duration}`);
      // After the last note has died away there is nothing more to hear.
      assert.ok(Math.max(...r.at(duration + 0.5, r.length)) < 0.0005, 'silence after the end');
      for (const [a, b] of sound) assert.ok(Math.min(...r.at(a, b)) > 0.005, `sound in ${a}-${b} s: ${r.at(a, b).map((v) => v.toFixed(4))}`);
      for (const [a, b] of silence) assert.ok(Math.max(...r.at(a, b)) < 0.0005, `silence in ${a}-${b} s: ${r.at(a, b).map((v) => v.toFixed(4))}`);
    });
  }

  it('gives each instrument family its own sound: a piano dies away, an organ holds', async () => {
    const fade = async (program) => {
      const r = await loudness(`[ \\tempo<"", "1/4=60"> \\instr<"", "MIDI ${program}"> \\slur( c1/1 ) ]`);
      const mean = (a, b) => r.at(a, b).reduce((x, y) => x + y, 0) / r.at(a, b).length;
      return mean(3, 3.8) / mean(0.1, 0.5);
    };
    assert.ok((await fade(0)) < 0.5, 'piano');
    assert.ok((await fade(19)) > 0.8, 'church organ');
  });

  it('bends the pitch of the sounding note', async () => {
    await setScore(page, '[ c1/4 \\alter<1.0>( d ) ]');
    const bends = await page.evaluate(() => window.tsnPlayground.schedule().notes.map((n) => n.bends[0].cents));
    assert.deepEqual(bends.map(Math.round), [0, 100]);
  });

  it('plays on a click and moves the playhead over the roll until Stop', async () => {
    await setScore(page, '[ \\tempo<"", "1/4=60"> c1/1 d ]');
    await page.click('#play');
    await page.waitForFunction(() => document.querySelector('#roll-box .playhead').getAttribute('visibility') === 'visible');
    const x = () => page.$eval('#roll-box .playhead', (l) => Number(l.getAttribute('x1')));
    const x0 = await x();
    await new Promise((r) => setTimeout(r, 400));
    const x1 = await x();
    assert.ok(x1 > x0, `the playhead moves (${x0} -> ${x1})`);
    assert.ok(await page.$eval('#roll-box rect.note.sounding', (r) => r.dataset.key === '60'), 'the sounding C is marked');
    assert.equal(await page.evaluate(() => window.tsnPlayground.audioState()), 'running');
    await page.click('#stop');
    assert.equal(await page.$eval('#roll-box .playhead', (l) => l.getAttribute('visibility')), 'hidden');
    assert.equal(await page.$('#roll-box rect.note.sounding'), null);
  });

  it('plays a note changed while the piece plays on from the same place', async () => {
    const score = '[ \\tempo<"", "1/4=60"> c1/1 d e f ]';
    await setScore(page, score);
    await page.click('#play');
    await page.waitForFunction(() => window.tsnPlayground.playing() && window.tsnPlayground.playing().position > 0.5);
    const before = await page.evaluate(() => window.tsnPlayground.playing().position);
    await setScore(page, score.replace(' d ', ' g '));
    const after = await page.evaluate(() => window.tsnPlayground.playing());
    assert.deepEqual(after.keys, [60, 67, 64, 65]);
    // Going on, not starting again from the beginning.
    assert.ok(after.position > before - 0.1 && after.position < before + 2, `${before} -> ${after.position}`);
    await page.click('#stop');
  });
});

describe('downloading', () => {
  const SETTINGS = [
    [{}, []],
    [{ tempo: '90', ticks: '480', format0: true, normal: '0.9', staccato: '0.4', dynamics: 'ff 0.95\npp 0.2' },
      ['-0', '-sq90', '-st480', '-sf0.9', '-ss0.4', '-sdff,0.95', '-sdpp,0.2']],
  ];
  const files = downloadsOf(() => page);
  const download = async () => (await files.download('download')).bytes;

  for (const example of EXAMPLES) {
    it(`gives the command line's bytes for ${example}, picked from the menu`, async () => {
      const text = fs.readFileSync(path.join(repo, 'examples', example), 'utf8');
      await files.fresh();
      for (const [settings, options] of SETTINGS) {
        await page.evaluate((s) => window.tsnPlayground.setSettings(s), settings);
        await page.select('#examples', example.replace(/\.tsn$/, ''));
        await settle(page);
        assert.equal(await page.evaluate(() => window.tsnPlayground.view.state.doc.toString()), text);
        const bytes = await download();
        assert.ok(bytes.equals(commandLine(text, options).midi), `${example} with ${options.join(' ')}`);
      }
    });
  }
});

describe('keeping the score', () => {
  const TEXT = '[ \\title<"Shared"> c1/4 e g c2 | ü ]\n(* a comment with ünïcode *)\n';

  it('reopens exactly the score and settings of a shared link, and keeps the text the user had', async () => {
    await page.evaluate(() => window.tsnPlayground.setSettings({ tempo: '72', format0: true, dynamics: 'ff 0.9' }));
    await setScore(page, TEXT);
    await page.evaluate(() => window.tsnPlayground.saveNow());
    const link = await page.evaluate(() => location.href);
    assert.match(link, /#s=[A-Za-z0-9_-]+$/);

    const other = await (await session.ready).browser.createBrowserContext();
    const fresh = await openPage(other, (await session.ready).site.url, { clearStorage: false });
    await setScore(fresh, '[ c1 d e ] (* my own work *)');
    await fresh.evaluate(() => window.tsnPlayground.saveNow());
    await fresh.goto(link);
    await fresh.waitForFunction((t) => window.tsnPlayground.view.state.doc.toString() === t, { timeout: 10000 }, TEXT);
    await settle(fresh);
    const opened = await fresh.evaluate(() => ({
      tempo: document.getElementById('set-tempo').value,
      format0: document.getElementById('format0').checked,
      dynamics: document.getElementById('dynamics').value,
      notes: window.tsnPlayground.result.notes.length,
      format: window.tsnPlayground.result.format,
    }));
    assert.deepEqual(opened, { tempo: '72', format0: true, dynamics: 'ff 0.9', notes: 4, format: 0 });
    // The text the user had before the link is offered back.
    await fresh.click('#notice button');
    assert.equal(await fresh.evaluate(() => window.tsnPlayground.view.state.doc.toString()), '[ c1 d e ] (* my own work *)');
    await other.close();
  });

  it('refuses a link to a score past the limit and leaves the stored text as it was', async () => {
    const own = '[ c1 e g ] (* mine *)';
    await setScore(page, own);
    await page.evaluate(() => window.tsnPlayground.saveNow());
    const stored = await page.evaluate(() => localStorage.getItem('tsn-playground'));
    const hash = await encodeShare({ text: 'c'.repeat(SCORE_LIMIT_BYTES + 1), settings: {} });
    await page.evaluate((h) => { location.hash = h; }, hash);
    await page.waitForFunction(() => !document.getElementById('notice').hidden);
    assert.match(await page.$eval('#notice', (n) => n.textContent), /longer than the page converts.*not opened/);
    assert.equal(await page.evaluate(() => window.tsnPlayground.view.state.doc.toString()), own);
    assert.equal(await page.evaluate(() => localStorage.getItem('tsn-playground')), stored);
    await page.click('#notice button');
  });

  it('keeps the text over a reload', async () => {
    const text = '[ c1/8 d e f g a h c2 ] (* typed, not saved by hand *)';
    await setScore(page, text);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('tsn-playground') || '{}').text !== undefined);
    await new Promise((r) => setTimeout(r, 400));
    await page.evaluate(() => history.replaceState(null, '', location.pathname));
    await page.reload();
    await page.waitForFunction(() => Number(document.body.dataset.conversions || 0) > 0);
    assert.equal(await page.evaluate(() => window.tsnPlayground.view.state.doc.toString()), text);
  });
});
