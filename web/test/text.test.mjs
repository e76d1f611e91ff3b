// The page and the score's text: from a note in the roll to its text and
// back, the text of the sounding note marked while the score plays, and a
// MIDI file opened as a score.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pageForTests, setScore, TWO_VOICES, repo, tsn2midi } from './harness.mjs';

const session = pageForTests();
let page;
before(async () => {
  ({ page } = await session.ready);
});

describe('the source map', () => {
  before(async () => {
    await page.evaluate(() => window.tsnPlayground.setSettings({}));
    await setScore(page, TWO_VOICES);
  });

  it('selects the text of a note clicked in the roll', async () => {
    // The E of the first bar: the only note 64 starting at a quarter.
    const rect = await page.$('#roll-box rect.note[data-key="64"][data-start="2880"]');
    assert.ok(rect, 'the E is drawn');
    await rect.click();
    const selected = await page.evaluate(() => {
      const { state } = window.tsnPlayground.view;
      const { from, to } = state.selection.main;
      return { text: state.sliceDoc(from, to), line: state.doc.lineAt(from).number, column: from - state.doc.lineAt(from).from };
    });
    assert.deepEqual(selected, { text: 'e', line: 1, column: TWO_VOICES.indexOf(' e g') + 1 });
  });

  it('lights up every note the text at the cursor made', async () => {
    const lit = async (needle) => {
      await page.evaluate((pos) => {
        const v = window.tsnPlayground.view;
        v.dispatch({ selection: { anchor: pos } });
      }, TWO_VOICES.indexOf(needle) + 1);
      return page.$$eval('#roll-box rect.note.lit', (rs) => rs.map((r) => [Number(r.dataset.key), Number(r.dataset.start)]));
    };
    // A note inside a repeat made two notes, a chord note one. The first
    // bar is four quarters (2880 ticks each), the chord a half note, then
    // the repeated eighths A B A B.
    const repeatStart = 4 * 2880 + 2 * 2880;
    assert.deepEqual((await lit(' h \\repeatEnd')).sort((a, b) => a[1] - b[1]), [[71, repeatStart + 1440], [71, repeatStart + 3 * 1440]]);
    assert.deepEqual(await lit('{c/2'), [[60, 4 * 2880]]);
    assert.deepEqual(await lit('\\tempo'), []);
  });
});

describe('playing', () => {
  it('marks the text of the sounding note', async () => {
    await setScore(page, '[ \\tempo<"", "1/4=60"> c1/1 d ]');
    await page.click('#play');
    await page.waitForSelector('.cm-sounding', { timeout: 5000 });
    assert.deepEqual(await page.$$eval('.cm-sounding', (m) => m.map((e) => e.textContent)), ['c1/1']);
    await page.click('#stop');
    assert.equal(await page.$('.cm-sounding'), null);
  });
});

describe('opening a MIDI file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-open-'));
  let expected;

  before(() => {
    fs.copyFileSync(path.join(repo, 'examples/ode-to-joy.tsn'), path.join(dir, 'song.tsn'));
    execFileSync(tsn2midi, ['song'], { cwd: dir, stdio: 'ignore' });
    fs.rmSync(path.join(dir, 'song.tsn'));
    execFileSync(path.join(path.dirname(tsn2midi), 'midi2tsn'), ['song'], { cwd: dir, stdio: 'ignore' });
    expected = fs.readFileSync(path.join(dir, 'song.tsn'), 'utf8');
    fs.writeFileSync(path.join(dir, 'not-midi.mid'), 'hello');
  });

  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  const drop = (file) => page.evaluate(async (name, bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], name, { type: 'audio/midi' }));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, path.basename(file), [...fs.readFileSync(file)]);

  const choose = async (file) => {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-midi')]);
    await chooser.accept([file]);
  };

  for (const [how, open] of [['dropped on the page', drop], ['chosen with Open .mid', choose]]) {
    it(`opens a MIDI file ${how} as the score midi2tsn writes`, async () => {
      await setScore(page, '[ c1 d e ] (* before *)');
      await open(path.join(dir, 'song.mid'));
      await page.waitForFunction((t) => window.tsnPlayground.view.state.doc.toString() === t, { timeout: 10000 }, expected);
      // The text it replaced is one undo away.
      await page.evaluate(() => window.tsnPlayground.view.focus());
      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
      assert.equal(await page.evaluate(() => window.tsnPlayground.view.state.doc.toString()), '[ c1 d e ] (* before *)');
    });
  }

  it('refuses a .tsn file far past the limit without reading it, and keeps the text', async () => {
    await setScore(page, '[ c1 d e ]');
    const read = await page.evaluate(async () => {
      // 2 GB of one small part many times over: nothing of it is in memory.
      const part = new Blob([new Uint8Array(1 << 20)]);
      const file = new File(Array(2048).fill(part), 'film.tsn');
      let reads = 0;
      for (const method of ['text', 'arrayBuffer', 'stream']) {
        const own = File.prototype[method] || Blob.prototype[method];
        file[method] = function (...args) { reads++; return own.apply(this, args); };
      }
      const data = new DataTransfer();
      data.items.add(file);
      // A DataTransfer copies the file: its copy is watched through Blob.
      const text = Blob.prototype.text;
      Blob.prototype.text = function () { reads++; return text.call(this); };
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      await new Promise((resolve) => setTimeout(resolve, 300));
      Blob.prototype.text = text;
      return reads;
    });
    assert.equal(read, 0);
    assert.match(await page.$eval('#status', (s) => s.textContent), /film\.tsn is longer than the page converts/);
    assert.equal(await page.evaluate(() => window.tsnPlayground.view.state.doc.toString()), '[ c1 d e ]');
  });

  it('says why a file cannot be opened and keeps the text', async () => {
    await setScore(page, '[ c1 d e ]');
    await drop(path.join(dir, 'not-midi.mid'));
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('cannot be opened'), { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.tsnPlayground.view.state.doc.toString()), '[ c1 d e ]');
  });
});
