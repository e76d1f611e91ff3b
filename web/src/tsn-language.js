// TSN syntax highlighting: a small stream tokenizer. It knows the parts of a
// note (name, accidentals, octave, duration, dots), rests, chords, drum
// names, chord symbols, tags with their arguments and ranges, the two kinds
// of comment and bar lines.
import { StreamLanguage, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';
import drums from 'tsn-drums';
import { drumWords } from './drum-table.js';

const DRUM_WORDS = drumWords(drums);

const NOTE_NAMES = new Set([
  'c', 'd', 'e', 'f', 'g', 'a', 'h', 'b',
  'cis', 'dis', 'fis', 'gis', 'ais',
  'do', 're', 'mi', 'fa', 'sol', 'la', 'si', 'ti',
]);

// The state: how deep in (* *) comments, how deep in [ ] sequences (a %
// comment exists only outside them), and whether a tag's <arguments> are open.
function startState() {
  return { comment: 0, sequences: 0, args: false, afterNote: false };
}

function copyState(s) {
  return { ...s };
}

function inComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match('(*')) {
      state.comment++;
    } else if (stream.match('*)')) {
      state.comment--;
      if (state.comment === 0) {
        return 'comment';
      }
    } else {
      stream.next();
    }
  }
  return 'comment';
}

function token(stream, state) {
  if (state.comment > 0) {
    return inComment(stream, state);
  }
  if (stream.eatSpace()) {
    return null;
  }
  if (stream.match('(*')) {
    state.comment = 1;
    return inComment(stream, state);
  }
  if (state.args) {
    if (stream.match(/^"[^"]*"?/)) return 'string';
    if (stream.match(/^[+-]?\d+(\.\d+)?(cm|mm|in|%)?/)) return 'number';
    if (stream.match(/^[A-Za-z_]\w*(?==)/)) return 'attributeName';
    if (stream.eat('>')) {
      state.args = false;
      return 'angleBracket';
    }
    if (stream.eat(',') || stream.eat('=')) return 'separator';
    stream.next();
    return 'invalid';
  }
  if (stream.match(/^\\[A-Za-z]\w*(:\d+)?/)) {
    if (stream.peek() === '<') {
      stream.next();
      state.args = true;
    }
    return 'tagName';
  }
  if (stream.peek() === '%' && state.sequences === 0) {
    stream.skipToEnd();
    return 'lineComment';
  }
  // A note: name, accidentals, octave, then duration and dots.
  const word = stream.match(/^[a-z]+/);
  if (word) {
    if (DRUM_WORDS.has(word[0]) && !NOTE_NAMES.has(word[0])) {
      stream.match(/^\d+/);
      return 'drumName';
    }
    const known = NOTE_NAMES.has(word[0]);
    stream.match(/^[#&]+/);
    return known ? 'noteName' : 'invalid';
  }
  // A chord symbol of a \chords range, "Am7", stands where a note does.
  if (state.sequences > 0 && stream.match(/^"[^"]*"?/)) return 'chordSymbol';
  if (stream.eat('_')) return 'rest';
  if (stream.match(/^\s*[+-]?\d+/)) return 'octave';
  if (stream.match(/^(\*\d+)?\/\d+\.{0,2}/) || stream.match(/^\*\d+\.{0,2}/) || stream.match(/^\.+/)) {
    return 'duration';
  }
  const ch = stream.next();
  switch (ch) {
    case '[': state.sequences++; return 'squareBracket';
    case ']': state.sequences = Math.max(0, state.sequences - 1); return 'squareBracket';
    case '{': case '}': return 'brace';
    case '(': case ')': return 'paren';
    case ',': return 'separator';
    case '|': return 'barLine';
    default: return 'invalid';
  }
}

export const tsnLanguage = StreamLanguage.define({
  name: 'tsn',
  startState,
  copyState,
  token,
  languageData: { commentTokens: { block: { open: '(*', close: '*)' } } },
  tokenTable: {
    noteName: t.variableName,
    drumName: t.special(t.variableName),
    chordSymbol: t.special(t.string),
    rest: t.atom,
    octave: t.number,
    duration: t.unit,
    tagName: t.tagName,
    attributeName: t.attributeName,
    string: t.string,
    number: t.number,
    comment: t.blockComment,
    lineComment: t.lineComment,
    barLine: t.separator,
    separator: t.punctuation,
    angleBracket: t.angleBracket,
    squareBracket: t.squareBracket,
    brace: t.brace,
    paren: t.paren,
    invalid: t.invalid,
  },
});

export const tsnHighlight = syntaxHighlighting(HighlightStyle.define([
  { tag: t.variableName, color: '#1f2937', fontWeight: '600' },
  { tag: t.special(t.variableName), color: '#0f766e', fontWeight: '600' },
  { tag: t.special(t.string), color: '#1d4ed8', fontWeight: '600' },
  { tag: t.atom, color: '#6b7280', fontWeight: '600' },
  { tag: t.number, color: '#b45309' },
  { tag: t.unit, color: '#0e7490' },
  { tag: t.tagName, color: '#7c3aed', fontWeight: '600' },
  { tag: t.attributeName, color: '#7c3aed' },
  { tag: t.string, color: '#15803d' },
  { tag: [t.blockComment, t.lineComment], color: '#94a3b8', fontStyle: 'italic' },
  { tag: t.separator, color: '#cbd5e1', fontWeight: '700' },
  { tag: [t.squareBracket, t.brace, t.paren, t.angleBracket], color: '#be185d' },
  { tag: t.punctuation, color: '#64748b' },
  { tag: t.invalid, color: '#dc2626', textDecoration: 'underline wavy #dc2626' },
]));
