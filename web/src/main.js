// The TSN Playground: an editor, the piano roll and the sheet music of its
// conversion, a synthesizer or a MIDI port to hear it, and the score kept in
// the address, the browser and files.
import { EditorState, StateEffect, StateField, ChangeSet, RangeSetBuilder, Compartment } from '@codemirror/state';
import {
  EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection, highlightSpecialChars,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab, isolateHistory } from '@codemirror/commands';
import { closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
import { bracketMatching } from '@codemirror/language';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import examples from 'tsn-examples';
import { tsnLanguage, tsnHighlight } from './tsn-language.js';
import { tsnCompletion } from './tsn-complete.js';
import { keyName } from './roll.js';
import { RollView, ZOOM_STEPS } from './rollview.js';
import { renderOffline } from './synth.js';
import { Transport, scheduleOf } from './transport.js';
import { OutputMenu } from './outputmenu.js';
import { encodeShare, decodeShare, LinkTooLarge } from './share.js';
import { SCORE_LIMIT_BYTES } from './limits.js';
import { FIELDS, DEFAULT_SETTINGS, toOptions } from './settings.js';
import { Converter } from './converter.js';
import { byteMapper, diagnosticsOf } from './positions.js';
import { createStore } from './store.js';
import { barBeat, barBeatText } from './meter.js';
import { tsnKeyName, visibleTracks, fileBase, titleOf } from './names.js';
import { ScoreView } from './scoreview.js';

const STORE_KEY = 'tsn-playground';
const PREVIOUS_KEY = 'tsn-playground-previous';
const VIEW_KEY = 'tsn-playground-view';
const DEBOUNCE_MS = 40;
const $ = (id) => document.getElementById(id);

const store = createStore();
const S = store.state;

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

// What closes itself as it is typed: sequences, chords, ranges, tag
// arguments and texts.
const closing = EditorState.languageData.of(() => [{ closeBrackets: { brackets: ['(', '[', '{', '<', '"'] } }]);

// On a narrow screen long lines wrap, so that no line needs a sideways scroll.
const NARROW = window.matchMedia('(max-width: 900px)');
const wrapping = new Compartment();
const wrapFor = (narrow) => (narrow ? EditorView.lineWrapping : []);

const view = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), history(), drawSelection(),
      highlightActiveLine(), bracketMatching(), closeBrackets(), closing, highlightSelectionMatches(), lintGutter(),
      tsnLanguage, tsnHighlight, tsnCompletion, marksField, wrapping.of(wrapFor(NARROW.matches)),
      keymap.of([
        { key: 'Mod-Enter', run: () => { play(); return true; } },
        { key: 'Mod-s', run: () => { saveTsn(); return true; } },
        ...closeBracketsKeymap, ...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab,
      ]),
      EditorView.updateListener.of(onEditorUpdate),
    ],
  }),
});

NARROW.addEventListener('change', (e) => view.dispatch({ effects: wrapping.reconfigure(wrapFor(e.matches)) }));

// Escape stops the music wherever the focus is.
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && transport.playing) stop();
});

function onEditorUpdate(update) {
  if (update.docChanged) {
    store.edited(update.changes, performance.now());
    scheduleConversion();
    saveSoon();
  }
  if (update.docChanged || update.selectionSet) lightNotesAtCursor(update.selectionSet && !update.docChanged);
}

// Replaces the whole text as one step of its own in the undo history.
function setText(text) {
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert: text },
    selection: { anchor: 0 },
    annotations: isolateHistory.of('full'),
  });
}

function selectText(pos) {
  view.dispatch({ selection: { anchor: pos[0], head: pos[1] }, scrollIntoView: true });
  view.focus();
}

// ---- conversion -------------------------------------------------------------

const converter = new Converter({
  onStatus(s) {
    if (s.ready && S.conversions === 0) setStatus(`converter ${s.version || ''} ready`);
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
  store.requestSent(pending);
  let reply;
  try {
    reply = await converter.convert(text, toOptions(S.settings), { musicXml: scoreView.wanted });
  } catch (error) {
    store.requestEnded(pending);
    showFailure(error.message);
    return;
  }
  store.requestEnded(pending);
  if (reply.dropped) return;
  applyResult(reply.result, reply.midi, pending, reply.musicXml);
}

function applyResult(result, midi, pending, musicXml) {
  const toByte = byteMapper(pending.text);
  const mapPos = (pos, assoc) => pending.changes.mapPos(Math.min(pos, pending.text.length), assoc);
  const good = result.status === 0;
  const before = S.good;
  const notePos = good ? (result.notes || []).map((n) => (n.src
    ? [mapPos(toByte.index(n.src[0]), 1), mapPos(toByte.index(n.src[1]), -1)] : null)) : null;
  store.converted(result, midi, notePos);
  $('download').disabled = !midi;
  const diagnostics = diagnosticsOf(result, pending.text, toByte).map((d) => (d.from === undefined ? d : {
    ...d, from: mapPos(d.from, 1), to: Math.max(mapPos(d.to, -1), mapPos(d.from, 1)),
  }));
  view.dispatch(setDiagnostics(view.state, diagnostics.filter((d) => d.from !== undefined).map((d) => ({
    from: d.from, to: d.to, severity: d.severity, message: d.hint ? `${d.message}\n${d.hint}` : d.message,
  }))));
  showMessages(diagnostics, result);
  if (good) {
    rollView.draw(S.good.result);
    lightNotesAtCursor(false);
    scoreView.show(musicXml, S.good);
    playOnFromSamePlace(before);
  }
  markStale(!good && Boolean(S.good));
  $('download-xml').disabled = !midi;
  const notes = (result.notes || []).length;
  setStatus(good
    ? `${plural(notes, 'note')} · ${plural(visibleTracks(result), 'track')}${range(result)} · converted in ${Math.round(result.convertMs || 0)} ms`
    : `${plural(diagnostics.filter((d) => d.severity === 'error').length || 1, 'error')}: ${S.good ? 'the views show the last good conversion' : 'the views show the score once it converts'}`, !good);
  if (!good && !S.good) scoreView.waitForGood();
  document.body.dataset.conversions = String(S.conversions);
  document.dispatchEvent(new CustomEvent('tsn-converted', { detail: { good, latencyMs: performance.now() - S.lastEdit } }));
}

// The views show the last good conversion, greyed while the text has mistakes.
function markStale(stale) {
  for (const id of ['roll-box', 'score-box']) $(id).classList.toggle('stale', stale);
}

// The compass of the notes, in the notation's octaves with the scientific
// names beside: " · c0 (C3) to g2 (G5)".
function range(result) {
  const keys = (result.notes || []).map((n) => n.key);
  if (!keys.length) return '';
  let low = keys[0];
  let high = keys[0];
  for (const k of keys) {
    if (k < low) low = k;
    if (k > high) high = k;
  }
  const name = (k) => `${tsnKeyName(k)} (${keyName(k)})`;
  return low === high ? ` · ${name(low)}` : ` · ${name(low)} to ${name(high)}`;
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

function showFailure(message) {
  store.failed();
  markStale(Boolean(S.good));
  showMessages([{ severity: 'error', message, line: null }], null);
  setStatus(message, true);
  document.body.dataset.conversions = String(S.conversions);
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
    if (d.from !== undefined) li.addEventListener('click', () => selectText([d.from, d.to]));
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

function setStatus(text, bad = false) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('bad', bad);
}

// ---- the views: piano roll and score --------------------------------------------

function chooseView(name, remember = true) {
  store.viewChosen(name);
  for (const b of document.querySelectorAll('#view-tabs button')) {
    b.setAttribute('aria-selected', String(b.dataset.view === S.view));
  }
  $('roll-pane').hidden = S.view !== 'roll';
  $('score-pane').hidden = S.view !== 'score';
  document.body.dataset.view = S.view;
  if (remember) {
    try { localStorage.setItem(VIEW_KEY, S.view); } catch { /* the choice is a convenience */ }
  }
  if (S.view === 'score') {
    // The engraver is fetched the first time the score is shown.
    // (before the page's first conversion, that one brings it)
    if (scoreView.open() && S.conversions + S.pending.length > 0) convertNow();
  } else {
    rollView.fit();
  }
}

for (const b of document.querySelectorAll('#view-tabs button')) b.addEventListener('click', () => chooseView(b.dataset.view));

const scoreView = new ScoreView($('score-box'), {
  onNoteClick(index) {
    const pos = S.notePos[index];
    if (pos) selectText(pos);
  },
  onNoteDoubleClick(index) { playFromNote(index); },
  notice(text) { $('score-notice').textContent = text; $('score-notice').hidden = !text; },
});

// ---- piano roll -------------------------------------------------------------

const rollView = new RollView($('roll-box'), {
  onNoteClick(index) {
    const pos = S.notePos[index];
    if (pos) selectText(pos);
  },
  onNoteDoubleClick(index) { playFromNote(index); },
});

function zoomRoll(step) {
  const at = ZOOM_STEPS.indexOf(S.rollZoom);
  const from = at < 0 ? ZOOM_STEPS.indexOf(1) : at;
  store.rollZoomed(step === 0 ? 0 : ZOOM_STEPS[Math.max(0, Math.min(ZOOM_STEPS.length - 1, from + step))]);
  rollView.setZoom(S.rollZoom);
}
$('zoom-in').addEventListener('click', () => zoomRoll(1));
$('zoom-out').addEventListener('click', () => zoomRoll(-1));
$('zoom-fit').addEventListener('click', () => zoomRoll(0));

// The notes made by the text at the cursor (or in the selection) light up,
// in the roll and on the staff; the roll follows a moved cursor.
function lightNotesAtCursor(cursorMoved) {
  const { from, to } = view.state.selection.main;
  const next = new Set();
  S.notePos.forEach((r, i) => {
    if (r && (from === to ? r[0] <= from && from <= r[1] : r[0] < to && from < r[1])) next.add(i);
  });
  store.notesLit(next);
  rollView.light(next, 'lit');
  scoreView.light(next, 'lit');
  document.body.dataset.litNotes = String(next.size);
  if (cursorMoved && !transport.playing) {
    rollView.reveal(next);
    scoreView.reveal(next);
  }
  showCursorNote();
}

// Under the views: the note at the cursor in the notation's octaves, with
// the scientific name beside it, and its bar and beat.
function showCursorNote() {
  const good = S.good;
  const first = [...S.lit].sort((a, b) => a - b)[0];
  const n = good && first !== undefined ? good.result.notes[first] : null;
  $('cursor-note').textContent = n
    ? `${tsnKeyName(n.key)} (${keyName(n.key)}) · bar ${barBeatText(barBeat(good.result, n.on))}` : '';
}

// ---- playing ----------------------------------------------------------------

const transport = new Transport({ onFrame: showPlaying, onEnd: showStopped });

// Plays from a second of the music (the loop set, when there is one), on
// the chosen MIDI port or the built-in synthesizer.
function play(fromSec = 0, lead = undefined) {
  if (!S.good) return;
  transport.play(S.good, fromSec, { lead, port: outputMenu.port(S.output), loop: S.loop });
  document.body.dataset.playing = transport.on;
  $('play').disabled = true;
  $('stop').disabled = false;
}

// The time of the bar the cursor is in (its first note's bar).
function cursorSeconds() {
  const good = S.good;
  if (!good) return 0;
  const { from } = view.state.selection.main;
  let best = null;
  S.notePos.forEach((r, i) => {
    if (!r || r[1] < from) return;
    const n = good.result.notes[i];
    if (!best || r[0] < best.pos || (r[0] === best.pos && n.on < best.on)) best = { pos: r[0], on: n.on };
  });
  if (!best) return 0;
  return scheduleOf(good).tempoMap.seconds(barBeat(good.result, best.on).barTick);
}

function playFromCursor() {
  const { from, to } = view.state.selection.main;
  store.loopSet($('loop').checked && to > from ? selectionSeconds(from, to) : null);
  play(S.loop ? S.loop.from : cursorSeconds());
}

function playFromNote(index) {
  const good = S.good;
  if (!good || !good.result.notes[index]) return;
  store.loopSet(null);
  play(scheduleOf(good).tempoMap.seconds(good.result.notes[index].on));
}

// From the first to the last note the selected text makes.
function selectionSeconds(from, to) {
  const good = S.good;
  let on = Infinity;
  let off = -Infinity;
  S.notePos.forEach((r, i) => {
    if (r && r[0] < to && from < r[1]) {
      on = Math.min(on, good.result.notes[i].on);
      off = Math.max(off, good.result.notes[i].off);
    }
  });
  if (on === Infinity) return null;
  const map = scheduleOf(good).tempoMap;
  return { from: map.seconds(on), to: map.seconds(off) };
}

// A score changed while it plays goes on playing in its new form from the
// same place in the music (the same tick, wherever the tempo now puts it).
function playOnFromSamePlace(before) {
  const pos = transport.position();
  if (pos === null || pos === undefined || !before) return;
  const tick = scheduleOf(before).tempoMap.ticks(Math.max(0, pos));
  play(scheduleOf(S.good).tempoMap.seconds(tick), 0.02);
}

function stop() {
  transport.stop();
  showStopped();
}

function showStopped() {
  store.loopSet(null);
  delete document.body.dataset.playing;
  $('play').disabled = false;
  $('stop').disabled = true;
  rollView.playhead(null);
  rollView.light(new Set(), 'sounding');
  store.notesSounding(new Set());
  scoreView.light(new Set(), 'sounding');
  view.dispatch({ effects: setMarks.of(Decoration.none) });
}

function formatTime(sec) {
  const s = Math.max(0, sec);
  return `${Math.floor(s / 60)}:${(s % 60).toFixed(1).padStart(4, '0')}`;
}

// Where the music is: the clock, the playhead over whatever roll is shown
// (also one redrawn while the piece plays), and the sounding notes while
// the conversion playing is the one shown.
function showPlaying(good, pos, tick) {
  $('clock').textContent = `${formatTime(pos)} · ${barBeatText(barBeat(good.result, tick))}`;
  rollView.playhead(pos >= 0 ? tick : null);
  if (S.good !== good) return;
  const now = new Set();
  for (const n of scheduleOf(good).notes) {
    if (n.start > pos) break;
    if (pos < n.end) now.add(n.index);
  }
  if (now.size === S.sounding.size && [...now].every((i) => S.sounding.has(i))) return;
  store.notesSounding(now);
  rollView.light(now, 'sounding');
  scoreView.light(now, 'sounding');
  if (now.size) scoreView.reveal(now);
  view.dispatch({ effects: setMarks.of(markRanges([...now].map((i) => S.notePos[i]).filter(Boolean), 'cm-sounding')) });
}

$('play').addEventListener('click', () => { store.loopSet(null); play(); });
$('play-here').addEventListener('click', playFromCursor);
$('stop').addEventListener('click', stop);

const outputMenu = new OutputMenu($('output'), {
  onChoose(id) {
    if (transport.playing) stop();
    store.outputChosen(id);
  },
  current: () => S.output,
  canRelist: () => !transport.playing,
});
// Leaving the page leaves no note hanging on a port.
window.addEventListener('pagehide', () => { if (transport.playing) stop(); });

// ---- files ------------------------------------------------------------------

function download(data, type, name) {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

const baseName = () => fileBase(S.current && S.current.result, view.state.doc.toString());

$('download').addEventListener('click', () => {
  if (S.current && S.current.midi) download(S.current.midi, 'audio/midi', `${baseName()}.mid`);
});
// The sheet music of the score shown: the Score view's, or written for the
// download when the view is not open (or had none).
$('download-xml').addEventListener('click', async () => {
  let xml = scoreView.wanted ? scoreView.xml : null;
  if (!xml) {
    const reply = await converter.convert(view.state.doc.toString(), toOptions(S.settings), { musicXml: true });
    if (reply.dropped) return;
    const answer = reply.musicXml;
    if (!answer || answer.error) {
      setStatus(`no MusicXML: ${answer ? answer.error : 'this build of the converter writes none'}`, true);
      return;
    }
    xml = answer.xml;
  }
  download(xml, 'application/vnd.recordare.musicxml+xml', `${baseName()}.musicxml`);
});
// Print gives the sheet music on pages, the PDF named after the piece. The
// browser's own Print (Ctrl+P) does the same while the Score view is shown.
const PAGE_TITLE = document.title;
function beforePrint() {
  if (S.view !== 'score' || S.printing) return;
  store.printing(true);
  document.title = titleOf(S.good && S.good.result) || PAGE_TITLE;
  scoreView.printPages(true);
}
function afterPrint() {
  if (!S.printing) return;
  store.printing(false);
  document.title = PAGE_TITLE;
  scoreView.printPages(false);
}
window.addEventListener('beforeprint', beforePrint);
window.addEventListener('afterprint', afterPrint);
async function printScore() {
  chooseView('score');
  await scoreView.whenDrawn();
  window.print();
}
$('print').addEventListener('click', printScore);

function saveTsn() {
  download(view.state.doc.toString(), 'text/plain', `${baseName()}.tsn`);
}
$('save-tsn').addEventListener('click', saveTsn);

// A MIDI file opens as its TSN text, a .tsn file as itself; the text it
// replaces stays one undo away.
async function openFile(file) {
  if (/\.tsn$/i.test(file.name) || (file.type && file.type.startsWith('text/'))) {
    // A file far larger than a score (a film named .tsn) is not read into
    // the page at all; the three bytes are a byte-order mark's.
    const text = file.size > SCORE_LIMIT_BYTES + 3 ? null : await file.text();
    if (text === null || new TextEncoder().encode(text).length > SCORE_LIMIT_BYTES) {
      setStatus(`${file.name} is longer than the page converts (${SCORE_LIMIT_BYTES} bytes); it was not opened`, true);
      return;
    }
    setText(text);
    setStatus(`opened ${file.name}`);
    return;
  }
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
  if (file) openFile(file);
});
$('open-midi').addEventListener('click', () => $('midi-file').click());
$('open-tsn').addEventListener('click', () => $('tsn-file').click());
for (const id of ['midi-file', 'tsn-file']) {
  $(id).addEventListener('change', () => {
    const file = $(id).files[0];
    $(id).value = '';
    if (file) openFile(file);
  });
}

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
    store.settingsChosen(DEFAULT_SETTINGS);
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
  for (const f of FIELDS) $(`set-${f.id}`).value = S.settings[f.id] ?? '';
  $('format0').checked = Boolean(S.settings.format0);
  $('multiTempo').checked = Boolean(S.settings.multiTempo);
  $('dynamics').value = S.settings.dynamics || '';
  $('options-line').textContent = ['tsn2midi', ...toOptions(S.settings), 'song'].join(' ');
}

function readSettingsForm() {
  const s = { format0: $('format0').checked, multiTempo: $('multiTempo').checked, dynamics: $('dynamics').value };
  for (const f of FIELDS) {
    const v = $(`set-${f.id}`).value.trim();
    if (v !== '') s[f.id] = v;
  }
  store.settingsChosen(s);
  settingsChanged();
}

function settingsChanged() {
  $('options-line').textContent = ['tsn2midi', ...toOptions(S.settings), 'song'].join(' ');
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
  const state = { text: view.state.doc.toString(), settings: S.settings };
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
  store.settingsChosen({ ...DEFAULT_SETTINGS, ...(state.settings || {}) });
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

// The header's buttons fold into a menu on a narrow screen.
$('menu-toggle').addEventListener('click', () => {
  const open = !document.body.classList.contains('menu-open');
  document.body.classList.toggle('menu-open', open);
  $('menu-toggle').setAttribute('aria-expanded', String(open));
});

// ---- start --------------------------------------------------------------------

buildSettingsForm();
buildExamples();
outputMenu.offer();
(async () => {
  let remembered = 'roll';
  try { remembered = localStorage.getItem(VIEW_KEY) || 'roll'; } catch { /* none kept */ }
  chooseView(remembered, false);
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
  get result() { return S.current && S.current.result; },
  get good() { return S.good && S.good.result; },
  midiBytes: () => (S.current && S.current.midi ? Array.from(new Uint8Array(S.current.midi)) : null),
  notePositions: () => S.notePos,
  schedule: () => (S.good ? scheduleOf(S.good) : null),
  async renderOffline(sampleRate) {
    const buffer = await renderOffline(scheduleOf(S.good), sampleRate);
    return { sampleRate: buffer.sampleRate, samples: Array.from(buffer.getChannelData(0)) };
  },
  setSettings(s) { store.settingsChosen({ ...DEFAULT_SETTINGS, ...s }); writeSettingsForm(); settingsChanged(); },
  saveNow,
  setTimeoutMs(ms) { converter.timeoutMs = ms; },
  audioState: () => transport.audioState(),
  listOutputs: () => outputMenu.list(),
  scoreView,
  printScore,
  // What is playing: the position in seconds and the keys of the schedule.
  playing: () => (transport.playing
    ? { position: transport.position(), keys: transport.player.schedule ? transport.player.schedule.notes.map((n) => n.key) : null } : null),
  // True when the text on screen has been converted and shown.
  get idle() { return debounceTimer === null && S.pending.length === 0 && S.conversions > 0; },
};
