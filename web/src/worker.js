// The conversion worker: loads the converter compiled to WebAssembly and
// converts one score per message, so that typing never waits for it.
/* global importScripts, createTsnModule */
import { bindModule } from './module.js';
import { MUSICXML_MAX_NOTES, tooManyNotesMessage } from './limits.js';

importScripts('tsn.js');

let api = null;
const ready = createTsnModule({ locateFile: (path) => path }).then((module) => {
  api = bindModule(module);
  postMessage({ type: 'ready', version: api.version(), midiToTsn: Boolean(api.midiToTsn), musicXml: Boolean(api.musicXml) });
}, (error) => {
  postMessage({ type: 'failed', message: String(error && error.message ? error.message : error) });
});

onmessage = async (event) => {
  const { id, kind } = event.data;
  await ready;
  if (!api) return;
  try {
    if (kind === 'midiToTsn') {
      postMessage({ type: 'result', id, score: api.midiToTsn(new Uint8Array(event.data.bytes)) });
      return;
    }
    const started = performance.now();
    const settings = { options: event.data.options };
    const { result, midi } = api.convert(event.data.text, settings);
    result.convertMs = performance.now() - started;
    // The sheet music of a score that converted, when the view asks for it.
    let musicXml = null;
    if (event.data.musicXml && api.musicXml && result.status === 0) {
      const notes = (result.notes || []).length;
      musicXml = notes > MUSICXML_MAX_NOTES ? { error: tooManyNotesMessage(notes) } : api.musicXml(event.data.text, settings);
    }
    const buffer = midi ? midi.buffer : null;
    postMessage({ type: 'result', id, result, midi: buffer, musicXml }, buffer ? [buffer] : []);
  } catch (error) {
    postMessage({ type: 'error', id, message: String(error && error.message ? error.message : error) });
  }
};
