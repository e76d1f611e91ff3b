// What the browser tests share: a static server for the built page on
// 127.0.0.1, headless Chromium from the system, and a reader for MIDI files
// that knows nothing of the page.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.TSN_SITE || path.join(repo, 'build-web/site');
export const tsn2midi = process.env.TSN2MIDI || path.join(repo, 'build/tsn2midi');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png' };

export function serve(root = site) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const target = file.endsWith(path.sep) ? path.join(file, 'index.html') : file;
    fs.readFile(target, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(target)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, args, headless: true, userDataDir: profile });
  browser.done = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  return browser;
}

// A browser with the page open for the tests of one file. It starts at
// once; `ready` resolves to { site, browser, page } and the browser is
// closed after the file's tests.
export function pageForTests() {
  const ready = (async () => {
    const site = await serve();
    const browser = await launch();
    return { site, browser, page: await openPage(browser, site.url) };
  })();
  after(async () => {
    const { site, browser } = await ready;
    await browser.done();
    site.server.close();
  });
  return { ready };
}

// Opens the page and waits until its first conversion is shown.
// beforeLoad runs in the page before any of its scripts (a stand-in for a
// browser feature, for example).
export async function openPage(browser, url, { clearStorage = true, viewport = { width: 1400, height: 860 }, beforeLoad = null } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(url);
  if (clearStorage) {
    await page.evaluate(() => localStorage.clear());
  }
  await page.waitForFunction(() => Number(document.body.dataset.conversions || 0) > 0, { timeout: 20000 });
  return page;
}

// Replaces the whole text as typing would, and waits for its conversion.
export async function setScore(page, text) {
  const before = await page.evaluate(() => Number(document.body.dataset.conversions || 0));
  await page.evaluate((t) => {
    const v = window.tsnPlayground.view;
    v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: t }, userEvent: 'input.type' });
  }, text);
  await page.waitForFunction((n) => Number(document.body.dataset.conversions) > n, { timeout: 20000 }, before);
  await settle(page);
}

// Waits until the conversion of the current text is shown.
export async function settle(page) {
  await page.waitForFunction(() => window.tsnPlayground.idle, { timeout: 20000 });
}

// A Standard MIDI File read for the tests: its division, its track and
// instrument names, time signatures, tempos, the tick of its last event,
// every channel message as { tick, track, data } in the order of the file,
// and every note-on paired with its note-off as
// [track, channel, key, velocity, startTick, endTick].
export function readMidi(bytes) {
  const b = Buffer.from(bytes);
  if (b.toString('latin1', 0, 4) !== 'MThd') throw new Error('not a MIDI file');
  const tracks = b.readUInt16BE(10);
  const file = { division: b.readUInt16BE(12), names: [], instruments: [], timeSignatures: [], tempos: [], events: [], notes: [], lengthTicks: 0 };
  let p = 8 + b.readUInt32BE(4);
  for (let t = 0; t < tracks; t++) {
    if (b.toString('latin1', p, p + 4) !== 'MTrk') throw new Error(`track ${t} missing`);
    const end = p + 8 + b.readUInt32BE(p + 4);
    p += 8;
    let tick = 0;
    let status = 0;
    const open = new Map();
    const varint = () => {
      let v = 0;
      for (;;) {
        const c = b[p++];
        v = v * 128 + (c & 0x7f);
        if (c < 0x80) return v;
      }
    };
    file.names[t] = '';
    file.instruments[t] = '';
    while (p < end) {
      tick += varint();
      if (b[p] & 0x80) status = b[p++];
      if (status === 0xff) {
        const type = b[p++];
        const len = varint();
        if (type === 0x03 && !file.names[t]) file.names[t] = b.toString('utf8', p, p + len);
        if (type === 0x04 && !file.instruments[t]) file.instruments[t] = b.toString('utf8', p, p + len);
        if (type === 0x58) file.timeSignatures.push({ tick, num: b[p], den: 2 ** b[p + 1] });
        if (type === 0x51) file.tempos.push({ tick, usPerQuarter: b.readUIntBE(p, 3) });
        p += len;
        status = 0;
      } else if (status === 0xf0 || status === 0xf7) {
        p += varint();
        status = 0;
      } else {
        const kind = status & 0xf0;
        const channel = status & 0x0f;
        const d1 = b[p++];
        const short = kind === 0xc0 || kind === 0xd0;
        const d2 = short ? 0 : b[p++];
        file.events.push({ tick, track: t, data: short ? [status, d1] : [status, d1, d2] });
        const id = `${channel}:${d1}`;
        if (kind === 0x90 && d2 > 0) {
          if (!open.has(id)) open.set(id, []);
          open.get(id).push([t, channel, d1, d2, tick]);
        } else if (kind === 0x80 || kind === 0x90) {
          const started = open.get(id) && open.get(id).shift();
          if (started) file.notes.push([...started, tick]);
        }
      }
    }
    file.lengthTicks = Math.max(file.lengthTicks, tick);
    p = end;
  }
  file.notes.sort((x, y) => x[4] - y[4] || x[0] - y[0] || x[2] - y[2] || x[5] - y[5]);
  return file;
}

export const midiNotes = (bytes) => readMidi(bytes).notes;

// Converts a score with the command line in a folder of its own (where no
// tsn2midi.cfg is found) and returns what it wrote and printed.
export function commandLine(text, options = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-web-'));
  try {
    fs.writeFileSync(path.join(dir, 'song.tsn'), text);
    let stdout;
    try {
      stdout = execFileSync(tsn2midi, [...options, 'song'], { cwd: dir, encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      stdout = e.stdout;
    }
    const mid = path.join(dir, 'song.mid');
    return { stdout, midi: fs.existsSync(mid) ? fs.readFileSync(mid) : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

export const rollNotes = (page) => page.$$eval('#roll-box rect.note', (rects) => rects.map((r) => [
  Number(r.dataset.track), Number(r.dataset.key), Number(r.dataset.start), Number(r.dataset.end), r.dataset.i,
]));


// A two-voice piece with a chord, a rest, a repeat and a bass line.
export const TWO_VOICES = `{ [ \\tempo<"", "1/4=120"> c1/4 e g _ | {c/2, e, g} \\repeatBegin a/8 h \\repeatEnd ],
  [ \\instr<"Bass", "MIDI 33"> c-1/2 g-2 | c-1/1 ] }
`;


// What the page's buttons download, for the tests of one describe block:
// download(buttonId) resolves to the file's bytes and the name the page gave it.
export function downloadsOf(page) {
  let folder;
  let cdp;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-downloads-'));
    cdp = await page().createCDPSession();
    // Each download is saved under its own id, and says when it is complete.
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
  });
  after(() => fs.rmSync(folder, { recursive: true, force: true }));
  let since = 0; // downloads since the page was loaded
  return {
    folder: () => folder,
    // The browser lets a page make only so many downloads in a row (ten):
    // a test that makes more loads the page afresh before going on.
    async fresh() {
      if (since < 6) return;
      await page().reload();
      await page().waitForFunction(() => Number(document.body.dataset.conversions || 0) > 0, { timeout: 20000 });
      since = 0;
    },
    async download(button) {
      since++;
      const done = new Promise((resolve, reject) => {
        let name = null;
        const timer = setTimeout(() => reject(new Error('no download')), 10000);
        const begin = (e) => { name = e.suggestedFilename; };
        const progress = (e) => {
          if (e.state !== 'completed' && e.state !== 'canceled') return;
          cdp.off('Browser.downloadWillBegin', begin);
          cdp.off('Browser.downloadProgress', progress);
          clearTimeout(timer);
          if (e.state === 'completed') resolve({ name, bytes: fs.readFileSync(path.join(folder, e.guid)) });
          else reject(new Error('download canceled'));
        };
        cdp.on('Browser.downloadWillBegin', begin);
        cdp.on('Browser.downloadProgress', progress);
      });
      // A real click: the browser refuses repeated downloads without a gesture.
      await page().click(`#${button}`);
      return done;
    },
  };
}
