// The TSN extension: starts tsn-ls for .tsn files and adds two commands,
// "Convert to MIDI" (runs tsn2midi on the saved score and shows what it
// printed) and "Open in playground" (the score in the page's shared link).
'use strict';
const vscode = require('vscode');
const path = require('path');
const { execFile } = require('child_process');
const { LanguageClient } = require('vscode-languageclient/node');
const { playgroundLink } = require('./playground');

let client;
let output;

function settings() {
  return vscode.workspace.getConfiguration('tsn');
}

async function convertToMidi() {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'tsn') {
    vscode.window.showWarningMessage('Open a .tsn score to convert it.');
    return;
  }
  const document = editor.document;
  if (document.isUntitled) {
    vscode.window.showWarningMessage('Save the score as a .tsn file first.');
    return;
  }
  if (document.isDirty && !(await document.save())) return;
  const file = document.uri.fsPath;
  const args = [...settings().get('converterOptions', []), path.basename(file)];
  output.clear();
  output.show(true);
  execFile(settings().get('converterPath', 'tsn2midi'), args, { cwd: path.dirname(file) },
    (error, stdout, stderr) => {
      output.append(stdout);
      output.append(stderr);
      if (error && typeof error.code !== 'number') {
        vscode.window.showErrorMessage(`tsn2midi could not be started: ${error.message}`);
      } else if (error) {
        vscode.window.showWarningMessage(`tsn2midi ended with status ${error.code}: see the output.`);
      } else {
        vscode.window.showInformationMessage(`Written ${path.basename(file).replace(/\.tsn$/i, '')}.mid`);
      }
    });
}

async function openInPlayground() {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'tsn') return;
  let base = settings().get('playgroundUrl', '');
  if (!base) {
    base = await vscode.window.showInputBox({
      prompt: 'The address of the playground page (setting tsn.playgroundUrl)',
      placeHolder: 'http://localhost:8000/',
    });
    if (!base) return;
    await settings().update('playgroundUrl', base, vscode.ConfigurationTarget.Global);
  }
  const link = playgroundLink(base, editor.document.getText());
  // A system hands a link this long to the browser only up to a size (on
  // Linux an argument of 128 KiB): say so when it was not opened.
  const opened = await vscode.env.openExternal(vscode.Uri.parse(link));
  if (!opened) {
    vscode.window.showWarningMessage(`The playground could not be opened with this score (a link of ${link.length} characters); open ${base} and use Open .tsn there.`);
  }
}

function activate(context) {
  output = vscode.window.createOutputChannel('TSN');
  context.subscriptions.push(
    output,
    vscode.commands.registerCommand('tsn.convertToMidi', convertToMidi),
    vscode.commands.registerCommand('tsn.openInPlayground', openInPlayground),
  );
  const server = { command: settings().get('serverPath', 'tsn-ls'), args: ['--stdio'] };
  client = new LanguageClient('tsn', 'TSN language server', { run: server, debug: server }, {
    documentSelector: [{ language: 'tsn' }],
    outputChannel: output,
  });
  client.start().catch((error) => {
    vscode.window.showErrorMessage(`tsn-ls could not be started (${error.message}); set tsn.serverPath.`);
  });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
