// The Score view: the sheet music the engraver draws from the module's
// MusicXML, held against the MIDI file, and what a click, the cursor,
// playing and printing do with it.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pageForTests, downloadsOf, openPage, setScore, settle, readMidi, repo } from './harness.mjs';

const EXAMPLES = fs.readdirSync(path.join(repo, 'examples')).filter((f) => f.endsWith('.tsn')).sort();
const session = pageForTests();
let page;
before(async () => {
  ({ page } = await session.ready);
  await page.click('#view-tabs [data-view="score"]');
});

const drawn = (p = page) => p.evaluate(async () => {
  const view = window.tsnPlayground.scoreView;
  await view.whenDrawn();
  return { state: view.box.dataset.state, notes: view.drawnList, xml: view.xml };
});

async function showScore(text) {
  await setScore(page, text);
  return drawn();
}

// The MIDI channel (from 0) of each part of a MusicXML document, in order.
function partChannels(xml) {
  return [...xml.matchAll(/<score-part id="[^"]*">([\s\S]*?)<\/score-part>/g)]
    .map((m) => Number((/<midi-channel>(\d+)<\/midi-channel>/.exec(m[1]) || [0, 1])[1]) - 1);
}

describe('the sheet music', () => {
  // Each drawn note (but a tie's continuation), each time its bar is played
  // (through the repeat signs), is a note of the file: its key, its tick and
  // its part's channel. What the file has beyond them: the strokes of a
  // tremolo after the first, the notes of an ornament (drawn as its sign)
  // and the chords a chord symbol plays.
  for (const example of EXAMPLES) {
    it(`draws the notes of the MIDI file for ${example}`, async () => {
      await page.select('#examples', example.replace(/\.tsn$/, ''));
      await settle(page);
      const score = await drawn();
      assert.equal(score.state, 'drawn');
      const text = fs.readFileSync(path.join(repo, 'examples', example), 'utf8');
      const { notes, division } = await page.evaluate(() => ({ notes: window.tsnPlayground.good.notes, division: window.tsnPlayground.good.division }));
      // The page's notes are the file's (the roll's tests hold them to it).
      const file = readMidi(Buffer.from(await page.evaluate(() => window.tsnPlayground.midiBytes())));
      assert.equal(notes.length, file.notes.length);
      const channels = partChannels(score.xml);
      // Swing, ornaments and changes of speed move a played note off its
      // written time, by less than two beats.
      const slack = /\\(swing|mord|trill|turn|grace|accel|rit)/.test(text) ? 2 * division : 0;
      // A change of speed written into the ticks moves the notes ever
      // further: each is looked for where the one before was found.
      const left = new Set(notes.keys());
      // (A rhythm slash stands for its chord symbol: it has no key.)
      const heads = score.notes.filter((d) => !d.tiedOn && !d.slash).flatMap((n) => n.onsets.map((onset) => ({ ...n, tick: Math.round(onset * 4 * division) })));
      heads.sort((a, b) => a.tick - b.tick);
      const late = new Map();
      for (const n of heads) {
        const channel = channels[n.part];
        const fits = (i, at, within) => left.has(i) && notes[i].channel === channel && notes[i].key === n.key && Math.abs(notes[i].on - at) <= within;
        let at = notes.findIndex((_, i) => fits(i, n.tick, 0));
        if (at < 0 && slack) {
          const near = notes.map((_, i) => i).filter((i) => fits(i, n.tick + (late.get(channel) || 0), slack));
          at = near.length ? near.reduce((x, y) => (Math.abs(notes[y].on - n.tick - (late.get(channel) || 0)) < Math.abs(notes[x].on - n.tick - (late.get(channel) || 0)) ? y : x)) : -1;
        }
        assert.ok(at >= 0, `${example}: part ${n.part} key ${n.key} at tick ${n.tick} is not in the file`);
        late.set(channel, notes[at].on - n.tick);
        left.delete(at);
      }
      const source = (i) => text.slice(notes[i].src[0], notes[i].src[1]);
      // A note of an ornament, or the main note it leads to (drawn with the
      // sign, where the ornament's first note may stand for it).
      const ornament = (i) => /\\(mord|trill|turn)\s*(<[^>]*>)?\s*\([^)]*(\)\s*)?$/.test(text.slice(0, notes[i].src[0]));
      const drawnSources = new Set(notes.filter((_, i) => !left.has(i)).map((n) => n.src.join(':')));
      for (const i of left) {
        const why = source(i).startsWith('"') || ornament(i) || drawnSources.has(notes[i].src.join(':'));
        assert.ok(why, `${example}: ${source(i)} at tick ${notes[i].on} (line ${notes[i].line}) is not drawn`);
      }
      // Every note of the file but a chord symbol's and an ornament's has its
      // place on the staff.
      const placed = await page.evaluate(() => window.tsnPlayground.good.notes.map((n, i) => window.tsnPlayground.scoreView.heads.has(i)));
      placed.forEach((p, i) => assert.ok(p || source(i).startsWith('"') || ornament(i), `${example}: ${source(i)} at tick ${notes[i].on} has no place on the staff`));
    });
  }
});

describe('the staff and the text', () => {
  const SCORE = '[ \\title<"Steps"> \\meter<"4/4"> c1/4 d e f | g a h c2 ]';

  it('selects the text of a note clicked on the staff', async () => {
    await showScore(SCORE);
    const doc = await page.evaluate(() => window.tsnPlayground.view.state.doc.toString());
    const head = await page.evaluateHandle(() => {
      const notes = window.tsnPlayground.good.notes;
      const i = notes.findIndex((n) => n.key === 69); // the a
      return window.tsnPlayground.scoreView.heads.get(i)[0];
    });
    await head.click();
    const sel = await page.evaluate(() => window.tsnPlayground.view.state.selection.main);
    assert.equal(doc.slice(sel.from, sel.to), 'a');
    assert.equal(sel.from, doc.indexOf(' a ') + 1);
  });

  it('finds the main note of a note drawn with an ornament sign', async () => {
    await showScore('[ \\mord( d1/32 c ) d/4 e f g ]');
    const doc = await page.evaluate(() => window.tsnPlayground.view.state.doc.toString());
    const head = await page.$('#score-box [data-note]');
    await head.click();
    const sel = await page.evaluate(() => window.tsnPlayground.view.state.selection.main);
    assert.equal(doc.slice(sel.from, sel.to), 'd/4');
  });

  it('finds the chord symbol of a rhythm slash, and lights the slash while its chord is at the cursor', async () => {
    // A slash a beat: four for "C", two each for "G7" and "F".
    const score = await showScore('[ \\instr<"Piano", "MIDI 1"> \\chords<"comp">( "C"/1 | "G7"/2 "F" ) ]');
    assert.deepEqual(score.notes.map((d) => d.slash), Array(8).fill(true));
    const doc = await page.evaluate(() => window.tsnPlayground.view.state.doc.toString());
    const slashes = await page.$$('#score-box [data-note]');
    assert.equal(slashes.length, 8, 'every slash leads to its symbol');
    await slashes[7].click();
    const sel = await page.evaluate(() => window.tsnPlayground.view.state.selection.main);
    assert.equal(doc.slice(sel.from, sel.to), '"F"');
    await page.evaluate((at) => window.tsnPlayground.view.dispatch({ selection: { anchor: at } }), doc.indexOf('G7'));
    const lit = await page.evaluate(() => [...document.querySelectorAll('#score-box [data-note]')].map((h) => h.classList.contains('lit')));
    assert.deepEqual(lit, [false, false, false, false, true, true, false, false]);
  });

  it('lights the notes of the cursor on the staff', async () => {
    await showScore(SCORE);
    const doc = await page.evaluate(() => window.tsnPlayground.view.state.doc.toString());
    await page.evaluate((a, b) => window.tsnPlayground.view.dispatch({ selection: { anchor: a, head: b } }), doc.indexOf('g a'), doc.indexOf('g a') + 3);
    const lit = () => page.evaluate(() => [...document.querySelectorAll('#score-box .lit')].map((h) => window.tsnPlayground.good.notes[Number(h.dataset.note)].key).sort());
    assert.deepEqual(await lit(), [67, 69]);
    // They stay lit when the score is drawn again after an edit.
    await page.evaluate(() => window.tsnPlayground.view.dispatch({ changes: { from: 0, insert: ' ' } }));
    await settle(page);
    await page.evaluate(() => window.tsnPlayground.scoreView.whenDrawn());
    assert.deepEqual(await lit(), [67, 69]);
  });

  it('marks the sounding notes on the staff while it plays', async () => {
    await showScore(`[ \\tempo<"", "1/4=60"> ${'c1/4 '.repeat(8)}g1/1 ]`);
    await page.click('#play');
    await page.waitForFunction(() => document.querySelector('#score-box .sounding'));
    const key = await page.evaluate(() => window.tsnPlayground.good.notes[Number(document.querySelector('#score-box .sounding').dataset.note)].key);
    await page.keyboard.press('Escape');
    assert.equal(key, 60);
    assert.equal(await page.$('#score-box .sounding'), null, 'nothing marked after Stop');
  });

  it('shows a score the sheet music cannot write exactly, with the warning', async () => {
    const score = await showScore('{ [ \\repeatBegin c1/4 d e f \\repeatEnd<2> ], [ \\repeatBegin c0/1 \\repeatEnd<3> ] }');
    assert.equal(score.state, 'drawn');
    assert.match(await page.$eval('#score-notice', (n) => (n.hidden ? '' : n.textContent)), /not exact as written: .*repeat/);
  });
});

describe('a score slow to draw', () => {
  it('is drawn again once typing pauses, as the newest text', async () => {
    await showScore('[ c1 d e f ]');
    // As if the last drawing had taken a second.
    await page.evaluate(() => { window.tsnPlayground.scoreView.lastDrawMs = 1000; });
    for (const text of ['[ c1 ]', '[ c1 d ]', '[ g1 a h ]']) {
      await page.evaluate((t) => window.tsnPlayground.view.dispatch({ changes: { from: 0, to: window.tsnPlayground.view.state.doc.length, insert: t } }), text);
      await new Promise((r) => setTimeout(r, 60));
    }
    await settle(page);
    const score = await drawn();
    assert.deepEqual(score.notes.map((n) => n.key), [67, 69, 71]);
  });
});

describe('files of the sheet music', () => {
  const files = downloadsOf(() => page);

  it('downloads the MusicXML named after the title', async () => {
    await showScore('[ \\title<"Little Tune"> c1/4 d e f ]');
    const { name, bytes } = await files.download('download-xml');
    assert.equal(name, 'little-tune.musicxml');
    const xml = bytes.toString('utf8');
    assert.match(xml, /<score-partwise/);
    assert.match(xml, /<work-title>Little Tune<\/work-title>/);
  });

  it('prints the sheet music alone, titled, a page a picture of whole systems', async () => {
    await page.select('#examples', 'greensleeves');
    await settle(page);
    await drawn();
    // What the print shows: the pages the page lays out for it (as the
    // browser's print does first), and the PDF the browser makes.
    const pages = await page.evaluate(() => {
      window.dispatchEvent(new Event('beforeprint'));
      const n = document.querySelectorAll('#score-box svg').length;
      window.dispatchEvent(new Event('afterprint'));
      return n;
    });
    const pdf = Buffer.from(await page.pdf({ format: 'A4', printBackground: false })).toString('latin1');
    assert.ok(pages >= 1);
    // The PDF's own title, and a page for each page of systems.
    assert.match(pdf, /\/Title \(Greensleeves\)|\/Title <FEFF0047/);
    const pdfPages = (pdf.match(/\/Type\s*\/Page[^s]/g) || []).length;
    assert.equal(pdfPages, pages, `${pdfPages} PDF pages for ${pages} pages of systems`);
    // On screen again: one endless page.
    assert.equal(await page.$$eval('#score-box svg', (svgs) => svgs.length), 1);
  });
});

describe('the view chosen', () => {
  it('is remembered: the page opens again on the Score view and draws it', async () => {
    const { browser, site } = await session.ready;
    await page.evaluate(() => localStorage.setItem('tsn-playground-view', 'score'));
    const again = await openPage(browser, site.url, { clearStorage: false });
    assert.equal(await again.evaluate(() => document.body.dataset.view), 'score');
    await again.waitForFunction(() => document.getElementById('score-box').dataset.state === 'drawn', { timeout: 20000 });
    assert.ok(!(await again.$('#score-pane[hidden]')) && (await again.$('#roll-pane[hidden]')));
    assert.equal(await again.evaluate(() => window.tsnPlayground.result.notes.length > 0), true);
    await again.close();
  });
});

describe('a score that has never converted', () => {
  it('says what the view waits for, and draws the score once it is mended', async () => {
    const { browser } = await session.ready;
    const context = await browser.createBrowserContext();
    const site = (await session.ready).site;
    const fresh = await openPage(context, site.url);
    await setScore(fresh, '[ c1 d e');
    await fresh.waitForFunction(() => Object.values(localStorage).some((v) => v.includes('[ c1 d e')));
    // Opened again on the text with its mistake: nothing was ever converted.
    const again = await openPage(context, site.url, { clearStorage: false });
    await again.click('#view-tabs [data-view="score"]');
    await settle(again);
    const waiting = await again.evaluate(() => ({ box: document.getElementById('score-box').textContent, status: document.getElementById('status').textContent }));
    assert.match(waiting.box, /appears here once the score converts without errors/);
    assert.match(waiting.status, /1 error: the views show the score once it converts/);
    await setScore(again, '[ c1 d e ]');
    assert.equal(await again.evaluate(async () => { await window.tsnPlayground.scoreView.whenDrawn(); return document.getElementById('score-box').dataset.state; }), 'drawn');
    await context.close();
  });
});

describe('without the engraver', () => {
  it('keeps the editor, the roll and playing working, with a notice', async () => {
    const { browser, site } = await session.ready;
    // A context of its own: the Score view chosen elsewhere is not remembered here.
    const context = await browser.createBrowserContext();
    const broken = await openPage(context, site.url);
    await broken.setRequestInterception(true);
    broken.on('request', (r) => (r.url().endsWith('/score.js') ? r.abort() : r.continue()));
    await broken.click('#view-tabs [data-view="score"]');
    await broken.waitForFunction(() => !document.getElementById('score-notice').hidden);
    assert.match(await broken.$eval('#score-notice', (n) => n.textContent), /cannot be shown .*editor, the roll and playing work/);
    await setScore(broken, '[ c1 d e ]');
    await broken.click('#view-tabs [data-view="roll"]');
    assert.equal((await broken.$$('#roll-box rect.note')).length, 3);
    await broken.click('#play');
    assert.ok(await broken.evaluate(() => window.tsnPlayground.playing() !== null));
    await broken.keyboard.press('Escape');
    await context.close();
  });
});

describe('a long score', () => {
  // What stays in the view of the score drawn before: nothing.
  const leftOver = () => page.evaluate(() => document.querySelectorAll('#score-box svg, #score-box [data-note]').length);

  it('is not drawn past the limit, with a notice, and its MusicXML still downloads', async () => {
    assert.equal((await showScore('[ c1 d e f ]')).state, 'drawn');
    // 8000 notes (and no repeat to draw them once).
    await setScore(page, `[ ${'c1/16 d e f '.repeat(2000)}]`);
    const state = await page.evaluate(async () => {
      await window.tsnPlayground.scoreView.whenDrawn();
      return { state: document.getElementById('score-box').dataset.state, notice: document.getElementById('score-notice').textContent };
    });
    assert.equal(state.state, 'failed');
    assert.match(state.notice, /8000 notes to draw, more than the 6000 the Score view draws/);
    assert.equal(await page.$eval('#download-xml', (b) => b.disabled), false);
    // The window changes size: the engraver does not draw the earlier score again.
    const size = page.viewport();
    await page.setViewport({ ...size, width: size.width - 200 });
    await new Promise((resolve) => setTimeout(resolve, 600));
    await page.setViewport(size);
    assert.equal(await leftOver(), 0);
    // A score of more notes than the converter writes as MusicXML for the
    // page, after one that was drawn.
    assert.equal((await showScore('[ c1 d e f ]')).state, 'drawn');
    await setScore(page, `[ ${'c1/16 d e f '.repeat(5001)}]`);
    assert.match(await page.$eval('#score-notice', (n) => n.textContent), /20004 notes, more than the 20000 the Score view takes/);
    assert.equal(await leftOver(), 0);
    // Download says why there is none (and gives none of the score before).
    await page.click('#download-xml');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('no MusicXML: the score has 20004 notes'));
    // A short one is drawn again.
    assert.equal((await showScore('[ c1 d e f ]')).state, 'drawn');
  });
});
