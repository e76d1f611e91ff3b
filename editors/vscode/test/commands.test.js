// The extension's commands in a stand-in of VS Code's API: what the user
// is told when the playground cannot be opened.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const Module = require('module');

function withVscode(openExternal) {
  const shown = [];
  const vscode = {
    window: {
      activeTextEditor: { document: { languageId: 'tsn', getText: () => '[ c d e ]' } },
      showWarningMessage: (text) => shown.push(text),
      showErrorMessage: (text) => shown.push(text),
      createOutputChannel: () => ({ dispose() {} }),
    },
    workspace: { getConfiguration: () => ({ get: (name, fallback) => (name === 'playgroundUrl' ? 'http://localhost:8000/' : fallback) }) },
    env: { openExternal },
    Uri: { parse: (text) => ({ text }) },
    commands: { registerCommand: (name, f) => ({ name, f }) },
  };
  const load = Module._load;
  Module._load = function (request, ...rest) {
    if (request === 'vscode') return vscode;
    if (request === 'vscode-languageclient/node') return { LanguageClient: class { start() { return Promise.resolve(); } } };
    return load.call(this, request, ...rest);
  };
  delete require.cache[require.resolve('../extension')];
  const extension = require('../extension');
  Module._load = load;
  const registered = [];
  extension.activate({ subscriptions: { push: (...items) => registered.push(...items) } });
  const command = (name) => registered.find((r) => r && r.name === name).f;
  return { shown, command };
}

test('a playground link the system does not open is told about', async () => {
  const refused = withVscode(async () => false);
  await refused.command('tsn.openInPlayground')();
  assert.equal(refused.shown.length, 1);
  assert.match(refused.shown[0], /could not be opened .*Open \.tsn/);
  const opened = withVscode(async () => true);
  await opened.command('tsn.openInPlayground')();
  assert.deepEqual(opened.shown, []);
});
