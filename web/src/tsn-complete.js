// Completion in the editor: drum names inside \drums, chord symbols inside
// \chords (the qualities after a root as it is typed) and the names of the
// \chords patterns. The drum names and patterns are the converter's own,
// read from its tables when the page is built.
import { autocompletion } from '@codemirror/autocomplete';
import drums from 'tsn-drums';
import patterns from 'tsn-chord-patterns';

// Common qualities of lead sheets, offered after a root; the converter reads
// many more (see the guide).
const QUALITIES = ['', 'm', '7', 'm7', 'maj7', '6', 'm6', '9', 'm9', '13', 'sus4', '7sus4', 'sus2', 'dim',
  'dim7', 'm7b5', 'aug', '7b9', '7#9', 'add9'];

// The tags whose ranges are open at the end of text (the innermost last),
// and whether a \drums or \chords without a range holds there: read from
// the start of the sequence the text ends in, skipping comments and texts.
export function openTags(text) {
  const start = text.lastIndexOf('[');
  const stack = [];
  let rest = { drums: false, chords: false };
  let lastTag = null;
  let args = 0;
  for (let i = Math.max(0, start); i < text.length; i++) {
    const c = text[i];
    if (c === '(' && text[i + 1] === '*') {
      const end = text.indexOf('*)', i + 2);
      if (end < 0) return { stack, rest, inComment: true };
      i = end + 1;
    } else if (c === '"') {
      const end = text.indexOf('"', i + 1);
      if (end < 0) return { stack, rest, inString: true, stringStart: i, args: args > 0, tag: lastTag };
      i = end;
    } else if (c === '\\') {
      const m = /^\\[A-Za-z]\w*/.exec(text.slice(i, i + 40));
      if (m) {
        // A tag without a range before this one holds to the end of the sequence.
        if (lastTag === '\\drums') rest.drums = true;
        if (lastTag === '\\chords') rest.chords = true;
        lastTag = m[0];
        i += m[0].length - 1;
      }
    } else if (c === '<') {
      args++;
    } else if (c === '>') {
      args = Math.max(0, args - 1);
    } else if (c === '(' && args === 0) {
      stack.push(lastTag);
      lastTag = null;
    } else if (c === ')') {
      stack.pop();
    } else if (!/\s/.test(c) && args === 0 && lastTag) {
      if (lastTag === '\\drums') rest.drums = true;
      if (lastTag === '\\chords') rest.chords = true;
      lastTag = null;
    }
  }
  return { stack, rest, args: args > 0, tag: lastTag };
}

function inside(state, tag) {
  return state.stack.includes(tag) || (tag === '\\drums' ? state.rest.drums : state.rest.chords);
}

export function tsnCompletions(context) {
  const before = context.state.sliceDoc(Math.max(0, context.pos - 20000), context.pos);
  const state = openTags(before);
  if (state.inComment) return null;
  if (state.inString) {
    const typed = before.slice(state.stringStart + 1);
    const from = context.pos - typed.length;
    if (state.args && state.tag === '\\chords') {
      return { from, options: patterns.map((p) => ({ label: p, type: 'enum', detail: 'pattern' })) };
    }
    if (!state.args && inside(state, '\\chords')) {
      const root = /^[A-H][#b&]?/.exec(typed);
      if (!root) return { from, options: 'CDEFGAB'.split('').map((r) => ({ label: r, type: 'constant' })) };
      return {
        from,
        options: QUALITIES.map((q) => ({ label: root[0] + q, type: 'constant', detail: 'chord' })),
        validFor: /^[A-H][#b&]?\w*$/,
      };
    }
    return null;
  }
  const word = context.matchBefore(/[a-z][a-z0-9]*/);
  if (!word && !context.explicit) return null;
  if (!inside(state, '\\drums') || state.args) return null;
  return {
    from: word ? word.from : context.pos,
    options: drums.flatMap((d) => [
      { label: d.name, type: 'variable', detail: d.instrument },
      ...d.aliases.map((a) => ({ label: a, type: 'text', detail: d.instrument })),
    ]),
    validFor: /^[a-z][a-z0-9]*$/,
  };
}

export const tsnCompletion = autocompletion({ override: [tsnCompletions], activateOnTyping: true });
