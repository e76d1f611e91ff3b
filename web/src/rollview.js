// The Roll view: the piano roll of the last good conversion in its pane,
// scaled to it, with the notes of the cursor and the sounding notes marked
// and the playhead. The same face to the page as the Score view.
import { layoutRoll } from './roll.js';

// A roll of more notes would make the page slow; it shows the first ones.
const MAX_DRAWN_NOTES = 20000;
export const ZOOM_STEPS = [0.25, 0.35, 0.5, 0.7, 1, 1.4, 2, 2.8, 4];

export class RollView {
  constructor(box, { onNoteClick, onNoteDoubleClick }) {
    this.box = box;
    this.layout = null;
    this.zoom = 1; // the zoom asked for; 0 fits the piece to the pane
    this.rects = []; // the note rectangles by note index
    this.marked = { lit: new Set(), sounding: new Set() };
    const noteAt = (e) => {
      const rect = e.target.closest && e.target.closest('rect.note');
      return rect ? Number(rect.dataset.i) : -1;
    };
    box.addEventListener('click', (e) => {
      const i = noteAt(e);
      if (i >= 0) onNoteClick(i);
    });
    box.addEventListener('dblclick', (e) => {
      const i = noteAt(e);
      if (i >= 0) onNoteDoubleClick(i);
    });
    new ResizeObserver(() => this.fit()).observe(box);
  }

  // Draws the roll of a converted file where the old one was scrolled to.
  draw(result) {
    const { scrollLeft, scrollTop } = this.box;
    this.layout = layoutRoll(result, MAX_DRAWN_NOTES);
    this.box.innerHTML = this.layout.svg;
    this.fit();
    this.box.scrollLeft = scrollLeft;
    this.box.scrollTop = scrollTop;
    this.rects = [];
    for (const r of this.box.querySelectorAll('rect.note')) this.rects[Number(r.dataset.i)] = r;
    this.marked = { lit: new Set(), sounding: new Set() };
  }

  // The roll keeps its own geometry and is scaled to the pane: as tall as
  // the pane allows (up to 1.75 times), but not so wide that fewer than
  // four bars of 4/4 show, unless the notes would be too small to read;
  // the zoom scales that, and Fit shows the piece whole across the pane.
  scale() {
    const { box, layout } = this;
    if (this.zoom === 0) return Math.max(0.05, (box.clientWidth - 4) / layout.width);
    const byHeight = Math.max(0.5, Math.min(1.75, (box.clientHeight - 24) / layout.height));
    const fourBars = (box.clientWidth - 60) / (4 * 4 * 32);
    return Math.min(byHeight, Math.max(0.8, fourBars)) * this.zoom;
  }

  fit() {
    const svg = this.box.querySelector('svg');
    if (!this.layout || !svg || this.box.clientWidth === 0) return;
    this.layout.zoom = this.scale();
    svg.setAttribute('width', Math.round(this.layout.width * this.layout.zoom));
    svg.setAttribute('height', Math.round(this.layout.height * this.layout.zoom));
  }

  setZoom(zoom) {
    this.zoom = zoom;
    this.fit();
    this.reveal(this.marked.lit);
  }

  // Marks the rectangles of a set of notes with a class (lit, sounding).
  light(indices, className) {
    const before = this.marked[className];
    for (const i of before) if (!indices.has(i) && this.rects[i]) this.rects[i].classList.remove(className);
    for (const i of indices) if (!before.has(i) && this.rects[i]) this.rects[i].classList.add(className);
    this.marked[className] = indices;
  }

  // Scrolls the first of the notes into view.
  reveal(indices) {
    const { box, layout } = this;
    const first = [...indices].sort((a, b) => a - b).map((i) => this.rects[i]).find(Boolean);
    if (!first || !layout || box.closest('[hidden]')) return;
    const x = Number(first.getAttribute('x')) * layout.zoom;
    const y = Number(first.getAttribute('y')) * layout.zoom;
    if (x < box.scrollLeft + 40 || x > box.scrollLeft + box.clientWidth - 40) box.scrollLeft = Math.max(0, x - box.clientWidth / 3);
    if (y < box.scrollTop || y > box.scrollTop + box.clientHeight - 20) box.scrollTop = Math.max(0, y - box.clientHeight / 2);
  }

  // The playhead at a tick, followed by the scroll; null hides it.
  playhead(tick) {
    const head = this.box.querySelector('.playhead');
    if (!head || !this.layout) return;
    if (tick === null) {
      head.setAttribute('visibility', 'hidden');
      return;
    }
    const x = this.layout.tickX(tick);
    head.setAttribute('x1', x);
    head.setAttribute('x2', x);
    head.setAttribute('visibility', 'visible');
    if (this.box.closest('[hidden]')) return;
    const sx = x * this.layout.zoom;
    if (sx < this.box.scrollLeft || sx > this.box.scrollLeft + this.box.clientWidth - 40) this.box.scrollLeft = Math.max(0, sx - 60);
  }
}
