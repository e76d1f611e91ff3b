// Places in the score: the converter counts in UTF-8 bytes and in lines and
// chars as its messages print them; the editor counts UTF-16 code units.

// Maps byte offsets of the text's UTF-8 form to string indices and back.
export function byteMapper(text) {
  // eslint-disable-next-line no-control-regex
  if (!/[^\x00-\x7f]/.test(text)) {
    const clamp = (v) => Math.max(0, Math.min(text.length, v));
    return { index: clamp, byte: clamp, charAt: clamp };
  }
  const byteAt = new Uint32Array(text.length + 1); // byte offset of each index
  let b = 0;
  for (let i = 0; i < text.length; i++) {
    byteAt[i] = b;
    const c = text.charCodeAt(i);
    if (c < 0x80) b += 1;
    else if (c < 0x800) b += 2;
    else if (c >= 0xd800 && c < 0xdc00) { byteAt[++i] = b + 2; b += 4; continue; } // inside the pair
    else b += 3;
  }
  byteAt[text.length] = b;
  // The first index at or after the byte.
  const index = (byte) => {
    let lo = 0;
    let hi = text.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (byteAt[mid] < byte) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  return {
    index,
    byte: (i) => byteAt[Math.max(0, Math.min(text.length, i))],
    // The index where the character that holds the byte begins.
    charAt(byte) {
      let i = index(byte);
      if (i > 0 && (i > text.length || byteAt[i] > byte)) i--;
      return i > 0 && isLowSurrogate(text.charCodeAt(i)) ? i - 1 : i;
    },
  };
}

const isLowSurrogate = (c) => c >= 0xdc00 && c < 0xe000;

// The length in string units of the character at index.
function charLength(text, index) {
  const c = text.charCodeAt(index);
  return c >= 0xd800 && c < 0xdc00 && isLowSurrogate(text.charCodeAt(index + 1)) ? 2 : 1;
}

// The string index of a place the messages name: lines count from 1; the
// char counts bytes of the line from 0 on the first line and from 1 on the
// later ones.
export function indexOfPlace(text, toByte, line, char) {
  let start = 0;
  for (let l = 1; l < line; l++) {
    const next = text.indexOf('\n', start);
    if (next < 0) return text.length;
    start = next + 1;
  }
  const lineEnd = text.indexOf('\n', start) < 0 ? text.length : text.indexOf('\n', start);
  const column = Math.max(0, char - (line === 1 ? 0 : 1));
  return Math.min(lineEnd, toByte.charAt(toByte.byte(start) + column));
}

// The reader notices a mistake at the end of what it has just read: when the
// place is a blank or the end of a line, the mark goes on the character
// before it.
function markAt(text, index) {
  const at = text[index];
  if ((at === undefined || /\s/.test(at)) && index > 0 && !/\s/.test(text[index - 1])) {
    const before = index >= 2 && isLowSurrogate(text.charCodeAt(index - 1)) && charLength(text, index - 2) === 2 ? 2 : 1;
    return [index - before, index];
  }
  return [index, Math.min(text.length, index + charLength(text, index))];
}

// A place that ends a printed line: "ERROR: ... (line L, char C)" or the
// explanation after a failed conversion, "  ... at line L, char C".
const PLACE = /\bat line (\d+), char (\d+)\s*$|\(line (\d+), char (\d+)\)\s*$/;

// The diagnostics of a conversion with their range in the text. A place
// named only in a printed line (such as the explanation after "Error while
// processing") becomes a diagnostic too, so that nothing printed is lost.
export function diagnosticsOf(result, text, toByte) {
  const list = (result.diagnostics || []).map((d) => ({ ...d }));
  const printed = `${result.stdout || ''}\n${result.log || ''}`.split('\n');
  for (const line of printed) {
    const m = PLACE.exec(line);
    // A diagnostic shows its place apart from its text.
    const said = line.trim().replace(PLACE, '').trim();
    if (!m || list.some((d) => `${d.message}\n${d.hint || ''}`.includes(said))) continue;
    const l = Number(m[1] || m[3]);
    const c = Number(m[2] || m[4]);
    if (list.some((d) => d.line === l && d.char === c)) continue;
    list.push({ line: l, char: c, severity: 'error', message: line.trim() });
  }
  for (const d of list) {
    if (d.src && d.src[1] >= d.src[0]) {
      d.from = toByte.index(d.src[0]);
      d.to = Math.max(d.from + (d.src[1] > d.src[0] ? 0 : 1), toByte.index(d.src[1]));
    } else if (d.line > 0) {
      [d.from, d.to] = markAt(text, indexOfPlace(text, toByte, d.line, d.char));
    }
    if (!['error', 'warning', 'info'].includes(d.severity)) d.severity = 'error';
  }
  // The bytes of one character that means nothing are told about one by
  // one: one message for the character.
  return list.filter((d, k) => k === 0 || d.hint || d.from === undefined || list[k - 1].from !== d.from
    || list[k - 1].to !== d.to || list[k - 1].message !== d.message || list[k - 1].severity !== d.severity);
}
