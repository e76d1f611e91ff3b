// How long after the last keystroke the roll shows the change, for a score
// of 500 notes: types one character at a time into the real page and takes
// the time from the key to the first frame painted with the new roll; with
// --score, to the first frame painted with the new sheet music.
//   node bench/latency.mjs [--score] [site folder]      (after ./build.sh web)
import { serve, launch, openPage, setScore, settle } from '../test/harness.mjs';

const bars = [];
for (let i = 0; i < 125; i++) bars.push(`${'cdefgah'[i % 7]}1/8 e g c2`);
const score = `{ [ \\tempo<"", "1/4=132"> ${bars.slice(0, 63).join(' | ')} ],\n  [ ${bars.slice(63).join(' | ')} ] }\n`;

const args = process.argv.slice(2);
const scoreView = args.includes('--score');
const { server, url } = await serve(args.find((a) => !a.startsWith('--')));
const browser = await launch();
try {
  const page = await openPage(browser, url);
  await setScore(page, score);
  if (scoreView) {
    await page.click('#view-tabs [data-view="score"]');
    await page.waitForFunction(() => document.getElementById('score-box').dataset.state === 'drawn', { timeout: 30000 });
  }
  const notes = await page.evaluate(() => window.tsnPlayground.result.notes.length);
  const times = [];
  for (let i = 0; i < 20; i++) {
    // Put the cursor after the first note's octave and type a dot, then take it back.
    await page.evaluate(() => {
      const v = window.tsnPlayground.view;
      const at = v.state.doc.toString().indexOf('/8') + 2;
      v.dispatch({ selection: { anchor: at } });
      v.focus();
      window.__measure = new Promise((resolve) => {
        let start = 0;
        addEventListener('keydown', () => { start = performance.now(); }, { once: true, capture: true });
        const shown = () => requestAnimationFrame(() => resolve(performance.now() - start));
        document.addEventListener('tsn-converted', () => {
          if (document.body.dataset.view === 'score') window.tsnPlayground.scoreView.whenDrawn().then(shown);
          else shown();
        }, { once: true });
      });
    });
    await page.keyboard.type(i % 2 ? '.' : '.');
    times.push(await page.evaluate(() => window.__measure));
    await settle(page);
    await page.keyboard.press('Backspace');
    await settle(page);
  }
  times.sort((a, b) => a - b);
  const median = times[times.length >> 1];
  console.log(`${notes} notes: keystroke to painted ${scoreView ? 'sheet music' : 'roll'} median ${median.toFixed(1)} ms, worst ${times[times.length - 1].toFixed(1)} ms${scoreView ? '' : ' (goal 150 ms)'}`);
} finally {
  await browser.done();
  server.close();
}
