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
