// The Score view: the conversion's MusicXML drawn as sheet music by the
// engraver (score.js, fetched the first time the view opens). Each drawn
// note is matched with a note of the MIDI file (same part, key and onset),
// so that a click on the staff finds the note's text, and the notes at the
// cursor or sounding now are marked on the staff.

const LOAD_TIMEOUT_MS = 30000;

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
// three octaves below middle C's octave.
const KEY_OFFSET = 48;

// The drawn notes: { part, key, onset (whole notes), tiedOn, heads }. A note
// that continues a tie is marked tiedOn: it sounds as part of the one before.
export function drawnNotes(engraving) {
  const instruments = engraving.Sheet.Instruments;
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
            out.push({
              part: instruments.indexOf(sn.ParentStaffEntry.ParentStaff.ParentInstrument),
              key: sn.Pitch.getHalfTone() + KEY_OFFSET,
              onset: sn.getAbsoluteTimestamp().RealValue,
              tiedOn: Boolean(tie && tie.StartNote !== sn),
              heads: typeof gn.getNoteheadSVGs === 'function' ? gn.getNoteheadSVGs() : [],
            });
          }
        }
      }
    }
  }
  return out;
}

// Matches drawn notes with the page's notes (one list by index, { track,
// key, on, off, src }): a drawn note is the MIDI note of its key that starts
// at its onset in the track its part plays on; a note continuing a tie is
// the note sounding at its onset. Parts are given the tracks most of their
// notes agree with. Returns for each drawn note the index of its note, or -1.
export function matchNotes(drawn, notes, division) {
  const ticksOf = (onset) => Math.round(onset * 4 * division);
  const byStart = new Map();
  notes.forEach((n, i) => {
    const k = `${n.key}:${n.on}`;
    if (!byStart.has(k)) byStart.set(k, []);
    byStart.get(k).push(i);
  });
  const byKey = new Map(); // key -> note indices in the order of their starts
  notes.forEach((n, i) => {
    if (!byKey.has(n.key)) byKey.set(n.key, []);
    byKey.get(n.key).push(i);
  });
  for (const list of byKey.values()) list.sort((a, b) => notes[a].on - notes[b].on);
  const nearest = (list, tick, within, taken) => {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (notes[list[mid]].on < tick) lo = mid + 1;
      else hi = mid;
    }
    let best = -1;
    for (let j = Math.max(0, lo - 4); j < Math.min(list.length, lo + 4); j++) {
      const c = list[j];
      const off = Math.abs(notes[c].on - tick);
      if (!taken.has(c) && off < within && (best < 0 || off < Math.abs(notes[best].on - tick))) best = c;
    }
    return best;
  };
  // The tracks each part plays on (several sequences may share one staff):
  // every note votes for the tracks it could be on, a note that could be on
  // several with less weight; a track goes to the part with the most votes
  // for it, on a tie to a part that has no track yet.
  const votes = new Map(); // "part:track" -> weight
  for (const d of drawn) {
    if (d.tiedOn) continue;
    const candidates = byStart.get(`${d.key}:${ticksOf(d.onset)}`) || [];
    for (const i of candidates) {
      const k = `${d.part}:${notes[i].track}`;
      votes.set(k, (votes.get(k) || 0) + 1 / candidates.length);
    }
  }
  const partOf = new Map(); // track -> part
  const partsWithTracks = new Set();
  const pairs = [...votes.entries()].map(([k, v]) => [...k.split(':').map(Number), v]);
  for (;;) {
    let best = null;
    for (const [part, track, v] of pairs) {
      if (partOf.has(track)) continue;
      const fresh = !partsWithTracks.has(part);
      if (!best || v > best.v || (v === best.v && fresh && !best.fresh)) best = { part, track, v, fresh };
    }
    if (!best) break;
    partOf.set(best.track, best.part);
    partsWithTracks.add(best.part);
  }
  const taken = new Set();
  const lastOf = new Map(); // the last match of a part and key, for ties
  return drawn.map((d) => {
    const tick = ticksOf(d.onset);
    if (d.tiedOn) {
      const i = lastOf.get(`${d.part}:${d.key}`);
      return i !== undefined && notes[i].on <= tick && tick <= notes[i].off ? i : -1;
    }
    const score = (c) => (partOf.get(notes[c].track) === d.part ? 1 : 0);
    const candidates = (byStart.get(`${d.key}:${tick}`) || []).filter((i) => !taken.has(i));
    let i = candidates.length ? candidates.reduce((x, y) => (score(y) > score(x) ? y : x)) : -1;
    // Swing and other liberties move a note off its written time: then the
    // nearest free note of its key within a beat.
    if (i < 0) i = nearest(byKey.get(d.key) || [], tick, division, taken);
    if (i >= 0) {
      taken.add(i);
      lastOf.set(`${d.part}:${d.key}`, i);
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

  // Draws the sheet music of a good conversion: answer is the converter's
  // { xml, warnings } or { error }, null when it writes no MusicXML.
  show(answer, good) {
    if (!this.wanted) return;
    if (!answer || answer.error) {
      this.notice(answer ? `The sheet music could not be written: ${answer.error}` : 'This build of the converter does not write sheet music.');
      if (this.state === 'loading') {
        this.state = 'failed';
        this.box.dataset.state = 'failed';
        this.box.textContent = 'No sheet music.';
      }
      return;
    }
    this.xml = answer.xml;
    this.drawn = this.draw(answer.xml, good, answer.warnings).catch((error) => {
      this.state = 'failed';
      this.box.dataset.state = 'failed';
      this.box.textContent = '';
      this.engraving = null;
      this.notice(`The sheet music cannot be shown (${error.message}). The editor, the roll and playing work as before.`);
    });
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
    this.engraving.render();
    this.good = good;
    this.map(good);
    this.state = 'drawn';
    this.box.dataset.state = 'drawn';
    this.box.dataset.drawMs = String(Math.round(performance.now() - started));
    this.notice(warnings ? `The sheet music is not exact here: ${warnings.trim()}` : '');
  }

  // Printing draws the score on pages of A4, each a picture of whole systems
  // (the print style sheet puts a page break between them); the screen has
  // one endless page as wide as the pane.
  async printPages(on) {
    await this.drawn;
    if (!this.engraving || this.state !== 'drawn' || this.paged === on) return;
    this.paged = on;
    this.engraving.setOptions({ pageFormat: on ? 'A4_P' : 'Endless' });
    this.engraving.render();
    this.map(this.good);
  }

  // Tags every drawn notehead with the index of its note; notes that share a
  // text (repeats, copies) are drawn by the one written first.
  map(good) {
    const notes = good.result.notes || [];
    const drawn = drawnNotes(this.engraving);
    const match = matchNotes(drawn, notes, good.result.division || 480);
    this.heads = new Map();
    this.drawnList = drawn.map((d, k) => ({ part: d.part, key: d.key, onset: d.onset, tiedOn: d.tiedOn, note: match[k] }));
    const bySource = new Map();
    drawn.forEach((d, k) => {
      const i = match[k];
      if (i < 0) return;
      for (const h of d.heads) h.dataset.note = String(i);
      if (!this.heads.has(i)) this.heads.set(i, []);
      this.heads.get(i).push(...d.heads);
      const src = notes[i].src;
      if (src && !bySource.has(`${src[0]}:${src[1]}`)) bySource.set(`${src[0]}:${src[1]}`, i);
    });
    notes.forEach((n, i) => {
      if (this.heads.has(i) || !n.src) return;
      const first = bySource.get(`${n.src[0]}:${n.src[1]}`);
      if (first !== undefined) this.heads.set(i, this.heads.get(first));
    });
    this.marked = { lit: new Set(), sounding: new Set() };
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
