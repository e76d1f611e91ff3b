// The Score view: the conversion's MusicXML drawn as sheet music by the
// engraver (score.js, fetched the first time the view opens). Each drawn
// note is matched with a note of the MIDI file (same part, key and onset),
// so that a click on the staff finds the note's text, and the notes at the
// cursor or sounding now are marked on the staff.

import { DRAWN_MAX_NOTES } from './limits.js';

const LOAD_TIMEOUT_MS = 30000;
// A score that took longer than this to draw is drawn again only once the
// text has not changed for the pause.
const SLOW_DRAW_MS = 400;
const TYPING_PAUSE_MS = 300;

// The notes (and rests) of a MusicXML document, without reading it.
function countNotes(xml) {
  let n = 0;
  for (let at = xml.indexOf('<note'); at >= 0; at = xml.indexOf('<note', at + 5)) {
    const next = xml[at + 5];
    if (next === '>' || next === ' ') n++; // not <notehead>, <notations>
  }
  return n;
}

let loading = null;
function loadEngraver() {
  if (!loading) {
    loading = new Promise((resolve, reject) => {
      if (window.tsnEngraver) {
        resolve(window.tsnEngraver);
        return;
      }
      const script = document.createElement('script');
      script.src = 'score.js';
      const timer = setTimeout(() => reject(new Error('it took too long to load')), LOAD_TIMEOUT_MS);
      script.onload = () => {
        clearTimeout(timer);
        if (window.tsnEngraver) resolve(window.tsnEngraver);
        else reject(new Error('it did not start'));
      };
      script.onerror = () => {
        clearTimeout(timer);
        reject(new Error('score.js could not be fetched'));
      };
      document.head.append(script);
    });
    // A failed load may be tried again the next time the view opens.
    loading.catch(() => { loading = null; });
  }
  return loading;
}

// The MIDI key of a note the engraver read: its half tones count from the C
// an octave above MIDI key 0.
const KEY_OFFSET = 12;

// When each measure is played, in whole notes from the start: the music
// unfolded through its repeat signs and first and second endings. measures:
// { duration, forward, backward (times, 0 none), ending (pass numbers or
// null) } in the order written. Returns a list of start times per measure.
export function playedStarts(measures) {
  const starts = measures.map(() => []);
  const backJumps = new Map(); // measure -> jumps made back from it
  let time = 0;
  let repeatStart = 0;
  let pass = 1;
  let steps = 0;
  for (let i = 0; i < measures.length && steps < 100000; steps++) {
    const m = measures[i];
    // A repeat begins here, unless this is its second time round.
    if (m.forward && pass === 1) repeatStart = i;
    if (m.ending && !m.ending.includes(pass)) {
      i++;
      continue;
    }
    starts[i].push(time);
    time += m.duration;
    if (m.backward) {
      const made = backJumps.get(i) || 0;
      if (made + 1 < m.backward) {
        backJumps.set(i, made + 1);
        pass = made + 2;
        i = repeatStart;
        continue;
      }
      backJumps.delete(i);
      pass = 1;
      repeatStart = i + 1;
    }
    i++;
  }
  return starts;
}

// The repeat signs and endings of each measure of a MusicXML document (its
// first part: the signs stand for every part).
function repeatsOf(xml) {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  const part = doc.querySelector('part');
  const out = [];
  let ending = null;
  for (const measure of part ? part.querySelectorAll(':scope > measure') : []) {
    const m = { forward: false, backward: 0, ending: null };
    for (const e of measure.querySelectorAll(':scope > barline > ending')) {
      if (e.getAttribute('type') === 'start') ending = (e.getAttribute('number') || '').split(/[ ,]+/).map(Number).filter(Boolean);
    }
    m.ending = ending;
    for (const r of measure.querySelectorAll(':scope > barline > repeat')) {
      if (r.getAttribute('direction') === 'forward') m.forward = true;
      else m.backward = Number(r.getAttribute('times')) || 2;
    }
    for (const e of measure.querySelectorAll(':scope > barline > ending')) {
      if (e.getAttribute('type') !== 'start') ending = null;
    }
    out.push(m);
  }
  return out;
}

// The MIDI channel (from 0) each part plays on, as the document's part list
// says; -1 where it says none.
function partChannels(xml) {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  return [...doc.querySelectorAll('part-list > score-part')].map((part) => {
    const channel = part.querySelector('midi-instrument > midi-channel');
    return channel ? Number(channel.textContent) - 1 : -1;
  });
}

// A drum is drawn on a line of its own; its key is that of its instrument
// (the part's instrument the note names, counted from 1 in the file).
function drumKey(instrument, note) {
  const id = note.PlaybackInstrumentId;
  const sub = id && typeof instrument.getSubInstrument === 'function' ? instrument.getSubInstrument(id) : null;
  return sub && sub.fixedKey > 0 && sub.idString === id ? sub.fixedKey - 1 : null;
}

// The engraver's shape of a rhythm slash's head.
const SLASH_HEAD = 5;

// The drawn notes: { part, key, onsets, tiedOn, heads }, onsets the times
// (in whole notes) the note is played, once for each time its measure is. A
// note that continues a tie is marked tiedOn: it sounds as part of the one
// before. A rhythm slash (slash, with its length in whole notes) stands for
// the chord symbol above it: it has no key of its own.
export function drawnNotes(engraving, xml) {
  const instruments = engraving.Sheet.Instruments;
  const sourceMeasures = engraving.Sheet.SourceMeasures;
  const repeats = repeatsOf(xml);
  const starts = playedStarts(sourceMeasures.map((m, i) => ({
    duration: m.Duration.RealValue, forward: false, backward: 0, ending: null, ...(repeats[i] || {}),
  })));
  const measureOf = new Map(sourceMeasures.map((m, i) => [m, i]));
  const out = [];
  for (const measure of engraving.GraphicSheet.MeasureList) {
    for (const staffMeasure of measure) {
      if (!staffMeasure) continue;
      for (const entry of staffMeasure.staffEntries) {
        for (const voiceEntry of entry.graphicalVoiceEntries) {
          for (const gn of voiceEntry.notes) {
            const sn = gn.sourceNote;
            if (!sn || sn.isRest() || !sn.Pitch) continue;
            const tie = sn.NoteTie;
            const instrument = sn.ParentStaffEntry.ParentStaff.ParentInstrument;
            const written = sn.getAbsoluteTimestamp().RealValue;
            const m = measureOf.get(sn.SourceMeasure);
            const offset = m === undefined ? 0 : written - sourceMeasures[m].AbsoluteTimestamp.RealValue;
            const played = m === undefined ? [written] : starts[m].map((t) => t + offset);
            out.push({
              part: instruments.indexOf(instrument),
              key: drumKey(instrument, sn) ?? sn.Pitch.getHalfTone() + KEY_OFFSET,
              onsets: played,
              tiedOn: Boolean(tie && tie.StartNote !== sn),
              ornament: Boolean(sn.ParentVoiceEntry && sn.ParentVoiceEntry.OrnamentContainer),
              slash: Boolean(sn.Notehead && sn.Notehead.Shape === SLASH_HEAD),
              length: sn.Length ? sn.Length.RealValue : 0,
              heads: typeof gn.getNoteheadSVGs === 'function' ? gn.getNoteheadSVGs() : [],
            });
          }
        }
      }
    }
  }
  return out;
}

// Matches drawn notes with the page's notes (one list by index, { channel,
// key, on }): a drawn note ({ channel, key, onset, tiedOn, ornament }; channel -1 when
// its part names none) is the note of its key on its part's channel that
// starts at its onset; failing that (swing, ornaments and changes of speed
// move a note off its written time) the nearest free one within two beats
// of where the notes before it were played.
// A note continuing a tie is the note it continues. Returns for each drawn
// note the index of its note, or -1.
export function matchNotes(drawn, notes, division) {
  const ticksOf = (onset) => Math.round(onset * 4 * division);
  const byStart = new Map();
  const byKey = new Map(); // key -> note indices in the order of their starts
  notes.forEach((n, i) => {
    const k = `${n.key}:${n.on}`;
    if (!byStart.has(k)) byStart.set(k, []);
    byStart.get(k).push(i);
    if (!byKey.has(n.key)) byKey.set(n.key, []);
    byKey.get(n.key).push(i);
  });
  for (const list of byKey.values()) list.sort((a, b) => notes[a].on - notes[b].on);
  const nearest = (list, tick, within, fits) => {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (notes[list[mid]].on < tick) lo = mid + 1;
      else hi = mid;
    }
    let best = -1;
    for (let j = lo - 1; j >= 0 && tick - notes[list[j]].on <= within; j--) {
      if (fits(list[j])) { best = list[j]; break; }
    }
    for (let j = lo; j < list.length && notes[list[j]].on - tick <= within; j++) {
      if (fits(list[j])) {
        if (best < 0 || notes[list[j]].on - tick < tick - notes[best].on) best = list[j];
        break;
      }
    }
    return best;
  };
  const lastWithin = (list, tick, within, fits) => {
    let best = -1;
    for (const c of list) {
      if (notes[c].on >= tick + within) break;
      if (notes[c].on >= tick && fits(c)) best = c;
    }
    return best;
  };
  const taken = new Set();
  const lastOf = new Map(); // the last match of a channel and key, for ties
  // How far the played notes of a channel have drifted from the written
  // time (an accelerando written into the ticks draws them ever earlier):
  // the offset of the last note found.
  const drift = new Map();
  return drawn.map((d) => {
    const tick = ticksOf(d.onset);
    const where = `${d.channel}:${d.key}`;
    if (d.tiedOn) {
      const i = lastOf.get(where);
      // (the note may sound shorter than written: staccato, a legato factor)
      return i !== undefined && notes[i].on < tick ? i : -1;
    }
    const fits = (c) => !taken.has(c) && (d.channel < 0 || notes[c].channel === d.channel);
    // A note with an ornament sign is played after the ornament's notes,
    // which may begin with its own key: the last of its key within a beat.
    let i = d.ornament ? lastWithin(byKey.get(d.key) || [], tick, division, fits) : -1;
    if (i < 0) i = (byStart.get(`${d.key}:${tick}`) || []).find(fits) ?? -1;
    const drifted = tick + (drift.get(d.channel) || 0);
    if (i < 0) i = nearest(byKey.get(d.key) || [], drifted, 2 * division, fits);
    if (i < 0) i = nearest(byKey.get(d.key) || [], tick, 2 * division, fits);
    if (i >= 0) {
      taken.add(i);
      lastOf.set(where, i);
      drift.set(d.channel, notes[i].on - tick);
    }
    return i;
  });
}

export class ScoreView {
  constructor(box, { onNoteClick, onNoteDoubleClick, notice }) {
    this.box = box;
    this.onNoteClick = onNoteClick;
    this.onNoteDoubleClick = onNoteDoubleClick;
    this.notice = notice;
    this.wanted = false; // the view was opened: conversions bring MusicXML
    this.xml = null;
    this.engraving = null;
    this.heads = new Map(); // note index -> its drawn noteheads
    this.marked = { lit: new Set(), sounding: new Set() };
    this.drawn = Promise.resolve();
    this.lastDrawMs = 0;
    this.waiting = null;
    this.settle = null; // resolves the promise of a drawing still waiting
    this.state = 'closed';
    const noteAt = (e) => {
      const head = e.target.closest && e.target.closest('[data-note]');
      return head ? Number(head.dataset.note) : -1;
    };
    box.addEventListener('click', (e) => {
      const i = noteAt(e);
      if (i >= 0) this.onNoteClick(i);
    });
    box.addEventListener('dblclick', (e) => {
      const i = noteAt(e);
      if (i >= 0) this.onNoteDoubleClick(i);
    });
  }

  // Opens the view; true the first time, when the page must convert again to
  // bring the MusicXML.
  open() {
    if (this.wanted) return false;
    this.wanted = true;
    this.state = 'loading';
    this.box.dataset.state = 'loading';
    this.box.textContent = 'Loading the sheet music…';
    return true;
  }

  // No conversion of the text has worked yet: the view says what it waits for.
  waitForGood() {
    if (this.state === 'loading') this.box.textContent = 'The sheet music appears here once the score converts without errors.';
  }

  // Draws the sheet music of a good conversion: answer is the converter's
  // { xml, warnings } or { error }, null when it writes no MusicXML.
  show(answer, good) {
    if (!this.wanted) return;
    // A drawing still waiting for a pause is replaced by this one.
    clearTimeout(this.waiting);
    if (this.settle) {
      const settle = this.settle;
      this.settle = null;
      settle();
    }
    if (!answer || answer.error) {
      this.xml = null; // nothing of an earlier score is downloaded for this one
      this.notice(answer ? `The sheet music could not be written: ${answer.error}` : 'This build of the converter does not write sheet music.');
      this.blank('failed', 'No sheet music.');
      this.drawn = Promise.resolve();
      return;
    }
    this.xml = answer.xml;
    // The engraver works while the page waits: a long score is left to
    // programs made for it.
    const drawn = countNotes(answer.xml);
    if (drawn > DRAWN_MAX_NOTES) {
      this.blank('too-long', 'No sheet music drawn.');
      this.notice(`The score has ${drawn} notes to draw, more than the ${DRAWN_MAX_NOTES} the Score view draws: download the MusicXML to read it in a notation program.`);
      this.drawn = Promise.resolve();
      return;
    }
    const drawNow = () => this.draw(answer.xml, good, answer.warnings).catch((error) => {
      this.blank('failed', '');
      this.notice(`The sheet music cannot be shown (${error.message}). The editor, the roll and playing work as before.`);
    });
    // Drawing a long score holds the page for a while: while the text
    // changes it waits until typing pauses, and a newer score replaces it.
    if (this.lastDrawMs > SLOW_DRAW_MS) {
      this.drawn = new Promise((resolve) => {
        this.settle = resolve;
        this.waiting = setTimeout(() => { this.settle = null; resolve(drawNow()); }, TYPING_PAUSE_MS);
      });
    } else {
      this.drawn = drawNow();
    }
  }

  // Takes the drawing away: a score that is not drawn leaves nothing of the
  // one before in sight, no noteheads that stand for its notes, and no
  // engraver that draws it again when the window changes size.
  blank(state, text) {
    if (this.engraving) this.engraving.AutoResizeEnabled = false;
    this.engraving = null;
    this.heads = new Map();
    this.drawnList = [];
    this.state = state;
    this.box.dataset.state = 'failed';
    this.box.textContent = text;
  }

  whenDrawn() {
    return this.drawn;
  }

  async draw(xml, good, warnings) {
    const engraver = await loadEngraver();
    const started = performance.now();
    if (!this.engraving) {
      this.box.textContent = '';
      this.engraving = new engraver.OpenSheetMusicDisplay(this.box, {
        backend: 'svg', autoResize: true, drawTitle: true, drawComposer: true, drawPartNames: true,
        autoBeam: !/<beam\b/.test(xml), followCursor: false, drawingParameters: 'default',
      });
    }
    await this.engraving.load(xml);
    this.engraving.setOptions({ pageFormat: 'Endless' });
    this.paged = false;
    // A narrow screen gets smaller notes, so that a system holds a few bars.
    this.engraving.zoom = Math.max(0.5, Math.min(1, (this.box.clientWidth || 1000) / 1000));
    this.engraving.render();
    this.good = good;
    this.map(good);
    this.state = 'drawn';
    this.box.dataset.state = 'drawn';
    this.lastDrawMs = performance.now() - started;
    this.box.dataset.drawMs = String(Math.round(this.lastDrawMs));
    this.notice(warnings ? `The sheet music is not exact as written: ${warnings.trim().replace(/^warning:\s*/gim, '')}` : '');
  }

  // Printing draws the score on pages of A4, each a picture of whole systems
  // (the print style sheet puts a page break between them); the screen has
  // one endless page as wide as the pane.
  printPages(on) {
    if (!this.engraving || this.state !== 'drawn' || this.paged === on) return;
    this.paged = on;
    this.engraving.setOptions({ pageFormat: on ? 'A4_P' : 'Endless' });
    this.engraving.zoom = on ? 1 : Math.max(0.5, Math.min(1, (this.box.clientWidth || 1000) / 1000));
    this.engraving.render();
    this.map(this.good);
  }

  // Tags every drawn notehead with the index of its note; notes that share a
  // text (repeats, copies) are drawn by the one written first.
  map(good) {
    const notes = good.result.notes || [];
    const drawn = drawnNotes(this.engraving, this.xml);
    // One entry for each time a drawn note is played, in the order of time
    // (so that a tie's continuation follows the note it continues).
    const played = [];
    const channels = partChannels(this.xml);
    drawn.forEach((d, k) => d.slash || d.onsets.forEach((onset) => played.push({
      channel: channels[d.part] ?? -1, key: d.key, onset, tiedOn: d.tiedOn, ornament: d.ornament, drawn: k,
    })));
    played.sort((a, b) => a.onset - b.onset);
    const division = good.result.division || 480;
    const match = matchNotes(played, notes, division);
    this.heads = new Map();
    this.drawnList = drawn.map((d) => ({ part: d.part, key: d.key, onsets: d.onsets, tiedOn: d.tiedOn, slash: d.slash, notes: [] }));
    // A slash stands for the notes its part's chord symbol sounds while it
    // lasts (or, in a beat the pattern leaves silent, the last one struck
    // before): they light it, and a click on it finds the symbol.
    const byChannel = new Map();
    notes.forEach((n, i) => {
      if (!byChannel.has(n.channel)) byChannel.set(n.channel, { list: [], longest: 0 });
      const c = byChannel.get(n.channel);
      c.list.push(i);
      c.longest = Math.max(c.longest, n.off - n.on);
    });
    for (const c of byChannel.values()) c.list.sort((a, b) => notes[a].on - notes[b].on);
    drawn.forEach((d, k) => {
      if (!d.slash) return;
      const { list, longest } = byChannel.get(channels[d.part] ?? -1) || { list: [], longest: 0 };
      for (const onset of d.onsets) {
        const from = Math.round(onset * 4 * division);
        const to = Math.round((onset + d.length) * 4 * division);
        // The first note struck at or after the slash's end.
        let lo = 0;
        let hi = list.length;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (notes[list[mid]].on < to) lo = mid + 1;
          else hi = mid;
        }
        const sounding = [];
        for (let j = lo - 1; j >= 0 && notes[list[j]].on + longest > from; j--) {
          if (notes[list[j]].off > from) sounding.unshift(list[j]);
        }
        if (!sounding.length && lo > 0) sounding.push(list[lo - 1]);
        for (const i of sounding) {
          this.drawnList[k].notes.push(i);
          if (!d.tagged) {
            for (const h of d.heads) h.dataset.note = String(i);
            d.tagged = true;
          }
          if (!this.heads.has(i)) this.heads.set(i, []);
          this.heads.get(i).push(...d.heads);
        }
      }
    });
    played.forEach((p, k) => {
      const i = match[k];
      if (i < 0) return;
      const d = drawn[p.drawn];
      this.drawnList[p.drawn].notes.push(i);
      if (!d.tagged) {
        for (const h of d.heads) h.dataset.note = String(i);
        d.tagged = true;
      }
      if (!this.heads.has(i)) this.heads.set(i, []);
      this.heads.get(i).push(...d.heads);
    });
    // A note re-struck (a tremolo) is drawn by the first of its strokes.
    const bySource = new Map();
    notes.forEach((n, i) => {
      if (!n.src) return;
      const k = `${n.src[0]}:${n.src[1]}`;
      if (this.heads.has(i)) {
        if (!bySource.has(k)) bySource.set(k, i);
      } else if (bySource.has(k)) {
        this.heads.set(i, this.heads.get(bySource.get(k)));
      }
    });
    // The notes the page has marked (its indexes are already the new
    // conversion's) are marked on the new drawing.
    const marked = this.marked;
    this.marked = { lit: new Set(), sounding: new Set() };
    for (const className of Object.keys(marked)) this.light(marked[className], className);
  }

  // Marks the noteheads of a set of notes with a class (lit, sounding).
  light(indices, className) {
    for (const el of this.box.querySelectorAll(`.${className}`)) el.classList.remove(className);
    this.marked[className] = indices;
    for (const i of indices) for (const h of this.heads.get(i) || []) h.classList.add(className);
  }

  // Scrolls the first of the notes into view.
  reveal(indices) {
    const first = [...indices].map((i) => this.heads.get(i)).find((h) => h && h.length);
    if (!first || this.box.closest('[hidden]')) return;
    const head = first[0].getBoundingClientRect();
    const box = this.box.getBoundingClientRect();
    if (head.top < box.top + 20 || head.bottom > box.bottom - 20) {
      this.box.scrollTop += head.top - box.top - box.height / 3;
    }
  }
}
