// The highlighting as the editor computes it: the extension's TextMate
// grammar run by the same engine VS Code uses, on the pieces that matter.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

async function grammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () => vsctm.parseRawGrammar(
      fs.readFileSync(path.join(__dirname, '../syntaxes/tsn.tmLanguage.json'), 'utf8'), 'tsn.tmLanguage.json'),
  });
  return registry.loadGrammar('source.tsn');
}

// The innermost scope of each piece of the lines, as [text, scope].
function scopes(g, lines) {
  let state = vsctm.INITIAL;
  const out = [];
  for (const line of lines) {
    const r = g.tokenizeLine(line, state);
    for (const t of r.tokens) {
      const text = line.slice(t.startIndex, t.endIndex);
      if (text.trim()) out.push([text.trim(), t.scopes[t.scopes.length - 1]]);
    }
    state = r.ruleStack;
  }
  return out;
}

test('the grammar colours scores as the notation reads them', async () => {
  const g = await grammar();
  const got = scopes(g, [
    '% a line comment outside',
    '[ \\intens<"mf", 0.65> cis2/8. _/4 | (* (* nested *) still *) \\tag<50%> ]',
  ]);
  const has = (text, scope) => assert.ok(got.some(([t, s]) => t === text && s === scope),
    `${text} as ${scope} in ${JSON.stringify(got)}`);
  has('% a line comment outside', 'comment.line.percentage.tsn');
  has('\\intens', 'keyword.other.tag.tsn');
  has('mf', 'string.quoted.double.tsn');
  has('0.65', 'constant.numeric.tsn');
  has('cis', 'entity.name.note.tsn');
  has('2', 'constant.numeric.octave.tsn');
  has('/8', 'constant.numeric.duration.tsn');
  has('_', 'constant.language.rest.tsn');
  has('|', 'punctuation.separator.bar.tsn');
  // A nested comment ends at its own close; "%" inside a sequence is no comment.
  has('still', 'comment.block.tsn');
  has('50%', 'constant.numeric.tsn');
  has(']', 'punctuation.section.sequence.end.tsn');
});

test('chord symbols and texts with quotes in them are texts, not notes', async () => {
  const g = await grammar();
  const got = scopes(g, ['[ \\chords<"comp">( "C#m7b5"/4 "G/B" ) \\text<"say \\"hi\\""> c ]']);
  const scopeOf = (text) => (got.find(([t]) => t === text) || [])[1];
  // Before, "m" and "b" of C#m7b5 were notes with octaves 7 and 5.
  assert.equal(scopeOf('C#m7b5'), 'string.quoted.double.chord.tsn', JSON.stringify(got));
  assert.equal(scopeOf('G/B'), 'string.quoted.double.chord.tsn');
  assert.equal(scopeOf('/4'), 'constant.numeric.duration.tsn');
  assert.equal(scopeOf('say \\"hi\\"'), 'string.quoted.double.tsn', JSON.stringify(got));
  assert.equal(scopeOf('c'), 'entity.name.note.tsn');
});
