// The piano roll of a conversion: the look and geometry of `mididump --svg`
// (time to the right, one 8-pixel row per key from the lowest to the highest,
// a line under every C, shaded black keys, numbered bars, a colour per track
// and the velocity as opacity), drawn from the converter's note list.

import { meterList } from './meter.js';

export const ROLL = {
  left: 48,
  rowHeight: 8,
  pixelsPerQuarter: 32,
  maxWidth: 100000,
  rightMargin: 12,
  minRollWidth: 240,
  titleHeight: 24,
  barNumberHeight: 12,
  legendLine: 14,
  minBarSpacing: 3,
  minBarNumberSpacing: 24,
  fallbackDivision: 480,
};

const NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

export function keyName(key) {
  return NAMES[key % 12] + (Math.floor(key / 12) - 1);
}

function isBlackKey(key) {
  return [1, 3, 6, 8, 10].includes(key % 12);
}

// Hues a golden angle apart, so neighbouring tracks differ however many there are.
export function trackColour(track) {
  const hue = (210 + 137.508 * track) % 360;
  const s = 0.65;
  const l = 0.42;
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const h = hue / 60;
  const x = c * (1 - Math.abs((h % 2) - 1));
  const [r, g, b] = [[c, x, 0], [x, c, 0], [0, c, x], [0, x, c], [x, 0, c], [c, 0, x]][Math.min(5, Math.floor(h))];
  const m = l - c / 2;
  const hex = (v) => Math.round((v + m) * 255).toString(16).padStart(2, '0');
  return `#${hex(r)}${hex(g)}${hex(b)}`;
}

function escapeXml(s) {
  return String(s).replace(/[&<>"]/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[ch]);
}

const f3 = (v) => (Math.round(v * 1000) / 1000).toString();

// Lays out the roll: returns the SVG text and the geometry the page needs to
// place the playhead and to find a note from a click.
export function layoutRoll(result, maxNotes = Infinity) {
  const all = result.notes || [];
  const notes = all.length > maxNotes ? all.slice(0, maxNotes) : all;
  const division = result.division > 0 ? result.division : ROLL.fallbackDivision;
  let lowest = 127;
  let highest = 0;
  let endTick = 0;
  for (const n of notes) {
    lowest = Math.min(lowest, n.key);
    highest = Math.max(highest, n.key);
    endTick = Math.max(endTick, n.off);
  }
  if (notes.length === 0) {
    lowest = 60;
    highest = 71;
  }
  // The roll reaches to the last event of the file, not only to the last note.
  endTick = Math.max(endTick, result.lengthTicks || 0);
  if (endTick === 0) endTick = 4 * division;
  let scale = ROLL.pixelsPerQuarter / division;
  if (endTick * scale > ROLL.maxWidth) scale = ROLL.maxWidth / endTick;
  const rollWidth = Math.max(endTick * scale, ROLL.minRollWidth);
  const tracks = result.tracks || [];
  const title = (tracks.find((t) => t.name) || {}).name || '';
  const top = 8 + (title ? ROLL.titleHeight : 0) + ROLL.barNumberHeight;
  const rollHeight = (highest - lowest + 1) * ROLL.rowHeight;
  const rowY = (key) => top + (highest - key) * ROLL.rowHeight;
  const tickX = (tick) => ROLL.left + tick * scale;

  const byTrack = new Map();
  notes.forEach((n, i) => {
    if (!byTrack.has(n.track)) byTrack.set(n.track, []);
    byTrack.get(n.track).push(i);
  });
  const counts = new Map();
  for (const n of all) counts.set(n.track, (counts.get(n.track) || 0) + 1);
  const trackOrder = [...counts.keys()].sort((a, b) => a - b);
  const cut = notes.length < all.length;

  const width = Math.ceil(ROLL.left + rollWidth + ROLL.rightMargin);
  const height = Math.ceil(top + rollHeight + 8 + (trackOrder.length + (cut ? 1 : 0)) * ROLL.legendLine + 4);
  const out = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" class="roll" width="${width}" height="${height}" `
    + `viewBox="0 0 ${width} ${height}" font-family="sans-serif" data-scale="${Number(scale.toPrecision(9))}" data-top="${f3(top)}" `
    + `data-lowest-key="${lowest}" data-highest-key="${highest}" data-division="${result.division}">`);
  out.push(`<rect width="${width}" height="${height}" fill="#ffffff"/>`);
  if (title) {
    out.push(`<text x="${ROLL.left}" y="${8 + ROLL.titleHeight - 8}" font-size="14" font-weight="bold">${escapeXml(title)}</text>`);
  }

  out.push('<g class="keys">');
  for (let key = lowest; key <= highest; key++) {
    if (isBlackKey(key)) {
      out.push(`<rect x="${ROLL.left}" y="${f3(rowY(key))}" width="${f3(rollWidth)}" height="${ROLL.rowHeight}" fill="#ececec"/>`);
    }
  }
  let labelled = false;
  for (let key = lowest; key <= highest; key++) {
    if (key % 12 === 0 && key > lowest) {
      const y = f3(rowY(key) + ROLL.rowHeight);
      out.push(`<line x1="${ROLL.left}" y1="${y}" x2="${f3(ROLL.left + rollWidth)}" y2="${y}" stroke="#a0a0a0" stroke-width="1"/>`);
    }
    if (key % 12 === 0 || (key === highest && !labelled)) {
      const named = key % 12 === 0 ? key : lowest;
      out.push(`<text x="${ROLL.left - 4}" y="${f3(rowY(named) + ROLL.rowHeight - 1)}" font-size="9" text-anchor="end">${keyName(named)}</text>`);
      labelled = true;
    }
  }
  out.push('</g>');

  out.push('<g class="bars" stroke="#c8c8c8" stroke-width="1">');
  const numbers = [];
  const ms = meterList(result);
  let bar = 1;
  let lastNumberX = -ROLL.minBarNumberSpacing;
  for (let i = 0; i < ms.length; i++) {
    const begin = ms[i].tick;
    const end = i + 1 < ms.length ? ms[i + 1].tick : rollWidth / scale;
    if (end <= begin) continue;
    const barTicks = (ms[i].num * 4 * division) / ms[i].den;
    if (barTicks * scale < ROLL.minBarSpacing) {
      bar += Math.ceil((end - begin) / barTicks);
      continue;
    }
    for (let k = 0; begin + k * barTicks < end; k++) {
      const x = tickX(begin + k * barTicks);
      out.push(`<line x1="${f3(x)}" y1="${f3(top)}" x2="${f3(x)}" y2="${f3(top + rollHeight)}"/>`);
      if (x - lastNumberX >= ROLL.minBarNumberSpacing) {
        numbers.push(`<text x="${f3(x + 2)}" y="${f3(top - 3)}">${bar}</text>`);
        lastNumberX = x;
      }
      bar++;
    }
  }
  out.push('</g><g class="bar-numbers" font-size="8" fill="#606060">', ...numbers, '</g>');
  out.push(`<rect x="${ROLL.left}" y="${f3(top)}" width="${f3(rollWidth)}" height="${rollHeight}" fill="none" stroke="#808080" stroke-width="1"/>`);

  for (const track of trackOrder.filter((t) => byTrack.has(t))) {
    const colour = trackColour(track);
    out.push(`<g class="track" data-track="${track}" fill="${colour}" stroke="${colour}" stroke-width="0.5">`);
    for (const i of byTrack.get(track)) {
      const n = notes[i];
      const w = Math.max((n.off - n.on) * scale, 1);
      const opacity = 0.15 + (0.85 * n.velocity) / 127;
      out.push(`<rect class="note" x="${f3(tickX(n.on))}" y="${f3(rowY(n.key))}" width="${f3(w)}" height="${ROLL.rowHeight}" `
        + `fill-opacity="${f3(opacity)}" data-i="${i}" data-track="${track}" data-channel="${n.channel}" data-key="${n.key}" `
        + `data-velocity="${n.velocity}" data-start="${n.on}" data-end="${n.off}">`
        + `<title>${keyName(n.key)} ch ${n.channel} vel ${n.velocity}, ticks ${n.on}-${n.off}</title></rect>`);
    }
    out.push('</g>');
  }
  if (notes.length === 0) {
    out.push(`<text x="${f3(ROLL.left + rollWidth / 2)}" y="${f3(top + rollHeight / 2 + 4)}" font-size="12" fill="#808080" text-anchor="middle">no notes</text>`);
  }

  out.push('<g class="legend" font-size="10">');
  let y = top + rollHeight + 8;
  for (const track of trackOrder) {
    const count = counts.get(track);
    // A track without a name is known by its instrument.
    const name = (tracks[track] || {}).name || (tracks[track] || {}).instrument || '';
    out.push(`<rect x="${ROLL.left}" y="${f3(y)}" width="10" height="10" fill="${trackColour(track)}"/>`);
    out.push(`<text x="${ROLL.left + 14}" y="${f3(y + 9)}">track ${track}${name ? ': ' + escapeXml(name) : ''} (${count} note${count === 1 ? '' : 's'})</text>`);
    y += ROLL.legendLine;
  }
  if (cut) {
    out.push(`<text class="cut" x="${ROLL.left}" y="${f3(y + 9)}" fill="#b91c1c">the roll shows the first ${notes.length} of ${all.length} notes</text>`);
  }
  out.push('</g>');
  out.push(`<line class="playhead" x1="0" y1="${f3(top - 2)}" x2="0" y2="${f3(top + rollHeight + 2)}" visibility="hidden"/>`);
  out.push('</svg>');
  return { svg: out.join('\n'), scale, top, tickX, width, height };
}
