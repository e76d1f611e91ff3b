// The page on phones and tablets, played to a MIDI port, edited as code is,
// played from the cursor, and its score kept in files.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pageForTests, downloadsOf, openPage, setScore, settle, readMidi } from './harness.mjs';

const session = pageForTests();
let page;
before(async () => { ({ page } = await session.ready); });

const text = () => page.evaluate(() => window.tsnPlayground.view.state.doc.toString());

describe('on any screen', () => {
  after(() => page.setViewport({ width: 1400, height: 860 }));

  // The editor, the messages and the view must each be on screen and large
  // enough to use; nothing may stick out sideways.
  for (const [name, width, height] of [['a phone', 390, 844], ['a tablet', 768, 1024]]) {
    it(`fits ${name} (${width} px): no sideways scroll, editor and views stacked and usable, buttons in a menu`, async () => {
      await page.setViewport({ width, height });
      await page.select('#examples', 'minuet-in-g');
      await settle(page);
      for (const view of ['roll', 'score']) {
        await page.click(`#view-tabs [data-view="${view}"]`);
        const box = await page.evaluate((v) => {
          const rect = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
          return {
            scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth,
            editor: rect('editor'), view: rect(v === 'roll' ? 'roll-box' : 'score-box'),
            menuShown: getComputedStyle(document.getElementById('menu')).display !== 'none',
            playShown: document.getElementById('play').getBoundingClientRect().width > 0,
          };
        }, view);
        assert.equal(box.scroll, box.client, `${view}: the page scrolls sideways`);
        assert.ok(box.editor.height >= 250 && box.editor.width >= width - 20, `editor ${JSON.stringify(box.editor)}`);
        assert.ok(box.view.height >= 0.5 * height && box.view.width >= width - 40, `${view} ${JSON.stringify(box.view)}`);
        assert.ok(box.view.top >= box.editor.bottom, 'the view is below the editor');
        assert.ok(!box.menuShown && box.playShown, 'the menu is folded and Play is at hand');
        // Long lines wrap: the editor needs no sideways scroll either.
        const editor = await page.$eval('.cm-scroller', (e) => [e.scrollWidth, e.clientWidth]);
        assert.ok(editor[0] <= editor[1], `the editor scrolls sideways: ${editor}`);
      }
      await page.click('#view-tabs [data-view="roll"]');
      await page.click('#menu-toggle');
      const opened = await page.evaluate(() => [...document.querySelectorAll('#menu button')]
        .filter((b) => !b.hidden).map((b) => b.getBoundingClientRect()).every((r) => r.width > 0 && r.right <= window.innerWidth));
      assert.ok(opened, 'every button of the open menu is on screen');
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), width);
      // TSN_SCREENSHOTS=folder keeps a picture of each layout to look at.
      if (process.env.TSN_SCREENSHOTS) await page.screenshot({ path: path.join(process.env.TSN_SCREENSHOTS, `menu-${width}.png`) });
      await page.click('#menu-toggle');
    });
  }
});

describe('the roll', () => {
  const barsShown = () => page.evaluate(() => {
    const box = document.getElementById('roll-box');
    const svg = box.querySelector('svg');
    const scale = Number(svg.dataset.scale) * (svg.getAttribute('width') / svg.viewBox.baseVal.width);
    return (box.clientWidth / scale) / (4 * Number(svg.dataset.division));
  });

  it('shows more than 2.5 bars at 1280 px, zooms, and fits the piece to the pane', async () => {
    await page.setViewport({ width: 1280, height: 800 });
    await page.select('#examples', 'ode-to-joy');
    await settle(page);
    const normal = await barsShown();
    assert.ok(normal > 2.5, `${normal} bars`);
    await page.click('#zoom-in');
    assert.ok((await barsShown()) < normal * 0.8);
    await page.click('#zoom-out');
    await page.click('#zoom-out');
    assert.ok((await barsShown()) > normal * 1.2);
    await page.click('#zoom-fit');
    const whole = await page.evaluate(() => {
      const box = document.getElementById('roll-box');
      return [box.scrollWidth, box.clientWidth];
    });
    assert.ok(whole[0] <= whole[1], `the fitted roll is ${whole[0]} px in a pane of ${whole[1]}`);
    await page.click('#zoom-in'); // back to the normal scale for the next test
    await page.setViewport({ width: 1400, height: 860 });
  });

  it('is what is printed while it is shown, alone', async () => {
    await page.emulateMediaType('print');
    const shown = await page.evaluate(() => Object.fromEntries(['roll-pane', 'score-pane', 'editor', 'play'].map((id) => [id, getComputedStyle(document.getElementById(id)).display !== 'none' && document.getElementById(id).getBoundingClientRect().height > 0])));
    await page.emulateMediaType(null);
    assert.deepEqual(shown, { 'roll-pane': true, 'score-pane': false, editor: false, play: false });
  });

  it('scrolls to the notes of the cursor', async () => {
    await setScore(page, `[ c1/4 ${'d '.repeat(200)}e2 ]`);
    const doc = await text();
    await page.evaluate((at) => window.tsnPlayground.view.dispatch({ selection: { anchor: at } }), doc.indexOf('e2') + 1);
    const seen = await page.evaluate(() => {
      const box = document.getElementById('roll-box');
      const lit = box.querySelector('rect.note.lit').getBoundingClientRect();
      const pane = box.getBoundingClientRect();
      return { left: lit.left, right: lit.right, paneLeft: pane.left, paneRight: pane.right, scrolled: box.scrollLeft };
    });
    assert.ok(seen.scrolled > 0 && seen.left >= seen.paneLeft && seen.right <= seen.paneRight, JSON.stringify(seen));
  });
});

describe('editing', () => {
  it('closes brackets, braces, parentheses, angle brackets and quotes as they are typed', async () => {
    for (const [typed, expected] of [['[', '[]'], ['{', '{}'], ['(', '()'], ['\\tempo<', '\\tempo<>'], ['"', '""']]) {
      await setScore(page, '');
      await page.focus('.cm-content');
      await page.keyboard.type(typed);
      assert.equal(await text(), expected, typed);
    }
  });

  it('shows the selection on the cursor\'s line', async () => {
    await setScore(page, '[ c1 d e f g ]');
    await page.focus('.cm-content');
    await page.evaluate(() => window.tsnPlayground.view.dispatch({ selection: { anchor: 2, head: 8 } }));
    // The editor draws the selection at its next measure.
    await page.waitForFunction(() => document.querySelector('.cm-selectionBackground'));
    const look = await page.evaluate(() => {
      const sel = document.querySelector('.cm-selectionBackground');
      const line = document.querySelector('.cm-activeLine');
      return { selection: sel ? getComputedStyle(sel).backgroundColor : null, selWidth: sel ? sel.getBoundingClientRect().width : 0, line: getComputedStyle(line).backgroundColor };
    });
    assert.ok(look.selection && look.selWidth > 10, JSON.stringify(look));
    // The line's colour lies over the selection: it must let it through.
    const alpha = /rgba\([^)]*,\s*([\d.]+)\)/.exec(look.line);
    assert.ok(alpha && Number(alpha[1]) <= 0.2, `active line ${look.line}`);
  });

  it('stops playing on Escape wherever the focus is', async () => {
    await setScore(page, `[ \\tempo<"", "1/4=120"> ${'c1/4 '.repeat(40)}]`);
    for (const focus of ['#examples', 'body']) {
      await page.click('#play');
      await page.waitForFunction(() => window.tsnPlayground.playing() !== null);
      if (focus === 'body') await page.evaluate(() => document.activeElement.blur());
      else await page.focus(focus);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => window.tsnPlayground.playing()), null, focus);
    }
  });

  it('names the note at the cursor as the notation does, with the scientific name, and its bar and beat', async () => {
    await setScore(page, '[ \\meter<"3/4"> c1/4 d e | f g h0 ]');
    const doc = await text();
    await page.evaluate((at) => window.tsnPlayground.view.dispatch({ selection: { anchor: at } }), doc.indexOf('h0'));
    assert.equal(await page.$eval('#cursor-note', (e) => e.textContent), 'h0 (B3) · bar 2:3');
  });

  // Greensleeves begins with a conductor's sequence of tempo steps and rests.
  for (const [example, status] of [
    ['ode-to-joy', /^157 notes · 2 tracks · h-1 \(B2\) to g1 \(G4\) · converted in \d+ ms$/],
    ['greensleeves', /^194 notes · 2 tracks · e-1 \(E2\) to g2 \(G5\) · /],
  ]) {
    it(`counts the parts of ${example}, not the tempo or conductor's track, and names the compass in the notation's octaves`, async () => {
      await page.select('#examples', example);
      await settle(page);
      assert.match(await page.$eval('#status', (e) => e.textContent), status);
    });
  }
});

describe('playing from here', () => {
  const SCORE = '[ \\tempo<"", "1/4=120"> \\meter<"4/4"> c1/4 d e f | g a h c2 | d e f g ]';

  it('plays from the bar at the cursor and shows the elapsed time and bar:beat', async () => {
    await setScore(page, SCORE);
    const doc = await text();
    // The cursor on the "a" of the second bar: playing starts at that bar, 2 s in.
    await page.evaluate((at) => window.tsnPlayground.view.dispatch({ selection: { anchor: at } }), doc.indexOf(' a ') + 1);
    await page.click('#play-here');
    await page.waitForFunction(() => (window.tsnPlayground.playing() || {}).position > 0.05);
    const pos = await page.evaluate(() => window.tsnPlayground.playing().position);
    assert.ok(pos >= 1.9 && pos < 2.8, `position ${pos}`);
    await page.waitForFunction(() => /^0:02\.\d · 2:\d$/.test(document.getElementById('clock').textContent));
    await page.click('#stop');
  });

  it('loops the selected notes', async () => {
    await setScore(page, SCORE);
    const doc = await text();
    // g a: from 2 s to 3 s.
    await page.evaluate((a, b) => window.tsnPlayground.view.dispatch({ selection: { anchor: a, head: b } }), doc.indexOf('g a'), doc.indexOf('g a') + 3);
    await page.click('#loop');
    await page.click('#play-here');
    const seen = [];
    for (let i = 0; i < 25; i++) {
      await new Promise((r) => setTimeout(r, 100));
      const p = await page.evaluate(() => window.tsnPlayground.playing());
      if (p) seen.push(p.position);
    }
    await page.click('#stop');
    await page.click('#loop');
    assert.ok(seen.every((s) => s > 1.8 && s < 3.05), `positions ${seen.map((s) => s.toFixed(2))}`);
    assert.ok(seen.some((s, i) => i > 0 && s < seen[i - 1]), 'it went round again');
  });

  it('plays from a note double-clicked in the roll', async () => {
    await setScore(page, SCORE);
    await page.click('#view-tabs [data-view="roll"]');
    const rect = await page.$('#roll-box rect.note[data-key="74"]'); // d2, 4 s in
    await rect.click({ count: 2 });
    await page.waitForFunction(() => window.tsnPlayground.playing() !== null);
    const pos = await page.evaluate(() => window.tsnPlayground.playing().position);
    assert.ok(pos >= 3.85 && pos < 4.6, `position ${pos}`);
    await page.click('#stop');
  });
});

describe('a MIDI port', () => {
  // A stand-in for the browser's MIDI: one output that records what it is
  // sent, with the timestamp the page gave.
  function standIn() {
    window.midiSent = [];
    window.midiCleared = 0;
    const output = {
      id: 'port-1', name: 'Keyboard synth', type: 'output', state: 'connected',
      send(data, timestamp) {
        window.midiSent.push({ data: Array.from(data), at: timestamp === undefined ? null : timestamp });
        // What is sent as the page goes away is kept past it.
        if ((data[0] & 0xf0) === 0xb0 && data[1] === 123) localStorage.setItem('notes-off', String(Number(localStorage.getItem('notes-off') || 0) + 1));
      },
      clear() { window.midiCleared++; },
    };
    navigator.requestMIDIAccess = async () => ({ outputs: new Map([[output.id, output]]), inputs: new Map() });
  }
  let midiPage;
  before(async () => {
    const { browser, site } = await session.ready;
    midiPage = await openPage(browser, site.url, { beforeLoad: standIn });
  });
  after(() => midiPage.close());
  // The user picks "Connect MIDI outputs…": the first port is chosen.
  async function connect() {
    if (await midiPage.$eval('#output', (s) => s.value) === 'port-1') return;
    await midiPage.select('#output', '__connect');
    await midiPage.waitForFunction(() => document.getElementById('output').value === 'port-1');
  }

  it('receives exactly the events of the MIDI file, timed by its tempo map, and silence on Stop', async () => {
    // Two instruments, a tempo change, a pitch bend and dynamics.
    await setScore(midiPage, `{ [ \\tempo<"", "1/4=240"> \\instr<"A", "MIDI 41"> c1/8 d \\alter<0.5>( e ) f \\tempo<"", "1/4=480"> g a h c2 ],
      [ \\instr<"B", "MIDI 33"> \\intens<"", 0.4> c-1/4 g-2 c-1 g-2 ] }`);
    await connect();
    await midiPage.click('#play');
    await midiPage.waitForFunction(() => window.tsnPlayground.playing() === null, { timeout: 10000 });
    const { sent, cleared } = await midiPage.evaluate(() => ({ sent: window.midiSent, cleared: window.midiCleared }));
    const file = readMidi(Buffer.from(await midiPage.evaluate(() => window.tsnPlayground.midiBytes())));

    const expected = [...file.events].sort((a, b) => a.tick - b.tick || a.track - b.track);
    const played = sent.slice(0, expected.length);
    assert.deepEqual(played.map((e) => e.data), expected.map((e) => e.data));
    // The tempo map: seconds of each tick, from the file's own tempo events.
    const tempos = [...file.tempos].sort((a, b) => a.tick - b.tick);
    const seconds = (tick) => {
      let sec = 0;
      let at = 0;
      let us = 500000;
      for (const t of tempos) {
        if (t.tick > tick) break;
        sec += ((t.tick - at) * us) / 1e6 / file.division;
        at = t.tick;
        us = t.usPerQuarter;
      }
      return sec + ((tick - at) * us) / 1e6 / file.division;
    };
    const t0 = played[0].at - seconds(expected[0].tick) * 1000;
    played.forEach((e, i) => {
      assert.ok(i === 0 || e.at >= played[i - 1].at, `timestamps in order at ${i}`);
      assert.ok(Math.abs(e.at - t0 - seconds(expected[i].tick) * 1000) < 0.5, `event ${i} at ${e.at - t0} ms, not ${seconds(expected[i].tick) * 1000}`);
    });
    assert.ok(expected.some((e) => (e.data[0] & 0xf0) === 0xe0) && expected.some((e) => (e.data[0] & 0xf0) === 0xc0), 'bends and programs were sent');

    // After the end the port is silenced: notes off and controllers reset on
    // every channel.
    const rest = sent.slice(expected.length);
    for (let ch = 0; ch < 16; ch++) {
      assert.ok(rest.some((e) => e.data[0] === (0xb0 | ch) && e.data[1] === 123), `all notes off on ${ch}`);
      assert.ok(rest.some((e) => e.data[0] === (0xb0 | ch) && e.data[1] === 121), `reset controllers on ${ch}`);
    }
    assert.ok(cleared >= 1, 'what was handed ahead was taken back');
  });

  it('starting in the middle first sets each channel\'s program', async () => {
    await setScore(midiPage, '[ \\tempo<"", "1/4=120"> \\instr<"A", "MIDI 41"> c1/4 d e f | g a h c2 ]');
    await connect();
    await midiPage.evaluate(() => { window.midiSent = []; });
    const doc = await midiPage.evaluate(() => window.tsnPlayground.view.state.doc.toString());
    await midiPage.evaluate((at) => window.tsnPlayground.view.dispatch({ selection: { anchor: at } }), doc.indexOf('a h'));
    await midiPage.click('#play-here');
    await midiPage.waitForFunction(() => window.midiSent.some((e) => (e.data[0] & 0xf0) === 0x90));
    await midiPage.click('#stop');
    const sent = await midiPage.evaluate(() => window.midiSent.map((e) => e.data));
    const firstNote = sent.findIndex((d) => (d[0] & 0xf0) === 0x90);
    assert.ok(sent.slice(0, firstNote).some((d) => d[0] === 0xc0 && d[1] === 41), `the program comes before the first note: ${JSON.stringify(sent.slice(0, firstNote + 1))}`);
    assert.equal(sent[firstNote][1], 67, 'the music starts at the g of the second bar');
  });

  it('silences the port when the page is left while it plays', async () => {
    const { browser, site } = await session.ready;
    const leaving = await openPage(browser, site.url, { beforeLoad: standIn });
    await leaving.evaluate(() => localStorage.removeItem('notes-off'));
    await setScore(leaving, `[ ${'c1/4 '.repeat(40)}]`);
    await leaving.select('#output', '__connect');
    await leaving.waitForFunction(() => document.getElementById('output').value === 'port-1');
    await leaving.click('#play');
    await leaving.waitForFunction(() => window.midiSent.some((e) => (e.data[0] & 0xf0) === 0x90));
    await leaving.goto(`${site.url}?again`);
    assert.equal(await leaving.evaluate(() => localStorage.getItem('notes-off')), '16');
    await leaving.close();
  });

  // The menu says why there is no port, and Play uses the synthesizer.
  for (const [name, standIn, connect, why] of [
    ['without Web MIDI', () => { delete Navigator.prototype.requestMIDIAccess; }, false, '(this browser has no Web MIDI)'],
    ['when MIDI is not allowed', () => {
      navigator.requestMIDIAccess = () => Promise.reject(new DOMException('denied', 'SecurityError'));
    }, true, '(MIDI was not allowed (SecurityError))'],
  ]) {
    it(`says why there is no port ${name}, and plays on the synthesizer`, async () => {
      const { browser, site } = await session.ready;
      const plain = await openPage(browser, site.url, { beforeLoad: standIn });
      if (connect) await plain.select('#output', '__connect');
      await plain.waitForFunction((w) => [...document.querySelectorAll('#output option')].some((o) => o.textContent === w), {}, why);
      const options = await plain.$$eval('#output option', (os) => os.map((o) => o.textContent));
      assert.deepEqual(options, ['Built-in synthesizer', why]);
      assert.equal(await plain.$eval('#output', (s) => s.value), '');
      await plain.click('#play');
      assert.equal(await plain.evaluate(() => document.body.dataset.playing), 'synth');
      await plain.close();
    });
  }
});

describe('files', () => {
  const files = downloadsOf(() => page);
  const downloaded = (button) => files.download(button);

  it('saves the score as a .tsn file named after its title, and opens one', async () => {
    const score = '[ \\title<"Eine kleine Nachtmüsik"> c1/4 e g ü ]\n';
    await setScore(page, score);
    const { name, bytes } = await downloaded('save-tsn');
    assert.equal(name, 'eine-kleine-nachtmusik.tsn');
    assert.equal(bytes.toString('utf8'), score);
    const mid = await downloaded('download');
    assert.equal(mid.name, 'eine-kleine-nachtmusik.mid');
    // The sheet music, also with the Score view never opened.
    const xml = await downloaded('download-xml');
    assert.equal(xml.name, 'eine-kleine-nachtmusik.musicxml');
    assert.match(xml.bytes.toString('utf8'), /<work-title>Eine kleine Nachtmüsik<\/work-title>/);

    const file = path.join(files.folder(), 'opened.tsn');
    fs.writeFileSync(file, '[ c1 d e f ] (* from a file *)\n');
    await (await page.$('#tsn-file')).uploadFile(file);
    await page.waitForFunction(() => window.tsnPlayground.view.state.doc.toString().includes('from a file'));
    await settle(page);
    assert.equal((await page.evaluate(() => window.tsnPlayground.result.notes.length)), 4);
  });

  it('opens a .tsn file dropped on the page, one undo away from the old text', async () => {
    await setScore(page, '[ c1 ] (* before *)');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['[ g1 a h ] (* dropped *)'], 'dropped.tsn', { type: '' }));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => window.tsnPlayground.view.state.doc.toString().includes('dropped'));
    await page.focus('.cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    assert.equal(await text(), '[ c1 ] (* before *)');
  });
});
