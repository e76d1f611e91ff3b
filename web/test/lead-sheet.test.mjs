// Drum names and chord symbols in the editor: highlighted as what they are,
// and a misspelt drum as a mistake.
import { it } from 'node:test';
import assert from 'node:assert/strict';
import { pageForTests, setScore } from './harness.mjs';

const { ready } = pageForTests();

it('highlights drum names and chord symbols, and a name that is neither as invalid', async () => {
  const { page } = await ready;
  await setScore(page, '[ \\drums( {bd/8, hh} tom1 snr ) \\chords<"comp">( "Am7"/2 "G7" ) ]');
  const styles = await page.evaluate(() => {
    const color = (text) => {
      const span = [...document.querySelectorAll('.cm-content span')].find((s) => s.textContent === text);
      return span ? getComputedStyle(span).color : null;
    };
    return { bd: color('bd'), tom: color('tom1'), snr: color('snr'), symbol: color('"Am7"'), tag: color('\\chords') };
  });
  assert.equal(styles.bd, 'rgb(15, 118, 110)');
  assert.equal(styles.tom, 'rgb(15, 118, 110)');
  assert.equal(styles.symbol, 'rgb(29, 78, 216)');
  assert.equal(styles.snr, 'rgb(220, 38, 38)');
  assert.notEqual(styles.tag, styles.symbol);
  if (process.env.TSN_SHOT) await page.screenshot({ path: process.env.TSN_SHOT });
});

// Types text at the end of the score and returns the labels the completion
// offers there.
async function completionsAfter(page, text) {
  await page.evaluate((t) => {
    const v = window.tsnPlayground.view;
    v.focus();
    v.dispatch({ changes: { from: v.state.doc.length, insert: t }, selection: { anchor: v.state.doc.length + t.length } });
  }, text);
  await page.keyboard.down('Control');
  await page.keyboard.press('Space');
  await page.keyboard.up('Control');
  await page.waitForSelector('.cm-tooltip-autocomplete li', { timeout: 5000 });
  return page.evaluate(() => [...document.querySelectorAll('.cm-tooltip-autocomplete li .cm-completionLabel')]
    .map((e) => e.textContent));
}

it('completes drum names inside \\drums, chord symbols and patterns inside \\chords', async () => {
  const { page } = await ready;
  await setScore(page, '');
  const drumNames = await completionsAfter(page, '[ c \\drums( {bd/8, hh} t');
  assert.ok(drumNames.includes('tom1') && drumNames.includes('tamb'), drumNames.join(' '));
  assert.ok(!drumNames.includes('bd'), 'only the names that start as typed');
  await setScore(page, '');
  const symbols = await completionsAfter(page, '[ \\chords( "C"/2 "A');
  assert.ok(symbols.includes('Am7') && symbols.includes('A7'), symbols.join(' '));
  await setScore(page, '');
  const patterns = await completionsAfter(page, '[ \\chords<"');
  assert.deepEqual(patterns.slice().sort(), ['alberti', 'block', 'comp', 'down', 'oompah', 'strum', 'up', 'walk']);
});
