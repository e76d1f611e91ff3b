// The longest score the page converts, in bytes of UTF-8, and what it says
// about a longer one. The converter module holds the same limit and message
// (its tests compare them); the page checks first, so that a score far too
// long is never copied into the module, and a shared link is inflated no
// further than a score of this size needs.
export const SCORE_LIMIT_BYTES = 1 << 20;

export function tooLongMessage(bytes) {
  return `the score is ${bytes} bytes long, more than the ${SCORE_LIMIT_BYTES} the page converts; convert it with tsn2midi on the command line`;
}

// The UTF-8 length of a text, without encoding it.
export function utf8Length(text) {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length) { n += 4; i++; } // a surrogate pair
    else n += 3;
  }
  return n;
}

// The Score view: the converter writes MusicXML for a score of at most this
// many notes (a longer one takes seconds and hundreds of megabytes), and
// the engraver, which works while the page waits, draws at most this many.
export const MUSICXML_MAX_NOTES = 20000;
export const DRAWN_MAX_NOTES = 6000;

export function tooManyNotesMessage(notes) {
  return `the score has ${notes} notes, more than the ${MUSICXML_MAX_NOTES} the Score view takes; write its MusicXML with tsn2xml on the command line`;
}
