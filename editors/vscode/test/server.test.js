// tsn-ls driven by the protocol library the extension's client is built on
// (vscode-jsonrpc), as VS Code drives it: initialize, a score with
// mistakes, the diagnostics' ranges, hover, completion, definition,
// formatting, shutdown and the exit status. And the playground link the
// extension makes opens in the page's own decoder's format.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const zlib = require('zlib');
const { spawn } = require('child_process');
const rpc = require('vscode-jsonrpc/node');

const server = process.env.TSN_LS || path.resolve(__dirname, '../../../build/tsn-ls');
const uri = 'file:///tmp/tune.tsn';
// "ö" and "’" before the mistakes: the columns count UTF-16 units.
const score = '(* Jörg’s tune *)\n[ \\motif<"a">( c1/4 d ) \\tempp<"x"> \\play<"a"> e |\n  \\play<"b"> f ]\n';

function start() {
  const child = spawn(server, ['--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const published = [];
  const waiting = [];
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    published.push(params);
    while (waiting.length) waiting.shift()();
  });
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const diagnostics = async () => {
    while (!published.length) await new Promise((resolve) => waiting.push(resolve));
    return published.shift();
  };
  return { connection, diagnostics, exited };
}

test('a session as VS Code holds it', async () => {
  const { connection, diagnostics, exited } = start();
  const init = await connection.sendRequest('initialize', {
    processId: process.pid, rootUri: null,
    capabilities: { textDocument: { completion: { completionItem: { snippetSupport: true } } } },
  });
  assert.strictEqual(init.capabilities.textDocumentSync.change, 2);
  connection.sendNotification('initialized', {});
  connection.sendNotification('textDocument/didOpen', {
    textDocument: { uri, languageId: 'tsn', version: 1, text: score },
  });
  const first = await diagnostics();
  assert.strictEqual(first.version, 1);
  const tag = first.diagnostics.find((d) => /unknown tag: \\tempp/.test(d.message));
  assert.ok(tag, JSON.stringify(first.diagnostics));
  const line = score.split('\n')[1];
  assert.deepStrictEqual(tag.range, {
    start: { line: 1, character: line.indexOf('\\tempp') },
    end: { line: 1, character: line.indexOf('\\tempp') + 6 },
  });
  assert.strictEqual(tag.severity, 2);
  assert.match(tag.message, /\\tempo/);
  assert.ok(first.diagnostics.some((d) => d.range.start.line === 2 && /motif 'b'/.test(d.message)));

  const hover = await connection.sendRequest('textDocument/hover', {
    textDocument: { uri }, position: { line: 1, character: line.indexOf('c1/4') + 1 },
  });
  assert.match(hover.contents.value, /MIDI key 60/);
  assert.match(hover.contents.value, /bar 1, beat 1/);

  const completion = await connection.sendRequest('textDocument/completion', {
    textDocument: { uri }, position: { line: 1, character: line.indexOf('\\tempp') + 3 },
  });
  const tempo = completion.items.find((i) => i.label === '\\tempo');
  assert.ok(tempo);
  assert.strictEqual(tempo.insertTextFormat, 2);

  const definition = await connection.sendRequest('textDocument/definition', {
    textDocument: { uri }, position: { line: 1, character: line.indexOf('\\play<"a"') + 8 },
  });
  assert.deepStrictEqual(definition.map((l) => l.range.start), [{ line: 1, character: line.indexOf('"a"') + 1 }]);

  // Mend the tag; then format: one edit, after which the text is canonical.
  connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: { start: { line: 1, character: line.indexOf('\\tempp') }, end: { line: 1, character: line.indexOf('\\tempp') + 6 } }, text: '\\tempo' }],
  });
  const second = await diagnostics();
  assert.strictEqual(second.version, 2);
  assert.ok(!second.diagnostics.some((d) => /unknown tag/.test(d.message)));
  const edits = await connection.sendRequest('textDocument/formatting', {
    textDocument: { uri }, options: { tabSize: 2, insertSpaces: true },
  });
  assert.strictEqual(edits.length, 0, 'the score is formatted already');

  await assert.rejects(connection.sendRequest('textDocument/noSuchThing', {}), (e) => e.code === -32601);
  assert.strictEqual(await connection.sendRequest('shutdown'), null);
  connection.sendNotification('exit');
  assert.strictEqual(await exited, 0);
  connection.dispose();
});

test('the playground link holds the score as the page reads it', () => {
  const { playgroundLink } = require('../playground.js');
  const link = playgroundLink('http://localhost:8000/#old', '[ c d é ]');
  const m = /^http:\/\/localhost:8000\/#s=([A-Za-z0-9_-]+)$/.exec(link);
  assert.ok(m, link);
  const bytes = Buffer.from(m[1].replace(/-/g, '+').replace(/_/g, '/'), 'base64');
  assert.deepStrictEqual(JSON.parse(zlib.inflateRawSync(bytes).toString('utf8')), { text: '[ c d é ]' });
});
