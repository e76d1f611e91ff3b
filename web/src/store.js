// The page's state in one place. Everything the page remembers between
// events lives in one object, and it changes only through the named updates
// below: whoever wants to know why a value changed finds every way it can.
import { DEFAULT_SETTINGS } from './settings.js';

export function initialState() {
  return {
    settings: { ...DEFAULT_SETTINGS },
    good: null, // the last successful conversion: { result, midi }
    current: null, // the latest conversion, good or not: { result, midi }
    notePos: [], // [from, to] in the current document for each note of state.good
    pending: [], // requests in flight: { changes, text } mapping their text to the document
    conversions: 0,
    lastEdit: 0,
    lit: new Set(), // notes of the text at the cursor
    sounding: new Set(), // notes sounding now
    view: 'roll', // the view beside the editor: 'roll' or 'score'
    rollZoom: 1, // the roll's horizontal zoom; 0 fits the piece to the pane
    output: '', // the chosen MIDI output port's id; '' is the built-in synthesizer
    loop: null, // { from, to } in seconds while a selection loops
    printing: false, // the browser is printing the sheet music
  };
}

// Each update takes the state and what it needs, and changes only what its
// name says.
export const updates = {
  // The text changed: requests in flight and the notes' places follow it.
  edited(s, changes, now) {
    s.lastEdit = now;
    for (const p of s.pending) p.changes = p.changes.compose(changes);
    s.notePos = s.notePos.map((r) => (r ? [changes.mapPos(r[0], 1), changes.mapPos(r[1], -1)] : r));
  },
  requestSent(s, pending) {
    s.pending.push(pending);
  },
  requestEnded(s, pending) {
    s.pending = s.pending.filter((p) => p !== pending);
  },
  // A conversion is shown; a good one replaces the notes and their places.
  converted(s, result, midi, notePos) {
    s.current = { result, midi };
    if (result.status === 0) {
      s.good = { result, midi };
      s.notePos = notePos;
      s.lit = new Set();
      s.sounding = new Set();
    }
    s.conversions++;
  },
  // A conversion that gave no answer at all (the converter failed).
  failed(s) {
    s.conversions++;
  },
  settingsChosen(s, settings) {
    s.settings = { ...settings };
  },
  notesLit(s, lit) {
    s.lit = lit;
  },
  notesSounding(s, sounding) {
    s.sounding = sounding;
  },
  viewChosen(s, view) {
    s.view = view === 'score' ? 'score' : 'roll';
  },
  rollZoomed(s, zoom) {
    s.rollZoom = zoom;
  },
  outputChosen(s, id) {
    s.output = id || '';
  },
  loopSet(s, loop) {
    s.loop = loop;
  },
  printing(s, on) {
    s.printing = on;
  },
};

// The state and a function per update: store.edited(changes, now) and so on.
export function createStore() {
  const state = initialState();
  const store = { state };
  for (const [name, update] of Object.entries(updates)) {
    store[name] = (...args) => update(state, ...args);
  }
  return store;
}
