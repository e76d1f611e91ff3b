// The converter compiled to WebAssembly against the native program: every
// example under several option sets must give the same MIDI bytes, exit
// status, log and printed text, and hostile scores must end with the
// converter's own message while the module stays usable.
//   node --test tests/wasm/
// TSN_WASM names the folder with tsn.js and tsn.wasm (build-web/wasm),
// TSN2MIDI the native program (build/tsn2midi).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { bindModule } from '../../web/src/module.js';
import { SCORE_LIMIT_BYTES, tooLongMessage } from '../../web/src/limits.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const wasmDir = process.env.TSN_WASM || path.join(repo, 'build-web/wasm');
const tsn2midi = process.env.TSN2MIDI || path.join(repo, 'build/tsn2midi');
const midi2tsn = process.env.MIDI2TSN || path.join(path.dirname(tsn2midi), 'midi2tsn');

async function loadModule() {
  const createTsnModule = createRequire(import.meta.url)(path.join(wasmDir, 'tsn.js'));
  // Handing the bytes over spares node a fetch of a file path.
  return createTsnModule({ wasmBinary: fs.readFileSync(path.join(wasmDir, 'tsn.wasm')) });
}

// The module as the page's worker calls it.
async function loadConverter() {
  const api = bindModule(await loadModule());
  return {
    ...api,
    convert(text, settings) {
      const { result, midi } = api.convert(text, settings);
      result.midi = Buffer.from(midi || []);
      return result;
    },
  };
}

function runNative(name, text, options) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-wasm-'));
  try {
    fs.writeFileSync(path.join(dir, `${name}.tsn`), text);
    let status = 0;
    let stdout;
    let stderr = '';
    try {
      stdout = execFileSync(tsn2midi, [...options, name], { cwd: dir, encoding: 'latin1', stdio: 'pipe' });
    } catch (error) {
      status = error.status;
      stdout = error.stdout;
      stderr = error.stderr;
    }
    const mid = path.join(dir, `${name}.mid`);
    const midi = fs.existsSync(mid) ? fs.readFileSync(mid) : Buffer.alloc(0);
    return { status, stdout, stderr, midi };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const optionSets = [[], ['-0', '-sq72', '-st480', '-sdff,0.95', '-ss0.3'], ['-st1', '-sm', '-scf,0']];

test('every example converts to the bytes of the native program', async () => {
  const converter = await loadConverter();
  const examples = fs.readdirSync(path.join(repo, 'examples')).filter((f) => f.endsWith('.tsn'));
  assert.ok(examples.length > 0);
  const scores = examples.map((f) => [f.replace(/\.tsn$/, ''), fs.readFileSync(path.join(repo, 'examples', f), 'latin1')]);
  scores.push(['broken', '[ c d\n e x7 ! \\foo \\staff c ]']);
  for (const [name, text] of scores) {
    for (const options of optionSets) {
      const what = `${name} ${options.join(' ')}`;
      const native = runNative(name, text, options);
      // The settings reach the module as the page sends them; the score as
      // UTF-8 (the examples are ASCII, so latin1 reads them the same).
      const result = converter.convert(text, { options });
      assert.equal(result.status, native.status, what);
      assert.ok(result.midi.equals(native.midi), `${what}: MIDI bytes differ`);
      assert.equal(result.log, native.stderr, what);
      assert.ok(result.stdout.length > 0 && native.stdout.endsWith(result.stdout.replace(/score\./g, `${name}.`)), what);
      assert.equal(result.notes.length > 0, native.midi.length > 0, what);
      // Every note leads back to the text of a note: a note or drum name, or
      // a chord symbol, with its length (the examples are ASCII: byte offsets
      // are string indexes).
      for (const note of result.notes) {
        assert.ok(note.src, `${what}: a note without its text`);
        assert.match(text.slice(note.src[0], note.src[1]), /^([a-z][a-z0-9]*[#&]*[-+]?\d*|"[^"]+")(\*\d+)?(\/\d+)?\.{0,2}$/, what);
      }
    }
  }
});

test('hostile scores end with the converter\'s message and the module carries on', async () => {
  const converter = await loadConverter();
  const cases = [
    // More events than a MIDI track may hold: refused before it is built.
    ['[ \\repeatBegin c d e f g a h \\repeatEnd<100000000> ]', {}, /Repeat count too large/],
    // Within the limits but beyond the module's 1 GB of memory; the answer
    // still names the division and format the settings asked for.
    ['[ \\repeatBegin c d e f g a h \\repeatEnd<4000000> ]', { options: ['-st96', '-0'] }, /^out of memory\n$/],
    // A tremolo with a step of one tick over a very long note.
    ['[ \\trem<6291456>( c1*4096/4 ) ]', { options: ['-st480'] }, null],
  ];
  for (const [text, settings, message] of cases) {
    const result = converter.convert(text, settings);
    if (message) {
      assert.equal(result.status, 1, text);
      assert.match(result.log, message, text);
      assert.ok(result.diagnostics.some((d) => d.severity === 'error'), text);
      assert.equal(result.midi.length, 0, text);
      assert.deepEqual([result.division, result.format], settings.options ? [96, 0] : [2880, 1], text);
    } else {
      assert.equal(result.status, 0, text);
      assert.ok(result.notes.length > 1000000, text);
    }
    const after = converter.convert('[ c d e ]', {});
    assert.equal(after.status, 0, `after ${text}`);
    assert.deepEqual(after.notes.map((n) => n.key), [60, 62, 64]);
  }
});

test('a MIDI file opens as the score midi2tsn writes for it', async () => {
  const converter = await loadConverter();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-wasm-'));
  try {
    for (const f of fs.readdirSync(path.join(repo, 'examples')).filter((n) => n.endsWith('.tsn'))) {
      const name = f.replace(/\.tsn$/, '');
      fs.copyFileSync(path.join(repo, 'examples', f), path.join(dir, f));
      execFileSync(tsn2midi, [name], { cwd: dir, stdio: 'pipe' });
      fs.rmSync(path.join(dir, f));
      execFileSync(midi2tsn, [name], { cwd: dir, stdio: 'pipe' });
      const answer = converter.midiToTsn(fs.readFileSync(path.join(dir, `${name}.mid`)));
      assert.equal(answer.status, 0, name);
      assert.equal(answer.text, fs.readFileSync(path.join(dir, f), 'utf8'), name);
    }
    const broken = converter.midiToTsn(Buffer.from('MThd'));
    assert.equal(broken.status, 1);
    assert.ok(broken.message.length > 0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a score at the page\'s limit converts, one byte more is refused with a message, and the module carries on', async () => {
  const module = await loadModule();
  const converter = bindModule(module);
  assert.equal(converter.limitBytes(), SCORE_LIMIT_BYTES, 'the page and the module agree on the limit');
  // As dense as a score gets: a note every second character.
  const notes = '[ ' + 'c d e f '.repeat(SCORE_LIMIT_BYTES / 8);
  const atLimit = notes.slice(0, SCORE_LIMIT_BYTES - 2) + ' ]';
  assert.equal(atLimit.length, SCORE_LIMIT_BYTES);
  const converted = converter.convert(atLimit, {});
  assert.equal(converted.result.status, 0, converted.result.log);
  assert.equal(converted.result.notes.length, (SCORE_LIMIT_BYTES - 4) / 2);
  assert.ok(converted.midi.length > 0);

  const over = `${atLimit} `;
  const refused = converter.convert(over, {});
  assert.equal(refused.result.status, 1);
  assert.equal(refused.result.diagnostics[0].message, tooLongMessage(SCORE_LIMIT_BYTES + 1));
  assert.equal(refused.midi, null);
  // The module says the same to a caller that hands it the text directly.
  const size = module.lengthBytesUTF8(over) + 1;
  const ptr = module._malloc(size);
  module.stringToUTF8(over, ptr, size);
  const direct = JSON.parse(module.UTF8ToString(module._tsn_convert(ptr, 0)));
  module._free(ptr);
  assert.equal(direct.status, 1);
  assert.equal(direct.log, `${tooLongMessage(SCORE_LIMIT_BYTES + 1)}\n`);

  const after = converter.convert('[ c d e ]', {});
  assert.deepEqual(after.result.notes.map((n) => n.key), [60, 62, 64]);
});

test('the sheet music of a score as MusicXML, with what it cannot show exactly, and none for a score too long', async () => {
  const converter = bindModule(await loadModule());
  const sheet = converter.musicXml('[ \\title<"Tune"> \\meter<"3/4"> c1/4 d e | f/2. ]', { options: [] });
  assert.match(sheet.xml, /<score-partwise version="4\.0">/);
  assert.match(sheet.xml, /<work-title>Tune<\/work-title>/);
  assert.equal((sheet.xml.match(/<measure /g) || []).length, 2);
  assert.equal(sheet.warnings, '');
  // Parts that repeat differently are written out, with a warning.
  const unequal = converter.musicXml('{ [ \\repeatBegin c1/4 d e f \\repeatEnd<2> ], [ \\repeatBegin c0/1 \\repeatEnd<3> ] }', {});
  assert.ok(unequal.xml && /repeat/.test(unequal.warnings), unequal.warnings);
  assert.deepEqual(converter.musicXml(`[ c ] ${' '.repeat(SCORE_LIMIT_BYTES)}`, {}), { error: tooLongMessage(SCORE_LIMIT_BYTES + 6) });
});
