// The conversion worker: loads the converter compiled to WebAssembly and
// converts one score per message, so that typing never waits for it.
/* global importScripts, createTsnModule */
importScripts('tsn.js');

let api = null;
const ready = createTsnModule({ locateFile: (path) => path }).then((module) => {
  api = {
    module,
    convert: module.cwrap('tsn_convert', 'string', ['string', 'string']),
    midiSize: module.cwrap('tsn_midi_size', 'number', []),
    midiData: module.cwrap('tsn_midi_data', 'number', []),
    version: module.cwrap('tsn_version', 'string', []),
    midiToTsn: module._tsn_midi_to_tsn
      ? (bytes) => {
          const ptr = module._malloc(bytes.length);
          module.HEAPU8.set(bytes, ptr);
          const json = module.UTF8ToString(module._tsn_midi_to_tsn(ptr, bytes.length));
          module._free(ptr);
          return JSON.parse(json);
        }
      : null,
  };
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
    const json = api.convert(event.data.text, JSON.stringify({ options: event.data.options }));
    const result = JSON.parse(json);
    const size = api.midiSize();
    const ptr = api.midiData();
    const midi = size > 0 && ptr ? api.module.HEAPU8.slice(ptr, ptr + size).buffer : null;
    result.convertMs = performance.now() - started;
    postMessage({ type: 'result', id, result, midi }, midi ? [midi] : []);
  } catch (error) {
    postMessage({ type: 'error', id, message: String(error && error.message ? error.message : error) });
  }
};
