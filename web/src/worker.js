// The conversion worker: loads the converter compiled to WebAssembly and
// converts one score per message, so that typing never waits for it.
/* global importScripts, createTsnModule */
import { bindModule } from './module.js';

importScripts('tsn.js');

let api = null;
const ready = createTsnModule({ locateFile: (path) => path }).then((module) => {
  api = bindModule(module);
  postMessage({ type: 'ready', version: api.version(), midiToTsn: Boolean(api.midiToTsn) });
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
    const { result, midi } = api.convert(event.data.text, { options: event.data.options });
    result.convertMs = performance.now() - started;
    const buffer = midi ? midi.buffer : null;
    postMessage({ type: 'result', id, result, midi: buffer }, buffer ? [buffer] : []);
  } catch (error) {
    postMessage({ type: 'error', id, message: String(error && error.message ? error.message : error) });
  }
};
