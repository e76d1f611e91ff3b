// The editor's drum names are the converter's own: read from its table as
// the page's build reads them.
import { it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { drumRows, drumWords } from '../src/drum-table.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

it('reads every General MIDI drum of the converter, with the words that start them', () => {
  const rows = drumRows(fs.readFileSync(path.join(repo, 'theory/DrumNames.cpp'), 'utf8'));
  assert.deepEqual(rows.map((r) => r.key), Array.from({ length: 47 }, (_, i) => 35 + i));
  assert.deepEqual(rows.find((r) => r.key === 38), { key: 38, name: 'sn', aliases: ['snare'], instrument: 'Acoustic Snare' });
  const words = drumWords(rows);
  for (const w of ['bd', 'kick', 'hh', 'tom', 'crash', 'ride', 'tri']) assert.ok(words.has(w), w);
  assert.ok(!words.has('') && !words.has('snr'));
});
