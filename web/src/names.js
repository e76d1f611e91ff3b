// Names a musician reads: keys in the notation's octaves, the tracks that
// hold music, and file names after the score's title.

const NAMES = ['c', 'c#', 'd', 'd#', 'e', 'f', 'f#', 'g', 'g#', 'a', 'a#', 'h'];

// A MIDI key as the notation writes it: octave 1 begins at middle C (key 60).
export function tsnKeyName(key) {
  return NAMES[key % 12] + (Math.floor(key / 12) - 4);
}

// The tracks a musician sees, the parts: those that hold notes. A format 1
// file begins with a track of its own for the tempo map, and a sequence of
// only tempo steps and rests (a conductor's) holds no part either.
export function visibleTracks(result) {
  return new Set(((result && result.notes) || []).map((n) => n.track)).size;
}

// The title of the piece: the first track name of the file.
export function titleOf(result) {
  return result && result.tracks ? (result.tracks.find((t) => t.name) || {}).name || '' : '';
}

// The title as a file name: the first track name of the file, or the
// score's \title, in lower case with dashes; "score" when there is none.
export function fileBase(result, text) {
  const named = titleOf(result);
  const titled = (/\\title\s*<\s*"([^"]*)"/.exec(text || '') || [])[1];
  const base = String(named || titled || '').toLowerCase().normalize('NFKD').replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
  return base || 'score';
}
