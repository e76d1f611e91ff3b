// The converter for other programs: the WebAssembly module that the
// playground runs, loaded once, behind promises. The binding of the module
// (module.js, limits.js) is the page's own, copied in when the package is
// packed, so the page and the package read the module's answers alike.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { bindModule } from './module.js';

const require = createRequire(import.meta.url);
let bound = null;

function converter() {
  if (!bound) {
    bound = Promise.resolve()
      // The module's bytes are handed over: its loader would fetch() a file
      // path where node has fetch.
      .then(() => require('./tsn.cjs')({ wasmBinary: readFileSync(new URL('./tsn.wasm', import.meta.url)) }))
      .then((module) => bindModule(module));
  }
  return bound;
}

export async function convert(score, settings = {}) {
  if (typeof score !== 'string') throw new TypeError('the score must be a string');
  const { result, midi } = (await converter()).convert(score, settings);
  return {
    status: result.status,
    midi: midi || null,
    messages: result.diagnostics.map(({ line, char, severity, message, hint }) => ({ line, char, severity, message, hint })),
    notes: result.notes,
    printed: result.stdout,
    log: result.log,
    division: result.division,
    format: result.format,
    tracks: result.tracks,
    tempos: result.tempos,
    timeSignatures: result.timeSignatures,
    lengthTicks: result.lengthTicks,
  };
}

export async function toMusicXml(score, settings = {}) {
  const c = await converter();
  if (!c.musicXml) throw new Error('this build of the module writes no MusicXML');
  return c.musicXml(score, settings);
}

export async function midiToTsn(bytes) {
  const c = await converter();
  if (!c.midiToTsn) throw new Error('this build of the module reads no MIDI files');
  return c.midiToTsn(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
}

export async function version() {
  return (await converter()).version();
}

export async function scoreLimitBytes() {
  return (await converter()).limitBytes();
}
