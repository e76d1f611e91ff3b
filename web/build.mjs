// Builds the page into a folder of static files:
//   node build.mjs <out-folder> <folder with tsn.js and tsn.wasm> <examples folder>
// The editor and the page's code are bundled with esbuild; the examples are
// read from the repository's examples/ into the bundle; the converter is
// copied beside the page.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [out = path.join(here, '../build-web/site'), wasmDir = path.join(here, '../build-web/wasm'),
  examplesDir = path.join(here, '../examples')] = process.argv.slice(2);
// The page must stay small to open quickly; the engraver (score.js) is
// fetched only for the Score view, and the page with it has a limit too.
const MAX_BYTES = 2 * 1024 * 1024;
const MAX_BYTES_WITH_SCORE = 12 * 1024 * 1024;
const LAZY = ['score.js'];

function fail(message) {
  console.error(`build.mjs: ${message}`);
  process.exit(1);
}

// The pieces of examples/, with the title their \title tag gives.
const examplesPlugin = {
  name: 'tsn-examples',
  setup(build) {
    build.onResolve({ filter: /^tsn-examples$/ }, () => ({ path: examplesDir, namespace: 'tsn-examples' }));
    build.onLoad({ filter: /.*/, namespace: 'tsn-examples' }, () => {
      const files = fs.readdirSync(examplesDir).filter((f) => f.endsWith('.tsn')).sort();
      const list = files.map((f) => {
        const text = fs.readFileSync(path.join(examplesDir, f), 'utf8');
        const title = (/\\title<"([^"]*)"/.exec(text) || [])[1] || f.replace(/\.tsn$/, '');
        return { name: f.replace(/\.tsn$/, ''), title, text };
      });
      return { contents: `export default ${JSON.stringify(list)};`, loader: 'js', watchFiles: files.map((f) => path.join(examplesDir, f)) };
    });
  },
};

// The converter's drum names (theory/DrumNames.cpp), for the editor.
const drumsPlugin = {
  name: 'tsn-drums',
  setup(build) {
    const source = path.join(here, '../theory/DrumNames.cpp');
    build.onResolve({ filter: /^tsn-drums$/ }, () => ({ path: source, namespace: 'tsn-drums' }));
    build.onLoad({ filter: /.*/, namespace: 'tsn-drums' }, async () => {
      const { drumRows } = await import('./src/drum-table.js');
      const rows = drumRows(fs.readFileSync(source, 'utf8'));
      if (rows.length !== 47) fail(`found ${rows.length} drums in ${source}, not the 47 of General MIDI`);
      return { contents: `export default ${JSON.stringify(rows)};`, loader: 'js', watchFiles: [source] };
    });
  },
};

// The converter's \chords patterns (expand/ChordTrack.cpp), for completion.
const patternsPlugin = {
  name: 'tsn-chord-patterns',
  setup(build) {
    const source = path.join(here, '../expand/ChordTrack.cpp');
    build.onResolve({ filter: /^tsn-chord-patterns$/ }, () => ({ path: source, namespace: 'tsn-chord-patterns' }));
    build.onLoad({ filter: /.*/, namespace: 'tsn-chord-patterns' }, () => {
      const names = [...fs.readFileSync(source, 'utf8').matchAll(/\{ChordTrack::Pattern::\w+, "(\w+)"\}/g)].map((m) => m[1]);
      if (names.length === 0) fail(`found no chord patterns in ${source}`);
      return { contents: `export default ${JSON.stringify(names)};`, loader: 'js', watchFiles: [source] };
    });
  },
};

for (const f of ['tsn.js', 'tsn.wasm']) {
  if (!fs.existsSync(path.join(wasmDir, f))) fail(`${path.join(wasmDir, f)} is missing: build the converter first (./build.sh web)`);
}
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const common = { bundle: true, minify: true, target: ['chrome100', 'firefox100', 'safari15'], logLevel: 'warning', legalComments: 'none' };
await esbuild.build({ ...common, entryPoints: [path.join(here, 'src/main.js')], outfile: path.join(out, 'app.js'), format: 'iife', plugins: [examplesPlugin, drumsPlugin, patternsPlugin] });
await esbuild.build({ ...common, entryPoints: [path.join(here, 'src/worker.js')], outfile: path.join(out, 'worker.js'), format: 'iife' });
await esbuild.build({ ...common, entryPoints: [path.join(here, 'src/engraver.js')], outfile: path.join(out, 'score.js'), format: 'iife' });
for (const f of ['index.html', 'style.css']) fs.copyFileSync(path.join(here, f), path.join(out, f));
for (const f of ['tsn.js', 'tsn.wasm']) fs.copyFileSync(path.join(wasmDir, f), path.join(out, f));

let total = 0;
let lazy = 0;
for (const f of fs.readdirSync(out)) {
  const size = fs.statSync(path.join(out, f)).size;
  if (LAZY.includes(f)) lazy += size;
  else total += size;
}
console.log(`page built in ${out}: ${(total / 1024).toFixed(0)} KiB, with the Score view ${((total + lazy) / 1024).toFixed(0)} KiB`);
if (total > MAX_BYTES) fail(`the page weighs ${total} bytes, more than ${MAX_BYTES}`);
if (total + lazy > MAX_BYTES_WITH_SCORE) fail(`the page with the Score view weighs ${total + lazy} bytes, more than ${MAX_BYTES_WITH_SCORE}`);
