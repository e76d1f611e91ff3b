// The converter compiled to WebAssembly, as the worker and the module's tests
// call it. Texts go in through the module's heap (never on its small stack,
// where a long score would not fit), and a score over the page's limit is
// answered with a message before the module sees it.
import { SCORE_LIMIT_BYTES, tooLongMessage } from './limits.js';

// The answer of the module for a score it was not given: a failed
// conversion with one error and no file, in the shape of every answer.
export function refusal(message) {
  return {
    status: 1, stdout: '', log: `${message}\n`, diagnostics: [{ line: 0, char: 0, length: 0, severity: 'error', message, hint: '' }],
    division: 0, format: 1, tracks: [], notes: [], tempos: [], timeSignatures: [], programs: [], pitchBends: [], lengthTicks: 0,
  };
}

export function bindModule(module) {
  // A text copied into the heap as UTF-8 with its closing NUL; the pointer is
  // freed by the caller.
  function heapText(text) {
    const size = module.lengthBytesUTF8(text) + 1;
    const ptr = module._malloc(size);
    if (!ptr) throw new Error('out of memory');
    module.stringToUTF8(text, ptr, size);
    return ptr;
  }
  const decoder = new TextDecoder();
  const heapString = (ptr) => {
    const end = module.HEAPU8.indexOf(0, ptr);
    return decoder.decode(module.HEAPU8.subarray(ptr, end < 0 ? module.HEAPU8.length : end));
  };

  return {
    version: () => module.UTF8ToString(module._tsn_version()),
    limitBytes: () => module._tsn_max_score_bytes(),
    // The result as the page reads it and the MIDI file's bytes (null when
    // none was made), copied out of the heap.
    convert(text, settings) {
      const bytes = module.lengthBytesUTF8(text);
      if (bytes > SCORE_LIMIT_BYTES) return { result: refusal(tooLongMessage(bytes)), midi: null };
      const score = heapText(text);
      let options = 0;
      try {
        options = heapText(JSON.stringify(settings || {}));
        const result = JSON.parse(heapString(module._tsn_convert(score, options)));
        const size = module._tsn_midi_size();
        const data = module._tsn_midi_data();
        const midi = size > 0 && data ? module.HEAPU8.slice(data, data + size) : null;
        return { result, midi };
      } finally {
        module._free(score);
        if (options) module._free(options);
      }
    },
    // The score as MusicXML: { xml, warnings } or { error }.
    musicXml: module._tsn_music_xml
      ? (text, settings) => {
          if (module.lengthBytesUTF8(text) > SCORE_LIMIT_BYTES) return { error: tooLongMessage(module.lengthBytesUTF8(text)) };
          const score = heapText(text);
          let options = 0;
          try {
            options = heapText(JSON.stringify(settings || {}));
            return JSON.parse(heapString(module._tsn_music_xml(score, options)));
          } finally {
            module._free(score);
            if (options) module._free(options);
          }
        }
      : null,
    midiToTsn: module._tsn_midi_to_tsn
      ? (bytes) => {
          const ptr = module._malloc(Math.max(1, bytes.length));
          if (!ptr) throw new Error('out of memory');
          try {
            module.HEAPU8.set(bytes, ptr);
            return JSON.parse(heapString(module._tsn_midi_to_tsn(ptr, bytes.length)));
          } finally {
            module._free(ptr);
          }
        }
      : null,
  };
}
