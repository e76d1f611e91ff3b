// The TSN Playground: an editor, the piano roll of its conversion, a
// synthesizer to hear it, and the score kept in the address and the browser.
import { EditorState, StateEffect, StateField, ChangeSet, RangeSetBuilder } from '@codemirror/state';
import {
  EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection, highlightSpecialChars,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab, isolateHistory } from '@codemirror/commands';
import { bracketMatching } from '@codemirror/language';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import examples from 'tsn-examples';
import { tsnLanguage, tsnHighlight } from './tsn-language.js';
import { layoutRoll } from './roll.js';
import { buildSchedule, renderOffline, Player, RELEASE_MAX } from './synth.js';
import { encodeShare, decodeShare, LinkTooLarge } from './share.js';
import { SCORE_LIMIT_BYTES } from './limits.js';
import { FIELDS, DEFAULT_SETTINGS, toOptions } from './settings.js';
import { Converter } from './converter.js';
import { byteMapper, diagnosticsOf } from './positions.js';

const STORE_KEY = 'tsn-playground';
const PREVIOUS_KEY = 'tsn-playground-previous';
const DEBOUNCE_MS = 40;
// A roll of more notes would make the page slow; it shows the first ones.
const MAX_DRAWN_NOTES = 20000;
const $ = (id) => document.getElementById(id);

// ---- state ------------------------------------------------------------------

const app = {
  settings: { ...DEFAULT_SETTINGS },
  good: null, // the last successful conversion: { result, midi, layout, schedule }
  current: null, // the latest conversion, good or not
  notePos: [], // [from, to] in the current document for each note of app.good
  pending: [], // requests in flight: { changes } mapping their text to the document
  conversions: 0,
  lastEdit: 0,
  rects: [],
  lit: new Set(),
  sounding: new Set(),
};

// ---- editor -----------------------------------------------------------------

const setMarks = StateEffect.define();
const marksField = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) if (e.is(setMarks)) marks = e.value;
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

function markRanges(ranges, className) {
  const mark = Decoration.mark({ class: className });
  const sorted = [...ranges].filter(([a, b]) => b > a).sort((x, y) => x[0] - y[0] || x[1] - y[1]);
  const builder = new RangeSetBuilder();
  let last = null;
  for (const [a, b] of sorted) {
    if (last && last[0] === a && last[1] === b) continue;
    builder.add(a, b, mark);
    last = [a, b];
  }
  return builder.finish();
}

const view = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), history(), drawSelection(),
      highlightActiveLine(), bracketMatching(), highlightSelectionMatches(), lintGutter(),
      tsnLanguage, tsnHighlight, marksField,
      keymap.of([
        { key: 'Mod-Enter', run: () => { play(); return true; } },
        { key: 'Escape', run: () => { if (!player) return false; stop(); return true; } },
        ...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab,
      ]),
      EditorView.updateListener.of(onEditorUpdate),
    ],
  }),
});

function onEditorUpdate(update) {
  if (update.docChanged) {
    app.lastEdit = performance.now();
    for (const p of app.pending) p.changes = p.changes.compose(update.changes);
    app.notePos = app.notePos.map((r) => (r ? [update.changes.mapPos(r[0], 1), update.changes.mapPos(r[1], -1)] : r));
    scheduleConversion();
    saveSoon();
  }
  if (update.docChanged || update.selectionSet) lightNotesAtCursor();
}

// Replaces the whole text as one step of its own in the undo history.
function setText(text) {
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert: text },
    selection: { anchor: 0 },
    annotations: isolateHistory.of('full'),
  });
}

// ---- conversion -------------------------------------------------------------

const converter = new Converter({
  onStatus(s) {
    if (s.ready && app.conversions === 0) setStatus(`converter ${s.version || ''} ready`);
    if (s.ready) {
      $('open-midi').hidden = !converter.midiToTsnAvailable;
      $('drop-hint').hidden = !converter.midiToTsnAvailable;
    }
    if (s.restarted) setStatus('the converter was stopped and restarted', true);
  },
});

let debounceTimer = null;
function scheduleConversion() {
  clearTimeout(debounceTimer);
  debounceTimer = setTimeout(() => { debounceTimer = null; convertNow(); }, DEBOUNCE_MS);
}

async function convertNow() {
  const text = view.state.doc.toString();
  const pending = { changes: ChangeSet.empty(text.length), text };
  app.pending.push(pending);
  let reply;
  try {
    reply = await converter.convert(text, toOptions(app.settings));
  } catch (error) {
    app.pending = app.pending.filter((p) => p !== pending);
    showFailure(error.message);
    return;
  }
  app.pending = app.pending.filter((p) => p !== pending);
  if (reply.dropped) return;
  applyResult(reply.result, reply.midi, pending);
}

function applyResult(result, midi, pending) {
  const toByte = byteMapper(pending.text);
  const mapPos = (pos, assoc) => pending.changes.mapPos(Math.min(pos, pending.text.length), assoc);
  app.current = { result, midi };
  const good = result.status === 0;
  $('download').disabled = !midi;
  const diagnostics = diagnosticsOf(result, pending.text, toByte).map((d) => (d.from === undefined ? d : {
    ...d, from: mapPos(d.from, 1), to: Math.max(mapPos(d.to, -1), mapPos(d.from, 1)),
  }));
  view.dispatch(setDiagnostics(view.state, diagnostics.filter((d) => d.from !== undefined).map((d) => ({
    from: d.from, to: d.to, severity: d.severity, message: d.hint ? `${d.message}\n${d.hint}` : d.message,
  }))));
  showMessages(diagnostics, result);
  if (good) {
    const before = app.good;
    app.good = { result, midi, schedule: null };
    app.notePos = (result.notes || []).map((n) => {
      if (!n.src) return null;
      return [mapPos(toByte.index(n.src[0]), 1), mapPos(toByte.index(n.src[1]), -1)];
    });
    drawRoll();
    playOnFromSamePlace(before);
  }
  $('roll-box').classList.toggle('stale', !good && Boolean(app.good));
  const notes = (result.notes || []).length;
  setStatus(good
    ? `${plural(notes, 'note')} · ${plural(result.tracks ? result.tracks.length : 0, 'track')} · converted in ${Math.round(result.convertMs || 0)} ms`
    : `${plural(diagnostics.filter((d) => d.severity === 'error').length || 1, 'error')}: the roll shows the last good conversion`, !good);
  app.conversions++;
  document.body.dataset.conversions = String(app.conversions);
  document.dispatchEvent(new CustomEvent('tsn-converted', { detail: { good, latencyMs: performance.now() - app.lastEdit } }));
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

function showFailure(message) {
  $('roll-box').classList.toggle('stale', Boolean(app.good));
  showMessages([{ severity: 'error', message, line: null }], null);
  setStatus(message, true);
  app.conversions++;
  document.body.dataset.conversions = String(app.conversions);
  document.dispatchEvent(new CustomEvent('tsn-converted', { detail: { good: false, failure: message } }));
}

function showMessages(diagnostics, result) {
  const list = $('diagnostics');
  list.replaceChildren();
  for (const d of diagnostics) {
    const li = document.createElement('li');
    li.className = d.severity;
    const where = d.line ? `line ${d.line}, char ${d.char}` : '';
    li.innerHTML = '<span class="sev"></span><span class="where"></span><span class="text"></span>';
    li.querySelector('.sev').textContent = d.severity;
    li.querySelector('.where').textContent = where;
    li.querySelector('.text').textContent = d.message;
    if (d.hint) {
      const hint = document.createElement('span');
      hint.className = 'hint';
      hint.textContent = d.hint;
      li.append(hint);
    }
    if (d.from !== undefined) {
      li.addEventListener('click', () => {
        view.dispatch({ selection: { anchor: d.from, head: d.to }, scrollIntoView: true });
        view.focus();
      });
    }
    list.append(li);
  }
  if (diagnostics.length === 0) {
    const li = document.createElement('li');
    li.className = 'ok';
    li.textContent = 'No mistakes found.';
    list.append(li);
  }
  $('message-count').textContent = diagnostics.length ? `(${diagnostics.length})` : '';
  if (result) $('console').textContent = [result.stdout, result.log].filter(Boolean).join('\n').trimEnd();
}

let statusTimer = null;
function setStatus(text, bad = false) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('bad', bad);
  clearTimeout(statusTimer);
}

// ---- piano roll -------------------------------------------------------------

function drawRoll() {
  const box = $('roll-box');
  const scrollLeft = box.scrollLeft;
  const scrollTop = box.scrollTop;
  const layout = layoutRoll(app.good.result, MAX_DRAWN_NOTES);
  app.good.layout = layout;
  box.innerHTML = layout.svg;
  fitRoll();
  box.scrollLeft = scrollLeft;
  box.scrollTop = scrollTop;
  app.rects = [];
  for (const r of box.querySelectorAll('rect.note')) app.rects[Number(r.dataset.i)] = r;
  app.lit = new Set();
  app.sounding = new Set();
  lightNotesAtCursor();
}

// The roll keeps its own geometry and is enlarged to fill the pane.
function fitRoll() {
  const box = $('roll-box');
  const layout = app.good && app.good.layout;
  const svg = box.querySelector('svg');
  if (!layout || !svg) return;
  layout.zoom = Math.max(1, Math.min(1.75, (box.clientHeight - 24) / layout.height));
  svg.setAttribute('width', Math.round(layout.width * layout.zoom));
  svg.setAttribute('height', Math.round(layout.height * layout.zoom));
}
new ResizeObserver(fitRoll).observe($('roll-box'));

$('roll-box').addEventListener('click', (e) => {
  const rect = e.target.closest && e.target.closest('rect.note');
  if (!rect) return;
  const pos = app.notePos[Number(rect.dataset.i)];
  if (!pos) return;
  view.dispatch({ selection: { anchor: pos[0], head: pos[1] }, scrollIntoView: true });
  view.focus();
});

function setClass(set, next, className) {
  for (const i of set) if (!next.has(i) && app.rects[i]) app.rects[i].classList.remove(className);
  for (const i of next) if (!set.has(i) && app.rects[i]) app.rects[i].classList.add(className);
}

// The notes made by the text at the cursor (or in the selection) light up.
function lightNotesAtCursor() {
  const { from, to } = view.state.selection.main;
  const next = new Set();
  app.notePos.forEach((r, i) => {
    if (r && (from === to ? r[0] <= from && from <= r[1] : r[0] < to && from < r[1])) next.add(i);
  });
  setClass(app.lit, next, 'lit');
  app.lit = next;
  document.body.dataset.litNotes = String(next.size);
}

// ---- playing ----------------------------------------------------------------

let audio = null;
let player = null;
let frame = null;

function scheduleOf(good) {
  if (!good.schedule) good.schedule = buildSchedule(good.result);
  return good.schedule;
}

function play(fromSec = 0, lead = undefined) {
  if (!app.good) return;
  // The context is made and resumed inside the click: browsers allow sound
  // only after a gesture.
  if (!audio) audio = new AudioContext();
  audio.resume();
  const good = app.good;
  if (!player) player = new Player(audio);
  player.start(scheduleOf(good), fromSec, lead);
  $('play').disabled = true;
  $('stop').disabled = false;
  cancelAnimationFrame(frame);
  frame = requestAnimationFrame(() => followPlayhead(good));
}

// A score changed while it plays goes on playing in its new form from the
// same place in the music (the same tick, wherever the tempo now puts it).
function playOnFromSamePlace(before) {
  const pos = player && player.position();
  if (pos === null || pos === undefined || !before) return;
  const tick = scheduleOf(before).tempoMap.ticks(Math.max(0, pos));
  play(scheduleOf(app.good).tempoMap.seconds(tick), 0.02);
}

function stop() {
  if (player) player.stop();
  cancelAnimationFrame(frame);
  $('play').disabled = false;
  $('stop').disabled = true;
  const head = $('roll-box').querySelector('.playhead');
  if (head) head.setAttribute('visibility', 'hidden');
  setClass(app.sounding, new Set(), 'sounding');
  app.sounding = new Set();
  view.dispatch({ effects: setMarks.of(Decoration.none) });
}

function followPlayhead(good) {
  const pos = player.position();
  const schedule = scheduleOf(good);
  if (pos === null || pos > schedule.duration + RELEASE_MAX) {
    stop();
    return;
  }
  // The playhead runs over whatever roll is shown, also one redrawn while
  // the piece plays; the sounding notes are marked while it is the one playing.
  const layout = app.good && app.good.layout;
  const head = $('roll-box').querySelector('.playhead');
  if (layout && head) {
    const x = layout.tickX(Math.max(0, schedule.tempoMap.ticks(Math.max(0, pos))));
    const sx = x * layout.zoom;
    head.setAttribute('x1', x);
    head.setAttribute('x2', x);
    head.setAttribute('visibility', pos >= 0 ? 'visible' : 'hidden');
    const box = $('roll-box');
    if (sx < box.scrollLeft || sx > box.scrollLeft + box.clientWidth - 40) box.scrollLeft = Math.max(0, sx - 60);
  }
  if (app.good === good) {
    const now = new Set();
    for (const n of schedule.notes) {
      if (n.start > pos) break;
      if (pos < n.end) now.add(n.index);
    }
    if (now.size !== app.sounding.size || [...now].some((i) => !app.sounding.has(i))) {
      setClass(app.sounding, now, 'sounding');
      app.sounding = now;
      view.dispatch({ effects: setMarks.of(markRanges([...now].map((i) => app.notePos[i]).filter(Boolean), 'cm-sounding')) });
    }
  }
  frame = requestAnimationFrame(() => followPlayhead(good));
}

$('play').addEventListener('click', () => play());
$('stop').addEventListener('click', stop);

// ---- download ---------------------------------------------------------------

function fileName() {
  const r = app.current && app.current.result;
  const title = r && r.tracks ? (r.tracks.find((t) => t.name) || {}).name : '';
  return (String(title || 'score').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'score') + '.mid';
}

$('download').addEventListener('click', () => {
  if (!app.current || !app.current.midi) return;
  const url = URL.createObjectURL(new Blob([app.current.midi], { type: 'audio/midi' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName();
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
});

// ---- settings ---------------------------------------------------------------

function buildSettingsForm() {
  const box = $('settings-fields');
  for (const f of FIELDS) {
    const label = document.createElement('label');
    label.textContent = f.label;
    const input = document.createElement('input');
    input.type = 'text';
    input.id = `set-${f.id}`;
    input.placeholder = f.placeholder;
    input.inputMode = 'decimal';
    input.pattern = f.kind === 'int' ? '\\d*' : '\\d*\\.?\\d*';
    label.append(input);
    box.append(label);
  }
  $('settings-form').addEventListener('input', readSettingsForm);
  $('settings-reset').addEventListener('click', () => {
    app.settings = { ...DEFAULT_SETTINGS };
    writeSettingsForm();
    settingsChanged();
  });
  $('settings-toggle').addEventListener('click', () => {
    const panel = $('settings');
    panel.hidden = !panel.hidden;
    $('settings-toggle').setAttribute('aria-expanded', String(!panel.hidden));
  });
}

function writeSettingsForm() {
  for (const f of FIELDS) $(`set-${f.id}`).value = app.settings[f.id] ?? '';
  $('format0').checked = Boolean(app.settings.format0);
  $('multiTempo').checked = Boolean(app.settings.multiTempo);
  $('dynamics').value = app.settings.dynamics || '';
  $('options-line').textContent = ['tsn2midi', ...toOptions(app.settings), 'song'].join(' ');
}

function readSettingsForm() {
  const s = { format0: $('format0').checked, multiTempo: $('multiTempo').checked, dynamics: $('dynamics').value };
  for (const f of FIELDS) {
    const v = $(`set-${f.id}`).value.trim();
    if (v !== '') s[f.id] = v;
  }
  app.settings = s;
  settingsChanged();
}

function settingsChanged() {
  $('options-line').textContent = ['tsn2midi', ...toOptions(app.settings), 'song'].join(' ');
  scheduleConversion();
  saveSoon();
}

// ---- examples ---------------------------------------------------------------

function buildExamples() {
  const select = $('examples');
  for (const ex of examples) {
    const option = document.createElement('option');
    option.value = ex.name;
    option.textContent = ex.title;
    select.append(option);
  }
  select.addEventListener('change', () => {
    const ex = examples.find((e) => e.name === select.value);
    // Replacing the text is one undoable step: Ctrl+Z brings the old text back.
    if (ex) setText(ex.text);
    select.value = '';
    view.focus();
  });
}

// ---- keeping the text: browser storage and the address -------------------

let saveTimer = null;
function saveSoon() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveNow, 250);
}

async function saveNow() {
  clearTimeout(saveTimer);
  const state = { text: view.state.doc.toString(), settings: app.settings };
  try {
    localStorage.setItem(STORE_KEY, JSON.stringify(state));
  } catch {
    setStatus('the browser refused to keep the text (storage full or disabled)', true);
  }
  try {
    const hash = await encodeShare(state);
    if (location.hash !== `#${hash}`) window.history.replaceState(null, '', `#${hash}`);
  } catch (error) {
    // The address is a convenience; the text is already in the editor and storage.
    console.warn('the address could not hold the score:', error);
  }
}

function loadSaved() {
  try {
    const saved = JSON.parse(localStorage.getItem(STORE_KEY) || 'null');
    return saved && typeof saved.text === 'string' ? saved : null;
  } catch {
    return null;
  }
}

function showNotice(text, action, onAction) {
  const box = $('notice');
  box.replaceChildren(document.createTextNode(text));
  if (action) {
    const b = document.createElement('button');
    b.textContent = action;
    b.addEventListener('click', () => { onAction(); box.hidden = true; });
    box.append(b);
  }
  const close = document.createElement('button');
  close.textContent = 'Dismiss';
  close.addEventListener('click', () => { box.hidden = true; });
  box.append(close);
  box.hidden = false;
}

function openState(state) {
  app.settings = { ...DEFAULT_SETTINGS, ...(state.settings || {}) };
  writeSettingsForm();
  setText(state.text);
}

async function openFromAddress() {
  let linked;
  try {
    linked = await decodeShare(location.hash);
  } catch (error) {
    if (!(error instanceof LinkTooLarge)) throw error;
    // Nothing of the link is opened; the text the user had stays as it was.
    showNotice(`This link holds a score longer than the page converts (${SCORE_LIMIT_BYTES} bytes), so it was not opened. Your text is unchanged.`);
    return false;
  }
  if (!linked) return false;
  const saved = loadSaved();
  if (saved && saved.text !== linked.text && saved.text.trim() !== '') {
    // The text the user had is kept aside, never overwritten by a link.
    localStorage.setItem(PREVIOUS_KEY, JSON.stringify(saved));
    showNotice('Opened the score of the link. Your previous text is kept.', 'Restore my previous text', () => {
      const previous = JSON.parse(localStorage.getItem(PREVIOUS_KEY) || 'null');
      if (previous) openState(previous);
    });
  }
  openState(linked);
  return true;
}

$('share').addEventListener('click', async () => {
  await saveNow();
  const url = location.href;
  try {
    await navigator.clipboard.writeText(url);
    setStatus('link copied to the clipboard');
  } catch {
    showNotice(`Link to this score: ${url}`);
  }
});

window.addEventListener('hashchange', () => { openFromAddress(); });
window.addEventListener('pagehide', saveNow);

// ---- opening a MIDI file ------------------------------------------------------

// A MIDI file dropped on the page or chosen with "Open .mid" opens as its TSN
// text; the text it replaces stays one undo away.
async function openMidiFile(file) {
  if (!converter.midiToTsnAvailable) {
    setStatus('opening MIDI files is not in this build of the converter', true);
    return;
  }
  try {
    const reply = await converter.midiToTsn(await file.arrayBuffer());
    if (reply.dropped) return;
    const score = reply.score || {};
    if (score.status === 0 && typeof score.text === 'string') {
      setText(score.text);
      setStatus(`opened ${file.name} as a score`);
    } else {
      setStatus(`${file.name} cannot be opened: ${score.message || 'not a MIDI file'}`, true);
    }
  } catch (error) {
    setStatus(error.message, true);
  }
}

document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  const file = e.dataTransfer && e.dataTransfer.files[0];
  if (file) openMidiFile(file);
});
$('open-midi').addEventListener('click', () => $('midi-file').click());
$('midi-file').addEventListener('change', () => {
  const file = $('midi-file').files[0];
  $('midi-file').value = '';
  if (file) openMidiFile(file);
});

// ---- start --------------------------------------------------------------------

buildSettingsForm();
buildExamples();
(async () => {
  if (!(await openFromAddress())) {
    const saved = loadSaved();
    if (saved) openState(saved);
    else openState({ text: (examples.find((e) => e.name === 'ode-to-joy') || examples[0]).text });
  }
  writeSettingsForm();
  convertNow();
})();

// For the browser tests and the latency benchmark.
window.tsnPlayground = {
  view,
  get result() { return app.current && app.current.result; },
  get good() { return app.good && app.good.result; },
  midiBytes: () => (app.current && app.current.midi ? Array.from(new Uint8Array(app.current.midi)) : null),
  notePositions: () => app.notePos,
  schedule: () => (app.good ? scheduleOf(app.good) : null),
  async renderOffline(sampleRate) {
    const buffer = await renderOffline(scheduleOf(app.good), sampleRate);
    return { sampleRate: buffer.sampleRate, samples: Array.from(buffer.getChannelData(0)) };
  },
  setSettings(s) { app.settings = { ...DEFAULT_SETTINGS, ...s }; writeSettingsForm(); settingsChanged(); },
  saveNow,
  setTimeoutMs(ms) { converter.timeoutMs = ms; },
  audioState: () => (audio ? audio.state : 'none'),
  // What is playing: the position in seconds and the keys of the schedule.
  playing: () => (player && player.position() !== null
    ? { position: player.position(), keys: player.schedule.notes.map((n) => n.key) } : null),
  // True when the text on screen has been converted and shown.
  get idle() { return debounceTimer === null && app.pending.length === 0 && app.conversions > 0; },
};
